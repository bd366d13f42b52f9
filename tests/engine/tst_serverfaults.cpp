#include "engine/VlcPlayer.h"
#include "support/FlacFixture.h"
#include "support/OwnServer.h"
#include "support/VlcPluginKeeper.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Long enough that no file ends while a test waits on it, however busy the machine.
constexpr int kToneSeconds = 60;
constexpr int kWaitMs = 20000;
// Far below the half minute libpulse gives a server to answer, and far above what a busy
// machine takes to run a queued call.
constexpr int kAnswerMs = 3000;

bool waitForState(MediaPlayer &player, EngineState state)
{
    return QTest::qWaitFor([&] { return player.getState() == state; }, kWaitMs);
}

// Waits until the position has moved on by a third of a second.
bool advances(MediaPlayer &player)
{
    const qint64 from = player.getTime();
    return QTest::qWaitFor([&] { return player.getTime() >= from + 300; }, kWaitMs);
}

// How long until the GUI thread's event loop runs a call queued now.
qint64 msUntilEventLoopRuns()
{
    QElapsedTimer clock;
    clock.start();
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([&] { return ran; }, kWaitMs))
        return -1;
    return clock.elapsed();
}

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
    void playAfterRestartPlays_data();
    void playAfterRestartPlays();

private:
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

QTEST_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"
