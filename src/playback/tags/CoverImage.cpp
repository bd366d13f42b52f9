#include "playback/tags/CoverImage.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Told the format, Qt reads a PNG itself and loads only the JPEG plugin for a JPEG; asked to
// find it out, it loads every image-format plugin there is to ask each one.
QByteArray formatOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return {};
}

} // namespace

QImage decodeCover(const QByteArray &bytes, int maxSide, QByteArray *format)
{
    // No picture: asked what it is, Qt would load every plugin all the same.
    if (bytes.isEmpty())
        return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray known = formatOf(bytes);
    QImageReader reader(&buffer, known);
    reader.setAutoDetectImageFormat(known.isEmpty());
    // Asked after the read, the reader finds the buffer at its end and recognises nothing.
    const QByteArray found = reader.format();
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
        *format = found;
    return image;
}
