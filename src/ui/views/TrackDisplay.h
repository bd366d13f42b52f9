#pragma once

#include "playback/TrackInfo.h"

#include <QImage>
#include <QRect>
#include <QString>

class QFont;
class QPainter;

// What the pane shows of the file that plays: its cover, scaled to fit with its aspect kept and
// centred, drawn at the device's pixel ratio so it stays sharp on scaled screens, and one line
// "Title — Artist" below it in the link's silver.
class TrackDisplay {
public:
    // A new current file: what was known of the previous one is forgotten.
    void setFile(const QString &path);
    // Taken only while info is about the current file.
    void setInfo(const TrackInfo &info);

    bool hasCover() const { return !info.cover.isNull(); }
    // The line to show: the title (the file name without one), " — " and the artist when there
    // is one. Empty when the file has no tags and no cover to go with the line.
    static QString titleLine(const TrackInfo &info);
    // What the current file is called for assistive technology: the title line, or the file's
    // name where that is empty. Empty without a file.
    QString spokenName() const;

    // Draws the cover centred in area; false (nothing drawn) without one.
    bool paintCover(QPainter &painter, const QRect &area) const;
    // Draws the title line centred in area, cut short with an ellipsis when it does not fit.
    void paintTitle(QPainter &painter, const QRect &area, const QFont &font) const;

private:
    QString path;
    TrackInfo info;
    // The cover at the size it was drawn last, in device pixels.
    mutable QImage scaled;
};
