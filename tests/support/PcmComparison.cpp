/*
 * Compares PCM frames sample by sample, and searches for the shift and the extent of agreement
 * between a recording and its reference. The constructor counts once, keeping the first kKept
 * differences, the union of differing bits and the largest gap, which summary and details then
 * only format. bestShift and closeFrom are separate searches a test can run first to find the
 * shift to compare at.
 */
#include "support/PcmComparison.h"

#include <cstdlib>
#include <limits>

using namespace Qt::StringLiterals;

PcmComparison::PcmComparison(const PcmFrames &reference, const PcmFrames &recording, qint64 shift,
                             qint64 from, qint64 to)
    : sampleBytes(reference.sampleBytes())
{
    for (qint64 frame = from; frame < to; ++frame) {
        for (int channel = 0; channel < reference.channels(); ++channel) {
            ++compared;
            const qint32 expected = reference.at(frame, channel);
            // Past either end the recording reads 0, so missing frames compare as silence.
            const qint32 got = recording.at(frame + shift, channel);
            if (expected == got)
                continue;
            ++differing;
            // In frame-then-channel order. summary relies on one being kept whenever differing is
            // nonzero.
            if (kept.size() < kKept)
                kept.append({frame, channel, expected, got});
            // For example, expected 0x1234 and got 0x1236 add bit 0x0002.
            bits |= quint32(expected) ^ quint32(got);
            // In 64 bits, since the difference of two 32-bit samples can overflow 32.
            largest = std::max(largest, std::abs(qint64(expected) - got));
        }
    }
}

QString PcmComparison::sample(qint32 value) const
{
    // Masked to the sample's width and padded to 2 hex digits a byte: -1 as a 16-bit sample shows
    // as -1 (0xffff).
    return u"%1 (0x%2)"_s.arg(value).arg(quint32(value) & mask(), 2 * sampleBytes, 16, QChar(u'0'));
}

QString PcmComparison::summary() const
{
    if (same())
        return u"all %1 samples are the same"_s.arg(compared);
    const Difference &first = kept.first();
    return u"%1 of %2 samples differ; the first at frame %3, channel %4: expected %5, got %6; "
           "the bits that differ: 0x%7, by up to %8"_s.arg(differing)
               .arg(compared)
               .arg(first.frame)
               .arg(first.channel)
               .arg(sample(first.expected), sample(first.got))
               .arg(bits & mask(), 2 * sampleBytes, 16, QChar(u'0'))
               .arg(largest);
}

QStringList PcmComparison::details() const
{
    QStringList lines;
    for (const Difference &difference : kept) {
        lines << u"frame %1, channel %2: expected %3, got %4"_s.arg(difference.frame)
                     .arg(difference.channel)
                     .arg(sample(difference.expected), sample(difference.got));
    }
    return lines;
}

qint64 PcmComparison::bestShift(const PcmFrames &reference, const PcmFrames &recording, qint64 from,
                                qint64 window, qint64 guess, qint64 radius)
{
    qint64 best = guess;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    // Outwards from the guess, which is mostly right: a shift is given up as soon as it cannot
    // be the best.
    for (qint64 step = 0; step <= 2 * radius; ++step) {
        // Tried as guess, guess-1, guess+1, guess-2, guess+2 and so on. On a tie, the earlier and
        // nearer shift stays.
        const qint64 shift = guess + (step % 2 == 0 ? step / 2 : -(step + 1) / 2);
        qint64 distance = 0;
        // The sum stops growing once it reaches the best so far, which this shift can then no
        // longer beat.
        for (qint64 frame = from; frame < from + window && distance < bestDistance; ++frame) {
            for (int channel = 0; channel < reference.channels(); ++channel)
                distance += std::abs(qint64(reference.at(frame, channel)) -
                                     recording.at(frame + shift, channel));
        }
        if (distance < bestDistance) {
            best = shift;
            bestDistance = distance;
        }
    }
    return best;
}

qint64 PcmComparison::closeFrom(const PcmFrames &reference, const PcmFrames &recording,
                                qint64 shift, qint64 to, qint64 tolerance)
{
    const auto close = [&](qint64 frame) {
        for (int channel = 0; channel < reference.channels(); ++channel) {
            if (std::abs(qint64(reference.at(frame, channel)) -
                         recording.at(frame + shift, channel)) > tolerance)
                return false;
        }
        return true;
    };
    qint64 frame = to;
    // For example, with frames 7 to 9 within tolerance and frame 6 not, to = 10 gives 7. If frame
    // to-1 is not within tolerance, to itself comes back.
    while (frame > 0 && close(frame - 1))
        --frame;
    return frame;
}
