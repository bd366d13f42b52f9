/*
 * Builds a TrackInfo from the FLAC metadata and picks its cover from the first image that decodes.
 */
#include "playback/tags/TrackInfoReader.h"

#include "platform/RegularFile.h"
#include "playback/tags/CoverCache.h"
#include "playback/tags/CoverImage.h"
#include "playback/tags/CoverLookup.h"
#include "playback/tags/FlacMetadata.h"

#include <QFileInfo>

TrackInfo readTrackInfo(const QString &path, int maxCoverSide)
{
    FlacMetadata metadata = FlacMetadata::read(path);
    TrackInfo info = std::move(metadata.info);
    info.path = path;
    // The front cover is tried before any other embedded picture; the first that decodes is cached
    // under its folder and album and returned.
    for (const QByteArray *picture : {&metadata.frontCover, &metadata.otherPicture}) {
        QByteArray format;
        info.cover = decodeCover(*picture, maxCoverSide, &format);
        if (info.cover.isNull())
            continue;
        info.coverPath =
            cachedCoverPath(QFileInfo(path).absolutePath(), info.album, *picture, format);
        return info;
    }
    // The best of the folder's covers that decodes: a broken or oversized one hides no other.
    for (const QString &folderCover : folderCoverPaths(path)) {
        const std::optional<QByteArray> bytes =
            RegularFile::readAll(folderCover, FlacMetadata::kMaxPictureBytes);
        // A file that cannot be read counts as a cover that does not decode, so the next one is
        // tried.
        info.cover = bytes ? decodeCover(*bytes, maxCoverSide) : QImage();
        if (!info.cover.isNull()) {
            info.coverPath = folderCover;
            break;
        }
    }
    return info;
}
