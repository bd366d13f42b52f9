// Opening a file in a folder of 50,000 FLAC files against one in a folder of 10, and Next held
// down across the big folder: how long the GUI thread is busy with any single event.
// Needs a sound server (scripts/lib/common.sh: start_private_pulse) and sox.
#include "app/ApplicationState.h"
#include "app/OpenFile.h"
#include "engine/MediaPlayer.h"
#include "playback/PlayLogic.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBigFolder = 50000;
constexpr int kSmallFolder = 10;
constexpr int kOpenRounds = 5;
constexpr int kNextPresses = 200;
// A held key repeats about 30 times a second.
constexpr int kRepeatMs = 33;
// The main window's timer.
constexpr int kTickMs = 260;
constexpr qint64 kWaitLimitMs = 20000;

// Times every outermost event the GUI thread handles.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth++ > 0) {
            const bool done = QApplication::notify(receiver, event);
            --depth;
            return done;
        }
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const bool done = QApplication::notify(receiver, event);
        --depth;
        if (recording)
            events.push_back({double(clock.nsecsElapsed()) / 1e6, type});
        return done;
    }

    struct Event {
        double ms;
        int type;
    };
    bool recording = false;
    std::vector<Event> events;

private:
    int depth = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until done() holds or the limit passes; false on the limit.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kWaitLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool isPlaying(const PlayLogic &logic)
{
    return logic.player && logic.player->getState() == EngineState::Playing;
}

QString trackName(int i)
{
    return u"Track %1.flac"_s.arg(i, 5, 10, QChar(u'0'));
}

// A folder of files hard-linked to one short FLAC file: names only, no disk space.
bool makeFolder(const QString &folder, const QString &source, int files)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray from = QFile::encodeName(source);
    for (int i = 0; i < files; ++i) {
        const QByteArray to = QFile::encodeName(folder + u'/' + trackName(i));
        if (::link(from.constData(), to.constData()) != 0)
            return false;
    }
    return true;
}

struct OpenTimes {
    double loadMs = 0;    // the GUI thread inside loadFile
    double playingMs = 0; // from the open to the Playing state
    double listedMs = 0;  // from the open to the whole folder in the playlist
};

OpenTimes openOnce(PlayLogic &logic, const QString &file, int files)
{
    OpenTimes times;
    QElapsedTimer clock;
    bool loaded = false;
    QTimer::singleShot(0, [&] {
        clock.start();
        loaded = loadFile(file);
        times.loadMs = double(clock.nsecsElapsed()) / 1e6;
    });
    if (!waitFor([&] { return loaded && isPlaying(logic); }))
        std::printf("  %s did not play\n", qPrintable(file));
    times.playingMs = double(clock.nsecsElapsed()) / 1e6;
    if (!waitFor([&] { return logic.playList.count() == files; }))
        std::printf("  the playlist has %d entries, not %d\n", logic.playList.count(), files);
    times.listedMs = double(clock.nsecsElapsed()) / 1e6;
    logic.stop();
    waitFor([&] { return !isPlaying(logic); });
    return times;
}

void benchOpen(PlayLogic &logic, const QString &small, const QString &big)
{
    std::vector<double> load[2], playing[2], listed[2];
    // Interleaved, so that the machine's load falls on both alike.
    for (int round = 0; round < kOpenRounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const OpenTimes t = which == 0
                                    ? openOnce(logic, small + u'/' + trackName(5), kSmallFolder)
                                    : openOnce(logic, big + u'/' + trackName(25000), kBigFolder);
            load[which].push_back(t.loadMs);
            playing[which].push_back(t.playingMs);
            listed[which].push_back(t.listedMs);
        }
    }
    for (int which = 0; which < 2; ++which) {
        std::printf("open in a %5d-file folder: loadFile %7.1f ms, to Playing %7.1f ms, "
                    "whole playlist %7.1f ms (medians of %d)\n",
                    which == 0 ? kSmallFolder : kBigFolder, median(load[which]),
                    median(playing[which]), median(listed[which]), kOpenRounds);
    }
}

void benchNextHeld(TimedApp &app, PlayLogic &logic, const QString &folder, int files)
{
    const QString first = folder + u'/' + trackName(files / 2);
    bool loaded = false;
    QTimer::singleShot(0, [&] { loaded = loadFile(first); });
    if (!waitFor([&] { return loaded && isPlaying(logic) && logic.playList.count() == files; })) {
        std::printf("Next held, %d files: the first file did not play\n", files);
        return;
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { logic.timerProc(); });
    tick.start(kTickMs);

    int presses = 0;
    int moved = 0;
    QString last = logic.currentPath;
    QTimer key;
    QObject::connect(&key, &QTimer::timeout, [&] {
        logic.skip(+1);
        if (logic.currentPath != last) {
            last = logic.currentPath;
            ++moved;
        }
        if (++presses == kNextPresses)
            key.stop();
    });
    app.events.clear();
    app.recording = true;
    QElapsedTimer clock;
    clock.start();
    key.start(kRepeatMs);
    waitFor([&] { return !key.isActive(); });
    const double seconds = double(clock.elapsed()) / 1000;
    app.recording = false;
    tick.stop();
    logic.stop();
    waitFor([&] { return !isPlaying(logic); });

    std::vector<double> ms;
    TimedApp::Event longest{0, 0};
    for (const TimedApp::Event &e : app.events) {
        ms.push_back(e.ms);
        if (e.ms > longest.ms)
            longest = e;
    }
    std::sort(ms.begin(), ms.end());
    const auto over50 = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 50; });
    std::printf("Next held, %5d files: %d presses in %.1f s moved %d times; %zu events, longest "
                "%.1f ms (event type %d), 99th percentile %.1f ms, %td over 50 ms\n",
                files, presses, seconds, moved, ms.size(), longest.ms, longest.type,
                ms[ms.size() * 99 / 100], over50);
}

} // namespace

int main(int argc, char *argv[])
{
    TimedApp app(argc, argv);
    QTemporaryDir dir;
    const QString source = dir.filePath(u"source.flac"_s);
    // Long enough that every file is still playing when the next press comes.
    if (QProcess::execute(u"sox"_s,
                          {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, u"-b"_s, u"16"_s, source,
                           u"synth"_s, u"5"_s, u"sine"_s, u"440"_s, u"vol"_s, u"0.2"_s}) != 0) {
        std::printf("sox failed\n");
        return 1;
    }
    const QString small = dir.filePath(u"small"_s);
    const QString big = dir.filePath(u"big"_s);
    if (!makeFolder(small, source, kSmallFolder) || !makeFolder(big, source, kBigFolder)) {
        std::printf("could not make the folders in %s\n", qPrintable(dir.path()));
        return 1;
    }

    PlayLogic logic;
    appState.playLogic = &logic;
    benchOpen(logic, small, big);
    benchNextHeld(app, logic, small, kSmallFolder);
    benchNextHeld(app, logic, big, kBigFolder);
    appState.playLogic = nullptr;
    return 0;
}
