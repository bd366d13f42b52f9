#include "playback/tags/FlacMetadata.h"

#include "platform/RegularFile.h"

#include <climits>

namespace {

enum BlockType : int { StreamInfo = 0, VorbisComment = 4, Picture = 6 };

constexpr qint64 kHeaderBytes = 4;
// Real files hold a few megabytes of metadata, some tens with large pictures; garbage read as
// headers is walked no further than this.
constexpr qint64 kMaxMetadataBytes = 256 << 20;
// Headers are read through a window of this size, so that a run of small blocks, or garbage
// read as headers, costs one read a window and not one a block.
constexpr qint64 kHeaderWindowBytes = 64 << 10;
// The longest field name of ours is 11 bytes; a longer name is passed over unread.
constexpr qsizetype kMaxFieldNameBytes = 32;
constexpr qint64 kStreamInfoBytes = 34;
constexpr quint32 kFrontCover = 3;

// A block header: the last-block flag and the type in its first byte, then a 24-bit length.
bool isLastBlock(QByteArrayView header)
{
    return (uchar(header[0]) & 0x80) != 0;
}

int blockType(QByteArrayView header)
{
    return uchar(header[0]) & 0x7f;
}

qint64 blockLength(QByteArrayView header)
{
    return qint64(uchar(header[1])) << 16 | qint64(uchar(header[2])) << 8 | uchar(header[3]);
}

// Reads the fields of a block in turn; every read is checked against what is left, and one
// that does not fit ends the reading.
class FieldReader {
public:
    FieldReader(const QByteArray &data, bool isBigEndian)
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

// Sample rate (20 bits) and total samples (36 bits) from byte 10 on; 0 when either is unknown.
qint64 lengthMs(const QByteArray &streamInfo)
{
    const auto byte = [&](int i) { return quint64(uchar(streamInfo[i])); };
    const quint64 rate = byte(10) << 12 | byte(11) << 4 | byte(12) >> 4;
    const quint64 samples =
        (byte(13) & 0x0f) << 32 | byte(14) << 24 | byte(15) << 16 | byte(16) << 8 | byte(17);
    return rate == 0 ? 0 : qint64(samples * 1000 / rate);
}

// "3", "3/12" and " 3 " all give 3; anything else 0.
int leadingNumber(const QString &text)
{
    const QString number = text.section(u'/', 0, 0).trimmed();
    bool ok = false;
    const int value = number.toInt(&ok);
    return ok && value > 0 ? value : 0;
}

// The text of a value as it is shown: up to a NUL, which ends it as it would end a C string,
// and cut to kMaxTagBytes at the start of a character.
QByteArrayView shownText(QByteArrayView value)
{
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
        value = value.first(nul);
    if (value.size() <= FlacMetadata::kMaxTagBytes)
        return value;
    qsizetype cut = FlacMetadata::kMaxTagBytes;
    // A UTF-8 character has at most three continuation bytes.
    for (int i = 0; i < 3 && cut > 0 && (uchar(value[cut]) & 0xc0) == 0x80; ++i)
        --cut;
    return value.first(cut);
}

void takeComment(TrackInfo &info, QByteArrayView field)
{
    const qsizetype eq = field.indexOf('=');
    if (eq <= 0 || eq > kMaxFieldNameBytes)
        return;
    const QByteArray key = field.first(eq).toByteArray().toUpper();
    const QString value = QString::fromUtf8(shownText(field.sliced(eq + 1))).trimmed();
    if (value.isEmpty())
        return;
    const auto set = [&](QString &target) {
        // The first of repeated fields is the one shown.
        if (target.isEmpty())
            target = value;
        info.hasTags = true;
    };
    if (key == "TITLE")
        set(info.title);
    else if (key == "ARTIST")
        set(info.artist);
    else if (key == "ALBUMARTIST")
        set(info.albumArtist);
    else if (key == "ALBUM")
        set(info.album);
    else if (key == "DATE")
        set(info.date);
    else if (key == "GENRE")
        set(info.genre);
    else if (key == "TRACKNUMBER" || key == "DISCNUMBER") {
        int &target = key == "TRACKNUMBER" ? info.trackNumber : info.discNumber;
        if (target == 0)
            target = leadingNumber(value);
        info.hasTags = true;
    }
}

// Vendor string, field count, then the fields, each behind its little-endian length; a lying
// length ends the list.
void parseVorbisComment(TrackInfo &info, const QByteArray &block)
{
    FieldReader reader(block, false);
    if (!reader.counted())
        return;
    std::optional<quint32> count = reader.number();
    for (quint32 i = 0; count && i < *count; ++i) {
        const std::optional<QByteArrayView> field = reader.counted();
        if (!field)
            return;
        takeComment(info, *field);
    }
}

// Type, MIME type and description behind their lengths, four numbers of no use here, then the
// data behind its length.
void takePicture(FlacMetadata &result, const QByteArray &block)
{
    FieldReader reader(block, true);
    const std::optional<quint32> type = reader.number();
    reader.counted();
    reader.counted();
    for (int i = 0; i < 4; ++i)
        reader.number();
    const std::optional<QByteArrayView> data = reader.counted();
    if (!type || !data || data->isEmpty())
        return;
    QByteArray &slot = *type == kFrontCover ? result.frontCover : result.otherPicture;
    if (slot.isEmpty())
        slot = data->toByteArray();
}

// The offset of "fLaC", past an ID3v2 tag some taggers put in front; -1 when there is none.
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

// The block headers of a file, read through a window.
class HeaderReader {
public:
    explicit HeaderReader(const RegularFile &source)
        : file(source)
    {}

    // The header at offset; shorter than kHeaderBytes at the end of the file.
    QByteArrayView at(qint64 offset)
    {
        if (offset < windowAt || offset + kHeaderBytes > windowAt + window.size()) {
            windowAt = offset;
            window = file.read(offset, kHeaderWindowBytes);
        }
        return QByteArrayView(window)
            .sliced(offset - windowAt)
            .first(qMin(kHeaderBytes, window.size() - (offset - windowAt)));
    }

private:
    const RegularFile &file;
    QByteArray window;
    qint64 windowAt = 0;
};

} // namespace

FlacMetadata FlacMetadata::read(const QString &path)
{
    FlacMetadata result;
    const RegularFile file(path);
    qint64 at = file.isOpen() ? flacStart(file) : -1;
    if (at < 0)
        return result;
    at += 4;
    const qint64 end = at + kMaxMetadataBytes;
    HeaderReader headers(file);
    QByteArray streamInfo;
    bool last = false;
    for (bool first = true; !last && at < end; first = false) {
        const QByteArrayView header = headers.at(at);
        if (header.size() != kHeaderBytes)
            break;
        last = isLastBlock(header);
        const int type = blockType(header);
        // The stream information comes first and once; type 127 is invalid.
        if ((type == StreamInfo) != first || type == 127)
            break;
        const qint64 length = blockLength(header);
        const qint64 body = at + kHeaderBytes;
        at = body + length;
        // A block that reaches past the end of the file lies about its length; what follows
        // it cannot be found either.
        if (at > file.size())
            break;
        const bool wanted =
            type == StreamInfo || type == VorbisComment ||
            (type == Picture && length <= kMaxPictureBytes && result.frontCover.isEmpty());
        if (!wanted)
            continue;
        const QByteArray block = file.read(body, length);
        if (block.size() != length)
            break;
        if (type == StreamInfo && streamInfo.isEmpty())
            streamInfo = block;
        else if (type == VorbisComment)
            parseVorbisComment(result.info, block);
        else if (type == Picture)
            takePicture(result, block);
    }
    if (streamInfo.size() >= kStreamInfoBytes)
        result.info.lengthMs = lengthMs(streamInfo);
    return result;
}

qint64 FlacMetadata::readLengthMs(const QString &path)
{
    const RegularFile file(path);
    const qint64 at = file.isOpen() ? flacStart(file) : -1;
    if (at < 0)
        return 0;
    // The stream information is the first block.
    const QByteArray block = file.read(at + 4, kHeaderBytes + kStreamInfoBytes);
    if (block.size() != kHeaderBytes + kStreamInfoBytes || blockType(block) != StreamInfo ||
        blockLength(block) < kStreamInfoBytes)
        return 0;
    return lengthMs(block.sliced(kHeaderBytes));
}
