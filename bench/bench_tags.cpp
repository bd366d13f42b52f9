// Whether reading tags and covers slows the start of the sound, and how soon the cover follows.
// For a file without tags, one with tags and a small cover, and one with a 15 MB picture: the
// time from open + play to Playing for the engine alone (libvlc reads the pictures itself) and
// for the controller, which starts the read of the tags as it opens the file, and the time from
// Playing to the cover drawn into a full-screen pane (the cover is drawn once the file plays;
// it may be read before).
// Run with a sound server (PULSE_SERVER), or libvlc plays faster than real time.

#include "BuildPlugins.h"
#include "app/ApplicationState.h"
#include "engine/MediaPlayer.h"
#include "engine/VlcPlayer.h"
#include "playback/PlayLogic.h"
#include "ui/views/TrackDisplay.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool run(const QString &program, const QStringList &arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

// A PNG of noise, which does not compress: about 3 bytes a pixel.
QString noisePicture(const QString &path, int side)
{
    QImage image(side, side, QImage::Format_RGB888);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y)
        random->fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), side * 3 / 4);
    image.save(path, "PNG", 0);
    return path;
}

// Follows the playback as the pane does: the time of the Playing event, and the time the cover
// has been drawn at full-screen size.
class Watch : public PlaybackListener {
public:
    explicit Watch(const QElapsedTimer &sinceOpen)
        : clock(sinceOpen)
    {}
    void statusChanged(const PlaybackStatus &status) override
    {
        if (status.state == PlaybackState::Playing && playingMs < 0)
            playingMs = clock.nsecsElapsed() / 1e6;
    }
    void currentFileChanged(const QString &path) override { display.setFile(path); }
    void trackInfoChanged(const TrackInfo &info) override
    {
        display.setInfo(info);
        QImage screen(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&screen);
        hasCover = display.paintCover(painter, QRect(0, 30, 1920, 1020));
        coverMs = clock.nsecsElapsed() / 1e6;
    }

    const QElapsedTimer &clock;
    TrackDisplay display;
    double playingMs = -1;
    double coverMs = -1;
    bool hasCover = false;
};

// The engine alone, polled: what the controller's figure is to be held against.
double engineToPlaying(const QString &path)
{
    std::vector<double> ms;
    for (int round = 0; round < 10; ++round) {
        VlcPlayer player;
        QElapsedTimer clock;
        clock.start();
        if (!player.create() || !player.open(path))
            return -1;
        player.play();
        while (player.getState() != EngineState::Playing && clock.elapsed() < 10000)
            QThread::usleep(500);
        ms.push_back(clock.nsecsElapsed() / 1e6);
        player.stop();
        player.release();
    }
    return median(ms);
}

void bench(const char *name, const QString &path)
{
    const double engineAlone = engineToPlaying(path);
    std::vector<double> toPlaying;
    std::vector<double> toCover;
    bool covered = false;
    for (int round = 0; round < 10; ++round) {
        PlayLogic logic;
        appState.playLogic = &logic;
        QElapsedTimer clock;
        clock.start();
        Watch watch(clock);
        logic.addListener(&watch);
        if (!logic.openFile(path)) {
            std::printf("%s: could not open %s\n", name, qPrintable(path));
            return;
        }
        logic.play();
        while ((watch.playingMs < 0 || watch.coverMs < 0) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        toPlaying.push_back(watch.playingMs);
        // Shown once it plays: a cover read before then waits for the Playing event.
        toCover.push_back(std::max(0.0, watch.coverMs - watch.playingMs));
        covered = watch.hasCover;
        logic.stop();
        appState.playLogic = nullptr;
    }
    std::printf(
        "%s (medians of 10 runs, max in brackets):\n"
        "  open+play to Playing: engine alone %6.1f ms, with the tags read %6.1f ms "
        "(%.1f)\n"
        "  Playing to cover shown: %s\n",
        name, engineAlone, median(toPlaying), *std::max_element(toPlaying.begin(), toPlaying.end()),
        covered ? qPrintable(u"%1 ms (%2)"_s.arg(median(toCover), 0, 'f', 1)
                                 .arg(*std::max_element(toCover.begin(), toCover.end()), 0, 'f', 1))
                : "no cover");
}

} // namespace

int main(int argc, char *argv[])
{
    useTheBuildsPlugins();
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    const auto tone = [&](const QString &name) {
        const QString path = dir.filePath(name);
        run(u"sox"_s, {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, path, u"synth"_s, u"3"_s,
                       u"sine"_s, u"440"_s});
        return path;
    };
    const QString plain = tone(u"plain.flac"_s);
    const QString tagged = tone(u"tagged.flac"_s);
    QImage small(600, 600, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    small.save(dir.filePath(u"small.jpg"_s));
    const QStringList tags{u"--set-tag=TITLE=Dawn"_s, u"--set-tag=ARTIST=Sonexa Demo"_s,
                           u"--set-tag=ALBUM=First Light"_s};
    run(u"metaflac"_s,
        tags + QStringList{u"--import-picture-from=3||||%1"_s.arg(dir.filePath(u"small.jpg"_s)),
                           tagged});
    const QString big = tone(u"big.flac"_s);
    const QString noise = noisePicture(dir.filePath(u"noise.png"_s), 2236);
    run(u"metaflac"_s, tags + QStringList{u"--import-picture-from=3||||%1"_s.arg(noise), big});
    std::printf("big picture: %lld bytes\n", QFileInfo(noise).size());

    bench("no tags", plain);
    bench("tags, 600 x 600 JPEG cover", tagged);
    bench("tags, 15 MB PNG cover", big);
    return 0;
}
