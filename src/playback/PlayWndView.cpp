/*
 * Whether video needs the pane's native window depends on engine type alone.
 */
#include "playback/PlayWndView.h"

#include "engine/MediaPlayer.h"

bool drawsIntoPane(int engineType)
{
    return engineType == EngineType::Vlc;
}
