#pragma once

#include <QList>
#include <QProcess>

#include <optional>

// What the test sound server plays, as a listener would hear it: the sink's monitor, recorded
// with parec as mono 16-bit samples at 44.1 kHz, and what to look for in it.
//
// Tests that play sound run side by side on one server. A test that records takes a sink of its
// own (takeOwnSink), which the streams of its process play into through PULSE_SINK, so that
// nothing another test plays is mixed into its recording.
class SinkRecording {
public:
    static constexpr int kRate = 44100;
    // Samples quieter than this count as silence (a test tone peaks near 6500).
    static constexpr int kQuiet = 64;

    struct Span {
        qint64 begin = 0;
        qint64 end = 0;
    };

    // Loads a null sink for this process and makes it the one its new streams play into;
    // before any sound is played. False when the server takes no new sink.
    static bool takeOwnSink();
    // Unloads it again.
    static void giveBackOwnSink();

    SinkRecording() = default;
    ~SinkRecording();
    Q_DISABLE_COPY_MOVE(SinkRecording)

    // Starts recording and waits until the first samples have come in.
    bool start();
    // Takes in what has been recorded so far; returns the number of samples.
    qint64 collect();
    const QList<qint16> &samples() const { return recorded; }

    // From the first to just past the last sample that is not silence.
    std::optional<Span> sound(qint64 from = 0) const;
    // The quiet samples at the end of the recording.
    qint64 quietTail() const;
    // The longest run of quiet samples within the span.
    qint64 longestSilence(Span span) const;
    // Where a tone of one pitch turns into another one (from zero crossings), or -1.
    qint64 pitchChange(Span span) const;
    // The pitch of a steady tone over the span, in Hz.
    double pitchHz(Span span) const;
    // The root mean square level over the span.
    double level(Span span) const;
    // Records until the sound has gone on for a second past its first half second, and gives
    // the level of that second, where a steady tone has settled; nullopt when that much sound
    // does not come within 20 s.
    std::optional<double> steadyLevel();

    static double ms(qint64 samples) { return 1000.0 * double(samples) / kRate; }

private:
    QList<qint64> zeroCrossings(Span span) const;

    static inline QString ownSinkModule;
    QProcess parec;
    QList<qint16> recorded;
    QByteArray pending;
};
