#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Reads the fields of a FLAC metadata block in turn: 32-bit numbers (big-endian in a picture,
// little-endian in the Vorbis comments) and bytes behind such a length. Every read is checked
// against what is left, and one that does not fit ends the reading.
class FlacFieldReader {
public:
    FlacFieldReader(const QByteArray &data, bool isBigEndian)
        : block(data)
        , bigEndian(isBigEndian)
    {}

    std::optional<quint32> number()
    {
        if (!ok || block.size() - at < 4) {
            ok = false;
            return std::nullopt;
        }
        const auto *p = reinterpret_cast<const uchar *>(block.constData() + at);
        at += 4;
        return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                         : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }

    // Bytes behind their length, seen in the block: nothing is copied.
    std::optional<QByteArrayView> counted()
    {
        const std::optional<quint32> length = number();
        if (!length || *length > quint64(block.size() - at)) {
            ok = false;
            return std::nullopt;
        }
        at += *length;
        return QByteArrayView(block).sliced(at - *length, *length);
    }

private:
    const QByteArray &block;
    const bool bigEndian;
    qint64 at = 0;
    bool ok = true;
};
