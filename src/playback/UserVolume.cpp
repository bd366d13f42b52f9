/*
 * Brings an engine to the user's level and mute, changing it only where it differs.
 */
#include "playback/UserVolume.h"

#include "engine/MediaPlayer.h"

#include <QtGlobal>

void UserVolume::set(int percent)
{
    level = qBound(0, percent, 100);
    silenced = false;
}

void UserVolume::toggleMute()
{
    silenced = !silenced;
}

void UserVolume::applyTo(MediaPlayer &player) const
{
    // The VLC engine has a mute switch, so its level is left alone while muted.
    if (player.type() == EngineType::Vlc) {
        if (player.getMute() != silenced)
            player.toggleMute();
        if (silenced)
            return;
    } else if (silenced) {
        // Engines without a mute switch are silenced through their volume.
        if (player.getVolume() != 0)
            player.setVolume(0);
        return;
    }
    // Also restores the level of an engine silenced through volume 0, once mute ends.
    if (player.getVolume() != level)
        player.setVolume(level);
}
