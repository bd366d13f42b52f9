#pragma once

#include <QString>

class MediaPlayer;
class PlayListData;

// The end-of-file advance, made ahead of time: the engine is handed the entry that the end of
// the current one leads to (the next in the folder; none after the last), so that it can join
// the two without a gap. Entries are not skipped or removed here: an entry the engine cannot
// play makes it end the current file as before, and the controller's own advance takes over.
class TrackAdvance {
public:
    // The index the end of the current entry leads to, or -1 when playback stops there.
    static int nextIndex(const PlayListData &list);
    // Hands the engine the entry that follows the current one, once.
    void offer(MediaPlayer &player, const PlayListData &list);
    // The engine has moved on to the offered entry: makes it the current one and returns its
    // path, or an empty string when nothing was offered (a stale report).
    QString arrive(PlayListData &list);
    // Whatever was offered is void (a stop, a skip, another file).
    void forget();

private:
    QString offered;
};
