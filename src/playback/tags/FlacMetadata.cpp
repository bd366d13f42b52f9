#include "playback/tags/FlacMetadata.h"

#include "platform/RegularFile.h"
#include "playback/tags/FlacBlockWalk.h"
#include "playback/tags/FlacFieldReader.h"
#include "playback/tags/VorbisComments.h"

namespace {

// Real files hold a few megabytes of metadata, some tens with large pictures; garbage read as
// headers is walked no further than this.
constexpr qint64 kMaxMetadataBytes = 256 << 20;
constexpr qint64 kStreamInfoBytes = 34;
constexpr quint32 kFrontCover = 3;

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

void takeComment(TrackInfo &info, const QByteArray &key, QByteArrayView raw)
{
    const QString value = QString::fromUtf8(shownText(raw)).trimmed();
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

// Type, MIME type and description behind their lengths, four numbers of no use here, then the
// data behind its length.
void takePicture(FlacMetadata &result, const QByteArray &block)
{
    FlacFieldReader reader(block, true);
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

} // namespace

FlacMetadata FlacMetadata::read(const QString &path)
{
    FlacMetadata result;
    const RegularFile file(path);
    FlacBlockWalk walk(file, kMaxMetadataBytes);
    QByteArray streamInfo;
    while (const std::optional<FlacBlockWalk::Block> block = walk.next()) {
        if (block->cut)
            break;
        const int type = block->type;
        const bool wanted = type == FlacBlockType::StreamInfo ||
                            type == FlacBlockType::VorbisComment ||
                            (type == FlacBlockType::Picture && block->length <= kMaxPictureBytes &&
                             result.frontCover.isEmpty());
        if (!wanted)
            continue;
        const QByteArray body = file.read(block->offset, block->length);
        if (body.size() != block->length)
            break;
        if (type == FlacBlockType::StreamInfo && streamInfo.isEmpty())
            streamInfo = body;
        else if (type == FlacBlockType::VorbisComment)
            VorbisComments::forEachField(body, [&](const QByteArray &name, QByteArrayView value) {
                takeComment(result.info, name, value);
            });
        else if (type == FlacBlockType::Picture)
            takePicture(result, body);
    }
    if (streamInfo.size() >= kStreamInfoBytes)
        result.info.lengthMs = lengthMs(streamInfo);
    return result;
}

qint64 FlacMetadata::readLengthMs(const QString &path)
{
    const RegularFile file(path);
    // The stream information is the first block.
    const std::optional<FlacBlockWalk::Block> block = FlacBlockWalk(file, kMaxMetadataBytes).next();
    if (!block || block->length < kStreamInfoBytes)
        return 0;
    const QByteArray streamInfo = file.read(block->offset, kStreamInfoBytes);
    return streamInfo.size() == kStreamInfoBytes ? lengthMs(streamInfo) : 0;
}
