#pragma once

#include "engine/output/FrameTicker.h"
#include "engine/output/PulseStream.h"
#include "engine/output/TrackQueue.h"

#include <QtGlobal>

#include <memory>

class SinkChoice;
struct pa_context;
struct pa_mainloop_api;

// The output's playback streams, fed from its queue: the one that plays, and while it drains,
// the one of the next format, made corked and filled ahead so that it takes over without a
// gap. It keeps the pause and the level every stream is given, and the ticker that follows the
// playing stream. Every call is made with the main loop's lock held.
class StreamChain {
public:
    StreamChain(TrackQueue &tracks, SinkChoice &sinkChoice, PulseStream::Handler told,
                FrameTicker::Handler tick, void *owner);
    ~StreamChain() { close(); }
    Q_DISABLE_COPY_MOVE(StreamChain)

    // New streams are made on the context; null makes none.
    void attach(pa_context *context, pa_mainloop_api *api);
    PulseStream *current() const { return stream.get(); }
    PulseStream *following() const { return waiting.get(); }

    // Writes what the streams take; false when the server refused a stream the queue needed.
    bool feed();
    // The track at the back of the queue has begun; false as for feed().
    bool trackBegun();
    void close();
    // Drops what the stream holds; its frames count from zero again.
    void flush();
    // The current stream has played all it was given: the waiting one takes over.
    void handOver();
    // Starts the waiting stream once the draining one is about to end.
    void startFollowingIfDue();
    // The stream frame at which the waiting stream is due to start; -1 for none.
    qint64 handOverFrame() const;

    bool paused() const { return isPaused; }
    void setPaused(bool paused);
    void setLevel(int percent, bool muted);
    // A stream that has just connected takes the level.
    void applyLevel();
    // Wakes the ticker's owner once the current stream has played up to the frame; -1 for never.
    void wakeAt(qint64 frame) { ticker.wakeAt(frame, stream.get()); }

private:
    bool makeStream(const TrackQueue::Track &track);
    void takeOver(std::unique_ptr<PulseStream> made);
    // A stream of the track's format; a format no stream takes drops the track. Null as well
    // when the server refused it: refused tells.
    std::unique_ptr<PulseStream> newStream(const TrackQueue::Track &track, bool corked);

    TrackQueue &queue;
    SinkChoice &sinks;
    const PulseStream::Handler handler;
    void *const owner;
    pa_context *context = nullptr;
    pa_mainloop_api *mainLoop = nullptr;
    std::unique_ptr<PulseStream> stream;
    // The stream of the next format, filled while the current one drains.
    std::unique_ptr<PulseStream> waiting;
    FrameTicker ticker;
    bool refused = false;
    bool isPaused = false;
    int volume = 100;
    bool muted = false;
};
