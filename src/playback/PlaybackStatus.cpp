/*
 * Maps the engine's states onto the three that views show.
 */
#include "playback/PlaybackStatus.h"

#include "engine/MediaPlayer.h"

PlaybackState playbackStateOf(EngineState state)
{
    switch (state) {
    case EngineState::Playing:
        return PlaybackState::Playing;
    case EngineState::Paused:
    case EngineState::Waiting:
        return PlaybackState::Paused;
    // Any other engine state reads as idle.
    default:
        return PlaybackState::Idle;
    }
}
