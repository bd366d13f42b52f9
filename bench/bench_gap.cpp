// The silence between two files of a folder, as the sound server's monitor hears it, and the
// CPU the engine takes meanwhile (measured as bench_engine_floor does).
// Usage: bench_gap    (needs a sound server; scripts/run starts a private one)

#include "BuildPlugins.h"
#include "engine/VlcPlayer.h"
#include "support/FlacFixture.h"
#include "support/SinkRecording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double kSeconds = 4;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Result {
    double gapMs = -1;
    double cpuPercent = 0;
};

struct Join {
    const char *name;
    int secondRate;
    int secondBits;
};

// Plays a 440 Hz 16-bit 44.1 kHz file and then a 550 Hz one of the join's format, joined by the
// engine.
std::optional<Result> measure(const Join &join)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a.flac"_s);
    const QString b = dir.filePath(u"b.flac"_s);
    if (!FlacFixture::write(a, kSeconds, 440) ||
        !FlacFixture::write(b, kSeconds, 550, join.secondRate, join.secondBits))
        return std::nullopt;
    SinkRecording recording;
    if (!recording.start()) {
        std::fprintf(stderr, "bench_gap: nothing to record: is a sound server running?\n");
        return std::nullopt;
    }
    VlcPlayer player;
    if (!player.create() || !player.open(a))
        return std::nullopt;
    player.play();
    if (!player.queueNext(b)) {
        std::fprintf(stderr, "bench_gap: the engine plays through libvlc's own output\n");
        return std::nullopt;
    }
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds();
    const bool done = QTest::qWaitFor(
        [&] {
            recording.collect();
            return player.getState() == EngineState::Ended &&
                   recording.quietTail() > SinkRecording::kRate / 2;
        },
        int(kSeconds * 2 * 1000 + 20000));
    Result result;
    result.cpuPercent = 100.0 * (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
    player.release();
    const std::optional<SinkRecording::Span> sound = recording.sound();
    if (!done || !sound)
        return std::nullopt;
    result.gapMs = SinkRecording::ms(recording.longestSilence(*sound));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    useTheBuildsPlugins();
    QCoreApplication app(argc, argv);
    // Nothing else that plays on the server is mixed into the recording.
    if (!SinkRecording::takeOwnSink()) {
        std::printf("gap: no sink of its own on the sound server\n");
        return 1;
    }
    int status = 0;
    for (const Join &join :
         {Join{"same format, 44.1 kHz", 44100, 16}, Join{"44.1 -> 48 kHz", 48000, 16},
          Join{"16 -> 24 bits", 44100, 24}, Join{"16-bit 44.1 -> 24-bit 96 kHz", 96000, 24}}) {
        const std::optional<Result> result = measure(join);
        if (!result) {
            std::printf("gap, %s: not measured\n", join.name);
            status = 1;
            continue;
        }
        std::printf("gap, %s: %.1f ms; engine while playing: %.2f%% of one core\n", join.name,
                    result->gapMs, result->cpuPercent);
    }
    SinkRecording::giveBackOwnSink();
    return status;
}
