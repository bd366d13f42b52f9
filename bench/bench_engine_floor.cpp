// The floor for the player's CPU goal: the engine alone, with no window, playing a FLAC file
// through the sound server. Prints the CPU time this process used over the playing seconds.
// Usage: bench_engine_floor FILE.flac [seconds]

#include "engine/VlcPlayer.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_engine_floor FILE.flac [seconds]\n");
        return 2;
    }
    const int seconds = args.size() > 2 ? args[2].toInt() : 30;
    VlcPlayer player;
    if (!player.create(nullptr) || !player.open(args[1]))
        return 1;
    player.play();
    // Start-up work is not part of the floor.
    QThread::sleep(2);
    const double before = cpuSeconds();
    QThread::sleep(seconds);
    const double used = cpuSeconds() - before;
    std::printf("engine alone over %d s of playback: %.2f%% of one core\n", seconds,
                100.0 * used / seconds);
    player.release();
    return 0;
}
