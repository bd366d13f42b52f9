#pragma once

#include "engine/output/PulseConnection.h"
#include "engine/output/PulseStream.h"
#include "engine/output/SinkChoice.h"
#include "engine/output/StallWatch.h"
#include "engine/output/StreamChain.h"
#include "engine/output/TrackQueue.h"

#include <QtGlobal>

#include <functional>
#include <memory>

// The program's own sound output: one PulseAudio playback stream fed from a queue of tracks.
// Decoded samples of the track that plays and of the one that follows wait in the queue in
// order, so the next track's first sample follows the last one of the current track in the same
// stream. Tracks are numbered by the caller (serials that grow); the output tells which track is
// being heard, counted at the sound server's end of the stream. Streams play to the sink chosen
// by name, and to the server's default while it has none of that name (see SinkChoice).
//
// Every method may be called from any thread; the state lives under the threaded main loop's
// lock. Reports are made on the main loop's thread with that lock held: the receiver must only
// queue them elsewhere, never call back into the output.
class PulseOutput {
public:
    enum class Report {
        TrackHeard, // the first sample of the track has been played
        TrackEnded, // the last queued track has been played to its end
        ServerLost, // the sound server went away; the output is closed
        Stalled,    // a write of the track waits for room, and the server plays nothing
        Flowing,    // the track stalled no longer (the server takes samples again, or the track
                    // left the queue); with serial 0, the server has answered for the first time
    };
    using Reporter = std::function<void(Report, int serial)>;

    PulseOutput() = default;
    ~PulseOutput();
    Q_DISABLE_COPY_MOVE(PulseOutput)

    // Connects to the sound server, again after it went away; false when none takes the
    // connection, or one refuses it at once. A server that has not answered within a frame is
    // waited for on the main loop's thread: tracks queue meanwhile and play once it answers, and
    // should it fail, ServerLost is reported. The server's sinks go to sinkReporter as they
    // change, and as none once the output is closed or the server has gone.
    bool open(Reporter reporter, SinkChoice::Reporter sinkReporter);
    // Only once nothing writes any more.
    void close();
    bool isOpen() const;

    // Starts the track's queue. Its samples come in the decoded format; at a gain other than 1
    // they are scaled by it on the way, and played as floats.
    void beginTrack(int serial, AudioFormat decoded, qint64 startMs, double gain);
    // While the queue holds a few seconds already, waits until there is room again, the output
    // pauses, or the track is dropped: a writer that stops a player drops its track first.
    // Never on the main loop's thread.
    void write(int serial, const void *samples, int frames);
    // All of the track has been written.
    void endTrack(int serial);
    // The track's queued samples are dropped (a seek); it goes on from startMs.
    void restartTrack(int serial, qint64 startMs);
    // Forgets a track and what it queued.
    void dropTrack(int serial);
    void dropAll();

    void setPaused(bool paused);
    void setVolume(int percent, bool muted);
    // The sink to play to, by name, from now on, also for what plays; empty for the default.
    void chooseSink(const QString &name);

    // Where the listener is in the track, in ms; -1 while the track is not being heard.
    qint64 heardMs(int serial) const;
    // Whether the track is still in the queue, to be heard or being heard.
    bool holds(int serial) const;
    // Whether the track ever reached the output.
    bool reached(int serial) const;
    // Whether what is written waits for the server: it has not answered yet, or a track has
    // stalled.
    bool waiting() const;

private:
    using Locker = PulseConnection::Lock;
    static void serverAnswered(void *self);
    static void serverLost(void *self);
    static void streamEvent(void *self, PulseStream &from, PulseStream::Event event);
    static void sinkAppeared(void *self);
    static void tick(void *self);
    // A write has waited a while: the track stalls unless the server played some of the stream.
    static void lookForStall(void *self);

    // Writes what the streams take, then sets the ticker.
    void pump();
    // Whether a write of the track waits for room in the queue.
    bool full(int serial) const;
    // The frames heard of the current stream and the one that follows it; -1 without a stream.
    qint64 framesHeard() const;
    // Whether the queue holds more than ms of the track's format; false for a track not in it.
    bool holdsMoreThan(int serial, qint64 ms) const;
    // Writers waiting for room look again, and a stalled track is told to flow once it does.
    void wakeWriters();
    // The server has answered: streams are made on it from here on.
    void attach();
    void dropContext();
    // Reports what has been heard, then sets the ticker.
    void check();
    void settle();
    // The stream frame at which settle() next has something to do; -1 for none.
    qint64 dueFrame() const;
    // Sets the ticker for the due frame, or puts it to sleep: no wake-up finds nothing to do.
    void schedule();
    void ranDry();
    void lose();

    PulseConnection connection;
    SinkChoice sinks{&PulseOutput::sinkAppeared, this};
    Reporter report;
    SinkChoice::Reporter sinksReport;
    TrackQueue queue;
    StreamChain streams{queue, sinks, &PulseOutput::streamEvent, &PulseOutput::tick, this};
    StallWatch stallWatch{&PulseOutput::lookForStall, this};
    bool lost = false;
    // The track whose write waits for room in the queue, and the frames heard when it began to;
    // 0 while none waits.
    int waitingSerial = 0;
    qint64 heardWhenWaiting = -1;
    // The track told Stalled; 0 for none.
    int stalledSerial = 0;
};
