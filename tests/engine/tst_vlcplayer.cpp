#include "engine/VlcInstanceStart.h"
#include "engine/VlcOptions.h"
#include "engine/VlcPlayer.h"
#include "platform/FolderListing.h"
#include "platform/GuiThread.h"
#include "support/FlacFixture.h"
#include "support/OwnServer.h"
#include "support/PlayerWaits.h"
#include "support/VlcPluginKeeper.h"

#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Long enough that no file ends while a test waits on it, however busy the machine.
constexpr int kToneSeconds = 30;

std::atomic<int> eventsSeen{0};
std::atomic<int> playingSeen{0};

void countEvent(EngineEvent event)
{
    QVERIFY(isGuiThread());
    ++eventsSeen;
    if (event == EngineEvent::Playing)
        ++playingSeen;
}

// The engine with its cache, its instance and its stop calls in view.
class ProbedPlayer : public VlcPlayer {
public:
    qint64 cached() const { return cachedLength; }
    libvlc_instance_t *held() const { return instance(); }
    bool create() override
    {
        asked = true;
        return VlcPlayer::create();
    }
    std::atomic<bool> asked{false};
    void stop() override
    {
        ++stops;
        VlcPlayer::stop();
    }
    int stops = 0;
};

const QString kSinkModule = u"module-null-sink"_s;

// The output's traces of a queued file's first samples.
std::atomic<int> tracksBegun{0};
QtMessageHandler previousHandler = nullptr;

void countTrackBegins(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(u"PulseOutput: track"_s) && message.contains(u" begins"_s))
        ++tracksBegun;
    previousHandler(type, context, message);
}

// The warnings of a playback stream that failed.
std::atomic<int> streamWarnings{0};

void countStreamWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(u"playback stream"_s))
        ++streamWarnings;
    previousHandler(type, context, message);
}

// Holds a worker until another thread has come to a point.
void holdUntil(const std::atomic<bool> &reached)
{
    while (!reached)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

class TestVlcPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutPlayerEverythingIsNeutral();
    void playsLongNonAsciiPath();
    void playsNameThatIsNotUtf8();
    void pathWithNulIsRefused();
    void lengthIsCachedUntilStop();
    void openStopsOnlyWhilePlaying();
    void muteFlips();
    void eventsStopAtRelease();
    void withoutServerLibvlcPlays_data();
    void withoutServerLibvlcPlays();
    void serverGoneStopsUntilItIsBack();
    void streamRefusedWarnsOnce_data();
    void streamRefusedWarnsOnce();
    void aCoverIsNoVideo();
    void queuedFileWaitsWhilePaused();
    void timeHoldsTheSeekTarget_data();
    void timeHoldsTheSeekTarget();
    void seekWhileStoppedPlaysNothing_data();
    void seekWhileStoppedPlaysNothing();
    void instanceMadeAheadServesTheFirstEngine_data();
    void instanceMadeAheadServesTheFirstEngine();
    void exitBeforeTheInstanceIsReadyWaitsForIt();

private:
    QTemporaryDir dir;
    QString tone;
};

void TestVlcPlayer::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
    tone = dir.filePath(u"tone.flac"_s);
    QVERIFY(FlacFixture::write(tone, kToneSeconds));
    // Without a sound server libvlc's own output plays to ALSA, here to a device that takes
    // the sound and drops it, whatever the machine has; read as ALSA first loads.
    const QString alsa = dir.filePath(u"asound.conf"_s);
    QFile conf(alsa);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    QVERIFY(conf.write("pcm.!default { type null }\n") > 0);
    conf.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(alsa));
}

void TestVlcPlayer::withoutPlayerEverythingIsNeutral()
{
    ProbedPlayer player;
    QCOMPARE(player.type(), 1);
    QVERIFY(!player.open(tone));
    player.play();
    QVERIFY(!player.isPlaying());
    player.pause();
    player.stop();
    QCOMPARE(player.cached(), 0);
    QCOMPARE(player.getTime(), 0);
    QCOMPARE(player.getLength(), 0);
    player.setTime(1000);
    QCOMPARE(player.getVolume(), 0);
    QVERIFY(!player.setVolume(50));
    QCOMPARE(player.getState(), EngineState::None);
    player.setWindow(0);
    QVERIFY(!player.getMute());
    player.toggleMute();
    QVERIFY(!player.hasVideo());
    player.release(); // nothing held: nothing to release
}

void TestVlcPlayer::playsLongNonAsciiPath()
{
    // Folder names of a music library: long, and far from ASCII.
    QString folder = dir.path();
    const QString piece =
        u"Symphonie n\u00b0 9 \u2014 \u0421\u0438\u043c\u0444\u043e\u043d\u0438\u044f \u4ea4\u97ff\u66f2"_s;
    while (QFile::encodeName(folder).size() < 300)
        folder += u'/' + piece;
    const QString path = folder + u"/\u00e9t\u00e9 \u266b.flac"_s;
    QVERIFY(QFile::encodeName(path).size() > 259);
    QVERIFY(FlacFixture::write(path, kToneSeconds));

    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(path));
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(QTest::qWaitFor([&] { return player.getTime() > 0; }, 5000));
    QVERIFY(!player.hasVideo()); // a FLAC file has no video track
    player.stop();
    QVERIFY(!player.isPlaying());
}

// A name written in Latin-1, as older tools and other systems' file names are: the folder's
// listing gives a name that opens the very file.
void TestVlcPlayer::playsNameThatIsNotUtf8()
{
    const QString folder = dir.filePath(u"latin1"_s);
    const QString made = folder + u"/made.flac"_s;
    QVERIFY(FlacFixture::write(made, kToneSeconds));
    const QByteArray latin1Name = QFile::encodeName(folder) + "/Caf\xe9.flac";
    QCOMPARE(std::rename(QFile::encodeName(made).constData(), latin1Name.constData()), 0);

    const QStringList names =
        FolderListing::readableFiles(folder, [](const QString &) { return true; });
    QCOMPARE(names.size(), 1);
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(folder + u'/' + names.first()));
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(QTest::qWaitFor([&] { return player.getTime() > 0; }, 5000));
    player.stop();
}

// libvlc would be given the path up to the NUL, and play another file than the one named.
void TestVlcPlayer::pathWithNulIsRefused()
{
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(!player.open(tone + QChar::Null + u".other.flac"_s));
    QVERIFY(player.open(tone));
}

void TestVlcPlayer::lengthIsCachedUntilStop()
{
    ProbedPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    QVERIFY(player.getLength() <= 0); // not known before the file is open
    QCOMPARE(player.cached(), player.getLength());
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(QTest::qWaitFor([&] { return player.getLength() > 0; }, 5000));
    QVERIFY(qAbs(player.cached() - kToneSeconds * 1000) < 100);
    player.stop();
    QCOMPARE(player.cached(), 0);
}

void TestVlcPlayer::openStopsOnlyWhilePlaying()
{
    ProbedPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    QCOMPARE(player.stops, 0);
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    player.pause();
    QVERIFY(waitForState(player, EngineState::Paused));
    QVERIFY(player.open(tone)); // paused: no stop
    QCOMPARE(player.stops, 0);
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(player.open(tone));
    QCOMPARE(player.stops, 1);
    QVERIFY(!player.isPlaying());
}

void TestVlcPlayer::muteFlips()
{
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    if (!QTest::qWaitFor([&] { return player.getVolume() >= 0; }, 5000))
        QSKIP("no audio output: start a sound server (scripts/test starts one)");
    const bool before = player.getMute();
    player.toggleMute();
    QTRY_COMPARE(player.getMute(), !before);
    player.toggleMute();
    QTRY_COMPARE(player.getMute(), before);
    QVERIFY(player.setVolume(35));
    QTRY_COMPARE(player.getVolume(), 35);
    player.stop();
}

void TestVlcPlayer::eventsStopAtRelease()
{
    // Repeated, so the sanitizers see releases racing events in flight.
    for (int round = 0; round < 4; ++round) {
        eventsSeen = 0;
        playingSeen = 0;
        auto player = std::make_unique<VlcPlayer>();
        QVERIFY(player->create());
        player->setListener(countEvent);
        QVERIFY(player->open(tone));
        player->play();
        QVERIFY(QTest::qWaitFor([] { return playingSeen > 0; }, 10000));
        QTest::qWait(50 * round);
        player->release();
        const int seen = eventsSeen;
        QVERIFY(seen >= 1);
        QTest::qWait(200);
        QCOMPARE(eventsSeen.load(), seen);
    }
}

void TestVlcPlayer::withoutServerLibvlcPlays_data()
{
    QTest::addColumn<qint64>("from");
    QTest::newRow("from the start") << 0LL;
    QTest::newRow("sought before it plays") << kToneSeconds * 1000LL / 2;
}

void TestVlcPlayer::withoutServerLibvlcPlays()
{
    QFETCH(qint64, from);
    const QByteArray before = qgetenv("PULSE_SERVER");
    auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", before); });
    qputenv("PULSE_SERVER", QFile::encodeName(dir.filePath(u"no-server-here"_s)).prepend("unix:"));
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    QVERIFY(!player.playsThroughOwnOutput());
    QVERIFY(!player.queueNext(tone)); // no joining without the own output
    if (from > 0)
        player.setTime(from);
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(QTest::qWaitFor([&] { return player.getTime() > from; }, 10000));
    player.stop();
}

void TestVlcPlayer::serverGoneStopsUntilItIsBack()
{
    OwnServer server;
    QVERIFY(server.start());
    const QByteArray before = qgetenv("PULSE_SERVER");
    auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", before); });
    qputenv("PULSE_SERVER", QFile::encodeName(server.socket()).prepend("unix:"));

    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    QVERIFY(player.playsThroughOwnOutput());
    player.play();
    QVERIFY(QTest::qWaitFor([&] { return player.getTime() > 200; }, 10000));
    // Gone while playing: playback stops, and stays stopped.
    server.stop();
    QVERIFY(waitForState(player, EngineState::Stopped));
    // Back: Play plays through it again.
    QVERIFY(server.start());
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(player.playsThroughOwnOutput());
    QVERIFY(QTest::qWaitFor([&] { return player.getTime() > 200; }, 10000));
    player.stop();
}

void TestVlcPlayer::streamRefusedWarnsOnce_data()
{
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("the sink goes while it plays") << true;
    QTest::newRow("no sink when it starts") << false;
}

// Without a sink the server ends the stream, or refuses it: playback stops with one warning,
// not one a write, and once a sink is back Play plays again.
void TestVlcPlayer::streamRefusedWarnsOnce()
{
    QFETCH(bool, whilePlaying);
    OwnServer server;
    QVERIFY(server.start());
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QFile::encodeName(server.socket()).prepend("unix:"));
    streamWarnings = 0;
    previousHandler = qInstallMessageHandler(countStreamWarnings);
    auto restore = qScopeGuard([&] {
        qInstallMessageHandler(previousHandler);
        qputenv("PULSE_SERVER", before);
    });
    const auto removeSink = [&] { return server.pactl({u"unload-module"_s, kSinkModule}); };

    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    QVERIFY(player.playsThroughOwnOutput());
    if (!whilePlaying)
        QVERIFY(removeSink());
    player.play();
    if (whilePlaying) {
        QVERIFY(QTest::qWaitFor([&] { return player.getTime() > 200; }, 10000));
        QVERIFY(removeSink());
    }
    QVERIFY(QTest::qWaitFor([] { return streamWarnings > 0; }, 10000));
    QVERIFY(waitForState(player, EngineState::Stopped));
    QCOMPARE(streamWarnings.load(), 1);

    QVERIFY(server.pactl({u"load-module"_s, kSinkModule, u"sink_name=own"_s}));
    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(QTest::qWaitFor([&] { return player.getTime() > 200; }, 10000));
    player.stop();
    QCOMPARE(streamWarnings.load(), 1);
}

void TestVlcPlayer::aCoverIsNoVideo()
{
    // A FLAC file with its cover inside still plays through the own output.
    const QString covered = dir.filePath(u"covered.flac"_s);
    const QString picture = dir.filePath(u"cover.png"_s);
    QVERIFY(FlacFixture::write(covered, kToneSeconds));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(picture));
    QProcess metaflac;
    metaflac.start(u"metaflac"_s, {u"--import-picture-from="_s + picture, covered});
    QVERIFY(metaflac.waitForFinished(10000) && metaflac.exitCode() == 0);

    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(covered));
    player.play();
    QVERIFY(QTest::qWaitFor([&] { return player.getTime() > 500; }, 10000));
    QVERIFY(!player.hasVideo());
    QVERIFY(player.playsThroughOwnOutput());
    player.stop();
}

void TestVlcPlayer::queuedFileWaitsWhilePaused()
{
    // Paused in the last second, once libvlc has delivered all of the file: the file queued
    // to follow must not be decoded into an output that plays nothing.
    const QString shortTone = dir.filePath(u"short.flac"_s);
    QVERIFY(FlacFixture::write(shortTone, 3));
    QLoggingCategory::setFilterRules(u"sonexa.debug=true"_s);
    tracksBegun = 0;
    previousHandler = qInstallMessageHandler(countTrackBegins);
    auto restore = qScopeGuard([] {
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(u"sonexa.debug=false"_s);
    });

    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(shortTone));
    QVERIFY(player.playsThroughOwnOutput());
    player.play();
    // libvlc delivers about a second ahead of what is heard.
    QVERIFY(QTest::qWaitFor(
        [&] { return player.getLength() > 0 && player.getTime() >= player.getLength() - 700; },
        20000));
    player.pause();
    QVERIFY(player.queueNext(tone));
    // A queued file that starts does so within milliseconds; give it far longer.
    QTest::qWait(1500);
    QCOMPARE(tracksBegun.load(), 0);
    QCOMPARE(player.getState(), EngineState::Paused);
    player.play();
    QVERIFY(QTest::qWaitFor([] { return tracksBegun > 0; }, 10000));
    player.stop();
}

void TestVlcPlayer::timeHoldsTheSeekTarget_data()
{
    // When the seek comes: 0 before play, 1 right after it, 2 once libvlc plays, 3 once heard.
    QTest::addColumn<int>("when");
    QTest::newRow("before play") << 0;
    // A position restored at start-up is sought as soon as the file plays, before any of it
    // has been heard, and possibly before libvlc has opened its output at all.
    QTest::newRow("as play is asked for") << 1;
    QTest::newRow("before the first sample") << 2;
    QTest::newRow("while playing") << 3;
}

void TestVlcPlayer::timeHoldsTheSeekTarget()
{
    QFETCH(int, when);
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    QVERIFY(player.playsThroughOwnOutput());
    const qint64 target = kToneSeconds * 1000 / 2;
    // Every reading after the seek, until the sought part is heard, is at the target or past
    // it: none goes back to where the file began.
    qint64 lowest = target;
    bool sought = false;
    const auto seek = [&] {
        player.setTime(target);
        sought = true;
    };
    const auto readPast = [&](qint64 ms) {
        const qint64 time = player.getTime();
        if (sought)
            lowest = qMin(lowest, time);
        return time > ms;
    };
    if (when == 0)
        seek();
    player.play();
    if (when == 1)
        seek();
    readPast(0);
    QVERIFY(QTest::qWaitFor(
        [&] {
            readPast(0);
            return player.getState() == EngineState::Playing;
        },
        10000));
    if (when == 3)
        QVERIFY(QTest::qWaitFor([&] { return readPast(500); }, 10000));
    if (when >= 2)
        seek();
    QVERIFY(QTest::qWaitFor([&] { return readPast(target + 300); }, 10000));
    QCOMPARE(lowest, target);
    player.stop();
}

void TestVlcPlayer::seekWhileStoppedPlaysNothing_data()
{
    QTest::addColumn<bool>("toTheEnd");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("played out") << true << false;
    QTest::newRow("played out and stopped") << true << true;
    // libvlc has delivered the whole file about a second before it has been heard.
    QTest::newRow("stopped in the last second") << false << true;
}

// A click on the time slider while nothing plays moves nothing and starts nothing.
void TestVlcPlayer::seekWhileStoppedPlaysNothing()
{
    QFETCH(bool, toTheEnd);
    QFETCH(bool, stopped);
    const QString shortTone = dir.filePath(u"two-seconds.flac"_s);
    QVERIFY(FlacFixture::write(shortTone, 2));
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(shortTone));
    QVERIFY(player.playsThroughOwnOutput());
    player.play();
    if (toTheEnd) {
        QVERIFY(waitForState(player, EngineState::Ended));
    } else {
        QVERIFY(QTest::qWaitFor(
            [&] { return player.getLength() > 0 && player.getTime() >= player.getLength() - 900; },
            20000));
    }
    if (stopped)
        player.stop();
    const EngineState state = player.getState();
    QCOMPARE(state, stopped ? EngineState::Stopped : EngineState::Ended);
    player.setTime(0);
    QCOMPARE(player.getState(), state);
    player.setTime(1000);
    QCOMPARE(player.getState(), state);
    QVERIFY(!player.isPlaying());
}

void TestVlcPlayer::instanceMadeAheadServesTheFirstEngine_data()
{
    QTest::addColumn<bool>("engineFirst");
    QTest::newRow("ready before the engine asks") << false;
    QTest::newRow("the engine asks first and waits") << true;
}

void TestVlcPlayer::instanceMadeAheadServesTheFirstEngine()
{
    QFETCH(bool, engineFirst);
    std::atomic<int> made{0};
    std::atomic<libvlc_instance_t *> ahead{nullptr};
    ProbedPlayer first;
    ProbedPlayer second;
    {
        VlcInstanceStart start([&, make = VlcOptions::instanceFactory()](QByteArray &reason) {
            // Held until the engine asks, it finds the instance not ready.
            if (engineFirst)
                holdUntil(first.asked);
            ++made;
            ahead = make(reason);
            return ahead.load();
        });
        if (!engineFirst)
            QVERIFY(QTest::qWaitFor([&] { return ahead != nullptr; }, 10000));
        QVERIFY(first.create());
        QVERIFY(first.held());
        QCOMPARE(first.held(), ahead.load());
        // Another engine makes its own: no instance serves two engines, to be released twice.
        QVERIFY(second.create());
        QVERIFY(second.held() != ahead.load());
        QCOMPARE(made.load(), 1);
    }
    // The taken instance is the engine's: it plays on after the start has gone.
    QVERIFY(first.open(tone));
    first.play();
    QVERIFY(waitForState(first, EngineState::Playing));
    first.stop();
}

void TestVlcPlayer::exitBeforeTheInstanceIsReadyWaitsForIt()
{
    std::atomic<bool> leaving{false};
    std::atomic<bool> finished{false};
    {
        VlcInstanceStart start([&, make = VlcOptions::instanceFactory()](QByteArray &reason) {
            holdUntil(leaving);
            libvlc_instance_t *instance = make(reason);
            finished = true;
            return instance;
        });
        leaving = true;
    }
    // The worker was still loading libvlc when the start went, and it was waited for.
    QVERIFY(finished);
    // A start that has gone serves nothing: the next engine makes its own instance.
    ProbedPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.held());
}

QTEST_GUILESS_MAIN(TestVlcPlayer)
#include "tst_vlcplayer.moc"
