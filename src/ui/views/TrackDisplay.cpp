/*
 * Keeps the current file's path, the track info that belongs to it and a cache of its cover scaled
 * for the last paint. setFile resets the info and the cache on a new path, and setInfo takes only
 * info whose path is that one. paintCover reuses the cache while the target size in device pixels
 * stays the same, and paintTitle and spokenName build their text with titleLine.
 */
#include "ui/views/TrackDisplay.h"

#include "ui/widgets/Hyperlink.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

void TrackDisplay::setFile(const QString &newPath)
{
    // The same path again keeps the info already read, so a repeated report does not throw the
    // tags away.
    if (newPath == path)
        return;
    path = newPath;
    info = TrackInfo();
    scaled = QImage();
}

void TrackDisplay::setInfo(const TrackInfo &newInfo)
{
    if (newInfo.path != path)
        return;
    info = newInfo;
    scaled = QImage();
}

QString TrackDisplay::titleLine(const TrackInfo &info)
{
    if (!info.hasTags && info.cover.isNull())
        return {};
    const QString title = info.title.isEmpty() ? QFileInfo(info.path).fileName() : info.title;
    const QString artist = info.artist.isEmpty() ? info.albumArtist : info.artist;
    // E.g. title "Dawn", no artist and album artist "Various" give "Dawn — Various"; with neither
    // artist, "Dawn" alone.
    return artist.isEmpty() ? title : title + u" \u2014 "_s + artist;
}

QString TrackDisplay::spokenName() const
{
    const QString line = titleLine(info);
    return line.isEmpty() ? QFileInfo(path).fileName() : line;
}

bool TrackDisplay::paintCover(QPainter &painter, const QRect &area) const
{
    if (info.cover.isNull() || area.isEmpty())
        return false;
    // Sized and placed in device pixels, so that the picture is drawn one to one, unblurred.
    // The ratio is the one of the surface drawn on at last (the backing store, or the image a
    // widget is rendered into), which painter.device(), the widget, need not share.
    const QPaintDevice *surface =
        painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const qreal ratio = surface ? surface->devicePixelRatioF() : 1.0;
    const QSize target =
        info.cover.size().scaled((QSizeF(area.size()) * ratio).toSize(), Qt::KeepAspectRatio);
    if (target.isEmpty())
        return false;
    // Rescaled only when the target changes, as after a resize or a move to a screen of another
    // ratio; a cover already of the target size is used as it is.
    if (scaled.size() != target) {
        scaled = info.cover.size() == target
                     ? info.cover
                     : info.cover.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    scaled.setDevicePixelRatio(ratio);
    // Example: area x 0, width 300, ratio 1.5 and a target 400 wide give round(0 + (450 − 400) /
    // 2) = 25 device pixels, drawn at 25 / 1.5 logical, so the image starts on a whole device
    // pixel.
    const qreal x = std::round(area.x() * ratio + (area.width() * ratio - target.width()) / 2);
    const qreal y = std::round(area.y() * ratio + (area.height() * ratio - target.height()) / 2);
    painter.drawImage(QPointF(x / ratio, y / ratio), scaled);
    return true;
}

void TrackDisplay::paintTitle(QPainter &painter, const QRect &area, const QFont &font) const
{
    const QString line = titleLine(info);
    if (line.isEmpty() || area.isEmpty())
        return;
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(Hyperlink::kColor));
    const QString shown = QFontMetrics(font).elidedText(line, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter.restore();
}
