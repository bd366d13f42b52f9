#pragma once

#include "platform/WindowPlacement.h"

class QWidget;

// The main window's geometry: the pane above the control bar, the minimum and default sizes,
// full-screen mode, and the placement that is remembered while the window is framed.
void layoutMainWindow();
void enterFullScreen();
void leaveFullScreen();
void rememberPlacement();

// The placement of a framed window as it is stored, and its application to a window. Where
// windows have no positions (appState.windowPositions), a placement holds none: its normal
// rectangle lies at the origin, and only its size is applied.
WindowPlacement capturePlacement(const QWidget &window);
void applyPlacement(QWidget &window, const WindowPlacement &placement);
// The normal rectangle of a placement whose window fits the screens as they are now: no larger
// than the largest screen's available area (a frame's worth more), no smaller than the window
// can be made, and, where windows have positions, with the top of it, a title bar's height, on a
// screen. Empty otherwise: a stored placement is untrusted, and such a one is neither applied
// nor written back.
std::optional<QRect> fittingRect(const WindowPlacement &placement);
