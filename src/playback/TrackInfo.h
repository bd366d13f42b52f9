#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

// What is known about the file that plays: its tags, its length and where its cover is.
// Text fields are empty and numbers 0 when the file does not say.
struct TrackInfo {
    QString path;
    QString title;
    QString artist;
    QString albumArtist;
    QString album;
    QString date;
    QString genre;
    int trackNumber = 0;
    int discNumber = 0;
    qint64 lengthMs = 0;
    // An image file with the cover (the folder's own, or one written to the cache), or empty.
    QString coverPath;
    // The cover decoded, no larger than the screen needs; null without one.
    QImage cover;
    // Whether the file carries any of the tags above.
    bool hasTags = false;

    friend bool operator==(const TrackInfo &, const TrackInfo &) = default;
};
