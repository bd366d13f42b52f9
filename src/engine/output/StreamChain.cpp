#include "engine/output/StreamChain.h"

#include "engine/output/SinkChoice.h"
#include "platform/Log.h"

namespace {

// How long before the end of a stream the stream of the next format starts.
constexpr qint64 kHandOverMs = 20;

} // namespace

StreamChain::StreamChain(TrackQueue &tracks, SinkChoice &sinkChoice, PulseStream::Handler told,
                         FrameTicker::Handler tick, void *handlerOwner)
    : queue(tracks)
    , sinks(sinkChoice)
    , handler(told)
    , owner(handlerOwner)
    , ticker(tick, handlerOwner)
{}

void StreamChain::attach(pa_context *serverContext, pa_mainloop_api *api)
{
    close();
    context = serverContext;
    mainLoop = api;
}

bool StreamChain::feed()
{
    refused = false;
    if (!stream || !stream->ready())
        return true;
    for (;;) {
        const TrackQueue::Next next = queue.next(stream->format());
        switch (next.place) {
        case TrackQueue::Place::None:
            // Everything is written and nothing follows: what is below the start threshold
            // plays too.
            if (!queue.empty())
                stream->trigger();
            return true;
        case TrackQueue::Place::Stream:
            if (!stream->fill(queue, *next.track))
                return true;
            break;
        case TrackQueue::Place::NewStream:
            return makeStream(*next.track);
        case TrackQueue::Place::WaitingStream:
            // It waits corked and filled while the current stream plays out, and takes over as
            // soon as that one has drained.
            if (!stream->draining())
                stream->drain();
            // One made for a track that has gone since may be of another format.
            if (waiting && waiting->format() != next.track->format)
                waiting.reset();
            if (!waiting)
                waiting = newStream(*next.track, true);
            if (waiting && waiting->ready())
                waiting->fill(queue, *next.track);
            return !refused;
        }
    }
}

bool StreamChain::trackBegun()
{
    refused = false;
    if (!context || queue.empty())
        return true;
    if (!stream)
        return makeStream(queue.front());
    if (!waiting && queue.size() > 1 && queue.back().format != stream->format()) {
        // Its stream is made now, so that it is ready to take over when the current one ends.
        waiting = newStream(queue.back(), true);
    }
    return !refused;
}

bool StreamChain::makeStream(const TrackQueue::Track &track)
{
    close();
    if (std::unique_ptr<PulseStream> made = newStream(track, isPaused))
        takeOver(std::move(made));
    return !refused;
}

void StreamChain::takeOver(std::unique_ptr<PulseStream> made)
{
    close();
    stream = std::move(made);
    if (!isPaused && stream->corked())
        stream->cork(false);
    ticker.start(context, mainLoop);
}

std::unique_ptr<PulseStream> StreamChain::newStream(const TrackQueue::Track &track, bool corked)
{
    if (!PulseStream::takes(track.format)) {
        qCDebug(lcSonexa, "PulseOutput: no stream for %d Hz, %d channels, %s samples",
                track.format.rate, track.format.channels,
                AudioFormat::sampleName(track.format.sample));
        queue.drop(track.serial);
        return nullptr;
    }
    auto made = std::make_unique<PulseStream>(context, track.format, handler, owner);
    if (!made->connect(corked, volume, muted, sinks.device())) {
        made.reset();
        refused = true;
    }
    return made;
}

void StreamChain::close()
{
    ticker.stop();
    waiting.reset();
    stream.reset();
}

void StreamChain::flush()
{
    waiting.reset();
    if (stream)
        stream->flush();
    ticker.forget();
}

void StreamChain::handOver()
{
    // Everything written so far has been heard: the tracks that made it are done, and the
    // stream of the next format, filled already, starts at once.
    queue.dropPlayedOut(stream->format());
    if (waiting && !queue.empty())
        takeOver(std::move(waiting));
    waiting.reset();
}

void StreamChain::startFollowingIfDue()
{
    // A new stream takes a moment to be heard: it starts just before the old one ends.
    if (waiting && !isPaused && waiting->corked() &&
        stream->unheardFrames() * 1000 <= kHandOverMs * stream->format().rate)
        waiting->cork(false);
}

qint64 StreamChain::handOverFrame() const
{
    const bool handOverDue = waiting && waiting->corked();
    return handOverDue ? stream->frames() - kHandOverMs * stream->format().rate / 1000 : -1;
}

void StreamChain::setPaused(bool paused)
{
    isPaused = paused;
    if (stream && stream->ready())
        stream->cork(paused);
}

void StreamChain::setLevel(int percent, bool mute)
{
    volume = percent;
    muted = mute;
    applyLevel();
}

void StreamChain::applyLevel()
{
    if (stream && stream->ready())
        stream->setLevel(volume, muted);
}
