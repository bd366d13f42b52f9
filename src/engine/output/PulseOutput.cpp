#include "engine/output/PulseOutput.h"

#include "platform/Log.h"

#include <pulse/pulseaudio.h>
#include <utility>

namespace {

// How much of the tracks' samples waits in the queue at most, in ms of the format written: a
// server that takes nothing (a suspended sink, a stopped server) holds libvlc's writes up.
// libvlc delivers some two seconds ahead of what is heard, and the next file's first
// seconds come at once: in play the queue never gets this far.
constexpr qint64 kHeldMs = 3000;
// A stalled track flows again once the queue holds less than this: a writer let go by every
// sample the server takes would stall and flow again all the time.
constexpr qint64 kFlowingMs = kHeldMs / 2;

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
    if (!connection.connect({&PulseOutput::serverAnswered, &PulseOutput::serverLost, this}))
        return false;
    report = std::move(reporter);
    sinksReport = std::move(sinkReporter);
    lost = false;
    if (connection.ready())
        attach();
    return true;
}

void PulseOutput::attach()
{
    streams.attach(connection.context(), connection.api());
    sinks.start(connection.context(), sinksReport);
    // What was queued while the server had not answered plays now.
    if (!streams.trackBegun()) {
        lose();
        return;
    }
    if (report)
        report(Report::Flowing, 0);
    pump();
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
    sinksReport = nullptr;
    stallWatch.stop();
    streams.attach(nullptr, nullptr);
    queue.clear();
    sinks.stop();
    connection.disconnect();
    wakeWriters();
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
    if (const PulseStream *stream = streams.current(); queue.size() > 1 && stream)
        qCDebug(lcSonexa, "PulseOutput: track %d begins, %lld ms before it is due", serial,
                (stream->unheardFrames() + queue.unwrittenFrames(stream->format())) * 1000 /
                    stream->format().rate);
    if (!streams.trackBegun()) {
        lose();
        return;
    }
    pump();
}

void PulseOutput::write(int serial, const void *samples, int frames)
{
    Locker lock(connection);
    if (!queue.append(serial, samples, frames))
        return;
    pump();
    if (!full(serial))
        return;
    waitingSerial = serial;
    // Measured from the first of a run of waits: each lets go for a block.
    if (!stallWatch.due()) {
        heardWhenWaiting = framesHeard();
        stallWatch.lookLater(connection.api());
    }
    while (full(serial))
        pa_threaded_mainloop_wait(connection.loop());
    waitingSerial = 0;
}

qint64 PulseOutput::framesHeard() const
{
    // The stream that follows plays before the current one has told that it has played out.
    const PulseStream *stream = streams.current();
    if (!stream)
        return -1;
    const PulseStream *following = streams.following();
    return stream->heardFrame() + (following ? following->heardFrame() : 0);
}

void PulseOutput::lookForStall(void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (output->waitingSerial == 0 || output->stalledSerial != 0)
        return;
    const qint64 heard = output->framesHeard();
    if (heard >= 0 && heard != output->heardWhenWaiting) {
        output->heardWhenWaiting = heard;
        output->stallWatch.lookLater(output->connection.api());
        return;
    }
    output->stalledSerial = output->waitingSerial;
    qCDebug(lcSonexa, "PulseOutput: track %d stalls: the server takes nothing",
            output->stalledSerial);
    if (output->report)
        output->report(Report::Stalled, output->stalledSerial);
}

bool PulseOutput::full(int serial) const
{
    // Paused, libvlc's own pause is on its way, and it waits for this write to return; a track
    // dropped is what lets a stopping player go.
    if (streams.paused() || lost || !connection.context())
        return false;
    return holdsMoreThan(serial, kHeldMs);
}

bool PulseOutput::holdsMoreThan(int serial, qint64 ms) const
{
    const TrackQueue::Track *track = queue.find(serial);
    return track &&
           queue.unwrittenBytes() * 1000 > ms * track->format.rate * track->format.frameBytes();
}

void PulseOutput::wakeWriters()
{
    if (stalledSerial != 0 && !holdsMoreThan(stalledSerial, kFlowingMs)) {
        const int serial = std::exchange(stalledSerial, 0);
        qCDebug(lcSonexa, "PulseOutput: track %d flows again", serial);
        if (report)
            report(Report::Flowing, serial);
    }
    if (connection.loop())
        pa_threaded_mainloop_signal(connection.loop(), 0);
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
    streams.flush();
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
    wakeWriters();
}

void PulseOutput::dropAll()
{
    // The stream goes too: an idle player shows no stream in the desktop's sound settings.
    Locker lock(connection);
    queue.clear();
    streams.close();
    wakeWriters();
}

void PulseOutput::setPaused(bool pause)
{
    Locker lock(connection);
    streams.setPaused(pause);
    schedule();
    wakeWriters();
}

void PulseOutput::setVolume(int percent, bool mute)
{
    Locker lock(connection);
    streams.setLevel(percent, mute);
}

void PulseOutput::chooseSink(const QString &name)
{
    Locker lock(connection);
    sinks.choose(name);
    sinks.move({streams.current(), streams.following()});
}

qint64 PulseOutput::heardMs(int serial) const
{
    Locker lock(connection);
    // Without a stream nothing of the track is being heard.
    const PulseStream *stream = streams.current();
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

bool PulseOutput::waiting() const
{
    Locker lock(connection);
    return connection.context() && !lost && (!connection.ready() || stalledSerial != 0);
}

void PulseOutput::pump()
{
    if (!streams.feed()) {
        lose();
        return;
    }
    schedule();
    wakeWriters();
}

void PulseOutput::check()
{
    settle();
    schedule();
}

qint64 PulseOutput::dueFrame() const
{
    const PulseStream *stream = streams.current();
    if (!stream || streams.paused())
        return -1;
    if (stream->draining())
        return streams.handOverFrame();
    return queue.dueFrame();
}

void PulseOutput::schedule()
{
    streams.wakeAt(dueFrame());
}

void PulseOutput::settle()
{
    const PulseStream *stream = streams.current();
    if (!stream)
        return;
    if (stream->draining()) {
        streams.startFollowingIfDue();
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
    streams.close();
    queue.clear();
    sinks.stop();
    wakeWriters();
    if (report)
        report(Report::ServerLost, 0);
}

void PulseOutput::serverLost(void *self)
{
    // Only once open() has succeeded: a failed connect is open's to tell.
    auto *output = static_cast<PulseOutput *>(self);
    if (output->report)
        output->lose();
}

void PulseOutput::serverAnswered(void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    qCDebug(lcSonexa, "PulseOutput: the sound server has answered");
    output->attach();
}

void PulseOutput::sinkAppeared(void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    output->sinks.move({output->streams.current(), output->streams.following()});
}

void PulseOutput::streamEvent(void *self, PulseStream &from, PulseStream::Event event)
{
    auto *output = static_cast<PulseOutput *>(self);
    switch (event) {
    case PulseStream::Event::Ready:
        output->sinks.place(from);
        output->streams.applyLevel();
        output->pump();
        break;
    case PulseStream::Event::Lost:
        output->lose();
        break;
    case PulseStream::Event::Writable:
        output->pump();
        break;
    case PulseStream::Event::RanDry:
        if (&from == output->streams.current())
            output->ranDry();
        break;
    case PulseStream::Event::Drained:
        output->streams.handOver();
        output->pump();
        break;
    }
}

void PulseOutput::ranDry()
{
    // Expected once all of its format has been written (the end, or a change of format);
    // anywhere else the stream was starved and the listener hears a gap.
    const PulseStream *stream = streams.current();
    const TrackQueue::Format format = stream->format();
    const qint64 unwritten = queue.unwrittenFrames(format);
    const bool starved = queue.awaits(format) || unwritten > 0;
    qCDebug(lcSonexa, "PulseOutput: the stream ran dry at frame %lld%s (%lld frames queued)",
            stream->frames(), starved ? " while samples of its format were still to come" : "",
            unwritten);
    check();
}

void PulseOutput::tick(void *self)
{
    static_cast<PulseOutput *>(self)->check();
}
