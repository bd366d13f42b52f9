#pragma once

#include "engine/output/TrackQueue.h"

#include <QByteArray>
#include <QtGlobal>

struct pa_context;
struct pa_operation;
struct pa_stream;

// One PulseAudio playback stream of one format: it counts the frames written to it, tells the
// frame being heard, and corks, flushes and drains. What the server tells about it goes to its
// owner's handler on the main loop's thread, with the loop's lock held; the handler may destroy
// the stream. Every call is made with that lock held.
class PulseStream {
public:
    enum class Event {
        Ready,    // connected: it takes samples
        Lost,     // the server refused or ended it
        Writable, // it takes more samples
        RanDry,   // everything written to it has been played
        Drained,  // what drain() waited for has been played
    };
    using Handler = void (*)(void *owner, PulseStream &stream, Event event);

    PulseStream(pa_context *context, TrackQueue::Format format, Handler handler, void *owner);
    ~PulseStream();
    Q_DISABLE_COPY_MOVE(PulseStream)

    // Whether a stream of the format can be made at all.
    static bool takes(TrackQueue::Format format);
    // Plays to the sink of that name, or to the server's default for none; should the sink refuse
    // the stream (it has just gone), to the default. False when the stream cannot be had: a
    // format it does not take, or the server refused it.
    bool connect(bool corked, int volumePercent, bool muted, const QByteArray &sink);

    TrackQueue::Format format() const { return streamFormat; }
    bool ready() const;
    // The frames written since it started, or since the last flush.
    qint64 frames() const { return written; }
    qint64 heardFrame() const;
    // Written, and still on its way to the listener.
    qint64 unheardFrames() const { return written - heardFrame(); }

    // Writes what the stream takes of the track; true once all of it has been written.
    bool fill(TrackQueue &queue, TrackQueue::Track &track);
    // Plays what it holds even below its start threshold.
    void trigger();
    void cork(bool on);
    bool corked() const;
    // Drops what it holds and a drain asked for; its frames count from zero again.
    void flush();
    void drain();
    bool draining() const { return pendingDrain != nullptr; }
    void setLevel(int percent, bool muted);
    // The sink it was last sent to; none for the server's default.
    const QByteArray &sink() const { return sinkName; }
    // Moves it, while it plays, to the sink, or to the server's default for none; the server
    // takes what it holds along.
    void moveTo(const QByteArray &sink);

private:
    static void stateChanged(pa_stream *, void *self);
    static void writable(pa_stream *, size_t, void *self);
    static void ranDry(pa_stream *, void *self);
    static void drained(pa_stream *, int success, void *self);

    bool connectTo(const QByteArray &sink);
    void release();
    void tell(Event event);
    void warn(const char *what) const;
    void cancelDrain();

    pa_context *context;
    TrackQueue::Format streamFormat;
    Handler handler;
    void *owner;
    pa_stream *handle = nullptr;
    pa_operation *pendingDrain = nullptr;
    // How connect() was asked to start it (pa_stream_flags_t), and at what level.
    unsigned startFlags = 0;
    int startVolume = 100;
    QByteArray sinkName;
    bool wasReady = false;
    qint64 written = 0;
    // The last frame known to be heard, kept while the server's timing is being renewed.
    mutable qint64 lastHeard = 0;
    // Everything up to here has been played: the stream ran dry there.
    qint64 playedOut = 0;
};
