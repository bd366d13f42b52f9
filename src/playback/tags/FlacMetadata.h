#pragma once

#include "playback/TrackInfo.h"

#include <QByteArray>
#include <QString>

// What the metadata blocks of a FLAC file say: the Vorbis comments, the length and the bytes of
// at most two pictures. Pictures over kMaxPictureBytes are skipped unread, so no more than a
// block's worth is held at once; text is decoded from its raw bytes, invalid UTF-8 replaced. A
// file that is not FLAC, or breaks off, gives what was read before the fault.
//
// TagLib is not used: libvlc reads tags with a TagLib plugin of its own, which registers a file
// type resolver in TagLib's process-wide list and unloads with libvlc's last instance. With
// TagLib kept loaded by the program, that entry dangles and the next libvlc instance to read
// tags crashes. TagLib's FLAC::File would also read every block whole (a lying length up to the
// end of the file) and drop a comment with invalid UTF-8 altogether.
struct FlacMetadata {
    static constexpr qint64 kMaxPictureBytes = 16'000'000;
    // A tag's value is cut to this many bytes, at a character's start: the pane shows one line.
    static constexpr qsizetype kMaxTagBytes = 4096;

    // path is left empty, and so is coverPath: the cover is not chosen here.
    TrackInfo info;
    // The first front cover, and the first picture of any other kind; empty when none.
    QByteArray frontCover;
    QByteArray otherPicture;

    static FlacMetadata read(const QString &path);
    // The length that the stream information gives, read without the rest of the metadata;
    // 0 when it is unknown or the file is not FLAC.
    static qint64 readLengthMs(const QString &path);
};
