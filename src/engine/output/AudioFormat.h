#pragma once

#include <QtGlobal>

// The format of interleaved samples: rate, channels, and how one sample is stored (16 or
// 32-bit signed integers, or 32-bit floats, in the machine's byte order).
struct AudioFormat {
    enum class Sample { S16, S32, F32 };

    int rate = 0;
    int channels = 0;
    Sample sample = Sample::S16;

    bool operator==(const AudioFormat &) const = default;
    static int sampleBytes(Sample sample) { return sample == Sample::S16 ? 2 : 4; }
    // For traces.
    static const char *sampleName(Sample sample)
    {
        switch (sample) {
        case Sample::S16:
            return "16-bit";
        case Sample::S32:
            return "32-bit";
        case Sample::F32:
            return "float";
        }
        return "unknown";
    }
    qint64 frameBytes() const { return qint64(channels) * sampleBytes(sample); }
};
