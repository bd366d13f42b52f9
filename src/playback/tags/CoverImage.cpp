#include "playback/tags/CoverImage.h"

#include "platform/Log.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// What a decoder allocates follows the size a picture declares, not the bytes it holds: a
// progressive JPEG keeps the coefficients of its whole frame, however small it is decoded, so a
// few hundred bytes declaring 30000 x 30000 pixels would take gigabytes. A large scan of a
// cover, 6000 x 6000, is the most a cover is let take.
constexpr qint64 kMaxCoverPixels = 6000LL * 6000;
constexpr int kMaxCoverSide = 16384;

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
    if (size.width() > kMaxCoverSide || size.height() > kMaxCoverSide ||
        qint64(size.width()) * size.height() > kMaxCoverPixels) {
        qCDebug(lcSonexa) << "CoverImage: a picture of" << size << "is too large to decode";
        return {};
    }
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
