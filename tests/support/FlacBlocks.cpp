/*
 * Builds FLAC metadata block bodies by hand and splices one into an existing file. pictureBody and
 * commentBody make the bytes that insertBlock places after the stream information, under a header
 * whose length is given apart from the body, so the two can disagree.
 */
#include "support/FlacBlocks.h"

#include <QFile>

void FlacBlocks::appendBigEndian(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24))
        .append(char(value >> 16))
        .append(char(value >> 8))
        .append(char(value));
}

QByteArray FlacBlocks::pictureBody(quint32 type, const QByteArray &data, quint32 dataLength)
{
    QByteArray body;
    const QByteArray mime = "image/png";
    appendBigEndian(body, type);
    appendBigEndian(body, quint32(mime.size()));
    body += mime;
    appendBigEndian(body, 0); // description
    // Width 1, height 1, colour depth 24 and 0 indexed colours, in the order a picture block lists
    // them.
    for (quint32 value : {1u, 1u, 24u, 0u})
        appendBigEndian(body, value);
    appendBigEndian(body, dataLength);
    return body + data;
}

QByteArray FlacBlocks::commentBody(const QList<QByteArray> &fields)
{
    QByteArray body;
    // Vorbis comment lengths are little-endian, unlike the rest of FLAC's metadata.
    const auto appendLittleEndian = [&](quint32 value) {
        body.append(char(value))
            .append(char(value >> 8))
            .append(char(value >> 16))
            .append(char(value >> 24));
    };
    appendLittleEndian(0); // vendor
    appendLittleEndian(quint32(fields.size()));
    for (const QByteArray &field : fields) {
        appendLittleEndian(quint32(field.size()));
        body += field;
    }
    return body;
}

bool FlacBlocks::insertBlock(const QString &path, int type, quint32 headerLength,
                             const QByteArray &body, qint64 zeros)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray original = in.readAll();
    in.close();
    // Four bytes of "fLaC", the 4-byte block header and the 34-byte stream information body.
    constexpr int kStreamInfoEnd = 42;
    if (original.size() < kStreamInfoEnd || !original.startsWith("fLaC"))
        return false;
    // The top bit of byte 4 marks the last metadata block. Zeroing the byte clears it, since the
    // stream information's type is 0, and the new block takes the flag over so that the chain
    // still ends once.
    const bool wasLast = uchar(original[4]) & 0x80;
    original[4] = 0;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header;
    header.append(char((wasLast ? 0x80 : 0) | type));
    header.append(char(headerLength >> 16))
        .append(char(headerLength >> 8))
        .append(char(headerLength));
    out.write(original.first(kStreamInfoEnd));
    out.write(header);
    out.write(body);
    const QByteArray chunk(1 << 20, '\0');
    // For example, 2.5 MiB of zeros goes out as 1 MiB, 1 MiB and 0.5 MiB.
    for (qint64 left = zeros; left > 0; left -= chunk.size())
        out.write(chunk.first(qMin<qint64>(left, chunk.size())));
    out.write(original.sliced(kStreamInfoEnd));
    return out.error() == QFile::NoError;
}
