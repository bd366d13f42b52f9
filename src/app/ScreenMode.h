#pragma once

#include "platform/WindowPlacement.h"

class QWidget;

// The main window's geometry: the pane above the control bar, the minimum and default sizes,
// full-screen mode, and the placement that is remembered while the window is framed.
void layoutMainWindow();
void enterFullScreen();
void leaveFullScreen();
void rememberPlacement();

// The placement of a framed window as it is stored, and its application to a window.
WindowPlacement capturePlacement(const QWidget &window);
void applyPlacement(QWidget &window, const WindowPlacement &placement);
// The normal rectangle of a placement whose window fits the screens as they are now: no larger
// than the largest screen's available area (a frame's worth more), no smaller than the window
// can be made, and with the top of it, a title bar's height, on a screen. Empty otherwise: a
// stored placement is untrusted, and such a one is neither applied nor written back.
std::optional<QRect> fittingRect(const WindowPlacement &placement);
