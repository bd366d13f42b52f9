#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The ReplayGain tags of a FLAC file: REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK,
// REPLAYGAIN_ALBUM_GAIN and REPLAYGAIN_ALBUM_PEAK among its Vorbis comments, named in any case.
//
// Read on the GUI thread as a file is opened, so the read stays small: the walk seeks past every
// block but the first comment block, reads at most kMaxCommentBytes of that, and walks no
// further than kMaxWalkBytes of metadata (bytes, not blocks: a run of empty blocks costs only
// their headers).
//
// A value counts only when it is whole and sane, and is absent otherwise: a gain is a decimal
// number of decibels (an optional sign, digits, an optional fraction; "-6.02 dB", "+1.5 dB",
// "-6.02") within kMaxGainDb either way; a peak is a decimal number above 0 ("0.988547"), and a
// peak of 0 is none. Text, "inf", "nan", exponents, bytes after the number or its unit, and a
// NUL anywhere are no value. Of a repeated field the first counts, as a tagger writes its field
// once and the first of repeated titles is the one shown: a first one that is no value leaves the
// tag absent.
struct ReplayGainTags {
    static constexpr double kMaxGainDb = 60;
    static constexpr qint64 kMaxCommentBytes = 1 << 20;
    static constexpr qint64 kMaxWalkBytes = 64 << 20;

    std::optional<double> trackGainDb;
    std::optional<double> trackPeak;
    std::optional<double> albumGainDb;
    std::optional<double> albumPeak;

    // Nothing for a file that is missing, no regular file, not FLAC or broken before the
    // comments; of a comment block cut short, the fields it holds whole.
    static ReplayGainTags read(const QString &path);
    static std::optional<double> parseGain(QByteArrayView text);
    static std::optional<double> parsePeak(QByteArrayView text);
};
