#pragma once

#include <QtGlobal>

#include <optional>

class MediaPlayer;

// The position and length that playback shows, in milliseconds, with 0 <= time <= length or
// both 0. They follow the engine while it plays or is paused and otherwise keep their last
// values, until an idle state forgets the position or a stop the length.
class PlaybackProgress {
public:
    // Reads the engine's position and length when it plays or is paused. After a seek the
    // position is its target: libvlc reports no new time while paused, and takes a moment to
    // while playing.
    void follow(MediaPlayer *player, std::optional<qint64> seekTarget = std::nullopt);
    void forgetTime();
    void forgetLength();

    qint64 time() const { return shownTime; }
    qint64 length() const { return shownLength; }

private:
    void clamp();

    qint64 shownTime = 0;
    qint64 shownLength = 0;
};

// Whether the engine plays or is paused: then it has a position, and volume and seeks reach it.
bool playingOrPaused(MediaPlayer &player);
