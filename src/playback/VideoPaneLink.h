#pragma once

#include <QtGlobal>

class MediaPlayer;
class PlayWndView;

// The controller's hold on the video pane, which comes and goes with the views: while there is
// none, its part of a command is skipped.
class VideoPaneLink {
public:
    void set(PlayWndView *pane) { view = pane; }
    // Prepares the pane's video window for a file of type; see PlayWndView::open.
    bool open(int type, int currentType, const MediaPlayer *held);
    void showVideo(bool show);
    quintptr videoWindow() const;
    // Shows the video window once the engine has video; never hides one already shown.
    void syncVideo(MediaPlayer &player);

private:
    PlayWndView *view = nullptr;
};
