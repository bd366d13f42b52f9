#pragma once

#include "support/PcmFrames.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <optional>

// What the test sound server receives from this process, sample for sample: a null sink of the
// test's own at a given sample format, made the one this process's new streams play into
// (PULSE_SINK), and its monitor recorded raw at that same format. A stream of that format
// reaches the recording with nothing converted. The sink goes, and PULSE_SINK is as it was,
// when the capture is destroyed.
class PcmCapture {
public:
    struct Format {
        int sampleBytes = 2; // 2: s16le, 4: s32le
        int rate = 44100;
        int channels = 2;
    };
    // A stream that plays into the sink, as the server has it.
    struct Input {
        qint64 pid = 0;
        QString sampleFormat; // "s16le 2ch 44100Hz"
        bool muted = false;
        QList<qint64> volume; // per channel
    };
    // A volume of 100 %: samples go through unscaled.
    static constexpr qint64 kFullVolume = 0x10000;

    explicit PcmCapture(Format format);
    ~PcmCapture();
    Q_DISABLE_COPY_MOVE(PcmCapture)

    // Loads the sink at full volume, makes it this process's and records its monitor; before
    // any stream of the process opens. False, with a warning naming what failed, without a
    // sound server that takes the sink.
    bool start();
    // Takes in what has been recorded so far; returns the number of whole frames.
    qint64 collect();
    PcmFrames frames() const { return {recorded, format.sampleBytes, format.channels}; }

    // The streams that play into the sink now.
    QList<Input> inputs() const;
    // The sink's own volume, a value per channel; nothing when pactl fails.
    std::optional<QList<qint64>> sinkVolume() const;

private:
    QString sampleName() const;

    const Format format;
    const QString sinkName;
    QString module;
    bool tookSink = false;
    std::optional<QByteArray> previousSink;
    QProcess parec;
    QByteArray recorded;
    QByteArray pending;
};
