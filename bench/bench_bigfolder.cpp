// Opening a file in a folder of 50,000 FLAC files against one in a folder of 10, the four ways
// a file arrives (opened in the window, handed over by a second copy, OpenUri from the desktop's
// media controls, Play going on where playback was), and Next held down across the big folder:
// how long the GUI thread is busy with any single event. Needs a sound server
// (scripts/lib/common.sh: start_private_pulse) and sox.
#include "BuildPlugins.h"
#include "app/ApplicationState.h"
#include "app/OpenFile.h"
#include "app/mpris/MprisService.h"
#include "engine/MediaPlayer.h"
#include "playback/PlayLogic.h"
#include "playback/ResumePoint.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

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
    return logic.engine() && logic.engine()->getState() == EngineState::Playing;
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
    double callMs = 0;    // the GUI thread inside the call that opens
    double longestMs = 0; // the longest single event from the open to the whole folder listed
    double playingMs = 0; // from the open to the Playing state
    double listedMs = 0;  // from the open to the whole folder in the playlist
};

// One way a file reaches the controller; true when it was taken.
struct Way {
    const char *name;
    std::function<bool(const QString &file)> open;
    // OpenUri and a resume open files only.
    bool takesFolders = true;
};

double longestEvent(const TimedApp &app)
{
    double longest = 0;
    for (const TimedApp::Event &e : app.events)
        longest = std::max(longest, e.ms);
    return longest;
}

// Opens target, a file or a folder, and waits for file to play and the whole folder to be the
// playlist.
OpenTimes openOnce(TimedApp &app, PlayLogic &logic, const Way &way, const QString &target,
                   const QString &file, int files)
{
    OpenTimes times;
    QElapsedTimer clock;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        app.events.clear();
        app.recording = true;
        clock.start();
        opened = way.open(target);
        times.callMs = double(clock.nsecsElapsed()) / 1e6;
    });
    if (!waitFor([&] { return opened && isPlaying(logic) && logic.currentPath() == file; }))
        std::printf("  %s: %s did not play\n", way.name, qPrintable(target));
    times.playingMs = double(clock.nsecsElapsed()) / 1e6;
    if (!waitFor([&] { return logic.playList().count() == files; }))
        std::printf("  the playlist has %d entries, not %d\n", logic.playList().count(), files);
    times.listedMs = double(clock.nsecsElapsed()) / 1e6;
    app.recording = false;
    times.longestMs = longestEvent(app);
    return times;
}

// Each open replaces the playlist of the other folder, as a hand-off into a player that plays
// does. With folders true the folder itself is opened, which plays its first file.
void benchOpen(TimedApp &app, PlayLogic &logic, const Way &way, const QString &small,
               const QString &big, bool folders)
{
    std::vector<double> call[2], longest[2], playing[2], listed[2];
    // Interleaved, so that the machine's load falls on both alike.
    for (int round = 0; round < kOpenRounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const QString &folder = which == 0 ? small : big;
            const int files = which == 0 ? kSmallFolder : kBigFolder;
            const QString file = folder + u'/' + trackName(folders ? 0 : files / 2 + round);
            const OpenTimes t = openOnce(app, logic, way, folders ? folder : file, file, files);
            call[which].push_back(t.callMs);
            longest[which].push_back(t.longestMs);
            playing[which].push_back(t.playingMs);
            listed[which].push_back(t.listedMs);
        }
    }
    logic.stop();
    waitFor([&] { return !isPlaying(logic); });
    for (int which = 0; which < 2; ++which) {
        std::printf("%-9s %-6s of a %5d-file folder: call %6.1f ms, longest event %6.1f ms "
                    "(slowest %6.1f), to Playing %6.1f ms, whole playlist %7.1f ms "
                    "(medians of %d)\n",
                    way.name, folders ? "folder" : "file", which == 0 ? kSmallFolder : kBigFolder,
                    median(call[which]), median(longest[which]),
                    *std::max_element(longest[which].begin(), longest[which].end()),
                    median(playing[which]), median(listed[which]), kOpenRounds);
    }
}

void benchNextHeld(TimedApp &app, PlayLogic &logic, const QString &folder, int files)
{
    const QString first = folder + u'/' + trackName(files / 2);
    bool loaded = false;
    QTimer::singleShot(0, [&] { loaded = loadFile(first); });
    if (!waitFor([&] { return loaded && isPlaying(logic) && logic.playList().count() == files; })) {
        std::printf("Next held, %d files: the first file did not play\n", files);
        return;
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { logic.poll(); });
    tick.start(kTickMs);

    int presses = 0;
    int moved = 0;
    QString last = logic.currentPath();
    QTimer key;
    QObject::connect(&key, &QTimer::timeout, [&] {
        logic.skip(+1);
        if (logic.currentPath() != last) {
            last = logic.currentPath();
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
    useTheBuildsPlugins();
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
    QWidget window;
    // Where playback was is kept in the settings of a scratch home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_s)));
    ResumePoint resumePoint(u"bench"_s, u"bench_bigfolder"_s);
    resumePoint.attach(logic);
    appState.playLogic = &logic;
    appState.mainWindow = &window;
    MprisService mediaControls(logic, &window);
    const Way ways[] = {
        {"loadFile", [](const QString &file) { return loadFile(file); }},
        {"hand-off",
         [](const QString &file) {
             onHandOff(file);
             return true;
         }},
        {"OpenUri",
         [&mediaControls](const QString &file) {
             mediaControls.openUri(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
             return true;
         },
         false},
        {"resume",
         [&resumePoint](const QString &file) {
             // The point a stop in that file leaves.
             resumePoint.currentFileChanged(file);
             return resumePoint.resume();
         },
         false},
    };
    for (const bool folders : {false, true}) {
        for (const Way &way : ways) {
            if (way.takesFolders || !folders)
                benchOpen(app, logic, way, small, big, folders);
        }
    }
    benchNextHeld(app, logic, small, kSmallFolder);
    benchNextHeld(app, logic, big, kBigFolder);
    appState.playLogic = nullptr;
    appState.mainWindow = nullptr;
    return 0;
}
