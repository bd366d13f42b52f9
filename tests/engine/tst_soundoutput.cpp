#include "engine/LibvlcRoute.h"
#include "engine/VlcDeck.h"
#include "engine/VlcOptions.h"
#include "engine/VlcPlayer.h"
#include "engine/output/PulseConnection.h"
#include "engine/output/PulseOutput.h"
#include "engine/output/PulseStream.h"
#include "support/FlacFixture.h"
#include "support/OwnServer.h"
#include "support/PlayerWaits.h"
#include "support/VlcPluginKeeper.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Long enough that no file ends while a test waits on it, however busy the machine.
constexpr int kToneSeconds = 60;

const QString kLeft = u"sonexa_left"_s;
const QString kRight = u"sonexa_right"_s;
// The test server's own sink, its default.
const QString kDefault = u"own"_s;

// A stream of this process on the server, and the sink it plays to.
struct Input {
    qint64 index = -1;
    QString sink;
};

} // namespace

// For the comparisons' messages.
char *toString(const SinkInfo &sink)
{
    return QTest::toString(u"%1 (%2)"_s.arg(sink.name, sink.description));
}

// The sink chosen by name, on a sound server of the test's own with two sinks beside its
// default: the engine lists them, a choice moves what plays at once, a chosen sink that goes
// leaves the sound at the default and takes it back when it returns, and a name that can name
// no sink plays at the default.
class TestSoundOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void listsTheSinks();
    void choiceMovesWhatPlays();
    void chosenSinkGoesAndComesBack_data();
    void chosenSinkGoesAndComesBack();
    void nameChosenBeforePlay_data();
    void nameChosenBeforePlay();
    void nameAskedOfTheServer_data();
    void nameAskedOfTheServer();
    void libvlcOutputFollowsTheChoice();
    void streamRefusedBySinkPlaysAtTheDefault();

private:
    bool loadSink(const QString &name, const QString &description);
    bool unloadSink(const QString &name);
    // The streams of this process, as the server has them now.
    QList<Input> inputs() const;
    // Waits until this process has one stream, playing to the sink; it is returned.
    std::optional<Input> waitForInputOn(const QString &sink) const;

    OwnServer server;
    QByteArray previousServer;
    QMap<QString, QString> modules; // by sink name
    QTemporaryDir dir;
    QString tone;
};

void TestSoundOutput::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
    tone = dir.filePath(u"tone.flac"_s);
    QVERIFY(FlacFixture::write(tone, kToneSeconds));
    QVERIFY2(server.start(), "the test's own sound server did not start");
    previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QFile::encodeName(server.socket()).prepend("unix:"));
}

void TestSoundOutput::cleanupTestCase()
{
    qputenv("PULSE_SERVER", previousServer);
}

void TestSoundOutput::init()
{
    // What a test took away is back; descriptions as a desktop shows them, one not ASCII.
    if (!modules.contains(kLeft))
        QVERIFY(loadSink(kLeft, u"Left Speakers"_s));
    if (!modules.contains(kRight))
        QVERIFY(loadSink(kRight, u"Right – Kopfhörer"_s));
}

bool TestSoundOutput::loadSink(const QString &name, const QString &description)
{
    const std::optional<QString> module =
        server.pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name="_s + name,
                      u"sink_properties='device.description=\"%1\"'"_s.arg(description)});
    if (!module)
        return false;
    modules.insert(name, module->trimmed());
    return true;
}

bool TestSoundOutput::unloadSink(const QString &name)
{
    return server.pactl({u"unload-module"_s, modules.take(name)}).has_value();
}

QList<Input> TestSoundOutput::inputs() const
{
    QMap<qint64, QString> sinkNames;
    const QStringList sinkLines =
        server.pactl({u"list"_s, u"short"_s, u"sinks"_s}).value_or(QString()).split(u'\n');
    for (const QString &line : sinkLines) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 1)
            sinkNames.insert(fields[0].toLongLong(), fields[1]);
    }
    const std::optional<QString> json =
        server.pactl({u"-f"_s, u"json"_s, u"list"_s, u"sink-inputs"_s});
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QList<Input> ours;
    const QJsonArray listed = QJsonDocument::fromJson(json.value_or(QString()).toUtf8()).array();
    for (const QJsonValue &value : listed) {
        const QJsonObject input = value.toObject();
        const QJsonObject properties = input.value(u"properties"_s).toObject();
        if (properties.value(u"application.process.id"_s).toString() == pid)
            ours.append({input.value(u"index"_s).toInteger(),
                         sinkNames.value(input.value(u"sink"_s).toInteger())});
    }
    return ours;
}

std::optional<Input> TestSoundOutput::waitForInputOn(const QString &sink) const
{
    QList<Input> now;
    const bool there = QTest::qWaitFor(
        [&] {
            now = inputs();
            return now.size() == 1 && now[0].sink == sink;
        },
        kPlayerWaitMs);
    if (!there) {
        QStringList seen;
        for (const Input &input : now)
            seen << u"%1 on %2"_s.arg(input.index).arg(input.sink);
        qWarning("expected one stream on %s, found: %s", qPrintable(sink),
                 qPrintable(seen.join(u", "_s)));
        return std::nullopt;
    }
    return now[0];
}

void TestSoundOutput::listsTheSinks()
{
    VlcPlayer player;
    QVERIFY(player.create());
    QVERIFY(player.soundOutputs().isEmpty()); // no server asked yet
    QVERIFY(player.open(tone));
    const QList<SinkInfo> expected{{kDefault, u"Null Output"_s},
                                   {kLeft, u"Left Speakers"_s},
                                   {kRight, u"Right – Kopfhörer"_s}};
    QTRY_COMPARE_WITH_TIMEOUT(player.soundOutputs(), expected, kPlayerWaitMs);

    // Sinks that come and go are told as they do, in the server's order.
    QVERIFY(loadSink(u"sonexa_usb"_s, u"USB Headset"_s));
    const QList<SinkInfo> withUsb = expected + QList<SinkInfo>{{u"sonexa_usb"_s, u"USB Headset"_s}};
    QTRY_COMPARE_WITH_TIMEOUT(player.soundOutputs(), withUsb, kPlayerWaitMs);
    QVERIFY(unloadSink(kLeft));
    QVERIFY(unloadSink(u"sonexa_usb"_s));
    QTRY_COMPARE_WITH_TIMEOUT(player.soundOutputs(), (QList<SinkInfo>{expected[0], expected[2]}),
                              kPlayerWaitMs);
}

void TestSoundOutput::choiceMovesWhatPlays()
{
    VlcPlayer player;
    QList<EngineEvent> events;
    player.setListener([&events](EngineEvent event) { events << event; });
    QVERIFY(player.create());
    QVERIFY(player.open(tone));
    player.play();
    const std::optional<Input> first = waitForInputOn(kDefault);
    QVERIFY(first);
    QVERIFY(advances(player));

    for (const QString &choice : {kLeft, kRight, QString(), kLeft}) {
        player.setSoundOutput(choice);
        const std::optional<Input> now = waitForInputOn(choice.isEmpty() ? kDefault : choice);
        QVERIFY2(now, qPrintable(choice));
        // The same stream, moved by the server, not a new one that starts again.
        QCOMPARE(now->index, first->index);
        QVERIFY(advances(player));
    }
    QCOMPARE(player.getState(), EngineState::Playing);
    QVERIFY(!events.contains(EngineEvent::Stopped));
    QVERIFY(!events.contains(EngineEvent::Ended));
}

void TestSoundOutput::chosenSinkGoesAndComesBack_data()
{
    QTest::addColumn<bool>("thereAtFirst");
    QTest::newRow("unplugged while it plays there") << true;
    QTest::newRow("plugged in after play began") << false;
}

// As headphones are unplugged and plugged in again: the sound goes on at the default, with no
// stop, and goes back to the chosen sink.
void TestSoundOutput::chosenSinkGoesAndComesBack()
{
    QFETCH(bool, thereAtFirst);
    VlcPlayer player;
    QList<EngineEvent> events;
    player.setListener([&events](EngineEvent event) { events << event; });
    QVERIFY(player.create());
    player.setSoundOutput(kLeft);
    if (!thereAtFirst)
        QVERIFY(unloadSink(kLeft));
    QVERIFY(player.open(tone));
    player.play();
    const std::optional<Input> first = waitForInputOn(thereAtFirst ? kLeft : kDefault);
    QVERIFY(first);
    QVERIFY(advances(player));

    if (thereAtFirst) {
        QVERIFY(unloadSink(kLeft));
        const std::optional<Input> rescued = waitForInputOn(kDefault);
        QVERIFY(rescued);
        QCOMPARE(rescued->index, first->index);
        QVERIFY(advances(player));
    }
    QVERIFY(loadSink(kLeft, u"Left Speakers"_s));
    const std::optional<Input> back = waitForInputOn(kLeft);
    QVERIFY(back);
    QCOMPARE(back->index, first->index);
    QVERIFY(advances(player));
    QCOMPARE(player.getState(), EngineState::Playing);
    QVERIFY(!events.contains(EngineEvent::Stopped));
}

void TestSoundOutput::nameChosenBeforePlay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("playsTo");
    QTest::newRow("a sink there") << kRight << kRight;
    QTest::newRow("the default") << QString() << kDefault;
    QTest::newRow("no sink of that name") << u"sonexa_nowhere"_s << kDefault;
    // The server refuses the name itself: the stream is tried again at the default.
    QTest::newRow("a name no server takes") << u"Left Speakers/ü"_s << kDefault;
    QTest::newRow("huge") << QString(100000, u'x') << kDefault;
}

// A name as the settings may hold it: the sink of that name while there is one, else the
// default, and in every case playback.
void TestSoundOutput::nameChosenBeforePlay()
{
    QFETCH(QString, name);
    QFETCH(QString, playsTo);
    VlcPlayer player;
    QVERIFY(player.create());
    player.setSoundOutput(name);
    QVERIFY(player.open(tone));
    player.play();
    QVERIFY(waitForInputOn(playsTo));
    QVERIFY(advances(player));
    QCOMPARE(player.getState(), EngineState::Playing);
    // Still on it once the list is in and every move has been made.
    QTRY_COMPARE_WITH_TIMEOUT(player.soundOutputs().size(), 3, kPlayerWaitMs);
    QVERIFY(advances(player));
    QVERIFY(waitForInputOn(playsTo));
}

void TestSoundOutput::nameAskedOfTheServer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("asked"); // empty: the default
    QTest::newRow("a sink's name") << kRight << kRight.toUtf8();
    QTest::newRow("not ASCII") << u"Kopfh\u00f6rer"_s << "Kopfh\xc3\xb6rer"_ba;
    QTest::newRow("the default") << QString() << QByteArray();
    QTest::newRow("as long as a name may be")
        << QString(SinkInfo::kMaxNameBytes, u'x') << QByteArray(SinkInfo::kMaxNameBytes, 'x');
    QTest::newRow("a byte longer")
        << QString(SinkInfo::kMaxNameBytes - 1, u'x') + u"\u00f6"_s << QByteArray();
    QTest::newRow("huge") << QString(100000, u'x') << QByteArray();
    // Cut at the NUL, it would name a sink that is there.
    QTest::newRow("a NUL inside") << kRight + QChar(0) + u"x"_s << QByteArray();
    QTest::newRow("a line break") << kRight + u"\n"_s << QByteArray();
}

// Before the server has listed its sinks, a new stream asks for the chosen sink by name: only a
// name that can be one is sent, and whole.
void TestSoundOutput::nameAskedOfTheServer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, asked);
    SinkChoice choice([](void *) {}, nullptr);
    choice.choose(name);
    QCOMPARE(choice.device(), asked);
}

// libvlc's own output, through the server, as media with video play: it starts on the chosen
// sink and moves with the choice.
void TestSoundOutput::libvlcOutputFollowsTheChoice()
{
    PulseOutput output;
    QVERIFY(output.open(nullptr, nullptr));
    LibvlcRoute route(output);
    const QList<SinkInfo> sinks{{kDefault, {}}, {kLeft, {}}, {kRight, {}}};
    route.follow(sinks, kLeft, nullptr);
    QByteArray reason;
    std::unique_ptr<libvlc_instance_t, void (*)(libvlc_instance_t *)> instance(
        VlcOptions::instanceFactory()(reason), &libvlc_release);
    QVERIFY2(instance, reason.constData());
    std::unique_ptr<VlcDeck> deck = route.makeDeck(instance.get(), tone, 0, 1.0);
    QVERIFY(deck);
    deck->start(1);
    const std::optional<Input> first = waitForInputOn(kLeft);
    QVERIFY(first);

    route.follow(sinks, kRight, deck.get());
    QVERIFY(waitForInputOn(kRight));
    route.follow(sinks, QString(), deck.get());
    QVERIFY(waitForInputOn(kDefault));
    // A sink the server does not have is never named to libvlc, which could not fall back.
    route.follow({sinks[0], sinks[1]}, kRight, deck.get());
    const std::optional<Input> last = waitForInputOn(kDefault);
    QVERIFY(last);
    QCOMPARE(last->index, first->index);
    QCOMPARE(deck->state(), EngineState::Playing);
}

// A sink that is gone by the time a stream asks for it, as when it is unplugged just then: the
// stream plays at the default instead, and its owner never hears of a failure.
void TestSoundOutput::streamRefusedBySinkPlaysAtTheDefault()
{
    struct Seen {
        std::atomic<int> ready{0};
        std::atomic<int> lost{0};
    } seen;
    const auto told = [](void *owner, PulseStream &, PulseStream::Event event) {
        auto *counts = static_cast<Seen *>(owner);
        if (event == PulseStream::Event::Ready)
            ++counts->ready;
        if (event == PulseStream::Event::Lost)
            ++counts->lost;
    };
    PulseConnection connection;
    QVERIFY(connection.start());
    std::unique_ptr<PulseStream> stream;
    const auto ignore = [](void *) {};
    {
        PulseConnection::Lock lock(connection);
        QVERIFY(connection.connect({ignore, ignore, nullptr}));
    }
    // The server answers on the main loop's thread.
    QVERIFY(QTest::qWaitFor(
        [&] {
            PulseConnection::Lock lock(connection);
            return connection.ready();
        },
        kPlayerWaitMs));
    {
        PulseConnection::Lock lock(connection);
        stream = std::make_unique<PulseStream>(
            connection.context(), AudioFormat{44100, 2, AudioFormat::Sample::S16}, told, &seen);
        QVERIFY(stream->connect(false, 100, false, "sonexa_nowhere"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(seen.ready.load(), 1, kPlayerWaitMs);
    QVERIFY(waitForInputOn(kDefault));
    QCOMPARE(seen.lost.load(), 0);
    {
        PulseConnection::Lock lock(connection);
        QVERIFY(stream->sink().isEmpty());
        stream.reset();
        connection.disconnect();
    }
    connection.stop();
}

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
