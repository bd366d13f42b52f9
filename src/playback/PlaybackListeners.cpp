/*
 * Keeps the vector and each listener's back pointer in step; removals during an announcement leave
 * nulls, which are erased once the outermost announcement ends.
 */
#include "playback/PlaybackListeners.h"

#include <algorithm>

PlaybackListeners::~PlaybackListeners()
{
    // Clearing back pointers keeps listeners that outlive this list from removing themselves from
    // freed memory.
    for (PlaybackListener *listener : listeners) {
        if (listener)
            listener->list = nullptr;
    }
}

void PlaybackListeners::add(PlaybackListener *listener)
{
    Q_ASSERT(isGuiThread());
    // Adding one already here does nothing, so no listener is told twice.
    if (!listener || listener->list == this)
        return;
    if (listener->list)
        listener->list->remove(listener);
    listeners.push_back(listener);
    listener->list = this;
}

void PlaybackListeners::remove(PlaybackListener *listener)
{
    Q_ASSERT(isGuiThread());
    if (!listener || listener->list != this)
        return;
    // Nulled rather than erased, so an announcement's running indices stay valid.
    std::replace(listeners.begin(), listeners.end(), listener,
                 static_cast<PlaybackListener *>(nullptr));
    listener->list = nullptr;
    if (depth == 0)
        dropRemoved();
}

void PlaybackListeners::dropRemoved()
{
    std::erase(listeners, nullptr);
}
