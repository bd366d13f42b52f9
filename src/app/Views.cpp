/*
 * Creates and tears down the pane and the control bar held in appState, and passes the shell's
 * requests (full-screen mode, layout, volume, buttons, timer ticks) on to them. Each call reaches
 * its view through appState, so calls made before createViews or after destroyViews do nothing.
 * createViews expects the main window to exist and, for the views to follow playback,
 * appState.playLogic to be set already; destroyViews undoes it in the order timer, pane, bar,
 * controller.
 */
#include "app/Views.h"

#include "app/ApplicationState.h"
#include "playback/PlayLogic.h"
#include "ui/controlbar/PlayBar.h"
#include "ui/views/PlayWnd.h"

#include <QSize>
#include <QWidget>

namespace {

PlayBar *bar()
{
    return appState.playBar;
}

PlayWnd *pane()
{
    return appState.playWnd ? static_cast<PlayWnd *>(appState.playWnd) : nullptr;
}

QWidget *barWindow()
{
    return bar() ? bar()->window() : nullptr;
}

} // namespace

void createViews()
{
    PlayLogic *logic = appState.playLogic;
    PlayWnd *newPane = PlayWnd::instance();
    newPane->create(appState.mainWindow, appState.mainWindow);
    appState.playWnd = newPane;
    newPane->loadLogo();
    PlayBar *newBar = PlayBar::instance();
    newBar->create(appState.mainWindow, appState.mainWindow);
    appState.playBar = newBar;
    // Applied at once, so views made while the window is already in full-screen mode start in that
    // mode.
    setViewsFullScreen(appState.fullScreen);
    // The source reads appState.playLogic each time the menu asks, so it gives an empty list while
    // no controller exists.
    newPane->setSoundOutputSource([] {
        const PlayLogic *current = appState.playLogic;
        return current ? PaneMenu::SoundOutputs{current->soundOutputs(), current->soundOutput()}
                       : PaneMenu::SoundOutputs();
    });
    // The pane is told first, then the bar; each leaves the list when it is destroyed.
    if (logic) {
        newPane->setReplayGainMode(logic->replayGainSettings().mode);
        logic->addListener(newPane);
        logic->addListener(newBar);
        newBar->setControl(logic);
    }
    newBar->createFont();
}

void destroyViews()
{
    // The timer goes first, so no tick reaches what is destroyed below; the engine goes last.
    if (appState.mainWindow && appState.timerId != 0) {
        appState.mainWindow->killTimer(appState.timerId);
        appState.timerId = 0;
    }
    if (PlayWnd *p = pane()) {
        // The controller lets go of the pane before the pane's windows are destroyed, so it holds
        // no pane that is being torn down.
        if (appState.playLogic)
            appState.playLogic->attachPane(nullptr);
        p->destroyWindows();
        appState.playWnd = nullptr;
    }
    PlayWnd::destroyInstance();
    if (PlayBar *b = bar()) {
        b->destroyWindows();
        appState.playBar = nullptr;
    }
    PlayBar::destroyInstance();
    if (PlayLogic *logic = appState.playLogic) {
        // Cleared before the delete, so anything reaching appState.playLogic while the controller
        // is deleted finds none.
        appState.playLogic = nullptr;
        delete logic;
    }
}

void setViewsFullScreen(bool fullScreen)
{
    if (PlayWnd *p = pane())
        p->setFullScreen(fullScreen);
    if (PlayBar *b = bar())
        b->setFullScreen(fullScreen);
}

void setViewsReplayGainMode(ReplayGainMode mode)
{
    if (PlayWnd *p = pane())
        p->setReplayGainMode(mode);
}

int barHeight()
{
    return bar() ? bar()->barHeight() : 0;
}

bool isBarVisible()
{
    return barWindow() && barWindow()->isVisible();
}

void hideBar()
{
    if (QWidget *window = barWindow())
        window->hide();
}

void placeViews(QSize client, int reserved, bool showBar)
{
    if (PlayWnd *p = pane()) {
        // The pane takes the client area less the reserved height: a 672 by 460 client with 40
        // reserved gives a 672 by 420 pane.
        p->widget()->setGeometry(0, 0, client.width(), client.height() - reserved);
        p->widget()->show();
    }
    if (QWidget *window = barWindow()) {
        // In full screen with the bar hidden it waits at the bottom edge, over the pane.
        const int height = barHeight();
        // With a client 460 high and a bar 40 high, the bar lies at y 420, flush with the bottom
        // edge.
        window->setGeometry(0, client.height() - height, client.width(), height);
        if (showBar)
            window->show();
    }
    if (PlayBar *b = bar()) {
        // Auto-hide runs only in full-screen mode; in a framed window the bar stays put.
        if (appState.fullScreen)
            b->startAutoHide();
        else
            b->stopAutoHide();
    }
}

void refreshBarButtons()
{
    if (bar() && appState.playLogic)
        bar()->refreshButtons(appState.playLogic->status());
}

void updateBarVolume()
{
    if (bar() && appState.playLogic)
        bar()->volumeChanged(appState.playLogic->volume(), appState.playLogic->isMuted());
}

void paneTimerTick()
{
    if (PlayWnd *p = pane())
        p->autoHideCursor();
}

void barTimerTick()
{
    if (PlayBar *b = bar())
        b->autoHide();
}
