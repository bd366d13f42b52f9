/*
 * Turns decoded samples into the form they are queued in. The constructor decides once whether the
 * factor scales at all, and output() and apply() both follow that one flag, so the format output()
 * names always matches the bytes apply() returns. Without scaling the bytes are copied unchanged;
 * with it, each sample becomes a 32-bit float of the stored value times the factor, with integer
 * samples also divided by their full scale.
 */
#include "engine/output/SampleGain.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Full scale of an integer type is 1.0 as a float, as the sound server reads floats.
template<typename Integer>
constexpr float kFullScale = float(1ULL << (8 * sizeof(Integer) - 1));

template<typename Stored>
void scale(const void *from, float *to, qsizetype count, float multiplier)
{
    const auto *in = static_cast<const unsigned char *>(from);
    for (qsizetype i = 0; i < count; ++i) {
        Stored sample;
        // memcpy reads each sample whatever the input's alignment, without reading the bytes
        // through a pointer of another type.
        std::memcpy(&sample, in + i * qsizetype(sizeof(Stored)), sizeof(Stored));
        to[i] = float(sample) * multiplier;
    }
}

} // namespace

SampleGain::SampleGain(AudioFormat::Sample from, double gain)
    : source(from)
    , multiplier(float(gain))
    , scaling(std::isfinite(gain) && gain > 0.0 && float(gain) != 1.0f)
{
    if (!scaling)
        multiplier = 1.0f;
}

AudioFormat SampleGain::output(AudioFormat decoded) const
{
    if (scaling)
        decoded.sample = AudioFormat::Sample::F32;
    return decoded;
}

QByteArray SampleGain::apply(const void *samples, qsizetype count) const
{
    // count is in samples: 1024 stereo S16 frames are 2048 samples, so 4096 bytes.
    const qsizetype inBytes = count * AudioFormat::sampleBytes(source);
    if (!scaling)
        return QByteArray(static_cast<const char *>(samples), inBytes);
    QByteArray scaled(count * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<float *>(scaled.data());
    switch (source) {
    case AudioFormat::Sample::S16:
        // With a factor of 0.5 the multiplier is 0.5 / 32768, so the sample 16384 becomes 0.25.
        scale<std::int16_t>(samples, out, count, multiplier / kFullScale<std::int16_t>);
        break;
    case AudioFormat::Sample::S32:
        scale<std::int32_t>(samples, out, count, multiplier / kFullScale<std::int32_t>);
        break;
    case AudioFormat::Sample::F32:
        scale<float>(samples, out, count, multiplier);
        break;
    }
    return scaled;
}
