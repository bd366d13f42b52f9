#include "app/ExitSequence.h"

#include "app/Advertisement.h"
#include "app/ApplicationState.h"
#include "app/ScreenMode.h"
#include "app/Views.h"
#include "playback/PlayLogic.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

namespace {

// The panel may run an event loop of its own, in which another close can arrive.
bool panelShowing = false;
bool signalledDuringPanel = false;

// The panel's answer that keeps the program open and playing.
constexpr int kKeepOpen = 2;

bool panelKeepsOpen()
{
    panelShowing = true;
    signalledDuringPanel = false;
    const int answer = showAdvertisement(appState.mainWindow);
    panelShowing = false;
    return answer == kKeepOpen && !signalledDuringPanel;
}

} // namespace

void onClose(CloseRequest request)
{
    if (appState.closing)
        return;
    if (panelShowing) {
        // The close that asked the panel goes on from there; a signal overrules its answer.
        signalledDuringPanel = signalledDuringPanel || request == CloseRequest::Signal;
        return;
    }
    if (request == CloseRequest::User && panelKeepsOpen())
        return;
    // Recorded before the close is marked as begun, after which nothing is: a move or a
    // minimise whose event has not arrived yet is read off the window here. In full-screen mode
    // the placement recorded before it is kept.
    rememberPlacement();
    appState.closing = true;
    if (QWidget *window = appState.mainWindow)
        window->hide();
    if (appState.playLogic)
        appState.playLogic->close();
    QCoreApplication::exit(0);
    // A modal loop (a message box, the pane's menu) still has code of the views on the stack:
    // they go once the loops have unwound, when the main loop has ended (runProgram).
    if (QThread::currentThread()->loopLevel() <= 1)
        destroyViews();
}
