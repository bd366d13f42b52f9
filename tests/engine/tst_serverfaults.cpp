#include "engine/VlcPlayer.h"
#include "engine/output/PulseOutput.h"
#include "support/FlacFixture.h"
#include "support/OwnServer.h"
#include "support/PlayerWaits.h"
#include "support/VlcPluginKeeper.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Long enough that no file ends while a test waits on it, however busy the machine.
constexpr int kToneSeconds = 60;
// Far below the half minute libpulse gives a server to answer, and far above what a busy
// machine takes to run a queued call.
constexpr int kAnswerMs = 3000;

// How long until the GUI thread's event loop runs a call queued now.
qint64 msUntilEventLoopRuns()
{
    QElapsedTimer clock;
    clock.start();
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([&] { return ran; }, kPlayerWaitMs))
        return -1;
    return clock.elapsed();
}

// Eight channels at 96 kHz: the most a file takes of memory for a second of sound.
const AudioFormat kWide{96000, 8, AudioFormat::Sample::S32};

// How the server stops taking samples, and what lets a waiting writer go.
enum class Stall { SuspendedSink, FrozenServer };
enum class Release { Drop, Pause, ServerGoesOn };

// What an output reports, from whichever thread it reports on.
class Reports {
public:
    PulseOutput::Reporter reporter()
    {
        return [this](PulseOutput::Report report, int serial) {
            const std::lock_guard lock(mutex);
            told.emplace_back(report, serial);
        };
    }
    int count(PulseOutput::Report report, int serial) const
    {
        const std::lock_guard lock(mutex);
        return int(std::count(told.begin(), told.end(), std::pair(report, serial)));
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<PulseOutput::Report, int>> told;
};

// The engine, with libvlc's player of its current file in view.
class ViewedPlayer : public VlcPlayer {
public:
    libvlc_state_t libvlcState() const
    {
        return currentPlayer() ? libvlc_media_player_get_state(currentPlayer())
                               : libvlc_NothingSpecial;
    }
};

} // namespace

// The engine's own output against a sound server of the test's own that stops answering,
// goes away and comes back: the GUI thread never waits on it, and Play plays once it answers.
class TestServerFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void frozenServerHoldsNoCall_data();
    void frozenServerHoldsNoCall();
    void waitingIsTold_data();
    void waitingIsTold();
    void playAfterRestartPlays_data();
    void playAfterRestartPlays();
    void stalledServerBoundsTheQueue_data();
    void stalledServerBoundsTheQueue();
    void stalledServerLetsThePlayerGo_data();
    void stalledServerLetsThePlayerGo();

private:
    bool stall(Stall how);
    bool goOn(Stall how);

    QTemporaryDir dir;
    QString tone;
    QByteArray previousServer;
    std::optional<OwnServer> server;
};

void TestServerFaults::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
    tone = dir.filePath(u"tone.flac"_s);
    QVERIFY(FlacFixture::write(tone, kToneSeconds));
    previousServer = qgetenv("PULSE_SERVER");
}

void TestServerFaults::init()
{
    server.emplace();
    QVERIFY2(server->start(), "the test's own sound server did not start");
    qputenv("PULSE_SERVER", QFile::encodeName(server->socket()).prepend("unix:"));
}

void TestServerFaults::cleanup()
{
    server.reset();
}

void TestServerFaults::cleanupTestCase()
{
    qputenv("PULSE_SERVER", previousServer);
}

void TestServerFaults::frozenServerHoldsNoCall_data()
{
    QTest::addColumn<bool>("connectedBefore");
    QTest::newRow("frozen before the first connection") << false;
    QTest::newRow("frozen while it plays") << true;
}

// A server that takes the connection and answers nothing (stopped, or hung): opening a file
// and Play return at once, and the window's events go on; once it answers, the file plays.
void TestServerFaults::frozenServerHoldsNoCall()
{
    QFETCH(bool, connectedBefore);
    VlcPlayer player;
    QVERIFY(player.create());
    if (connectedBefore) {
        QVERIFY(player.open(tone));
        player.play();
        QVERIFY(advances(player));
    }
    QVERIFY(server->freeze(true));
    auto thaw = qScopeGuard([&] { server->freeze(false); });

    QElapsedTimer held;
    held.start();
    QVERIFY(player.open(tone));
    player.play();
    QCOMPARE_LT(held.elapsed(), kAnswerMs);
    const qint64 eventLoopRan = msUntilEventLoopRuns();
    QVERIFY(eventLoopRan >= 0);
    QCOMPARE_LT(eventLoopRan, kAnswerMs);
    // Nothing is heard while the server sleeps: the position stays where the file starts.
    QCOMPARE(player.getTime(), 0);

    QVERIFY(server->freeze(false));
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(advances(player));
    QVERIFY(player.playsThroughOwnOutput());
    player.stop();
}

void TestServerFaults::waitingIsTold_data()
{
    QTest::addColumn<Stall>("how");
    QTest::addColumn<bool>("playingBefore");
    QTest::newRow("frozen before the first connection") << Stall::FrozenServer << false;
    QTest::newRow("frozen while it plays") << Stall::FrozenServer << true;
    QTest::newRow("sink suspended while it plays") << Stall::SuspendedSink << true;
}

// While the server takes no sound, the engine says it waits rather than plays, holds
// libvlc's input so that it reads no further into memory, and Play, which the waiting status
// offers, does not start the file again: once the server takes sound, it goes on from where
// it was.
void TestServerFaults::waitingIsTold()
{
    QFETCH(Stall, how);
    QFETCH(bool, playingBefore);
    ViewedPlayer player;
    QVERIFY(player.create());
    std::vector<EngineEvent> events;
    player.setListener([&](EngineEvent event) { events.push_back(event); });
    const auto told = [&](EngineEvent event) {
        return std::find(events.begin(), events.end(), event) != events.end();
    };
    qint64 reached = 0;
    if (playingBefore) {
        QVERIFY(player.open(tone));
        player.play();
        QVERIFY(advances(player));
        reached = player.getTime();
    }
    QVERIFY(stall(how));
    auto thaw = qScopeGuard([&] { server->freeze(false); });
    if (!playingBefore) {
        QVERIFY(player.open(tone));
        player.play();
    }

    // Play comes as the status is shown, and again once libvlc has been held.
    QVERIFY(waitForState(player, EngineState::Waiting));
    player.play();
    QVERIFY(QTest::qWaitFor([&] { return told(EngineEvent::Waiting); }, kPlayerWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return player.libvlcState() == libvlc_Paused; }, kPlayerWaitMs));
    player.play();
    QVERIFY(msUntilEventLoopRuns() >= 0);
    QCOMPARE(player.getState(), EngineState::Waiting);
    QCOMPARE(player.libvlcState(), libvlc_Paused);

    events.clear();
    QVERIFY(goOn(how));
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(QTest::qWaitFor([&] { return told(EngineEvent::Playing); }, kPlayerWaitMs));
    QVERIFY(advances(player));
    QCOMPARE_GE(player.getTime(), reached);
    QCOMPARE(player.libvlcState(), libvlc_Playing);
    player.stop();
}

void TestServerFaults::playAfterRestartPlays_data()
{
    QTest::addColumn<bool>("pausedBefore");
    QTest::newRow("paused when the server goes") << true;
    QTest::newRow("playing when the server goes") << false;
}

// The server goes away and comes back (an update, a headset): Play plays, whatever the
// player was doing when it went.
void TestServerFaults::playAfterRestartPlays()
{
    QFETCH(bool, pausedBefore);
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    player.play();
    QVERIFY(advances(player));
    if (pausedBefore) {
        player.pause();
        QVERIFY(waitForState(player, EngineState::Paused));
    }
    server->stop();
    QVERIFY(waitForState(player, EngineState::Stopped));
    QVERIFY(server->start());

    player.play();
    QVERIFY(waitForState(player, EngineState::Playing));
    QVERIFY(player.playsThroughOwnOutput());
    QVERIFY(advances(player));
    player.stop();
}

bool TestServerFaults::stall(Stall how)
{
    if (how == Stall::FrozenServer)
        return server->freeze(true);
    return server->pactl({u"suspend-sink"_s, u"own"_s, u"1"_s}).has_value();
}

bool TestServerFaults::goOn(Stall how)
{
    if (how == Stall::FrozenServer)
        return server->freeze(false);
    return server->pactl({u"suspend-sink"_s, u"own"_s, u"0"_s}).has_value();
}

void TestServerFaults::stalledServerBoundsTheQueue_data()
{
    QTest::addColumn<Stall>("how");
    QTest::addColumn<Release>("release");
    QTest::newRow("suspended sink, the track dropped") << Stall::SuspendedSink << Release::Drop;
    QTest::newRow("suspended sink, paused") << Stall::SuspendedSink << Release::Pause;
    QTest::newRow("suspended sink, resumed") << Stall::SuspendedSink << Release::ServerGoesOn;
    QTest::newRow("frozen server, the track dropped") << Stall::FrozenServer << Release::Drop;
    QTest::newRow("frozen server, going on") << Stall::FrozenServer << Release::ServerGoesOn;
}

// A server that takes nothing: a writer as fast as a decoder is held up once the queue holds a
// few seconds, and let go by a drop (Stop, Next), a pause, or the server going on.
void TestServerFaults::stalledServerBoundsTheQueue()
{
    QFETCH(Stall, how);
    QFETCH(Release, release);
    const qint64 bytesPerSecond = qint64(kWide.rate) * kWide.frameBytes();
    constexpr int kBlockFrames = 1024;
    // More than any bound of a few seconds.
    const qint64 totalFrames = 10LL * kWide.rate;

    PulseOutput output;
    Reports reports;
    QVERIFY(output.open(reports.reporter(), [](const QList<SinkInfo> &) {}));
    QVERIFY(stall(how));
    auto thaw = qScopeGuard([&] { server->freeze(false); });
    output.beginTrack(1, kWide, 0, 1.0);

    std::atomic<qint64> written{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::vector<qint32> block(size_t(kBlockFrames) * size_t(kWide.channels));
        while (written < totalFrames) {
            output.write(1, block.data(), kBlockFrames);
            written += kBlockFrames;
        }
        done = true;
    });
    auto join = qScopeGuard([&] {
        output.dropTrack(1);
        writer.join();
    });

    QVERIFY(QTest::qWaitFor([&] { return written >= 2LL * kWide.rate || done; }, kPlayerWaitMs));
    // A writer that is held up never gets further; one that is not is done within this.
    QTest::qWait(1000);
    QVERIFY2(!done, "the writer was never held up");
    QCOMPARE_LT(written * kWide.frameBytes(), 5 * bytesPerSecond);
    // A second after it began to wait with nothing played, the output tells.
    QVERIFY(QTest::qWaitFor([&] { return reports.count(PulseOutput::Report::Stalled, 1) == 1; },
                            kPlayerWaitMs));
    QVERIFY(output.waiting());

    QElapsedTimer held;
    held.start();
    switch (release) {
    case Release::Drop:
        output.dropTrack(1);
        break;
    case Release::Pause:
        output.setPaused(true);
        break;
    case Release::ServerGoesOn:
        QVERIFY(goOn(how));
        break;
    }
    QCOMPARE_LT(held.elapsed(), kAnswerMs);
    QVERIFY(QTest::qWaitFor([&] { return bool(done); }, kPlayerWaitMs));
    // A pause lets the writer go, and the server still takes nothing.
    const bool flows = release != Release::Pause;
    QVERIFY(QTest::qWaitFor(
        [&] { return reports.count(PulseOutput::Report::Flowing, 1) == int(flows); },
        kPlayerWaitMs));
    QCOMPARE(output.waiting(), !flows);
    QCOMPARE(reports.count(PulseOutput::Report::Stalled, 1), 1);
}

void TestServerFaults::stalledServerLetsThePlayerGo_data()
{
    QTest::addColumn<Stall>("how");
    QTest::addColumn<bool>("next");
    QTest::newRow("suspended sink, Stop") << Stall::SuspendedSink << false;
    QTest::newRow("suspended sink, Next") << Stall::SuspendedSink << true;
    QTest::newRow("frozen server, Stop") << Stall::FrozenServer << false;
}

// A wide file plays while the server stops taking samples: libvlc waits on the output, and
// Stop and Next, which make libvlc stop, still answer at once; once the server goes on, the
// file plays. The player is released while libvlc waits, too.
void TestServerFaults::stalledServerLetsThePlayerGo()
{
    QFETCH(Stall, how);
    QFETCH(bool, next);
    const QString wide = dir.filePath(u"wide.flac"_s);
    if (!QFile::exists(wide)) {
        QCOMPARE(
            QProcess::execute(u"sox"_s, {u"-n"_s, u"-r"_s, u"96000"_s, u"-c"_s, u"8"_s, u"-b"_s,
                                         u"24"_s, wide, u"synth"_s, QString::number(kToneSeconds),
                                         u"sine"_s, u"440"_s, u"vol"_s, u"0.1"_s}),
            0);
    }
    for (const bool releasedWhileHeld : {false, true}) {
        auto player = std::make_unique<VlcPlayer>();
        QVERIFY(player->create());
        QVERIFY(player->open(wide));
        player->play();
        QVERIFY(advances(*player));
        QVERIFY(stall(how));
        auto thaw = qScopeGuard([&] { server->freeze(false); });
        // libvlc delivers two seconds ahead: by now it has filled the queue and waits.
        QTest::qWait(4000);
        QElapsedTimer held;
        held.start();
        if (releasedWhileHeld) {
            player.reset();
            QCOMPARE_LT(held.elapsed(), kAnswerMs);
            QVERIFY(goOn(how));
            continue;
        }
        if (next)
            QVERIFY(player->open(tone));
        else
            player->stop();
        QCOMPARE_LT(held.elapsed(), kAnswerMs);
        QVERIFY(goOn(how));
        player->play();
        QVERIFY(waitForState(*player, EngineState::Playing));
        QVERIFY(advances(*player));
        player->stop();
    }
}

QTEST_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"
