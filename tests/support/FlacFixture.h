#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Real FLAC files for tests, synthesised with sox.
class FlacFixture {
public:
    // Writes a stereo sine tone of the given length and depth to path; false (with a test
    // warning naming the reason) when sox fails.
    static bool write(const QString &path, double seconds, int frequencyHz = 440,
                      int rateHz = 44100, int bits = 16);
    // 440 Hz, then 660 Hz, then silence: where the pitch changes tells what part is heard.
    static bool writeTwoTones(const QString &path, double lowSeconds, double highSeconds,
                              double silenceSeconds = 0);
    // Stereo noise with a rising chirp on the left and a falling one on the right, peaking near
    // -4 dBFS, at the given depth (16 or 24 bits): every bit of a sample counts, and a swapped,
    // dropped or repeated sample shows. Encoded in FLAC blocks of blockFrames frames.
    static bool writeNoise(const QString &path, qint64 frames, int rateHz, int bits,
                           int blockFrames);
    // The file decoded to raw little-endian signed samples, interleaved: 16 bits for a 16-bit
    // file; 32 bits for a 24-bit one, each sample shifted left by 8, as a 32-bit stream carries
    // it. Nothing when sox fails.
    static std::optional<QByteArray> decode(const QString &path, int bits);
    // Runs metaflac with the arguments on path (--set-tag=..., --import-picture-from=...);
    // false (with a test warning) when it fails.
    static bool tag(const QString &path, const QStringList &metaflacArguments);
};
