#include "engine/MediaPlayer.h"
#include "playback/PlayLogic.h"
#include "support/FlacFixture.h"
#include "support/ListedFolder.h"
#include "support/RecordingListener.h"
#include "support/SinkRecording.h"
#include "support/VlcPluginKeeper.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The controller over the real libvlc engine, on real FLAC files, driven by the same 260 ms
// poll as in the program.
class TestPlayChain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void playsTheFolderThroughAndStops();
    void previousAndNextWalkTheFolder();
    void brokenFilesAreSurvived();
    void joinsTheFolderWithoutAGap_data();
    void joinsTheFolderWithoutAGap();
    void skipsInTheLastSecond_data();
    void skipsInTheLastSecond();
    void hostileFolderNeverStalls();
    void pauseSilencesAtOnce();
    void seekLandsOnItsTarget_data();
    void seekLandsOnItsTarget();
    void volumeAndMuteSetTheLevel_data();
    void volumeAndMuteSetTheLevel();

private:
    QString track(const QString &name) const { return dir.filePath(name); }
    QString shortTrack(const QString &name) const { return shortDir.filePath(name); }
    void load(const QString &path);
    bool waitForPlaying(qint64 minTime = 1);
    bool waitForTicks(int count);

    // Files long enough that none ends while a test looks at it, however busy the machine.
    QTemporaryDir dir;
    // Files short enough to play a whole folder through.
    QTemporaryDir shortDir;
    std::unique_ptr<PlayLogic> logic;
    RecordingListener listener;
    QTimer ticker;
    int ticks = 0;
};

void TestPlayChain::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY2(SinkRecording::takeOwnSink(), "no sink of its own: is the test sound server running?");
    QVERIFY(dir.isValid());
    QVERIFY(shortDir.isValid());
    const QList<std::pair<QString, int>> tones{
        {u"a.flac"_s, 440}, {u"b.flac"_s, 550}, {u"c.flac"_s, 660}};
    for (const auto &[name, frequency] : tones) {
        QVERIFY(FlacFixture::write(track(name), 30, frequency));
        QVERIFY(FlacFixture::write(shortTrack(name), 1.2, frequency));
    }
    QObject::connect(&ticker, &QTimer::timeout, this, [this] {
        ++ticks;
        if (logic)
            logic->poll();
    });
    ticker.setInterval(260);
}

void TestPlayChain::cleanupTestCase()
{
    SinkRecording::giveBackOwnSink();
}

void TestPlayChain::init()
{
    listener.clear();
    logic = std::make_unique<PlayLogic>();
    logic->addListener(&listener);
    ticker.start();
}

void TestPlayChain::cleanup()
{
    ticker.stop();
    if (logic)
        logic->stop();
    logic.reset();
    QFile::remove(track(u"broken.flac"_s));
    QFile::remove(track(u"empty.flac"_s));
}

void TestPlayChain::load(const QString &path)
{
    QVERIFY(logic->playList().isSupported(path));
    QVERIFY(logic->openFile(path));
    logic->play();
    listFolderNow(*logic, path);
}

bool TestPlayChain::waitForPlaying(qint64 minTime)
{
    return QTest::qWaitFor(
        [this, minTime] {
            return logic->engine() && logic->engine()->getState() == EngineState::Playing &&
                   logic->engine()->getTime() >= minTime;
        },
        10000);
}

// Lets the poll run count more times, so that what it would do next has been done.
bool TestPlayChain::waitForTicks(int count)
{
    const int target = ticks + count;
    return QTest::qWaitFor([this, target] { return ticks >= target; }, 10000);
}

void TestPlayChain::playsTheFolderThroughAndStops()
{
    // The poll is what moves to the next file, so noting the name right after each poll sees
    // every file, however briefly it played.
    QStringList played;
    auto note = [&] {
        if (played.isEmpty() || played.last() != logic->currentName())
            played << logic->currentName();
    };
    QMetaObject::Connection noting = connect(&ticker, &QTimer::timeout, this, note);
    auto stopNoting = qScopeGuard([noting] { disconnect(noting); });

    load(shortTrack(u"a.flac"_s));
    note(); // the first poll may come after the first file has ended
    QCOMPARE(logic->playList().count(), 3);
    // Stopped, not merely not playing: the last file is still opening for a moment after the
    // move to it, and a slow build can look in just then.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return played.size() == 3 &&
                            logic->engine()->getState() == EngineState::Stopped;
                 },
                 30000),
             qPrintable(u"played %1, now in state %2"_s.arg(played.join(u", "_s))
                            .arg(int(logic->engine()->getState()))));
    QVERIFY(waitForTicks(3)); // it stays stopped after the last file
    QCOMPARE(played, (QStringList{u"a.flac"_s, u"b.flac"_s, u"c.flac"_s}));
    QCOMPARE(logic->engine()->getState(), EngineState::Stopped);
    QCOMPARE(logic->playList().currentIndex(), 2);

    // The events were announced: each file as it was heard, the time running, the stop.
    QCOMPARE(
        listener.files.mid(listener.files.size() - 3),
        (QStringList{shortTrack(u"a.flac"_s), shortTrack(u"b.flac"_s), shortTrack(u"c.flac"_s)}));
    QVERIFY(listener.calls.count(u"status"_s) >= 3);
    QCOMPARE(listener.statuses.last().state, PlaybackState::Idle);
    QVERIFY(listener.calls.count(u"progress"_s) >= 3);
    QCOMPARE(listener.threads, QSet<QThread *>{QThread::currentThread()});
}

void TestPlayChain::previousAndNextWalkTheFolder()
{
    load(track(u"b.flac"_s));
    QVERIFY(waitForPlaying());
    logic->skip(+1);
    QCOMPARE(logic->currentName(), u"c.flac"_s);
    QVERIFY(waitForPlaying());
    logic->skip(+1); // wraps
    QCOMPARE(logic->currentName(), u"a.flac"_s);
    QVERIFY(waitForPlaying());
    logic->skip(-1); // wraps back
    QCOMPARE(logic->currentName(), u"c.flac"_s);
    QVERIFY(waitForPlaying());

    logic->pause();
    QCOMPARE(logic->engine()->getState(), EngineState::Paused);
    logic->play();
    QVERIFY(waitForPlaying());
    logic->stop();
    QVERIFY(!logic->isPlaying());
    QCOMPARE(listener.calls.mid(listener.calls.size() - 2),
             (QStringList{u"stopped"_s, u"progress"_s}));
}

void TestPlayChain::brokenFilesAreSurvived()
{
    {
        QFile broken(track(u"broken.flac"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) ^ (i >> 3));
        broken.write(noise);
    }
    QFile(track(u"empty.flac"_s)).open(QIODevice::WriteOnly);

    // The engine gives up on a file that is not FLAC inside, reports its end, and the
    // folder goes on with the next file (the list is a, b, broken, c, empty).
    load(track(u"broken.flac"_s));
    QCOMPARE(logic->playList().count(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(logic->currentName(), u"c.flac"_s, 10000);
    QVERIFY(waitForPlaying());
    // An empty last file ends the folder: playback stops and stays stopped.
    load(track(u"empty.flac"_s));
    QTRY_VERIFY_WITH_TIMEOUT(logic->engine()->getState() == EngineState::Stopped, 10000);
    QVERIFY(waitForTicks(3));
    QCOMPARE(logic->currentName(), u"empty.flac"_s);
    QCOMPARE(logic->engine()->getState(), EngineState::Stopped);
    // The program goes on: a good file still plays afterwards.
    load(track(u"a.flac"_s));
    QVERIFY(waitForPlaying());
}

void TestPlayChain::joinsTheFolderWithoutAGap_data()
{
    QTest::addColumn<int>("secondRate");
    QTest::addColumn<double>("longestGapMs");
    // How far the join may move: the new stream of a change of format starts a little before
    // the old one ends, and the two may overlap by that much.
    QTest::addColumn<double>("joinSlackMs");
    QTest::newRow("same format") << 44100 << 1.0 << 5.0;
    QTest::newRow("44.1 to 48 kHz") << 48000 << 50.0 << 50.0;
}

void TestPlayChain::joinsTheFolderWithoutAGap()
{
    QFETCH(int, secondRate);
    QFETCH(double, longestGapMs);
    QFETCH(double, joinSlackMs);
    constexpr double kSeconds = 3;
    // Where a new stream starts, the monitor is not exact: it misses what the sink rewinds
    // over to mix the stream in early.
    constexpr double kStreamStartSlackMs = 30;
    QTemporaryDir folder;
    QVERIFY(FlacFixture::write(folder.filePath(u"a.flac"_s), kSeconds, 440));
    QVERIFY(FlacFixture::write(folder.filePath(u"b.flac"_s), kSeconds, 550, secondRate));

    SinkRecording recording;
    QVERIFY2(recording.start(), "parec records nothing: is the test sound server running?");
    load(folder.filePath(u"a.flac"_s));
    // Played through, and heard to the end: the recording has gone quiet again.
    QVERIFY(QTest::qWaitFor(
        [&] {
            recording.collect();
            return logic->currentName() == u"b.flac"_s &&
                   logic->engine()->getState() == EngineState::Stopped &&
                   recording.quietTail() > SinkRecording::kRate / 2;
        },
        30000));
    const std::optional<SinkRecording::Span> sound = recording.sound();
    QVERIFY(sound);
    const double gap = SinkRecording::ms(recording.longestSilence(*sound));
    QVERIFY2(gap <= longestGapMs, qPrintable(u"%1 ms of silence between the files"_s.arg(gap)));
    // Both files whole: the pitch changes where the first one's last sample went.
    const qint64 change = recording.pitchChange(*sound);
    QVERIFY(change > 0);
    const double first = SinkRecording::ms(change - sound->begin);
    const double second = SinkRecording::ms(sound->end - change);
    QVERIFY2(qAbs(first - kSeconds * 1000) < kStreamStartSlackMs + joinSlackMs,
             qPrintable(u"first file: %1 ms"_s.arg(first)));
    QVERIFY2(qAbs(second - gap - kSeconds * 1000) < joinSlackMs,
             qPrintable(u"second file: %1 ms after %2 ms of silence"_s.arg(second).arg(gap)));
}

void TestPlayChain::skipsInTheLastSecond_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("lands");
    QTest::newRow("next") << +1 << u"b.flac"_s;
    QTest::newRow("previous") << -1 << u"c.flac"_s;
}

void TestPlayChain::skipsInTheLastSecond()
{
    // The file after the current one is already open then, and must give way.
    QFETCH(int, direction);
    QFETCH(QString, lands);
    QTemporaryDir folder;
    for (const auto &[name, frequency] :
         {std::pair(u"a.flac"_s, 440), std::pair(u"b.flac"_s, 550), std::pair(u"c.flac"_s, 660)})
        QVERIFY(FlacFixture::write(folder.filePath(name), name == lands ? 30 : 3, frequency));
    load(folder.filePath(u"a.flac"_s));
    QVERIFY(QTest::qWaitFor(
        [this] {
            const qint64 length = logic->engine()->getLength();
            return length > 0 && logic->engine()->getTime() >= length - 700;
        },
        20000));
    QCOMPARE(logic->currentName(), u"a.flac"_s);
    logic->skip(direction);
    QCOMPARE(logic->currentName(), lands);
    // It plays on from its start, and stays: nothing of the file that was queued follows.
    QVERIFY(waitForPlaying(2000));
    QCOMPARE(logic->currentName(), lands);
    QVERIFY(logic->engine()->getTime() < 10000);
}

void TestPlayChain::hostileFolderNeverStalls()
{
    // In folder order: a good file, noise, a FIFO nobody writes to, a file that is gone by the
    // time its turn comes, and a good last file.
    QTemporaryDir folder;
    QVERIFY(FlacFixture::write(folder.filePath(u"a.flac"_s), 2, 440));
    {
        QFile noise(folder.filePath(u"b.flac"_s));
        QVERIFY(noise.open(QIODevice::WriteOnly));
        noise.write(QByteArray(32 * 1024, '\x5a'));
    }
    QVERIFY(::mkfifo(QFile::encodeName(folder.filePath(u"c.flac"_s)).constData(), 0600) == 0);
    QVERIFY(FlacFixture::write(folder.filePath(u"d.flac"_s), 2, 550));
    QVERIFY(FlacFixture::write(folder.filePath(u"e.flac"_s), 2, 660));
    load(folder.filePath(u"a.flac"_s));
    QVERIFY(logic->playList().count() >= 4); // the FIFO may be left out
    QVERIFY(QFile::remove(folder.filePath(u"d.flac"_s)));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return logic->currentName() == u"e.flac"_s &&
                            logic->engine()->getState() == EngineState::Stopped;
                 },
                 60000),
             qPrintable(u"stuck at %1 in state %2"_s.arg(logic->currentName())
                            .arg(int(logic->engine()->getState()))));
}

void TestPlayChain::pauseSilencesAtOnce()
{
    SinkRecording recording;
    QVERIFY(recording.start());
    load(track(u"a.flac"_s));
    QVERIFY(waitForPlaying(1000));
    QVERIFY(QTest::qWaitFor([&] { return recording.collect() && recording.quietTail() == 0; }));
    // What had come in when the pause was asked for; the rest came later, whatever the delay
    // of the recording itself, so the figure errs on the long side.
    const qint64 asked = recording.collect();
    logic->pause();
    const qint64 heardAt = logic->engine()->getTime();
    QVERIFY(QTest::qWaitFor(
        [&] { return recording.collect() && recording.quietTail() > SinkRecording::kRate / 2; },
        10000));
    const qint64 silentFrom = recording.samples().size() - recording.quietTail();
    const double late = SinkRecording::ms(silentFrom - asked);
    QVERIFY2(late <= 50, qPrintable(u"still sounding %1 ms after the pause"_s.arg(late)));

    // It goes on where it stopped.
    logic->play();
    QVERIFY(waitForPlaying(heardAt + 200));
    QVERIFY(logic->engine()->getTime() < heardAt + 2000);
    QVERIFY(QTest::qWaitFor([&] { return recording.collect() && recording.quietTail() == 0; }));
}

void TestPlayChain::seekLandsOnItsTarget_data()
{
    QTest::addColumn<bool>("heardFirst");
    QTest::newRow("before it plays") << false;
    QTest::newRow("while playing") << true;
}

void TestPlayChain::seekLandsOnItsTarget()
{
    QFETCH(bool, heardFirst);
    // 440 Hz for 5 s, 660 Hz for 5 s, then 10 s of silence: after a seek to 9.7 s the higher
    // tone sounds for as long as the seek left of it.
    QTemporaryDir folder;
    const QString file = folder.filePath(u"seek.flac"_s);
    QVERIFY(FlacFixture::writeTwoTones(file, 5, 5, 10));

    SinkRecording recording;
    QVERIFY(recording.start());
    constexpr qint64 kTarget = 9700;
    if (heardFirst) {
        load(file);
        QVERIFY(waitForPlaying(1000));
        logic->seekTo(kTarget);
    } else {
        QVERIFY(logic->openFile(file));
        logic->seekTo(kTarget);
        logic->play();
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            recording.collect();
            return logic->engine()->getTime() > 10500 &&
                   recording.quietTail() > SinkRecording::kRate / 2;
        },
        20000));
    const std::optional<SinkRecording::Span> sound = recording.sound();
    QVERIFY(sound);
    // Sought before it plays, nothing of the lower tone may be heard.
    const qint64 change = heardFirst ? recording.pitchChange(*sound) : sound->begin;
    QVERIFY(change >= 0);
    QVERIFY(heardFirst || recording.pitchChange(*sound) < 0);
    const double landed = 10000 - SinkRecording::ms(sound->end - change);
    QVERIFY2(qAbs(landed - kTarget) <= 100, qPrintable(u"landed at %1 ms"_s.arg(landed)));
}

void TestPlayChain::volumeAndMuteSetTheLevel_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("mute");
    // Of the level at full volume.
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::newRow("half") << 50 << false << 0.05 << 0.5;
    QTest::newRow("mute") << 100 << true << 0.0 << 0.01;
}

void TestPlayChain::volumeAndMuteSetTheLevel()
{
    QFETCH(int, volume);
    QFETCH(bool, mute);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    SinkRecording recording;
    QVERIFY(recording.start());
    load(track(u"a.flac"_s));
    QVERIFY(waitForPlaying(500));
    constexpr qint64 kWindow = SinkRecording::kRate / 4;
    // The level over the last quarter of a second, once that much more has come in.
    const auto levelAfterMore = [&](qint64 more) {
        const qint64 target = recording.collect() + more;
        if (!QTest::qWaitFor([&] { return recording.collect() >= target; }, 10000))
            return -1.0;
        const qint64 end = recording.samples().size();
        return recording.level({end - kWindow, end});
    };
    const double full = levelAfterMore(kWindow);
    QVERIFY(full > 1000);
    // How soon a change reaches the recording depends on how busy the machine is: the level
    // is judged once it has settled, window by window.
    double level = -1;
    const auto settlesWithin = [&](double low, double high) {
        return QTest::qWaitFor(
            [&] {
                level = levelAfterMore(kWindow / 5);
                return level >= low && level <= high;
            },
            5000);
    };
    if (mute)
        logic->toggleMute();
    else
        logic->setVolume(volume);
    QVERIFY2(settlesWithin(lowest * full, highest * full),
             qPrintable(u"level %1 after %2 at full volume"_s.arg(level).arg(full)));
    QVERIFY(logic->engine()->getState() == EngineState::Playing);
    if (mute)
        logic->toggleMute();
    else
        logic->setVolume(100);
    QVERIFY2(settlesWithin(0.9 * full, 1.1 * full),
             qPrintable(u"level %1, was %2"_s.arg(level).arg(full)));
}

QTEST_GUILESS_MAIN(TestPlayChain)
#include "tst_playchain.moc"
