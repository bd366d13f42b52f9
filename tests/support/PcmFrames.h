#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// Raw PCM read by frame: interleaved little-endian signed samples of 16 or 32 bits, as parec
// records them and as sox decodes a file to. A view: the bytes must outlive it.
class PcmFrames {
public:
    PcmFrames(QByteArrayView bytes, int sampleBytes, int channels);

    int sampleBytes() const { return bytesPerSample; }
    int channels() const { return channelCount; }
    qint64 size() const { return frameCount; }
    // The sample; 0 for a frame outside the view, as silence.
    qint32 at(qint64 frame, int channel) const;
    bool silent(qint64 frame) const;
    std::optional<qint64> firstSound(qint64 from = 0) const;
    std::optional<qint64> lastSound() const;
    // The silent frames at the end.
    qint64 quietTail() const;

private:
    QByteArrayView data;
    int bytesPerSample;
    int channelCount;
    qint64 frameCount;
};
