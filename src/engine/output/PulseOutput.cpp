#include "engine/output/PulseOutput.h"

#include "platform/Log.h"

#include <pulse/pulseaudio.h>

namespace {

// How long before the end of a stream the stream of the next format starts.
constexpr qint64 kHandOverMs = 20;

} // namespace

PulseOutput::~PulseOutput()
{
    close();
}

bool PulseOutput::open(Reporter reporter, SinkChoice::Reporter sinkReporter)
{
    if (!connection.start())
        return false;
    Locker lock(connection);
    dropContext();
    if (!connection.connect(&PulseOutput::serverLost, this))
        return false;
    report = std::move(reporter);
    lost = false;
    sinks.start(connection.context(), std::move(sinkReporter));
    return true;
}

void PulseOutput::close()
{
    if (!connection.loop())
        return;
    {
        Locker lock(connection);
        dropContext();
    }
    connection.stop();
}

void PulseOutput::dropContext()
{
    report = nullptr;
    closeStream();
    queue.clear();
    sinks.stop();
    connection.disconnect();
}

bool PulseOutput::isOpen() const
{
    Locker lock(connection);
    return connection.context() && !lost;
}

void PulseOutput::beginTrack(int serial, AudioFormat decoded, qint64 startMs, double gain)
{
    Locker lock(connection);
    if (!connection.context() || lost)
        return;
    const TrackQueue::Format format = queue.begin(serial, decoded, startMs, gain).format;
    qCDebug(lcSonexa, "PulseOutput: track %d: %d Hz, %d channels, %s samples%s", serial,
            format.rate, format.channels, AudioFormat::sampleName(format.sample),
            format == decoded ? "" : " (scaled)");
    if (queue.size() > 1 && stream)
        qCDebug(lcSonexa, "PulseOutput: track %d begins, %lld ms before it is due", serial,
                (stream->unheardFrames() + queue.unwrittenFrames(stream->format())) * 1000 /
                    stream->format().rate);
    if (!stream) {
        makeStream(queue.front());
    } else if (!waiting && queue.size() > 1 && format != stream->format()) {
        // Its stream is made now, so that it is ready to take over when the current one ends.
        waiting = newStream(queue.back(), true);
    }
    pump();
}

void PulseOutput::write(int serial, const void *samples, int frames)
{
    Locker lock(connection);
    if (queue.append(serial, samples, frames))
        pump();
}

void PulseOutput::endTrack(int serial)
{
    Locker lock(connection);
    if (queue.end(serial)) {
        pump();
        check();
    }
}

void PulseOutput::restartTrack(int serial, qint64 startMs)
{
    Locker lock(connection);
    if (!queue.restart(serial, startMs))
        return;
    flushStream();
    pump();
}

void PulseOutput::dropTrack(int serial)
{
    Locker lock(connection);
    // The stream cannot give back part of what it holds: a track it holds takes all with it.
    if (queue.inStream(serial)) {
        dropAll();
        return;
    }
    queue.drop(serial);
}

void PulseOutput::dropAll()
{
    // The stream goes too: an idle player shows no stream in the desktop's sound settings.
    Locker lock(connection);
    queue.clear();
    closeStream();
}

void PulseOutput::flushStream()
{
    waiting.reset();
    if (stream)
        stream->flush();
    ticker.forget();
}

void PulseOutput::setPaused(bool pause)
{
    Locker lock(connection);
    paused = pause;
    if (stream && stream->ready())
        stream->cork(pause);
    schedule();
}

void PulseOutput::setVolume(int percent, bool mute)
{
    Locker lock(connection);
    volume = percent;
    muted = mute;
    applyVolume();
}

void PulseOutput::chooseSink(const QString &name)
{
    Locker lock(connection);
    sinks.choose(name);
    sinks.move({stream.get(), waiting.get()});
}

qint64 PulseOutput::heardMs(int serial) const
{
    Locker lock(connection);
    // Without a stream nothing of the track is being heard.
    return queue.heardMs(serial, stream ? stream->heardFrame() : 0);
}

bool PulseOutput::holds(int serial) const
{
    Locker lock(connection);
    return queue.holds(serial);
}

bool PulseOutput::reached(int serial) const
{
    Locker lock(connection);
    return queue.reached(serial);
}

void PulseOutput::pump()
{
    feed();
    schedule();
}

void PulseOutput::feed()
{
    if (!stream || !stream->ready())
        return;
    for (;;) {
        const TrackQueue::Next next = queue.next(stream->format());
        switch (next.place) {
        case TrackQueue::Place::None:
            // Everything is written and nothing follows: what is below the start threshold
            // plays too.
            if (!queue.empty())
                stream->trigger();
            return;
        case TrackQueue::Place::Stream:
            if (!stream->fill(queue, *next.track))
                return;
            break;
        case TrackQueue::Place::NewStream:
            makeStream(*next.track);
            return;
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
            return;
        }
    }
}

void PulseOutput::makeStream(const TrackQueue::Track &track)
{
    closeStream();
    if (std::unique_ptr<PulseStream> made = newStream(track, paused))
        takeOver(std::move(made));
}

void PulseOutput::takeOver(std::unique_ptr<PulseStream> made)
{
    closeStream();
    stream = std::move(made);
    if (!paused && stream->corked())
        stream->cork(false);
    ticker.start(connection.context(), pa_threaded_mainloop_get_api(connection.loop()));
}

std::unique_ptr<PulseStream> PulseOutput::newStream(const TrackQueue::Track &track, bool corked)
{
    if (!PulseStream::takes(track.format)) {
        qCDebug(lcSonexa, "PulseOutput: no stream for %d Hz, %d channels, %s samples",
                track.format.rate, track.format.channels,
                AudioFormat::sampleName(track.format.sample));
        queue.drop(track.serial);
        return nullptr;
    }
    auto made = std::make_unique<PulseStream>(connection.context(), track.format,
                                              &PulseOutput::streamEvent, this);
    if (!made->connect(corked, volume, muted, sinks.device())) {
        made.reset();
        lose();
    }
    return made;
}

void PulseOutput::closeStream()
{
    ticker.stop();
    waiting.reset();
    stream.reset();
}

void PulseOutput::check()
{
    settle();
    schedule();
}

qint64 PulseOutput::dueFrame() const
{
    if (!stream || paused)
        return -1;
    if (stream->draining()) {
        const bool handOverDue = waiting && waiting->corked();
        return handOverDue ? stream->frames() - kHandOverMs * stream->format().rate / 1000 : -1;
    }
    return queue.dueFrame();
}

void PulseOutput::schedule()
{
    ticker.wakeAt(dueFrame(), stream.get());
}

void PulseOutput::settle()
{
    if (!stream)
        return;
    if (stream->draining()) {
        // A new stream takes a moment to be heard: it starts just before the old one ends.
        if (waiting && !paused && waiting->corked() &&
            stream->unheardFrames() * 1000 <= kHandOverMs * stream->format().rate)
            waiting->cork(false);
        return;
    }
    const std::optional<TrackQueue::Report> due = queue.settle(stream->heardFrame());
    if (!due)
        return;
    if (due->kind == TrackQueue::Report::Kind::TrackHeard) {
        qCDebug(lcSonexa, "PulseOutput: track %d heard", due->serial);
        if (report)
            report(Report::TrackHeard, due->serial);
    } else if (report) {
        report(Report::TrackEnded, due->serial);
    }
}

void PulseOutput::lose()
{
    if (lost)
        return;
    lost = true;
    qCDebug(lcSonexa, "PulseOutput: the sound server went away");
    closeStream();
    queue.clear();
    sinks.stop();
    if (report)
        report(Report::ServerLost, 0);
}

void PulseOutput::applyVolume()
{
    if (stream && stream->ready())
        stream->setLevel(volume, muted);
}

void PulseOutput::serverLost(void *self)
{
    // Only once open() has succeeded: a failed connect is open's to tell.
    auto *output = static_cast<PulseOutput *>(self);
    if (output->report)
        output->lose();
}

void PulseOutput::sinkAppeared(void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    output->sinks.move({output->stream.get(), output->waiting.get()});
}

void PulseOutput::streamEvent(void *self, PulseStream &from, PulseStream::Event event)
{
    auto *output = static_cast<PulseOutput *>(self);
    switch (event) {
    case PulseStream::Event::Ready:
        output->sinks.place(from);
        output->applyVolume();
        output->pump();
        break;
    case PulseStream::Event::Lost:
        output->lose();
        break;
    case PulseStream::Event::Writable:
        output->pump();
        break;
    case PulseStream::Event::RanDry:
        if (&from == output->stream.get())
            output->ranDry();
        break;
    case PulseStream::Event::Drained:
        output->handOver();
        break;
    }
}

void PulseOutput::ranDry()
{
    // Expected once all of its format has been written (the end, or a change of format);
    // anywhere else the stream was starved and the listener hears a gap.
    const TrackQueue::Format format = stream->format();
    const qint64 unwritten = queue.unwrittenFrames(format);
    const bool starved = queue.awaits(format) || unwritten > 0;
    qCDebug(lcSonexa, "PulseOutput: the stream ran dry at frame %lld%s (%lld frames queued)",
            stream->frames(), starved ? " while samples of its format were still to come" : "",
            unwritten);
    check();
}

void PulseOutput::handOver()
{
    // Everything written so far has been heard: the tracks that made it are done, and the
    // stream of the next format, filled already, starts at once.
    queue.dropPlayedOut(stream->format());
    if (waiting && !queue.empty())
        takeOver(std::move(waiting));
    waiting.reset();
    pump();
}

void PulseOutput::tick(void *self)
{
    static_cast<PulseOutput *>(self)->check();
}
