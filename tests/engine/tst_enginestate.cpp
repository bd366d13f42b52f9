#include "engine/VlcPlayer.h"
#include "support/FlacFixture.h"
#include "support/VlcPluginKeeper.h"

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

private:
    QTemporaryDir dir;
};

void TestEngineState::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
    // libvlc's own output finds no ALSA device that works, as on a machine whose only sound
    // goes through the server; read as ALSA first loads.
    const QString alsa = dir.filePath(u"asound.conf"_s);
    QFile conf(alsa);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    QVERIFY(conf.write("pcm.!default { type hw card 99 }\n") > 0);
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

QTEST_MAIN(TestEngineState)
#include "tst_enginestate.moc"
