#include "ui/controlbar/PlayBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>

// One time update as the engine's events cause it, a quarter of a second apart in an hour's
// file: the bar redraws what changed and the window repaints it. Run with
// QT_QPA_PLATFORM=offscreen.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget host;
    host.resize(672, 456);

    PlayBar bar;
    bar.create(&host, &host);
    bar.createFont();
    bar.window()->setGeometry(0, 420, 672, bar.barHeight());
    host.show();
    QCoreApplication::processEvents();

    constexpr int kUpdates = 10000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kUpdates; ++i) {
        bar.updateProgress(qint64(i) * 250, 3600000);
        QCoreApplication::processEvents();
    }
    const double us = double(clock.nsecsElapsed()) / 1e3 / kUpdates;
    std::printf("time update (redraw and repaint what changed): %.1f us each over %d\n", us,
                kUpdates);
    return 0;
}
