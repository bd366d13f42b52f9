// The floor for the player's CPU goal: the engine alone, with no window, playing a FLAC file
// through the sound server. Prints the CPU time this process used over the playing seconds,
// and how often its threads woke (each wake-up keeps a laptop's core from its deep sleep).
// Usage: bench_engine_floor FILE.flac [seconds]

#include "BuildPlugins.h"
#include "engine/VlcPlayer.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {

struct Usage {
    double cpuSeconds = 0;
    long wakeUps = 0;
};

// Of all the process's threads.
Usage usage()
{
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(self.ru_utime) + seconds(self.ru_stime), self.ru_nvcsw + self.ru_nivcsw};
}

} // namespace

int main(int argc, char **argv)
{
    useTheBuildsPlugins();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_engine_floor FILE.flac [seconds]\n");
        return 2;
    }
    const int seconds = args.size() > 2 ? args[2].toInt() : 30;
    VlcPlayer player;
    if (!player.create() || !player.open(args[1]))
        return 1;
    player.play();
    // Start-up work is not part of the floor.
    QThread::sleep(2);
    const Usage before = usage();
    QThread::sleep(seconds);
    const Usage after = usage();
    std::printf("engine alone over %d s of playback: %.2f%% of one core, %.1f wake-ups a second\n",
                seconds, 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds,
                double(after.wakeUps - before.wakeUps) / seconds);
    player.release();
    return 0;
}
