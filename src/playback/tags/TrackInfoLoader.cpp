/*
 * Keeps the current path, its read in flight through LatestWork, and that read's result once it
 * reports.
 */
#include "playback/tags/TrackInfoLoader.h"

#include "playback/tags/TrackInfoReader.h"

#include <utility>

TrackInfoLoader::TrackInfoLoader(Receiver infoReceiver)
    : receiver(std::move(infoReceiver))
    , reads([this](const TrackInfo &info) {
        // Stored before the receiver runs, so known() and a repeated request for this path already
        // see it.
        result = info;
        receiver(info);
    })
{}

void TrackInfoLoader::request(const QString &path, bool held)
{
    if (path == currentPath) {
        if (result)
            receiver(*result);
        else if (!held)
            startHeld();
        return;
    }
    currentPath = path;
    result.reset();
    // Skipped quickly through, files that are no longer current are not read at all.
    reads.drop();
    readHeld = true;
    if (!held)
        startHeld();
}

void TrackInfoLoader::startHeld()
{
    // Clearing the flag as it is tested starts each held read only once.
    if (!std::exchange(readHeld, false))
        return;
    reads.start([path = currentPath](const LatestWork<TrackInfo>::Stale &) {
        return readTrackInfo(path, kMaxCoverSide);
    });
}
