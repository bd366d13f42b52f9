#include "playback/tags/ReplayGainTags.h"

#include "platform/RegularFile.h"
#include "playback/tags/FlacBlockWalk.h"
#include "playback/tags/VorbisComments.h"

#include <cmath>

namespace {

// Far longer than any value a tagger writes ("-12.345678 dB"), and short enough that no run of
// digits reaches beyond what a double holds.
constexpr qsizetype kMaxValueBytes = 64;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An optional sign, then digits with an optional fraction, with spaces around it and, where a
// unit is allowed, "dB" in any case after it.
std::optional<double> decimal(QByteArrayView text, bool unit)
{
    if (text.size() > kMaxValueBytes)
        return std::nullopt;
    text = text.trimmed();
    if (unit && text.size() >= 2 && text.last(2).compare("dB", Qt::CaseInsensitive) == 0)
        text = text.chopped(2).trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0 || i != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The first of a repeated field counts, whatever it holds.
void takeFirst(bool &seen, std::optional<double> &target, std::optional<double> value)
{
    if (seen)
        return;
    seen = true;
    target = value;
}

} // namespace

std::optional<double> ReplayGainTags::parseGain(QByteArrayView text)
{
    const std::optional<double> gain = decimal(text, true);
    if (!gain || std::abs(*gain) > kMaxGainDb)
        return std::nullopt;
    return gain;
}

std::optional<double> ReplayGainTags::parsePeak(QByteArrayView text)
{
    const std::optional<double> peak = decimal(text, false);
    if (!peak || *peak <= 0)
        return std::nullopt;
    return peak;
}

ReplayGainTags ReplayGainTags::read(const QString &path)
{
    ReplayGainTags tags;
    const RegularFile file(path);
    FlacBlockWalk walk(file, kMaxWalkBytes);
    std::optional<FlacBlockWalk::Block> block;
    do {
        block = walk.next();
    } while (block && block->type != FlacBlockType::VorbisComment);
    if (!block)
        return tags;
    const QByteArray comments = file.read(block->offset, qMin(block->length, kMaxCommentBytes));
    bool seen[4] = {};
    VorbisComments::forEachField(comments, [&](const QByteArray &name, QByteArrayView value) {
        if (name == "REPLAYGAIN_TRACK_GAIN")
            takeFirst(seen[0], tags.trackGainDb, parseGain(value));
        else if (name == "REPLAYGAIN_TRACK_PEAK")
            takeFirst(seen[1], tags.trackPeak, parsePeak(value));
        else if (name == "REPLAYGAIN_ALBUM_GAIN")
            takeFirst(seen[2], tags.albumGainDb, parseGain(value));
        else if (name == "REPLAYGAIN_ALBUM_PEAK")
            takeFirst(seen[3], tags.albumPeak, parsePeak(value));
    });
    return tags;
}
