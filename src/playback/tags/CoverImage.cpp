#include "playback/tags/CoverImage.h"

#include "platform/Log.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Measured before anything is decoded, a picture is refused past either limit. What a decoder
// allocates follows the size a picture declares, not the bytes it holds, so a few hundred bytes
// may declare gigabytes. The pixels bound the work, a large scan of a cover, 6000 x 6000, being
// the most; the bytes bound what a decoder holds at once. A progressive JPEG holds the DCT
// coefficients of its whole frame, however small it is decoded, while a baseline one decodes a
// few rows at a time straight to the size asked for. Any other format is taken to hold its whole
// frame: Qt scales some PNGs row by row, but not an interlaced one or one of 16 bits a channel.
constexpr qint64 kMaxCoverPixels = 6000LL * 6000;
constexpr int kMaxCoverSide = 16384;
constexpr qint64 kMaxHeldBytes = 64 << 20;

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

// The bytes of the coefficients a progressive JPEG's decoder holds: 64 of 2 bytes for each
// block of 8 x 8 samples of each component, from the frame header; 0 for a baseline JPEG. None
// when no frame header is found where the markers lead.
std::optional<qint64> jpegCoefficientBytes(QByteArrayView jpeg)
{
    const auto byte = [&](qsizetype i) { return i < jpeg.size() ? uchar(jpeg[i]) : 0; };
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xff) {
        const uchar marker = byte(at + 1);
        if (marker == 0xff) { // a fill byte
            ++at;
            continue;
        }
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame) {
            at += 2 + (byte(at + 2) << 8 | byte(at + 3));
            continue;
        }
        if (marker != 0xc2 && marker != 0xc6 && marker != 0xca && marker != 0xce)
            return 0;
        const qint64 height = byte(at + 5) << 8 | byte(at + 6);
        const qint64 width = byte(at + 7) << 8 | byte(at + 8);
        const int components = byte(at + 9);
        // Each component's sampling factors, horizontal and vertical, 1 to 4.
        const auto factors = [&](int c) {
            const uchar both = byte(at + 11 + 3 * c);
            return std::pair(std::max(1, both >> 4), std::max(1, both & 0x0f));
        };
        int maxH = 1;
        int maxV = 1;
        for (int c = 0; c < components; ++c) {
            maxH = std::max(maxH, factors(c).first);
            maxV = std::max(maxV, factors(c).second);
        }
        // Blocks are held in whole units of each component's factors: one more at most.
        qint64 blocks = 0;
        for (int c = 0; c < components; ++c) {
            const auto [h, v] = factors(c);
            blocks += ((width * h + maxH * 8 - 1) / (maxH * 8) + h) *
                      ((height * v + maxV * 8 - 1) / (maxV * 8) + v);
        }
        return blocks * 64 * 2;
    }
    return std::nullopt;
}

// What the decoder of a picture of that size holds at once, at most.
qint64 heldBytes(const QByteArray &bytes, const QByteArray &format, QSize size,
                 QImage::Format imageFormat)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (format == "jpeg") {
        // A frame header hidden from this walk is taken to be the costliest there is: four
        // components, none subsampled.
        return jpegCoefficientBytes(bytes).value_or(pixels * 4 * 2);
    }
    const int depth = QImage::toPixelFormat(imageFormat).bitsPerPixel();
    return pixels * std::max(4, depth / 8);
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
        qint64(size.width()) * size.height() > kMaxCoverPixels ||
        heldBytes(bytes, found, size, reader.imageFormat()) > kMaxHeldBytes) {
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
