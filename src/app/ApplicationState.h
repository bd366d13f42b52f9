#pragma once

#include "platform/WindowPlacement.h"

class QWidget;
class PlayLogic;
class PlayWndView;
class PlayBar;

// The one global record of the running program, known to the application layer alone: the
// layers below are handed what they need. Who writes each field is told beside it.
struct ApplicationState {
    QWidget *mainWindow = nullptr;  // the main window; set at start-up, never cleared
    PlayLogic *playLogic = nullptr; // the playback controller, owned; deleted at exit
    PlayWndView *playWnd = nullptr; // the video pane while it exists; kept by app/Views
    PlayBar *playBar = nullptr;     // the control bar while it exists; kept by app/Views
    int timerId = 0;                // the main window's 260 ms timer
    bool hasPlacement = false;      // placement holds a valid placement
    WindowPlacement placement;      // the last known placement of the main window
    bool fullScreen = false;        // the main window is in full-screen mode
    bool ready = false;             // views exist and no screen-mode switch runs
    bool laidOut = false;           // the main window has had its first layout
    bool windowPositions = true;    // windows have positions (not on Wayland); set at start
    bool closing = false;           // the close sequence has begun; never cleared
};

inline ApplicationState appState;

// Work that reaches the GUI thread from outside (a posted command, a hand-off request, a timer
// tick, a media-control call) asks this once, where it enters; the controller drops the
// engine's events itself once it is closed. Once the close sequence has begun it
// is dropped with a trace: what it would touch is being torn down.
bool dropWhileClosing(const char *work);
