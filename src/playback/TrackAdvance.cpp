/*
 * Holds the one path handed to the engine as its gapless successor: offer queues it when the next
 * entry changes, arrive makes it current, and forget drops it.
 */
#include "playback/TrackAdvance.h"

#include "engine/MediaPlayer.h"
#include "playback/PlayListData.h"

int TrackAdvance::nextIndex(const PlayListData &list)
{
    const int index = list.currentIndex();
    // With 3 entries, current index 2 (the last) returns -1 and index 1 returns 2; no current
    // entry also gives -1.
    if (list.count() < 2 || index < 0 || index >= list.count() - 1)
        return -1;
    return index + 1;
}

void TrackAdvance::offer(MediaPlayer &player, const PlayListData &list)
{
    const int index = nextIndex(list);
    const QString path = index < 0 ? QString() : list.pathAt(index);
    // An unchanged successor is not queued again; an empty one is recorded but never sent.
    if (path == offered)
        return;
    offered = path;
    // A refused queue clears offered, so the next offer tries the same path again.
    if (!path.isEmpty() && !player.queueNext(path))
        offered.clear();
}

QString TrackAdvance::arrive(PlayListData &list)
{
    const QString path = offered;
    offered.clear();
    if (path.isEmpty())
        return path;
    // A path no longer listed leaves the current index unchanged, but is still returned.
    for (int i = 0; i < list.count(); ++i) {
        if (list.pathAt(i) == path) {
            list.setCurrent(i);
            break;
        }
    }
    return path;
}

void TrackAdvance::forget()
{
    offered.clear();
}
