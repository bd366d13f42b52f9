/*
 * Checks over the real engine and a real sound sink that Play, with nothing loaded, opens the file
 * the settings remember and starts it at the stored position. Each case writes the file and
 * position through SettingsStore. It then builds a ResumePoint from the same organisation and
 * application names, loads it and attaches it to a fresh PlayLogic before calling play. One case
 * compares the engine's reported time with the stored position, and the other records the sink and
 * checks the pitch of the first second heard.
 */
#include "engine/MediaPlayer.h"
#include "platform/SettingsStore.h"
#include "playback/PlayLogic.h"
#include "playback/ResumePoint.h"
#include "support/FlacFixture.h"
#include "support/RecordingListener.h"
#include "support/SinkRecording.h"
#include "support/VlcPluginKeeper.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// Play with nothing loaded, over the real libvlc engine: the remembered file starts where it
// was left.
class TestResumePlayback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void resumesAtThePosition_data();
    void resumesAtThePosition();
    void nothingBeforeThePositionIsHeard();

private:
    // Holds both 30-second fixtures for the whole run, and is removed with the test object.
    QTemporaryDir dir;
    std::unique_ptr<PlayLogic> logic;
    std::unique_ptr<ResumePoint> resume;
    RecordingListener listener;
};

void TestResumePlayback::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
    // Long enough that neither ends while a test looks at it, however busy the machine.
    QVERIFY(FlacFixture::write(dir.filePath(u"a.flac"_s), 30));
    QVERIFY(FlacFixture::write(dir.filePath(u"b.flac"_s), 30, 550));
    QVERIFY2(SinkRecording::takeOwnSink(), "no sink of its own: is the test sound server running?");
}

void TestResumePlayback::cleanupTestCase()
{
    SinkRecording::giveBackOwnSink();
}

void TestResumePlayback::init()
{
    // Emptied first, so that statuses from an earlier case are not taken for this one's.
    listener.clear();
    logic = std::make_unique<PlayLogic>();
    logic->addListener(&listener);
}

void TestResumePlayback::cleanup()
{
    if (logic)
        logic->stop();
    // The point goes before the controller it was attached to.
    resume.reset();
    logic.reset();
}

void TestResumePlayback::resumesAtThePosition_data()
{
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("in the middle") << 20000u << 20000LL;
    QTest::newRow("at the start") << 0u << 0LL;
    // 2,000,000,000 ms lies far past the end of the 30 s file, so playback is expected from 0.
    QTest::newRow("beyond the end") << 2000000000u << 0LL;
}

void TestResumePlayback::resumesAtThePosition()
{
    QFETCH(quint32, stored);
    QFETCH(qint64, expected);
    const QString file = dir.filePath(u"b.flac"_s);
    {
        SettingsStore store(u"Brightfold"_s, u"ResumePlaybackTest"_s);
        QVERIFY(store.writeText(u"RESUME_FILE"_s, file));
        QVERIFY(store.writeNumber(u"RESUME_MS"_s, stored));
    }
    resume = std::make_unique<ResumePoint>(u"Brightfold"_s, u"ResumePlaybackTest"_s);
    resume->load();
    resume->attach(*logic);
    QVERIFY(logic->status().canPlay);

    logic->play();
    QCOMPARE(logic->currentPath(), file);
    // The playlist is the folder's two fixtures, with b.flac expected at index 1.
    QTRY_COMPARE(logic->playList().count(), 2);
    QCOMPARE(logic->playList().currentIndex(), 1);
    const auto playing = [this] {
        return std::any_of(
            listener.statuses.cbegin(), listener.statuses.cend(),
            [](const PlaybackStatus &s) { return s.state == PlaybackState::Playing; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(playing(), 10000);
    // The position was asked for as the engine reported playing; what it plays from then on is
    // that position plus the time that has passed since.
    QElapsedTimer sincePlaying;
    sincePlaying.start();
    // For the middle row this waits for more than 19,000 ms. The lower bound is floored at 0, so
    // the other two rows wait only for any time past 0.
    QTRY_VERIFY_WITH_TIMEOUT(logic->engine()->getTime() > qMax<qint64>(expected - 1000, 0), 10000);
    const qint64 time = logic->engine()->getTime();
    // The upper bound for the middle row with 400 ms elapsed is 20,000 + 1,000 + 400 = 21,400. A
    // start from 0 would already have failed the earlier wait.
    QVERIFY2(time <= expected + 1000 + sincePlaying.elapsed(),
             qPrintable(u"playing at %1 ms, %2 ms after it began"_s.arg(time).arg(
                 sincePlaying.elapsed())));
    QCOMPARE(logic->engine()->getState(), EngineState::Playing);
}

// The file is sought before it plays: its first moments, the lower tone, are never heard.
void TestResumePlayback::nothingBeforeThePositionIsHeard()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"two tones.flac"_s);
    QVERIFY(FlacFixture::writeTwoTones(file, 10, 20));
    {
        SettingsStore store(u"Brightfold"_s, u"ResumePlaybackTest"_s);
        QVERIFY(store.writeText(u"RESUME_FILE"_s, file));
        QVERIFY(store.writeNumber(u"RESUME_MS"_s, 20000u));
    }
    resume = std::make_unique<ResumePoint>(u"Brightfold"_s, u"ResumePlaybackTest"_s);
    resume->load();
    resume->attach(*logic);

    SinkRecording recording;
    QVERIFY(recording.start());
    logic->play();
    // A second of what was heard first.
    std::optional<SinkRecording::Span> sound;
    QVERIFY(QTest::qWaitFor(
        [&] {
            recording.collect();
            sound = recording.sound();
            // kRate samples are one second of sound, so this waits for more than a second of it.
            return sound && sound->end - sound->begin > SinkRecording::kRate;
        },
        10000));
    // Trimmed to exactly one second from the first sound, so that later sound cannot weigh in.
    sound->end = sound->begin + SinkRecording::kRate;
    QCOMPARE(recording.pitchChange(*sound), -1);
    const double pitch = recording.pitchHz(*sound);
    QVERIFY2(qAbs(pitch - 660) < 10, qPrintable(u"heard %1 Hz"_s.arg(pitch)));
}

QTEST_GUILESS_MAIN(TestResumePlayback)
#include "tst_resumeplayback.moc"
