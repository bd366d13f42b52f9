#pragma once

#include <QtGlobal>

// How far one press of the arrow keys moves the player, which a slider's step follows: the
// position by 5 seconds, the volume by 10 percent.
inline constexpr qint64 kSeekStepMs = 5000;
inline constexpr int kVolumeStep = 10;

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
