#pragma once

#include "engine/output/AudioFormat.h"

#include <QByteArray>

// Scales decoded samples by a factor. Scaled samples are 32-bit floats, so that they are
// rounded once, by the sound server, to whatever its device takes; at a factor of 1 the
// samples pass as they are, bit for bit.
class SampleGain {
public:
    SampleGain() = default;
    // A factor that is not finite and positive counts as 1.
    SampleGain(AudioFormat::Sample from, double factor);

    bool scales() const { return scaling; }
    double factor() const { return scaling ? double(multiplier) : 1.0; }
    // The format the samples are queued in.
    AudioFormat output(AudioFormat decoded) const;
    // count samples (not frames) of the decoded format, in the output format.
    QByteArray apply(const void *samples, qsizetype count) const;

private:
    AudioFormat::Sample source = AudioFormat::Sample::S16;
    float multiplier = 1.0f;
    bool scaling = false;
};
