/*
 * Captures what this process plays by giving it a fresh null sink and recording that sink's
 * monitor with parec. start loads the sink at full volume, points PULSE_SINK at it and starts
 * parec. collect then moves the recorded bytes over in whole frames. inputs and sinkVolume read
 * the server's state back through pactl's JSON listings. The destructor undoes start: parec, then
 * the module, then PULSE_SINK.
 */
#include "support/PcmCapture.h"

#include "support/Pactl.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

std::atomic<int> captures{0};

// The objects of a pactl listing in JSON ("pactl -f json list sinks").
QJsonArray listing(const QString &what)
{
    const std::optional<QByteArray> json = pactl({u"-f"_s, u"json"_s, u"list"_s, what});
    // An empty array when pactl fails or prints something other than a JSON array.
    return json ? QJsonDocument::fromJson(*json).array() : QJsonArray();
}

// A volume as pactl lists it: {"front-left": {"value": 65536, ...}, ...}.
QList<qint64> channelValues(const QJsonObject &volume)
{
    QList<qint64> values;
    for (const QJsonValue &channel : volume)
        values << channel.toObject().value(u"value"_s).toInteger();
    return values;
}

} // namespace

PcmCapture::PcmCapture(Format captured)
    : format(captured)
    , sinkName(u"sonexa_pcm_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++captures))
{}

PcmCapture::~PcmCapture()
{
    parec.kill();
    parec.waitForFinished(5000);
    if (!module.isEmpty())
        pactl({u"unload-module"_s, module});
    // PULSE_SINK is restored only if start replaced it, either to its earlier value or to unset.
    if (!tookSink)
        return;
    if (previousSink)
        qputenv("PULSE_SINK", *previousSink);
    else
        qunsetenv("PULSE_SINK");
}

QString PcmCapture::sampleName() const
{
    return format.sampleBytes == 2 ? u"s16le"_s : u"s32le"_s;
}

bool PcmCapture::start()
{
    // Without rewinds: a null sink that rewinds to mix a new stream in at once leaves out of
    // its monitor what it rewound over, the first 20 ms or more of the stream. Without them it
    // renders in real time, silence included, and the monitor gets every sample.
    const std::optional<QByteArray> loaded =
        pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name="_s + sinkName,
               u"format="_s + sampleName(), u"rate=%1"_s.arg(format.rate),
               u"channels=%1"_s.arg(format.channels), u"norewinds=1"_s});
    if (!loaded || loaded->isEmpty()) {
        qWarning("PcmCapture: the sound server takes no sink (is it running?)");
        return false;
    }
    // load-module prints the new module's index, kept so that the destructor can unload it.
    module = QString::fromLatin1(*loaded);
    if (!pactl({u"set-sink-volume"_s, sinkName, u"100%"_s}) ||
        !pactl({u"set-sink-mute"_s, sinkName, u"0"_s})) {
        qWarning("PcmCapture: the sink's volume cannot be set");
        return false;
    }
    // Saved before being overwritten, so that the destructor can put it back.
    if (qEnvironmentVariableIsSet("PULSE_SINK"))
        previousSink = qgetenv("PULSE_SINK");
    qputenv("PULSE_SINK", sinkName.toLatin1());
    tookSink = true;

    parec.start(u"parec"_s,
                {u"--raw"_s, u"--format="_s + sampleName(), u"--rate=%1"_s.arg(format.rate),
                 u"--channels=%1"_s.arg(format.channels), u"--latency-msec=20"_s, u"-d"_s,
                 sinkName + u".monitor"_s});
    // A started process is not enough: the first frames prove parec records. They come even before
    // any stream plays, since the sink renders silence in real time.
    if (!parec.waitForStarted(10000) || !QTest::qWaitFor([this] { return collect() > 0; }, 10000)) {
        qWarning("PcmCapture: parec records nothing: %s", parec.readAllStandardError().constData());
        return false;
    }
    return true;
}

qint64 PcmCapture::collect()
{
    pending += parec.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(format.sampleBytes) * format.channels;
    // Only whole frames move on. For s16le stereo, at 4 bytes a frame, 10 pending bytes give 8
    // recorded bytes and leave 2 for the next call.
    const qsizetype whole = pending.size() - pending.size() % frameBytes;
    recorded += pending.first(whole);
    pending.remove(0, whole);
    return frames().size();
}

QList<PcmCapture::Input> PcmCapture::inputs() const
{
    std::optional<qint64> sinkIndex;
    for (const QJsonValue &sink : listing(u"sinks"_s)) {
        if (sink[u"name"_s].toString() == sinkName)
            sinkIndex = sink[u"index"_s].toInteger();
    }
    QList<Input> found;
    for (const QJsonValue &input : listing(u"sink-inputs"_s)) {
        // With no sink of this name listed, no input counts.
        if (!sinkIndex || input[u"sink"_s].toInteger() != *sinkIndex)
            continue;
        // The pid is a string property, and a missing one reads as 0.
        found.append({input[u"properties"_s][u"application.process.id"_s].toString().toLongLong(),
                      input[u"sample_specification"_s].toString(), input[u"mute"_s].toBool(),
                      channelValues(input[u"volume"_s].toObject())});
    }
    return found;
}

std::optional<QList<qint64>> PcmCapture::sinkVolume() const
{
    for (const QJsonValue &sink : listing(u"sinks"_s)) {
        if (sink[u"name"_s].toString() == sinkName)
            return channelValues(sink[u"volume"_s].toObject());
    }
    return std::nullopt;
}
