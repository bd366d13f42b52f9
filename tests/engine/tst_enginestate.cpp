#include "engine/VlcPlayer.h"
#include "support/FlacFixture.h"
#include "support/OwnServer.h"
#include "support/VlcPluginKeeper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Long enough that no file ends while a test waits on it, however busy the machine.
constexpr int kLongSeconds = 30;

// What the engine told, in order.
struct Told {
    QList<EngineEvent> events;

    // The state the last Playing, Paused or Stopped told, as a listener shows it.
    std::optional<EngineEvent> shown() const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it) {
            if (*it == EngineEvent::Playing || *it == EngineEvent::Paused ||
                *it == EngineEvent::Stopped)
                return *it;
        }
        return std::nullopt;
    }
    int count(EngineEvent event) const { return int(events.count(event)); }
};

// The warnings that no output plays.
std::atomic<int> warnings{0};
QtMessageHandler previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(u"libvlc's own output has no device that works"_s))
        ++warnings;
    previousHandler(type, context, message);
}

} // namespace

class TestEngineState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pauseAndPlayAtTheEnd_data();
    void pauseAndPlayAtTheEnd();
    void noOutputStopsWithOneWord();
    void aStuckOutputHoldsNoCall();

private:
    QTemporaryDir dir;
    // The server behind libvlc's own output, through ALSA; not there until a test starts it.
    OwnServer alsaServer;
};

void TestEngineState::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
    // ALSA, for libvlc's own output, plays through a sound server of the test's own, as on a
    // desktop; while that server is not there, ALSA has no device that works. Read as ALSA
    // first loads.
    const QString alsa = dir.filePath(u"asound.conf"_s);
    QFile conf(alsa);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    const QByteArray server = QFile::encodeName(alsaServer.socket());
    QVERIFY(conf.write("pcm.!default { type pulse server \"unix:" + server + "\" }\n") > 0);
    conf.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(alsa));
}

void TestEngineState::pauseAndPlayAtTheEnd_data()
{
    QTest::addColumn<int>("nextRate");
    QTest::addColumn<bool>("waitForPause");
    QTest::newRow("same format, each pause told first") << 44100 << true;
    QTest::newRow("same format, pressed quickly") << 44100 << false;
    QTest::newRow("format change, each pause told first") << 48000 << true;
    QTest::newRow("format change, pressed quickly") << 48000 << false;
}

// Paused and played again and again through the last second of a file, when libvlc has
// delivered all of it, and on into the file queued to follow: every pause is told and held,
// and every play is told and heard, the position moving on.
void TestEngineState::pauseAndPlayAtTheEnd()
{
    QFETCH(int, nextRate);
    QFETCH(bool, waitForPause);
    const QString first = dir.filePath(u"first.flac"_s);
    const QString second = dir.filePath(u"second-%1.flac"_s.arg(nextRate));
    QVERIFY(FlacFixture::write(first, 3));
    QVERIFY(FlacFixture::write(second, kLongSeconds, 660, nextRate));

    Told told;
    VlcPlayer player;
    QVERIFY(player.create());
    player.setListener([&told](EngineEvent event) { told.events << event; });
    QVERIFY(player.open(first));
    QVERIFY(player.playsThroughOwnOutput());
    player.play();
    QVERIFY(player.queueNext(second));
    // libvlc delivers about a second ahead of what is heard.
    QVERIFY(QTest::qWaitFor(
        [&] { return player.getLength() > 0 && player.getTime() >= player.getLength() - 1000; },
        20000));

    // On until the second file has been heard for a while, pausing at every step.
    int roundsInSecond = 0;
    for (int round = 0; roundsInSecond < 5; ++round) {
        QVERIFY2(round < 200, "the position does not get into the second file");
        player.pause();
        if (waitForPause) {
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return told.shown() == EngineEvent::Paused &&
                                    player.getState() == EngineState::Paused;
                         },
                         10000),
                     qPrintable(u"round %1: the pause is not told"_s.arg(round)));
        }
        const qint64 pausedAt = player.getTime();
        const int arrivals = told.count(EngineEvent::NextStarted);
        player.play();
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    return told.shown() == EngineEvent::Playing &&
                           player.getState() == EngineState::Playing &&
                           (player.getTime() > pausedAt ||
                            (told.count(EngineEvent::NextStarted) > arrivals &&
                             player.getTime() > 0));
                },
                10000),
            qPrintable(u"round %1: played again from %2 ms, the position is at %3 ms"_s.arg(round)
                           .arg(pausedAt)
                           .arg(player.getTime())));
        if (told.count(EngineEvent::NextStarted) > 0)
            ++roundsInSecond;
    }
    QCOMPARE(told.count(EngineEvent::NextStarted), 1);
    player.stop();
}

// With no sound server, and no ALSA device for libvlc's own output, playback stops rather
// than going through the file in silence as if it played, and one warning says why, however
// often Play is pressed.
void TestEngineState::noOutputStopsWithOneWord()
{
    const QString tone = dir.filePath(u"tone.flac"_s);
    QVERIFY(FlacFixture::write(tone, kLongSeconds));
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QFile::encodeName(dir.filePath(u"no-server-here"_s)).prepend("unix:"));
    warnings = 0;
    previousHandler = qInstallMessageHandler(countWarnings);
    auto restore = qScopeGuard([&] {
        qInstallMessageHandler(previousHandler);
        qputenv("PULSE_SERVER", before);
    });

    Told told;
    VlcPlayer player;
    QVERIFY(player.create());
    player.setListener([&told](EngineEvent event) { told.events << event; });
    QVERIFY(player.open(tone));
    for (int round = 0; round < 3; ++round) {
        const qsizetype mark = told.events.size();
        player.play();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return told.events.indexOf(EngineEvent::Playing, mark) >= 0 &&
                                told.shown() == EngineEvent::Stopped &&
                                player.getState() == EngineState::Stopped;
                     },
                     20000),
                 qPrintable(u"round %1: the state is %2"_s.arg(round).arg(int(player.getState()))));
        QCOMPARE(warnings.load(), 1);
    }
}

// libvlc's own output, through ALSA, to a server that has stopped where it was: libvlc's stop
// then waits for it for a minute or more. No call of the engine waits with it, the commands
// that follow are carried out, and nothing is told once the engine is released.
void TestEngineState::aStuckOutputHoldsNoCall()
{
    // Far below libvlc's wait, far above what any call takes on a busy machine.
    constexpr qint64 kHeldAtMostMs = 5000;
    const QString tone = dir.filePath(u"tone.flac"_s);
    QVERIFY(FlacFixture::write(tone, kLongSeconds));
    QVERIFY(alsaServer.start());
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QFile::encodeName(dir.filePath(u"no-server-here"_s)).prepend("unix:"));
    auto restore = qScopeGuard([&] {
        alsaServer.freeze(false);
        alsaServer.stop();
        qputenv("PULSE_SERVER", before);
    });

    Told told;
    auto player = std::make_unique<VlcPlayer>();
    QVERIFY(player->create());
    player->setListener([&told](EngineEvent event) { told.events << event; });
    QVERIFY(player->open(tone));
    QVERIFY(!player->playsThroughOwnOutput());
    player->play();
    QVERIFY(QTest::qWaitFor([&] { return player->getTime() > 500; }, 20000));
    QVERIFY(alsaServer.freeze(true));

    QElapsedTimer held;
    const auto within = [&](const char *what) {
        const qint64 ms = held.elapsed();
        if (ms > kHeldAtMostMs)
            qWarning("%s held the caller %lld ms", what, ms);
        return ms <= kHeldAtMostMs;
    };
    held.start();
    player->stop();
    QVERIFY(within("stop"));
    QVERIFY(player->getState() != EngineState::Playing);
    QVERIFY(QTest::qWaitFor([&] { return told.shown() == EngineEvent::Stopped; }, 10000));
    // Next: the file opened again and played, as the last command asked.
    held.restart();
    QVERIFY(player->open(tone));
    player->play();
    QVERIFY(within("open and play"));
    // Each command counts, in order, and what is told is what was asked last.
    held.restart();
    player->pause();
    player->play();
    player->pause();
    QVERIFY(within("pause, play and pause"));
    QCOMPARE(player->getState(), EngineState::Paused);
    QVERIFY(QTest::qWaitFor([&] { return told.shown() == EngineEvent::Paused; }, 10000));
    player->play();
    QVERIFY(player->getState() != EngineState::Paused);
    QVERIFY(QTest::qWaitFor([&] { return told.shown() == EngineEvent::Playing; }, 10000));
    held.restart();
    player->stop();
    player->play();
    player->stop();
    QVERIFY(within("stop, play and stop"));
    QVERIFY(player->getState() != EngineState::Playing);
    held.restart();
    player->release();
    QVERIFY(within("release"));
    // The server goes on, and what libvlc was waiting for comes: nothing more is told, and the
    // engine's end waits for the players it let go.
    const qsizetype toldBefore = told.events.size();
    QVERIFY(alsaServer.freeze(false));
    held.restart();
    player.reset();
    QVERIFY(within("the engine's end"));
    QCOMPARE(told.events.size(), toldBefore);
}

QTEST_MAIN(TestEngineState)
#include "tst_enginestate.moc"
