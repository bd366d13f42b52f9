/*
 * Builds small PNG and JPEG images whose headers declare a chosen size: the PNG chunk by chunk
 * with its own checksums, the JPEG by Qt from a 16 x 16 image, then patched.
 */
#include "support/DeclaredPictures.h"

#include "support/FlacBlocks.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace {

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        // Bitwise CRC-32: 0 - (crc & 1) is all ones only when the low bit is set, so the
        // polynomial is folded in just then.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

} // namespace

QByteArray DeclaredPictures::png(quint32 side)
{
    using FlacBlocks::appendBigEndian;
    QByteArray png("\x89PNG\r\n\x1a\n");
    // A chunk is length, type, data, then a CRC over type and data only.
    const auto chunk = [&](QByteArrayView type, const QByteArray &data) {
        appendBigEndian(png, quint32(data.size()));
        const QByteArray typed = type.toByteArray() + data;
        png += typed;
        appendBigEndian(png, crc32(typed));
    };
    QByteArray header;
    appendBigEndian(header, side);
    appendBigEndian(header, side);
    header += QByteArray("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace
    chunk("IHDR", header);
    chunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    chunk("IEND", {});
    return png;
}

QByteArray DeclaredPictures::jpeg(quint16 side, bool progressive)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        return {};
    // The frame header (SOF2 or SOF0): marker, length, precision, then height and width.
    const qsizetype frame = jpeg.indexOf(progressive ? "\xff\xc2" : "\xff\xc0");
    if (frame < 0)
        return {};
    // Height is 2 + 2 + 1 = 5 bytes past the marker, width 2 after; side 0x0140 writes 0x01 then
    // 0x40.
    for (const qsizetype at : {frame + 5, frame + 7}) {
        jpeg[at] = char(side >> 8);
        jpeg[at + 1] = char(side);
    }
    return jpeg;
}
