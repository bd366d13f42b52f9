/*
 * Listeners leave their list when destroyed, and every reaction defaults to doing nothing, so a
 * listener overrides only what it follows.
 */
#include "playback/PlaybackListener.h"

#include "playback/PlaybackListeners.h"

PlaybackListener::~PlaybackListener()
{
    // Null when in no list; leaving stops later announcements from calling a destroyed object.
    if (list)
        list->remove(this);
}

void PlaybackListener::statusChanged(const PlaybackStatus &) {}

void PlaybackListener::progressChanged(qint64, qint64) {}

void PlaybackListener::volumeChanged(int, bool) {}

void PlaybackListener::currentFileChanged(const QString &) {}

void PlaybackListener::trackInfoChanged(const TrackInfo &) {}

void PlaybackListener::playbackStopped() {}

void PlaybackListener::seeked(qint64) {}

void PlaybackListener::videoNotShown(const QString &) {}
