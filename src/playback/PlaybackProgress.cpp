#include "playback/PlaybackProgress.h"

#include "engine/MediaPlayer.h"

#include <algorithm>

bool playingOrPaused(MediaPlayer &player)
{
    const EngineState state = player.getState();
    return state == EngineState::Playing || state == EngineState::Paused ||
           state == EngineState::Waiting;
}

void PlaybackProgress::follow(MediaPlayer *player, std::optional<qint64> seekTarget)
{
    if (player && playingOrPaused(*player)) {
        shownTime = seekTarget ? *seekTarget : player->getTime();
        // libvlc answers -1 while it does not know the length yet.
        shownLength = std::max<qint64>(player->getLength(), 0);
    }
    clamp();
}

void PlaybackProgress::forgetTime()
{
    shownTime = 0;
}

void PlaybackProgress::forgetLength()
{
    shownLength = 0;
    clamp();
}

void PlaybackProgress::clamp()
{
    // A position reported beyond the length shows as the length.
    shownTime = std::clamp<qint64>(shownTime, 0, shownLength);
}
