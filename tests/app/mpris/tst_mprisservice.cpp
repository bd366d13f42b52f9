/*
 * Tests the MPRIS service against a dbus-daemon started for this test alone, talking to it through
 * busctl processes whose JSON output is compared with expected values. Each test gets a fresh
 * application state, a scripted play logic whose fake engine records opens and seeks, and a window
 * whose posted commands a catcher records; init publishes the service on the private bus and
 * cleanup tears everything down in reverse order. Before reading the catcher, tests call
 * syncCommands, so every command an earlier call caused has arrived. Most tests are driven by data
 * tables, one row per case.
 */
#include "app/ApplicationState.h"
#include "app/mpris/MprisService.h"
#include "platform/CommandIds.h"
#include "platform/LocalFileName.h"
#include "support/AppStateScope.h"
#include "support/CommandCatcher.h"
#include "support/ListedFolder.h"
#include "support/RecordingListener.h"
#include "support/ScriptedPlayLogic.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <vlc/vlc.h>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace CommandId;

namespace {

// The well-known name, object path and interfaces the service publishes, and the track ids its
// metadata uses: NoTrack while nothing is loaded, and kFirstTrack for the first file a test opens.
const QString kName = u"org.mpris.MediaPlayer2.sonexa"_s;
const QString kPath = u"/org/mpris/MediaPlayer2"_s;
const QString kRoot = u"org.mpris.MediaPlayer2"_s;
const QString kPlayer = u"org.mpris.MediaPlayer2.Player"_s;
const QString kNoTrack = u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s;
const QString kFirstTrack = u"/org/brightfold/Sonexa/track/1"_s;
// Long enough to wait out a busy machine; reaching it is a failure, never the expected path.
constexpr int kPatienceMs = 30000;

// What a client process got back: its exit code, and its output read as JSON (busctl --json).
struct Answer {
    // -1 stays when busctl did not start or did not finish in time; otherwise the fields are
    // filled from the finished process.
    int code = -1;
    QByteArray output;
    QByteArray errors;

    // An empty object when the output is not a JSON object, as after a failed call.
    QJsonObject json() const { return QJsonDocument::fromJson(output).object(); }
};

// The value of one property or one metadata entry as busctl reports it: its D-Bus type and data.
QJsonObject typed(const char *type, const QJsonValue &data)
{
    // E.g. typed("b", true) is {"type":"b","data":true}, the shape busctl --json prints for
    // get-property.
    return {{u"type"_s, QString::fromLatin1(type)}, {u"data"_s, data}};
}

// Each names what signalsReachAListener does to the player before it looks for the matching
// signal.
enum class Action {
    Volume,
    Pause,
    OtherFile,
    Folder,
    SeekKey,
    SeekSlider,
    SetPosition,
    FullScreen
};

} // namespace

// Declared so that the data tables can carry these types as columns and QFETCH can read them back.
Q_DECLARE_METATYPE(TrackInfo)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(PlaybackState)

class TestMprisService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rootProperties_data();
    void rootProperties();
    void metadataTypes_data();
    void metadataTypes();
    void commands_data();
    void commands();
    void seeks_data();
    void seeks();
    void volume_data();
    void volume();
    void setFullscreen_data();
    void setFullscreen();
    void signalsReachAListener_data();
    void signalsReachAListener();
    void openUri_data();
    void openUri();
    void garbageIsRefused_data();
    void garbageIsRefused();
    void secondCopyTakesItsOwnName();
    void noBus();

private:
    // busctl on the private bus, as a separate process; the event loop turns meanwhile, since
    // the service answers from it.
    Answer busctl(const QStringList &args);
    Answer call(const QString &interface, const QString &method, const QStringList &args = {});
    QJsonObject property(const QString &interface, const QString &name);
    // Starts playing the fixture's file with the engine at the given time and length.
    void startPlaying(qint64 timeMs, qint64 lengthMs);
    // A command that always posts, so that a test knows every earlier call has been handled.
    void syncCommands();

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    QString file;
    std::optional<QDBusConnection> bus;

    std::optional<AppStateScope> freshState;
    std::unique_ptr<ScriptedPlayLogic> logic;
    std::unique_ptr<QWidget> window;
    CommandCatcher catcher;
    std::unique_ptr<MprisService> service;
};

void TestMprisService::initTestCase()
{
    // folder holds the bus socket and the fixture files for the whole run.
    QVERIFY(folder.isValid());
    // The bus of this test alone: neither the service nor any client ever sees the user's.
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                    u"--address=unix:path="_s + folder.filePath(u"bus"_s)});
    QVERIFY2(daemon.waitForStarted(), "dbus-daemon (package dbus-daemon) does not start");
    // With --print-address=1 the daemon writes its address as one line once it listens; waiting
    // for a whole line keeps half an address from being read.
    while (!daemon.canReadLine())
        QVERIFY2(daemon.waitForReadyRead(kPatienceMs), "dbus-daemon gave no address");
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    // A named connection to the private bus, not the session bus, so the service is published here
    // alone; the name is what cleanupTestCase disconnects.
    bus = QDBusConnection::connectToBus(address, u"private"_s);
    QVERIFY2(bus->isConnected(), qPrintable(bus->lastError().message()));
    // The scripted engine never reads it; opening it needs a readable file of a supported kind.
    file = folder.filePath(u"01 first.flac"_s);
    QFile flac(file);
    QVERIFY(flac.open(QIODevice::WriteOnly));
    // The QFile is closed, and so flushed, when it leaves scope at the end of the function.
    flac.write("fLaC");
}

void TestMprisService::cleanupTestCase()
{
    // The connection is released and disconnected before the daemon is killed; waitForFinished
    // then reaps the process.
    bus.reset();
    QDBusConnection::disconnectFromBus(u"private"_s);
    daemon.kill();
    daemon.waitForFinished();
}

void TestMprisService::init()
{
    // Emplaced anew for each test and reset in cleanup after everything that uses it.
    freshState.emplace();
    logic = std::make_unique<ScriptedPlayLogic>();
    window = std::make_unique<QWidget>();
    // Commands posted to the window are caught by the event filter; the catcher outlives the
    // tests, so clearing its ids drops those of the previous test.
    window->installEventFilter(&catcher);
    catcher.ids.clear();
    // appState is pointed at this test's logic and window before the service is made.
    appState.playLogic = logic.get();
    appState.mainWindow = window.get();
    service = std::make_unique<MprisService>(*logic, window.get());
    // publish must take the common name on this bus; a second copy takes another, as
    // secondCopyTakesItsOwnName shows.
    QVERIFY(service->publish(*bus));
    QCOMPARE(service->busName(), kName);
}

void TestMprisService::cleanup()
{
    // Torn down in reverse order of init: the service was made from the logic and the window, and
    // all of them live inside the application state's scope.
    service.reset();
    window.reset();
    logic.reset();
    freshState.reset();
}

Answer TestMprisService::busctl(const QStringList &args)
{
    QProcess client;
    QSignalSpy finished(&client, &QProcess::finished);
    // --json=short prints each answer as one JSON line; --timeout=30 is in seconds, matching
    // kPatienceMs; "--" keeps busctl from reading a negative argument, such as a Seek offset, as
    // an option.
    client.start(u"busctl"_s, QStringList{u"--address="_s + address, u"--json=short"_s,
                                          u"--timeout=30"_s, u"--"_s} +
                                  args);
    Answer answer;
    if (!client.waitForStarted()) {
        qWarning("busctl (package systemd) does not start");
        return answer;
    }
    // On timeout the answer keeps code -1 and empty output, which the callers' checks reject.
    if (!finished.wait(kPatienceMs)) {
        qWarning("busctl did not finish");
        return answer;
    }
    answer.code = client.exitCode();
    answer.output = client.readAllStandardOutput();
    answer.errors = client.readAllStandardError();
    return answer;
}

Answer TestMprisService::call(const QString &interface, const QString &method,
                              const QStringList &args)
{
    // E.g. call(kPlayer, "Seek", {"x", "5000000"}) runs busctl call with the service's name, path
    // and interface, then Seek x 5000000: args give the D-Bus signature first, then the values.
    return busctl(QStringList{u"call"_s, kName, kPath, interface, method} + args);
}

QJsonObject TestMprisService::property(const QString &interface, const QString &name)
{
    const Answer answer = busctl({u"get-property"_s, kName, kPath, interface, name});
    // A failed read yields an empty object, which the comparison then reports; the warning adds
    // busctl's error text.
    if (answer.code != 0)
        qWarning("get-property %s: %s", qPrintable(name), answer.errors.constData());
    return answer.json();
}

void TestMprisService::startPlaying(qint64 timeMs, qint64 lengthMs)
{
    // reader counts the track infos the logic reports, so the wait at the end stops once the
    // file's own info has come.
    RecordingListener reader;
    logic->addListener(&reader);
    QVERIFY(logic->openFile(file));
    logic->play();
    // Example: startPlaying(10'000, 60'000) leaves the file playing at 10 s of 60 s, the state
    // that the seek rows' expectations start from.
    logic->fake()->time = timeMs;
    logic->fake()->length = lengthMs;
    logic->fake()->report(EngineEvent::Playing);
    logic->fake()->report(EngineEvent::TimeChanged);
    QCOMPARE(service->playbackStatus(), u"Playing"_s);
    // What the file itself says arrives from a worker; facts a test hands over must come later.
    QTRY_COMPARE_WITH_TIMEOUT(reader.infos.size(), 1, kPatienceMs);
}

void TestMprisService::syncCommands()
{
    // Counting from before, the wait ends at exactly one new command; ID_STOP is then taken off,
    // so the catcher holds only what the test itself caused.
    const qsizetype before = catcher.ids.size();
    QCOMPARE(call(kPlayer, u"Stop"_s).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.ids.size(), before + 1, kPatienceMs);
    QCOMPARE(catcher.ids.takeLast(), ID_STOP);
}

void TestMprisService::rootProperties_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonObject>("expected");

    // The answers of a newly published service with nothing loaded: stopped at 0, volume 1.0, a
    // rate fixed at 1.0, no next or previous, and only file URIs of FLAC types.
    const QJsonArray schemes{u"file"_s};
    const QJsonArray types{u"audio/flac"_s, u"audio/x-flac"_s};
    QTest::newRow("Identity") << kRoot << u"Identity"_s << typed("s", u"Sonexa"_s);
    QTest::newRow("DesktopEntry") << kRoot << u"DesktopEntry"_s
                                  << typed("s", u"org.brightfold.Sonexa"_s);
    QTest::newRow("CanQuit") << kRoot << u"CanQuit"_s << typed("b", true);
    QTest::newRow("CanRaise") << kRoot << u"CanRaise"_s << typed("b", true);
    QTest::newRow("CanSetFullscreen") << kRoot << u"CanSetFullscreen"_s << typed("b", true);
    QTest::newRow("Fullscreen") << kRoot << u"Fullscreen"_s << typed("b", false);
    QTest::newRow("HasTrackList") << kRoot << u"HasTrackList"_s << typed("b", false);
    QTest::newRow("SupportedUriSchemes")
        << kRoot << u"SupportedUriSchemes"_s << typed("as", schemes);
    QTest::newRow("SupportedMimeTypes") << kRoot << u"SupportedMimeTypes"_s << typed("as", types);
    QTest::newRow("PlaybackStatus") << kPlayer << u"PlaybackStatus"_s << typed("s", u"Stopped"_s);
    QTest::newRow("Position") << kPlayer << u"Position"_s << typed("x", 0);
    QTest::newRow("Volume") << kPlayer << u"Volume"_s << typed("d", 1.0);
    QTest::newRow("Rate") << kPlayer << u"Rate"_s << typed("d", 1.0);
    QTest::newRow("MinimumRate") << kPlayer << u"MinimumRate"_s << typed("d", 1.0);
    QTest::newRow("MaximumRate") << kPlayer << u"MaximumRate"_s << typed("d", 1.0);
    QTest::newRow("CanGoNext") << kPlayer << u"CanGoNext"_s << typed("b", false);
    QTest::newRow("CanGoPrevious") << kPlayer << u"CanGoPrevious"_s << typed("b", false);
    // The four capabilities that hold even without a file, one row each.
    for (const char *name : {"CanPlay", "CanPause", "CanSeek", "CanControl"})
        QTest::newRow(name) << kPlayer << QString::fromLatin1(name) << typed("b", true);
}

void TestMprisService::rootProperties()
{
    QFETCH(QString, interface);
    QFETCH(QString, name);
    QFETCH(QJsonObject, expected);
    // Compared whole, so a property of the wrong D-Bus type fails even where the value matches.
    QCOMPARE(property(interface, name), expected);
}

void TestMprisService::metadataTypes_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<TrackInfo>("info");
    QTest::addColumn<QJsonObject>("expected");

    // The URL percent-encodes everything but /, so the space in "01 first.flac" becomes %20.
    const QString url =
        u"file://"_s +
        QString::fromUtf8(QUrl::toPercentEncoding(folder.filePath(u"01 first.flac"_s), "/"));
    const QJsonObject nothing{{u"mpris:trackid"_s, typed("o", kNoTrack)}};
    // Before tags are read, the metadata falls back to the file name as title and to the engine's
    // length in microseconds: 90'000 ms gives 90'000'000.
    const QJsonObject bare{
        {u"mpris:trackid"_s, typed("o", kFirstTrack)},
        {u"mpris:length"_s, typed("x", 90'000'000)},
        {u"xesam:title"_s, typed("s", u"01 first.flac"_s)},
        {u"xesam:url"_s, typed("s", url)},
    };
    QTest::newRow("nothing loaded") << false << TrackInfo() << nothing;
    QTest::newRow("file name until the tags are read") << true << TrackInfo() << bare;

    TrackInfo tagged;
    tagged.path = folder.filePath(u"01 first.flac"_s);
    tagged.title = u"Dawn"_s;
    tagged.artist = u"Ann Example"_s;
    tagged.albumArtist = u"Various"_s;
    tagged.album = u"Mornings"_s;
    tagged.trackNumber = 3;
    tagged.lengthMs = 91'500;
    tagged.coverPath = folder.filePath(u"cover art.jpg"_s);
    tagged.hasTags = true;
    QJsonObject withTags = bare;
    withTags[u"xesam:title"_s] = typed("s", u"Dawn"_s);
    // Read tags win over the engine: 91'500 ms becomes 91'500'000 µs, and the artists become
    // arrays, as the xesam keys take lists.
    withTags[u"mpris:length"_s] = typed("x", 91'500'000);
    withTags[u"xesam:artist"_s] = typed("as", QJsonArray{u"Ann Example"_s});
    withTags[u"xesam:albumArtist"_s] = typed("as", QJsonArray{u"Various"_s});
    withTags[u"xesam:album"_s] = typed("s", u"Mornings"_s);
    withTags[u"xesam:trackNumber"_s] = typed("i", 3);
    withTags[u"mpris:artUrl"_s] =
        typed("s", u"file://"_s + QString::fromUtf8(QUrl::toPercentEncoding(
                                      folder.filePath(u"cover art.jpg"_s), "/")));
    QTest::newRow("tags") << true << tagged << withTags;

    TrackInfo stale = tagged;
    stale.path = folder.filePath(u"02 other.flac"_s);
    // Info for a path other than the current one is ignored, so the metadata stays bare.
    QTest::newRow("tags of a file no longer current") << true << stale << bare;
}

void TestMprisService::metadataTypes()
{
    QFETCH(bool, loaded);
    QFETCH(TrackInfo, info);
    QFETCH(QJsonObject, expected);

    if (loaded)
        startPlaying(1000, 90'000);
    // A default TrackInfo has no path and is not sent, for the rows where only the engine's facts
    // should show.
    if (!info.path.isEmpty())
        service->trackInfoChanged(info);
    const QJsonObject metadata = property(kPlayer, u"Metadata"_s);
    // Metadata is a dictionary of variants, so each entry of data is itself typed, as built by
    // typed().
    QCOMPARE(metadata.value(u"type"_s).toString(), u"a{sv}"_s);
    QCOMPARE(metadata.value(u"data"_s).toObject(), expected);
}

void TestMprisService::commands_data()
{
    // Each row gives the method called, the state the player is put in first and the commands the
    // window must receive.
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<QList<int>>("expected");

    using enum PlaybackState;
    QTest::newRow("Next") << kPlayer << u"Next"_s << Playing << QList{ID_NEXT};
    QTest::newRow("Previous") << kPlayer << u"Previous"_s << Playing << QList{ID_PREVIOUS};
    QTest::newRow("Pause") << kPlayer << u"Pause"_s << Playing << QList{ID_PAUSE};
    QTest::newRow("PlayPause") << kPlayer << u"PlayPause"_s << Playing << QList{ID_PLAY};
    QTest::newRow("Stop") << kPlayer << u"Stop"_s << Playing << QList{ID_STOP};
    // Play with nothing loaded takes the Play key's way, which decides what to play.
    QTest::newRow("Play, nothing loaded") << kPlayer << u"Play"_s << Idle << QList{ID_PLAY};
    QTest::newRow("Play, paused") << kPlayer << u"Play"_s << Paused << QList{ID_PLAY};
    // Play while playing posts nothing, where PlayPause in the same state posts ID_PLAY.
    QTest::newRow("Play, playing") << kPlayer << u"Play"_s << Playing << QList<int>();
    QTest::newRow("Quit") << kRoot << u"Quit"_s << Playing << QList{ID_EXIT};
}

void TestMprisService::commands()
{
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(PlaybackState, state);
    QFETCH(QList<int>, expected);

    if (state != PlaybackState::Idle)
        startPlaying(1000, 60'000);
    if (state == PlaybackState::Paused) {
        // The pause is asked of the logic and then confirmed by the fake engine's report.
        logic->pause();
        logic->fake()->report(EngineEvent::Paused);
    }
    const Answer answer = call(interface, method);
    QVERIFY2(answer.code == 0, answer.errors.constData());
    // Waits until the window has received every command the call caused before the list is
    // compared.
    syncCommands();
    QCOMPARE(catcher.ids, expected);
}

void TestMprisService::seeks_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QList<qint64>>("seeks");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<qint64>("position");

    // Seek takes an offset, SetPosition a track id and a position, both in microseconds.
    const QStringList seek{u"Seek"_s, u"x"_s};
    const QStringList setPosition{u"SetPosition"_s, u"ox"_s};
    // Playing at 10 s of 60 s.
    QTest::newRow("Seek forward") << true << seek + QStringList{u"5000000"_s}
                                  << QList<qint64>{15'000} << QList<int>() << 15'000'000LL;
    QTest::newRow("Seek back before the start")
        << true << seek + QStringList{u"-20000000"_s} << QList<qint64>{0} << QList<int>() << 0LL;
    // From 10 s, +60 s lands past the 60 s end: no seek, a Next instead, and the position stays at
    // 10 s.
    QTest::newRow("Seek past the end goes to the next file")
        << true << seek + QStringList{u"60000000"_s} << QList<qint64>() << QList{ID_NEXT}
        << 10'000'000LL;
    // The largest and smallest 64-bit offsets must not overflow when added to the position: they
    // act as past the end and before the start.
    QTest::newRow("Seek by the largest offset")
        << true << seek + QStringList{u"9223372036854775807"_s} << QList<qint64>() << QList{ID_NEXT}
        << 10'000'000LL;
    QTest::newRow("Seek by the smallest offset")
        << true << seek + QStringList{u"-9223372036854775808"_s} << QList<qint64>{0} << QList<int>()
        << 0LL;
    // Stopped, Seek is answered but does nothing.
    QTest::newRow("Seek while stopped")
        << false << seek + QStringList{u"5000000"_s} << QList<qint64>() << QList<int>() << 0LL;
    QTest::newRow("SetPosition") << true << setPosition + QStringList{kFirstTrack, u"42000000"_s}
                                 << QList<qint64>{42'000} << QList<int>() << 42'000'000LL;
    // SetPosition applies only to the current track id; another id or NoTrack is ignored, as is a
    // position below 0 or one past the 60'000'000 µs length.
    QTest::newRow("SetPosition of another track")
        << true << setPosition + QStringList{u"/org/brightfold/Sonexa/track/7"_s, u"42000000"_s}
        << QList<qint64>() << QList<int>() << 10'000'000LL;
    QTest::newRow("SetPosition of no track")
        << true << setPosition + QStringList{kNoTrack, u"42000000"_s} << QList<qint64>()
        << QList<int>() << 10'000'000LL;
    QTest::newRow("SetPosition before the start")
        << true << setPosition + QStringList{kFirstTrack, u"-1"_s} << QList<qint64>()
        << QList<int>() << 10'000'000LL;
    QTest::newRow("SetPosition past the end")
        << true << setPosition + QStringList{kFirstTrack, u"60000001"_s} << QList<qint64>()
        << QList<int>() << 10'000'000LL;
}

void TestMprisService::seeks()
{
    QFETCH(bool, playing);
    QFETCH(QStringList, request);
    QFETCH(QList<qint64>, seeks);
    QFETCH(QList<int>, commands);
    QFETCH(qint64, position);

    if (playing)
        startPlaying(10'000, 60'000);
    const Answer answer = busctl(QStringList{u"call"_s, kName, kPath, kPlayer} + request);
    QVERIFY2(answer.code == 0, answer.errors.constData());
    syncCommands();
    // fake() may be null when nothing was opened, as in the stopped row, and then counts as no
    // seeks.
    QCOMPARE(logic->fake() ? logic->fake()->seeks : QList<qint64>(), seeks);
    QCOMPARE(catcher.ids, commands);
    // Read back in microseconds: a seek to 15'000 ms shows as 15'000'000.
    QCOMPARE(property(kPlayer, u"Position"_s), typed("x", position));
}

void TestMprisService::volume_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("mutedBefore");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("muted");

    // The controller starts at 80.
    QTest::newRow("half") << u"0.5"_s << false << 50 << false;
    // 0.336 is 33.6 % and rounds to 34.
    QTest::newRow("rounded") << u"0.336"_s << false << 34 << false;
    QTest::newRow("silence") << u"0"_s << false << 0 << false;
    QTest::newRow("above the top") << u"1.7"_s << false << 100 << false;
    QTest::newRow("negative") << u"-0.3"_s << false << 0 << false;
    // Values out of range clamp to 0..100 and infinity to the top, while NaN leaves both the
    // volume and the mute as they were.
    QTest::newRow("infinite") << u"inf"_s << false << 100 << false;
    QTest::newRow("not a number") << u"nan"_s << false << 80 << false;
    // A valid volume while muted sets it and unmutes.
    QTest::newRow("while muted unmutes") << u"0.6"_s << true << 60 << false;
    QTest::newRow("not a number while muted") << u"nan"_s << true << 80 << true;
}

void TestMprisService::volume()
{
    QFETCH(QString, value);
    QFETCH(bool, mutedBefore);
    QFETCH(int, percent);
    QFETCH(bool, muted);

    logic->setVolume(80);
    if (mutedBefore)
        logic->toggleMute();
    const Answer answer =
        busctl({u"set-property"_s, kName, kPath, kPlayer, u"Volume"_s, u"d"_s, value});
    QVERIFY2(answer.code == 0, answer.errors.constData());
    QCOMPARE(logic->volume(), percent);
    QCOMPARE(logic->isMuted(), muted);
    // Muted, the property reads 0.0 whatever percentage is kept; otherwise percent / 100, e.g. 34
    // gives 0.34.
    QCOMPARE(property(kPlayer, u"Volume"_s), typed("d", muted ? 0.0 : percent / 100.0));
}

void TestMprisService::setFullscreen_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("framed, set") << false << u"true"_s << QList{ID_FULL_SCREEN};
    QTest::newRow("framed, cleared") << false << u"false"_s << QList<int>();
    QTest::newRow("full screen, set") << true << u"true"_s << QList<int>();
    QTest::newRow("full screen, cleared") << true << u"false"_s << QList{ID_LEAVE_FULL_SCREEN};
}

// The window's F and Esc from the bus: the mode asked for is entered or left, and one already in
// force stays. Full Screen toggles, so it is never posted where it would leave the mode.
void TestMprisService::setFullscreen()
{
    QFETCH(bool, fullScreen);
    QFETCH(QString, value);
    QFETCH(QList<int>, expected);

    // The property check right after shows that the service reads the mode from appState.
    appState.fullScreen = fullScreen;
    QCOMPARE(property(kRoot, u"Fullscreen"_s), typed("b", fullScreen));
    const Answer answer =
        busctl({u"set-property"_s, kName, kPath, kRoot, u"Fullscreen"_s, u"b"_s, value});
    QVERIFY2(answer.code == 0, answer.errors.constData());
    syncCommands();
    QCOMPARE(catcher.ids, expected);
}

void TestMprisService::signalsReachAListener_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("member");
    // For PropertiesChanged the property (with "/" and a key for one entry of a map); empty for
    // Seeked, whose one argument is the value.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    const QString changed = u"PropertiesChanged"_s;
    // Playing at 10 s of 60 s.
    QTest::newRow("volume") << Action::Volume << changed << u"Volume"_s
                            << QJsonValue(typed("d", 0.3));
    QTest::newRow("status") << Action::Pause << changed << u"PlaybackStatus"_s
                            << QJsonValue(typed("s", u"Paused"_s));
    // Opening another file gives it the next track id, 2 after the first file's 1.
    QTest::newRow("metadata") << Action::OtherFile << changed << u"Metadata/mpris:trackid"_s
                              << QJsonValue(typed("o", u"/org/brightfold/Sonexa/track/2"_s));
    // Listing a folder that holds a second FLAC file makes both CanGoNext and CanGoPrevious true.
    QTest::newRow("CanGoNext") << Action::Folder << changed << u"CanGoNext"_s
                               << QJsonValue(typed("b", true));
    QTest::newRow("CanGoPrevious")
        << Action::Folder << changed << u"CanGoPrevious"_s << QJsonValue(typed("b", true));
    // Seeked carries the new position in microseconds: a step from 10 s lands at 15 s here.
    QTest::newRow("seek by key") << Action::SeekKey << u"Seeked"_s << QString()
                                 << QJsonValue(15'000'000);
    QTest::newRow("seek by slider")
        << Action::SeekSlider << u"Seeked"_s << QString() << QJsonValue(30'000'000);
    QTest::newRow("seek from the bus")
        << Action::SetPosition << u"Seeked"_s << QString() << QJsonValue(42'000'000);
    QTest::newRow("full screen") << Action::FullScreen << changed << u"Fullscreen"_s
                                 << QJsonValue(typed("b", true));
}

void TestMprisService::signalsReachAListener()
{
    QFETCH(Action, action);
    QFETCH(QString, member);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    startPlaying(10'000, 60'000);
    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    // Channels are merged, so the start notice is seen on whichever stream busctl prints it; the
    // monitor follows the service's name only.
    monitor.start(u"busctl"_s, {u"--address="_s + address, u"--json=short"_s, u"monitor"_s, kName});
    QVERIFY(monitor.waitForStarted());
    // busctl says so once it sees the bus's messages.
    QByteArray seen;
    // Acting before the monitor is attached would lose the signal; seen keeps everything read,
    // since a read may end mid-line.
    QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAll()).contains("Monitoring"), kPatienceMs);

    QString other = folder.filePath(u"02 second.flac"_s);
    switch (action) {
    case Action::Volume:
        logic->setVolume(30);
        break;
    case Action::Pause:
        logic->pause();
        logic->fake()->report(EngineEvent::Paused);
        break;
    case Action::OtherFile:
        QVERIFY(logic->openFile(other));
        break;
    case Action::Folder:
        // A copy beside the file gives the listing a second FLAC file; it is removed again once
        // listed.
        QVERIFY(QFile::copy(file, other));
        listFolderNow(*logic, file);
        logic->fake()->report(EngineEvent::Playing);
        QFile::remove(other);
        break;
    case Action::SeekKey:
        QVERIFY(logic->seekStep(+1));
        break;
    case Action::SeekSlider:
        logic->seekTo(30'000);
        break;
    case Action::SetPosition:
        QCOMPARE(call(kPlayer, u"SetPosition"_s, {u"ox"_s, kFirstTrack, u"42000000"_s}).code, 0);
        break;
    case Action::FullScreen:
        // As enterFullScreen does: the mode is recorded, then the window's state changes.
        appState.fullScreen = true;
        window->setWindowState(Qt::WindowFullScreen);
        break;
    }

    // The signal as the listener received it, from its JSON line.
    const auto found = [&] {
        // Each call reads what has come and parses every whole line again; a partial last line
        // fails to parse and is retried next time, since seen keeps it.
        seen += monitor.readAll();
        for (const QByteArray &line : seen.split('\n')) {
            const QJsonObject message = QJsonDocument::fromJson(line).object();
            if (message.value(u"member"_s).toString() != member)
                continue;
            const QJsonArray args = message[u"payload"_s][u"data"_s].toArray();
            // For Seeked the first argument is the position itself.
            if (key.isEmpty()) {
                if (args.at(0) == value)
                    return true;
                continue;
            }
            // Fullscreen is the root interface's property, the others the Player's.
            if (args.at(0).toString() != (key == u"Fullscreen"_s ? kRoot : kPlayer))
                continue;
            // E.g. the key "Metadata/mpris:trackid" looks up Metadata among the changed
            // properties, then the entry mpris:trackid inside its typed data.
            const QStringList steps = key.split(u'/');
            QJsonValue entry = args.at(1)[steps.constFirst()];
            if (steps.size() > 1)
                entry = entry[u"data"_s][steps.constLast()];
            if (entry == value)
                return true;
        }
        return false;
    };
    // Polled, since the signal may reach the monitor only after several reads.
    QTRY_VERIFY_WITH_TIMEOUT(found(), kPatienceMs);
    monitor.kill();
    monitor.waitForFinished();
}

void TestMprisService::openUri_data()
{
    QTest::addColumn<QString>("uri");
    // What the error says; empty where the call is answered.
    QTest::addColumn<QByteArray>("refusal");
    // The file that opens, or none.
    QTest::addColumn<QString>("opened");

    // Beside the playlist's file, things it would not list.
    const QString other = folder.filePath(u"other"_s);
    // A folder named like a FLAC file, to be refused as not a file.
    QVERIFY(QDir().mkpath(other + u"/folder.flac"_s));
    for (const QString &name : {u"sound.wav"_s, u".hidden.flac"_s}) {
        QFile made(other + u'/' + name);
        QVERIFY(made.open(QIODevice::WriteOnly));
        // Neither file holds FLAC data: one has the wrong extension, the other a hidden name.
        made.write("RIFF");
    }
    // A FIFO with a .flac name; opening one for reading blocks until a writer appears.
    QVERIFY(::mkfifo(QFile::encodeName(other + u"/pipe.flac"_s).constData(), 0600) == 0);
    // A name that is not UTF-8, as a file manager of a Latin-1 system leaves it.
    const QByteArray latin1 = QFile::encodeName(other) + "/Caf\xe9.flac";
    // Made from raw bytes with open(2), since this name cannot be given as a QString; O_EXCL fails
    // if it already exists.
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "fLaC", 4), 4);
    ::close(fd);
    // Percent-encoded from the raw bytes, so the URI carries the file's byte as it is on disk, not
    // its UTF-8 form.
    const QString latin1Uri = u"file://"_s + QString::fromLatin1(latin1.toPercentEncoding("/"));
    const auto uriOf = [](const QString &path) {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    };
    // The file's address without "file://".
    const QString rest = uriOf(file).sliced(7);
    // Parts of the two refusals' error text: one for URIs that do not name a plain local path, one
    // for files the playlist would not list.
    const QByteArray notLocal = "local files";
    const QByteArray notListed = "FLAC files";

    QTest::newRow("a local file") << uriOf(file) << QByteArray() << file;
    // localhost is the local host, so this names and opens the same file.
    QTest::newRow("on localhost") << u"file://localhost"_s + rest << QByteArray() << file;
    // LocalFileName::decode maps the raw name to the QString the player keeps for it; the file
    // opens under that name.
    QTest::newRow("a name not UTF-8") << latin1Uri << QByteArray() << LocalFileName::decode(latin1);
    QTest::newRow("a vanished file")
        << uriOf(folder.filePath(u"gone.flac"_s)) << notListed << QString();
    // The system would be given the path up to the NUL: the WAV file, or the FLAC file that
    // is not UTF-8 under another name.
    QTest::newRow("a NUL before .flac")
        << uriOf(other + u"/sound.wav"_s) + u"%00.flac"_s << notLocal << QString();
    QTest::newRow("a NUL after a name not UTF-8")
        << latin1Uri + u"%00.flac"_s << notLocal << QString();
    QTest::newRow("not FLAC") << uriOf(other + u"/sound.wav"_s) << notListed << QString();
    QTest::newRow("a folder") << uriOf(other + u"/folder.flac"_s) << notListed << QString();
    QTest::newRow("a FIFO") << uriOf(other + u"/pipe.flac"_s) << notListed << QString();
    QTest::newRow("a dot-file") << uriOf(other + u"/.hidden.flac"_s) << notListed << QString();
    // Paths that name the file by a way no listing gives.
    QTest::newRow("through ..") << uriOf(other) + u"/.."_s + rest.sliced(rest.lastIndexOf(u'/'))
                                << notLocal << QString();
    QTest::newRow("through an escaped /")
        << uriOf(other) + u"%2F..%2F"_s + rest.sliced(rest.lastIndexOf(u'/') + 1) << notLocal
        << QString();
    QTest::newRow("a doubled /") << u"file:///"_s + rest << notLocal << QString();
    // "file://tmp/x" is /x on the host tmp, not the local /tmp/x.
    QTest::newRow("another host") << u"file:/"_s + rest << notLocal << QString();
    QTest::newRow("a query") << uriOf(file) + u"?x=1"_s << notLocal << QString();
    QTest::newRow("a fragment") << uriOf(file) + u"#x"_s << notLocal << QString();
    QTest::newRow("a relative path") << u"file:01%20first.flac"_s << notLocal << QString();
    QTest::newRow("another scheme") << u"http://example.org/01.flac"_s << notLocal << QString();
    QTest::newRow("no address") << u"%%% not an address"_s << notLocal << QString();
    QTest::newRow("empty") << QString() << notLocal << QString();
    // 100'000 characters, refused like any other malformed address.
    QTest::newRow("huge") << u"file:///"_s + QString(100'000, u'a') << notLocal << QString();
}

// Only what the playlist would list is opened: a readable FLAC file named by a plain absolute
// path, its bytes kept. Anything else is refused before the file is looked at again, so the
// refusal reaches the client.
void TestMprisService::openUri()
{
    QFETCH(QString, uri);
    QFETCH(QByteArray, refusal);
    QFETCH(QString, opened);

    const Answer answer = call(kPlayer, u"OpenUri"_s, {u"s"_s, uri});
    // Exit code 0 exactly when no refusal is expected; a refused call carries the reason in
    // busctl's error text.
    QCOMPARE(answer.code == 0, refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(answer.errors.contains(refusal), answer.errors.constData());
    // The file opens after the call has been answered, before later calls are taken.
    syncCommands();
    // For a refused URI nothing opens: no current path, no open on the engine, and the track id
    // stays NoTrack.
    QCOMPARE(logic->currentPath(), opened);
    QCOMPARE(logic->fake() ? logic->fake()->opened : QStringList(),
             opened.isEmpty() ? QStringList() : QStringList{opened});
    QCOMPARE(property(kPlayer, u"Metadata"_s)[u"data"_s][u"mpris:trackid"_s],
             QJsonValue(typed("o", opened.isEmpty() ? kNoTrack : kFirstTrack)));
}

void TestMprisService::garbageIsRefused_data()
{
    QTest::addColumn<QStringList>("request");

    // Each request is wrong in type or target: a mismatched argument signature, an unknown member
    // or a property that cannot be written.
    const QStringList call{u"call"_s, kName, kPath, kPlayer};
    const QStringList set{u"set-property"_s, kName, kPath, kPlayer};
    QTest::newRow("Seek by text") << call + QStringList{u"Seek"_s, u"s"_s, u"far"_s};
    QTest::newRow("SetPosition without a path")
        << call + QStringList{u"SetPosition"_s, u"sx"_s, u"track"_s, u"5"_s};
    QTest::newRow("OpenUri of a number") << call + QStringList{u"OpenUri"_s, u"i"_s, u"5"_s};
    QTest::newRow("an unknown method") << call + QStringList{u"Explode"_s};
    QTest::newRow("Volume as text") << set + QStringList{u"Volume"_s, u"s"_s, u"loud"_s};
    QTest::newRow("Metadata written")
        << set + QStringList{u"Metadata"_s, u"a{sv}"_s, u"1"_s, u"xesam:title"_s, u"s"_s, u"x"_s};
    QTest::newRow("an unknown property") << set + QStringList{u"Colour"_s, u"s"_s, u"red"_s};
}

void TestMprisService::garbageIsRefused()
{
    QFETCH(QStringList, request);

    startPlaying(10'000, 60'000);
    logic->setVolume(80);
    const Answer answer = busctl(request);
    // busctl must fail and the player must be left as it was: volume, seeks, title and posted
    // commands.
    QVERIFY2(answer.code != 0, answer.output.constData());
    QCOMPARE(logic->volume(), 80);
    QCOMPARE(logic->fake()->seeks, QList<qint64>());
    // The bare file-name title shows that Metadata was not written.
    QCOMPARE(property(kPlayer, u"Metadata"_s)[u"data"_s][u"xesam:title"_s],
             QJsonValue(typed("s", u"01 first.flac"_s)));
    syncCommands();
    QCOMPARE(catcher.ids, QList<int>());
}

void TestMprisService::secondCopyTakesItsOwnName()
{
    // E.g. with process id 4242 the second copy's name is the common one followed by
    // ".instance4242".
    const QString own =
        kName + u".instance"_s + QString::number(QCoreApplication::applicationPid());
    const auto owned = [this](const QString &name) {
        return busctl({u"call"_s, u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                       u"org.freedesktop.DBus"_s, u"NameHasOwner"_s, u"s"_s, name})
            .json();
    };
    {
        // A second connection, so the bus sees two clients while the common name is held by the
        // first.
        QDBusConnection secondBus = QDBusConnection::connectToBus(address, u"second"_s);
        MprisService second(*logic, window.get());
        QVERIFY(second.publish(secondBus));
        QCOMPARE(second.busName(), own);
        QCOMPARE(owned(own), typed("b", QJsonArray{true}));
        QCOMPARE(busctl({u"get-property"_s, own, kPath, kRoot, u"Identity"_s}).json(),
                 typed("s", u"Sonexa"_s));
        // It never waits in the queue for the common name.
        const QJsonObject queued =
            busctl({u"call"_s, u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                    u"org.freedesktop.DBus"_s, u"ListQueuedOwners"_s, u"s"_s, kName})
                .json();
        // The queue for the common name holds just the first service.
        QCOMPARE(queued[u"data"_s][0].toArray().size(), 1);
        // Ending the first service frees the common name, and the second does not take it over.
        service.reset();
        QCOMPARE(owned(kName), typed("b", QJsonArray{false}));
    }
    // Dropping the second connection frees its own name as well.
    QDBusConnection::disconnectFromBus(u"second"_s);
    QCOMPARE(owned(own), typed("b", QJsonArray{false}));
}

void TestMprisService::noBus()
{
    // Any warning fails the test, so a missing bus must be met without one.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    const QDBusConnection none =
        QDBusConnection::connectToBus(u"unix:path="_s + folder.filePath(u"no-bus"_s), u"none"_s);
    MprisService alone(*logic, window.get());
    QVERIFY(!alone.publish(none));
    QCOMPARE(alone.busName(), QString());
    // It still follows the playback, quietly.
    startPlaying(10'000, 60'000);
    logic->seekTo(20'000);
    QCOMPARE(alone.playbackStatus(), u"Playing"_s);
    // 20'000 ms reads as 20'000'000 µs, followed without any bus.
    QCOMPARE(alone.positionUs(), 20'000'000LL);
    QDBusConnection::disconnectFromBus(u"none"_s);
}

QTEST_MAIN(TestMprisService)
#include "tst_mprisservice.moc"
