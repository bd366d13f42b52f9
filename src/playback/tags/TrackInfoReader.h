#pragma once

#include "playback/TrackInfo.h"

// Everything shown of a FLAC file: its tags and length, and its cover, looked for in this order:
// the embedded front cover, any other embedded picture, the folder's cover file. An embedded
// cover is written to the cache so that coverPath names an image file. Slow (files are read
// and a picture decoded), so it runs on a worker thread; safe on any thread.
TrackInfo readTrackInfo(const QString &path, int maxCoverSide);
