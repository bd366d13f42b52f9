#pragma once

#include "support/PcmFrames.h"

#include <QList>
#include <QString>

// A recording held against the reference it should be, sample for sample: the reference's
// frames [from, to) against the recording's from `from + shift` on. A frame the recording
// lacks differs wherever the reference is not silent.
class PcmComparison {
public:
    struct Difference {
        qint64 frame = 0; // of the reference
        int channel = 0;
        qint32 expected = 0;
        qint32 got = 0;
    };
    // How many differences are kept, from the first.
    static constexpr int kKept = 16;

    PcmComparison(const PcmFrames &reference, const PcmFrames &recording, qint64 shift, qint64 from,
                  qint64 to);

    bool same() const { return differing == 0; }
    qint64 differingSamples() const { return differing; }
    const QList<Difference> &firstDifferences() const { return kept; }
    // One line: the samples compared, how many differ, the first of them, and which bits and
    // how far they differ by.
    QString summary() const;
    // The first differences, a line each.
    QStringList details() const;

    // The shift (recording frame less reference frame) within radius of guess at which the
    // recording comes closest to the reference's frames [from, from + window).
    static qint64 bestShift(const PcmFrames &reference, const PcmFrames &recording, qint64 from,
                            qint64 window, qint64 guess, qint64 radius);
    // Going back from the reference's frame `to`: the first frame of the run before it over
    // which every sample of the recording, at the shift, is within tolerance of the reference.
    static qint64 closeFrom(const PcmFrames &reference, const PcmFrames &recording, qint64 shift,
                            qint64 to, qint64 tolerance);

private:
    // The bits of a sample, for showing it.
    quint32 mask() const { return sampleBytes == 2 ? 0xffffu : 0xffffffffu; }
    QString sample(qint32 value) const;

    int sampleBytes;
    qint64 compared = 0;
    qint64 differing = 0;
    QList<Difference> kept;
    quint32 bits = 0;
    qint64 largest = 0;
};
