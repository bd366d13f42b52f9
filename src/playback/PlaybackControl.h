#pragma once

#include <QtGlobal>

// What the control bar's sliders ask of the player.
class PlaybackControl {
public:
    PlaybackControl() = default;
    virtual ~PlaybackControl() = default;
    Q_DISABLE_COPY_MOVE(PlaybackControl)

    // Moves playback to a position in milliseconds.
    virtual void seekTo(qint64 ms) = 0;
    // A percentage; out-of-range values are clamped.
    virtual void setVolume(int percent) = 0;
};
