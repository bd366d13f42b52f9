#include "playback/tags/FlacBlockWalk.h"

#include "platform/RegularFile.h"

namespace {

constexpr qint64 kHeaderBytes = 4;
constexpr qint64 kHeaderWindowBytes = 64 << 10;
constexpr int kInvalidType = 127;

// The offset of "fLaC", past an ID3v2 tag; -1 when there is none.
qint64 flacStart(const RegularFile &file)
{
    const QByteArray head = file.read(0, 10);
    if (head.startsWith("fLaC"))
        return 0;
    if (head.size() < 10 || !head.startsWith("ID3"))
        return -1;
    // A synchsafe size: 7 bits a byte, plus the header and a footer if flagged.
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (uchar(head[i]) & 0x7f);
    const qint64 start = 10 + size + ((uchar(head[5]) & 0x10) ? 10 : 0);
    return file.read(start, 4) == "fLaC" ? start : -1;
}

} // namespace

FlacBlockWalk::FlacBlockWalk(const RegularFile &source, qint64 maxBytes)
    : file(source)
{
    const qint64 start = file.isOpen() ? flacStart(file) : -1;
    if (start < 0)
        return;
    at = start + 4;
    end = at + maxBytes;
}

std::optional<FlacBlockWalk::Block> FlacBlockWalk::next()
{
    if (at < 0 || at >= end)
        return std::nullopt;
    const QByteArrayView bytes = header(at);
    // The first byte holds the last-block flag and the type, then a 24-bit length follows.
    const int type = bytes.size() == kHeaderBytes ? uchar(bytes[0]) & 0x7f : kInvalidType;
    // The stream information comes first and once.
    if (type == kInvalidType || (type == FlacBlockType::StreamInfo) != first) {
        at = -1;
        return std::nullopt;
    }
    Block block;
    block.type = type;
    block.offset = at + kHeaderBytes;
    block.length = qint64(uchar(bytes[1])) << 16 | qint64(uchar(bytes[2])) << 8 | uchar(bytes[3]);
    block.cut = block.offset + block.length > file.size();
    const bool last = (uchar(bytes[0]) & 0x80) != 0;
    first = false;
    at = last || block.cut ? -1 : block.offset + block.length;
    return block;
}

QByteArrayView FlacBlockWalk::header(qint64 offset)
{
    if (offset < windowAt || offset + kHeaderBytes > windowAt + window.size()) {
        windowAt = offset;
        window = file.read(offset, kHeaderWindowBytes);
    }
    return QByteArrayView(window)
        .sliced(offset - windowAt)
        .first(qMin(kHeaderBytes, window.size() - (offset - windowAt)));
}
