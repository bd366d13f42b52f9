/*
 * Reads interleaved little-endian samples out of a byte view by frame and channel, and finds where
 * sound starts and ends. at is the only reader of the bytes, returning 0 outside the frames.
 * silent, firstSound, lastSound and quietTail all build on it.
 */
#include "support/PcmFrames.h"

#include <QtEndian>

PcmFrames::PcmFrames(QByteArrayView bytes, int sampleBytes, int channels)
    : data(bytes)
    , bytesPerSample(sampleBytes)
    , channelCount(channels)
    , frameCount(bytes.size() / (sampleBytes * channels))
{
    Q_ASSERT(sampleBytes == 2 || sampleBytes == 4);
}

qint32 PcmFrames::at(qint64 frame, int channel) const
{
    if (frame < 0 || frame >= frameCount)
        return 0;
    // For example, 16-bit stereo frame 3, channel 1 starts at byte (3*2+1)*2 = 14.
    const char *sample = data.data() + (frame * channelCount + channel) * bytesPerSample;
    return bytesPerSample == 2 ? qFromLittleEndian<qint16>(sample)
                               : qFromLittleEndian<qint32>(sample);
}

bool PcmFrames::silent(qint64 frame) const
{
    for (int channel = 0; channel < channelCount; ++channel) {
        if (at(frame, channel) != 0)
            return false;
    }
    return true;
}

std::optional<qint64> PcmFrames::firstSound(qint64 from) const
{
    for (qint64 frame = from; frame < frameCount; ++frame) {
        if (!silent(frame))
            return frame;
    }
    return std::nullopt;
}

std::optional<qint64> PcmFrames::lastSound() const
{
    const qint64 tail = quietTail();
    // A tail as long as the view means every frame is silent, or there are none.
    if (tail == frameCount)
        return std::nullopt;
    return frameCount - tail - 1;
}

qint64 PcmFrames::quietTail() const
{
    qint64 frame = frameCount;
    while (frame > 0 && silent(frame - 1))
        --frame;
    return frameCount - frame;
}
