/*
 * Records what a PulseAudio sink plays by running parec on the sink's monitor, packs its raw
 * output into 16-bit samples, and measures them. takeOwnSink loads a null sink through pactl and
 * points PULSE_SINK at it, and start reads that variable, so a test takes its sink before it
 * starts recording. collect moves whatever parec has written into recorded. The analysis methods
 * only read recorded, so they see nothing newer than the last collect.
 */
#include "support/SinkRecording.h"

#include "support/Pactl.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

// Kills parec and waits up to 5 s, so the child has ended before its QProcess is destroyed.
SinkRecording::~SinkRecording()
{
    parec.kill();
    parec.waitForFinished(5000);
}

bool SinkRecording::takeOwnSink()
{
    // The process id makes the sink name unique to each test process running on the shared server.
    const QString name = u"sonexa_test_%1"_s.arg(QCoreApplication::applicationPid());
    const std::optional<QByteArray> module =
        pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name="_s + name});
    // Empty output counts as failure as well, since that output is what giveBackOwnSink hands to
    // unload-module.
    if (!module || module->isEmpty())
        return false;
    ownSinkModule = QString::fromLatin1(*module);
    qputenv("PULSE_SINK", name.toLatin1());
    return true;
}

void SinkRecording::giveBackOwnSink()
{
    // Without a loaded module this does nothing, so a second call, or a call without takeOwnSink,
    // changes nothing.
    if (ownSinkModule.isEmpty())
        return;
    pactl({u"unload-module"_s, ownSinkModule});
    ownSinkModule.clear();
    qunsetenv("PULSE_SINK");
}

bool SinkRecording::start()
{
    const QByteArray sink = qgetenv("PULSE_SINK");
    // With PULSE_SINK unset, the default sink's monitor is recorded instead.
    const QString monitor =
        sink.isEmpty() ? u"@DEFAULT_MONITOR@"_s : QString::fromLatin1(sink) + u".monitor"_s;
    parec.start(u"parec"_s, {u"--raw"_s, u"--format=s16le"_s, u"--rate=%1"_s.arg(kRate),
                             u"--channels=1"_s, u"--latency-msec=20"_s, u"-d"_s, monitor});
    if (!parec.waitForStarted(10000))
        return false;
    // Up to 10 s for the first whole sample to arrive.
    return QTest::qWaitFor([this] { return collect() > 0; }, 10000);
}

qint64 SinkRecording::collect()
{
    pending += parec.readAllStandardOutput();
    // A read can end in the middle of a sample; the odd byte stays in pending for the next call.
    // For example, 5 bytes give 2 samples and leave 1 byte.
    const qsizetype whole = pending.size() / 2;
    if (whole == 0)
        return recorded.size();
    const qsizetype old = recorded.size();
    recorded.resize(old + whole);
    std::memcpy(recorded.data() + old, pending.constData(), size_t(whole) * 2);
    pending.remove(0, whole * 2);
    return recorded.size();
}

std::optional<SinkRecording::Span> SinkRecording::sound(qint64 from) const
{
    const auto loud = [this](qint64 i) { return std::abs(int(recorded[i])) >= kQuiet; };
    qint64 begin = from;
    // Scans forward from `from` to the first loud sample; when every sample is quiet there is no
    // sound.
    while (begin < recorded.size() && !loud(begin))
        ++begin;
    if (begin == recorded.size())
        return std::nullopt;
    qint64 end = recorded.size();
    // Begin is loud, so this backward scan stops at begin at the latest and the span is never
    // empty.
    while (end > begin && !loud(end - 1))
        --end;
    return Span{begin, end};
}

qint64 SinkRecording::quietTail() const
{
    qint64 i = recorded.size();
    // An all-quiet recording counts as one tail of its full length; an empty one gives 0.
    while (i > 0 && std::abs(int(recorded[i - 1])) < kQuiet)
        --i;
    return recorded.size() - i;
}

qint64 SinkRecording::longestSilence(Span span) const
{
    qint64 longest = 0;
    qint64 run = 0;
    for (qint64 i = span.begin; i < span.end; ++i) {
        run = std::abs(int(recorded[i])) < kQuiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

qint64 SinkRecording::pitchChange(Span span) const
{
    // The pitch changes where the spacing of the zero crossings does for good.
    const QList<qint64> crossings = zeroCrossings(span);
    constexpr int kSteady = 20;
    // Twenty spacings set the reference and twenty more must confirm the change, so fewer than 42
    // crossings give -1.
    if (crossings.size() < 2 * kSteady + 2)
        return -1;
    const auto spacing = [&](qsizetype k) { return double(crossings[k + 1] - crossings[k]); };
    double first = 0;
    for (int k = 0; k < kSteady; ++k)
        first += spacing(k) / kSteady;
    // Returns the first crossing after which 20 spacings in a row all differ from the opening mean
    // by more than 4 samples; a shorter glitch does not count.
    for (qsizetype k = kSteady; k + kSteady + 1 < crossings.size(); ++k) {
        bool other = true;
        for (int j = 0; j < kSteady && other; ++j)
            other = std::abs(spacing(k + j) - first) > 4;
        if (other)
            return crossings[k];
    }
    return -1;
}

double SinkRecording::pitchHz(Span span) const
{
    const QList<qint64> crossings = zeroCrossings(span);
    if (crossings.size() < 2)
        return 0.0;
    // Two crossings to a period.
    return double(crossings.size() - 1) / 2.0 * kRate /
           double(crossings.last() - crossings.first());
}

QList<qint64> SinkRecording::zeroCrossings(Span span) const
{
    QList<qint64> crossings;
    for (qint64 i = span.begin + 1; i < span.end; ++i) {
        // Zero counts as non-negative.
        if ((recorded[i - 1] < 0) != (recorded[i] < 0))
            crossings << i;
    }
    return crossings;
}

std::optional<double> SinkRecording::steadyLevel()
{
    constexpr qint64 kSkip = kRate / 2;
    constexpr qint64 kMeasured = kRate;
    const bool heard = QTest::qWaitFor(
        [this] {
            collect();
            const std::optional<Span> sounded = sound();
            // Waits until the sound has run for more than 66150 samples: 22050 skipped and 44100
            // measured.
            return sounded && recorded.size() - sounded->begin > kSkip + kMeasured;
        },
        20000);
    if (!heard)
        return std::nullopt;
    const qint64 begin = sound()->begin + kSkip;
    return level({begin, begin + kMeasured});
}

double SinkRecording::level(Span span) const
{
    double sum = 0;
    for (qint64 i = span.begin; i < span.end; ++i)
        sum += double(recorded[i]) * recorded[i];
    // An empty span gives 0 instead of dividing by zero.
    return span.end > span.begin ? std::sqrt(sum / double(span.end - span.begin)) : 0.0;
}
