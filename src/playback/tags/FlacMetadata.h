#pragma once

#include "playback/TrackInfo.h"

#include <QByteArray>
#include <QString>

// What the metadata blocks of a FLAC file say: the Vorbis comments, the length and the bytes of
// at most two pictures. The blocks are walked here rather than by TagLib's FLAC::File, which
// reads every block whole (a lying length up to the end of the file) and drops a comment with
// invalid UTF-8 entirely; TagLib parses the stream information and the pictures. Pictures
// over kMaxPictureBytes are skipped unread; text is decoded from its raw bytes, invalid UTF-8
// replaced. A file that is not FLAC, or breaks off, gives what was read before the fault.
struct FlacMetadata {
    static constexpr qint64 kMaxPictureBytes = 16'000'000;

    // path is left empty, and so is coverPath: the cover is not chosen here.
    TrackInfo info;
    // The first front cover, and the first picture of any other kind; empty when none.
    QByteArray frontCover;
    QByteArray otherPicture;

    static FlacMetadata read(const QString &path);
};
