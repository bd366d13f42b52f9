#pragma once

#include <QtGlobal>

#include <optional>

// Whether an engine of the given type draws its video into a native window of the pane.
bool drawsIntoPane(int engineType);

// What the playback controller needs of the video pane.
class PlayWndView {
public:
    virtual ~PlayWndView() = default;

    // Prepares the video window for a file of engineType; false (window hidden) when it cannot.
    // currentType is the engine type of the file the controller opened last: the window of
    // that engine serves again. heldType is the type of the engine it holds, none for none.
    // Where the window system lets the engine draw into no window of the pane's (Wayland), true
    // without one: the file plays, and videoWindow() stays 0.
    virtual bool open(int engineType, int currentType, std::optional<int> heldType) = 0;
    virtual void showVideo(bool show) = 0;
    // The native id of the video window, 0 while there is none.
    virtual quintptr videoWindow() const = 0;
    virtual bool isVideoVisible() const = 0;
};
