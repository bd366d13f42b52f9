#include "playback/tags/CoverImage.h"

#include <QBuffer>
#include <QImageReader>

QImage decodeCover(const QByteArray &bytes, int maxSide, QByteArray *format)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // JPEG decodes straight to the smaller size; other formats are scaled after.
    const QSize fitted = size.scaled(QSize(maxSide, maxSide), Qt::KeepAspectRatio);
    const bool shrink = size.width() > maxSide || size.height() > maxSide;
    if (shrink && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(fitted);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (format)
        *format = reader.format();
    return image;
}
