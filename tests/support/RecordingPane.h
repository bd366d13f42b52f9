#pragma once

#include "engine/MediaPlayer.h"
#include "playback/PlayWndView.h"

#include <QList>

// Stands in for the video pane: accepts the libvlc engine and records what it was shown.
class RecordingPane : public PlayWndView {
public:
    bool open(int type, int, std::optional<int>) override
    {
        return accepts && type == EngineType::Vlc;
    }
    void showVideo(bool show) override
    {
        shown << show;
        visible = show && window != 0;
    }
    quintptr videoWindow() const override { return window; }
    bool isVideoVisible() const override { return visible; }

    bool accepts = true;
    quintptr window = 0x2a; // 0: a pane without a video window, as on Wayland
    bool visible = false;
    QList<bool> shown;
};
