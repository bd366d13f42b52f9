#pragma once

#include "engine/output/AudioFormat.h"
#include "engine/output/SampleGain.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

// The tracks a sound output plays, in order, with their samples (interleaved, in the track's
// format) until they are written to a stream. Positions are frames of the stream a track went to:
// from the frame heard there, the queue tells where the listener is in a track and when a track is
// heard or over. It holds no lock: its owner serialises every call.
class TrackQueue {
public:
    using Format = AudioFormat;

    struct Track {
        int serial = 0;
        // The format of its queued samples.
        Format format;
        // Turns what it is given into the queued format.
        SampleGain gain;
        qint64 startMs = 0;
        std::deque<QByteArray> chunks;
        qsizetype chunkOffset = 0;
        bool ended = false;
        // The stream frame its first sample was written at; -1 before.
        qint64 streamStart = -1;
        qint64 framesWritten = 0;

        // Every sample of it has gone to a stream.
        bool whollyWritten() const;
        qint64 unwrittenBytes() const;
    };

    // Where the samples to write next go, for a stream of a given format.
    enum class Place {
        None,          // nothing is left to write
        Stream,        // they follow what the stream holds
        NewStream,     // another format, and the stream holds nothing of the queue: it is replaced
        WaitingStream, // another format after what the stream holds: it waits in a stream of its
                       // own
    };
    struct Next {
        Track *track = nullptr;
        Place place = Place::None;
    };

    struct Report {
        enum class Kind {
            TrackHeard, // the first sample of the track has been heard
            TrackEnded, // the last track has been heard to its end
        };
        Kind kind;
        int serial;
    };

    // Takes one write to a stream; false when the stream refused it.
    using Writer = std::function<bool(QByteArrayView samples)>;

    // Starts the track's queue, in place of one of the same serial. Its samples come in the
    // decoded format and are queued as they are, or as floats scaled by gain when that is not 1.
    Track &begin(int serial, Format decoded, qint64 startMs, double gain = 1.0);
    // False for a track not in the queue.
    bool append(int serial, const void *samples, int frames);
    bool end(int serial);
    // Drops the track's queued samples; it goes on from startMs. True when a stream holds part
    // of it: that is no longer wanted, nor the tracks before it, which leave the queue, and the
    // stream's frames are to count from zero again.
    bool restart(int serial, qint64 startMs);
    void drop(int serial);
    void clear();
    // The wholly written tracks of the format at the front have been heard to their end.
    void dropPlayedOut(Format format);

    Next next(Format streamFormat);
    // Writes what room takes of the track, in whole frames, counting them on from the stream's
    // frames; true once all of it has been written.
    bool fill(Track &track, qint64 &frames, size_t room, const Writer &write);

    // Where the listener is in the track, in ms, given the stream frame heard; -1 for a track
    // not in the queue.
    qint64 heardMs(int serial, qint64 heardFrame) const;
    // The stream frame at whose hearing settle() has a report to make; -1 for none.
    qint64 dueFrame() const;
    // Lets go of the tracks heard to their end, and tells what has become due.
    std::optional<Report> settle(qint64 heardFrame);

    // Queued samples of the format, at the front of what is not written yet.
    qint64 unwrittenFrames(Format format) const;
    // Whether samples of the format are still to come: the last track is of it and goes on.
    bool awaits(Format format) const;
    // The bytes of samples queued and not written to a stream yet, of every track.
    qint64 unwrittenBytes() const { return heldBytes; }

    bool holds(int serial) const;
    // Whether a stream holds part of the track.
    bool inStream(int serial) const;
    // Whether the track ever entered the queue.
    bool reached(int serial) const;
    bool empty() const { return tracks.empty(); }
    qsizetype size() const { return qsizetype(tracks.size()); }
    const Track &front() const { return tracks.front(); }
    const Track &back() const { return tracks.back(); }

    // The track of that serial; null for one not in the queue.
    const Track *find(int serial) const;

private:
    Track *find(int serial);

    std::deque<Track> tracks;
    // The track whose TrackHeard was reported last.
    int heardSerial = 0;
    int highestSerial = 0;
    qint64 heldBytes = 0;
};
