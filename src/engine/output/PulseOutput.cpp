#include "engine/output/PulseOutput.h"

#include "platform/Log.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace {

// What the server holds of the stream: enough to ride out the program or the server itself
// not being scheduled for a while on a busy machine (150 ms ran dry under load). Pause, seek
// and volume act on the server's side of it (cork, flush, the sink input's volume), so they
// still act at once.
constexpr pa_usec_t kLatencyUs = 400000;
// The output sleeps until what it reports is due to be heard; this close to it, or when the
// server's timing is not known yet, it looks again this often.
constexpr pa_usec_t kTickUs = 10000;
// How long before the end of a stream the stream of the next format starts.
constexpr qint64 kHandOverMs = 20;

void unref(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

pa_cvolume streamVolume(int channels, int percent)
{
    // The same scale as libvlc's own PulseAudio output, so a level sounds as it did.
    pa_cvolume volume;
    pa_cvolume_set(&volume, unsigned(channels),
                   pa_volume_t(PA_VOLUME_NORM * qint64(percent) / 100));
    return volume;
}

} // namespace

class PulseOutput::Locker {
public:
    explicit Locker(pa_threaded_mainloop *mainLoop)
        : loop(mainLoop)
    {
        if (loop)
            pa_threaded_mainloop_lock(loop);
    }
    ~Locker()
    {
        if (loop)
            pa_threaded_mainloop_unlock(loop);
    }
    Q_DISABLE_COPY_MOVE(Locker)

private:
    pa_threaded_mainloop *loop;
};

PulseOutput::~PulseOutput()
{
    close();
}

bool PulseOutput::open(Reporter reporter)
{
    if (!loop) {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
            return false;
        }
    }
    Locker lock(loop);
    dropContext();
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sonexa");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sonexa");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.brightfold.Sonexa");
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Sonexa", props);
    pa_proplist_free(props);
    if (!context)
        return false;
    pa_context_set_state_callback(context, &PulseOutput::contextState, this);
    bool ready = false;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(loop);
        }
    }
    if (!ready) {
        qCDebug(lcSonexa, "PulseOutput: no sound server: %s",
                pa_strerror(pa_context_errno(context)));
        dropContext();
        return false;
    }
    report = std::move(reporter);
    lost = false;
    return true;
}

void PulseOutput::close()
{
    if (!loop)
        return;
    {
        Locker lock(loop);
        dropContext();
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

void PulseOutput::dropContext()
{
    report = nullptr;
    closeStream();
    queue.clear();
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

bool PulseOutput::isOpen() const
{
    Locker lock(loop);
    return loop && context && !lost;
}

void PulseOutput::beginTrack(int serial, int rate, int channels, qint64 startMs)
{
    Locker lock(loop);
    if (!context || lost)
        return;
    const TrackQueue::Format format{rate, channels};
    queue.begin(serial, format, startMs);
    if (queue.size() > 1 && stream && streamFormat.rate > 0)
        qCDebug(lcSonexa, "PulseOutput: track %d begins, %lld ms before it is due", serial,
                (streamFrames + queue.unwrittenFrames(streamFormat) - heardFrame()) * 1000 /
                    streamFormat.rate);
    if (!stream) {
        makeStream(queue.front());
    } else if (!waiting && queue.size() > 1 && format != streamFormat) {
        // Its stream is made now, so that it is ready to take over when the current one ends.
        waiting = newStream(queue.back(), true);
    }
    pump();
}

void PulseOutput::write(int serial, const void *samples, int frames)
{
    Locker lock(loop);
    if (queue.append(serial, samples, frames))
        pump();
}

void PulseOutput::endTrack(int serial)
{
    Locker lock(loop);
    if (queue.end(serial)) {
        pump();
        check();
    }
}

void PulseOutput::restartTrack(int serial, qint64 startMs)
{
    Locker lock(loop);
    if (!queue.restart(serial, startMs))
        return;
    flushStream();
    pump();
}

void PulseOutput::dropTrack(int serial)
{
    Locker lock(loop);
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
    Locker lock(loop);
    queue.clear();
    closeStream();
}

void PulseOutput::flushStream()
{
    dropWaiting();
    if (stream) {
        unref(pa_stream_flush(stream, nullptr, nullptr));
        unref(pa_stream_update_timing_info(stream, nullptr, nullptr));
    }
    streamFrames = 0;
    lastHeard = 0;
    playedOut = 0;
    // Frames count from zero again: what the ticker waits for means something else now.
    armedFrame = -1;
}

void PulseOutput::setPaused(bool pause)
{
    Locker lock(loop);
    paused = pause;
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY)
        unref(pa_stream_cork(stream, pause ? 1 : 0, nullptr, nullptr));
    schedule();
}

void PulseOutput::setVolume(int percent, bool mute)
{
    Locker lock(loop);
    volume = percent;
    muted = mute;
    applyVolume();
}

qint64 PulseOutput::heardMs(int serial) const
{
    Locker lock(loop);
    // Without a stream nothing of the track is being heard.
    return queue.heardMs(serial, stream ? heardFrame() : 0);
}

bool PulseOutput::holds(int serial) const
{
    Locker lock(loop);
    return queue.holds(serial);
}

bool PulseOutput::reached(int serial) const
{
    Locker lock(loop);
    return queue.reached(serial);
}

qint64 PulseOutput::heardFrame() const
{
    // What has been written less what is still on its way to the listener: the server's
    // latency covers its buffer and the sink's.
    pa_usec_t latency = 0;
    int negative = 0;
    if (stream && pa_stream_get_latency(stream, &latency, &negative) == 0) {
        const qint64 frames = qint64(latency) * streamFormat.rate / 1000000;
        lastHeard = negative ? streamFrames + frames : std::max<qint64>(0, streamFrames - frames);
    }
    // The latency keeps counting the sink's part once the stream has run dry.
    lastHeard = std::max(lastHeard, playedOut);
    return lastHeard;
}

void PulseOutput::pump()
{
    feed();
    schedule();
}

void PulseOutput::feed()
{
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    for (;;) {
        const TrackQueue::Next next = queue.next(streamFormat);
        switch (next.place) {
        case TrackQueue::Place::None:
            // Everything is written and nothing follows: what is below the start threshold
            // plays too.
            if (!queue.empty())
                unref(pa_stream_trigger(stream, nullptr, nullptr));
            return;
        case TrackQueue::Place::Stream:
            if (!fill(stream, streamFrames, *next.track))
                return;
            break;
        case TrackQueue::Place::NewStream:
            makeStream(*next.track);
            return;
        case TrackQueue::Place::WaitingStream:
            // It waits corked and filled while the current stream plays out, and takes over as
            // soon as that one has drained.
            if (!draining) {
                draining = true;
                unref(pa_stream_drain(stream, &PulseOutput::streamDrained, this));
            }
            if (!waiting)
                waiting = newStream(*next.track, true);
            if (waiting && pa_stream_get_state(waiting) == PA_STREAM_READY)
                fill(waiting, waitingFrames, *next.track);
            return;
        }
    }
}

bool PulseOutput::fill(pa_stream *target, qint64 &frames, TrackQueue::Track &track)
{
    return queue.fill(track, frames, pa_stream_writable_size(target),
                      [target](QByteArrayView samples) {
                          return pa_stream_write(target, samples.data(), size_t(samples.size()),
                                                 nullptr, 0, PA_SEEK_RELATIVE) >= 0;
                      });
}

void PulseOutput::makeStream(const TrackQueue::Track &track)
{
    closeStream();
    pa_stream *made = newStream(track, paused);
    if (made)
        makeStreamFrom(made, track.format, 0);
}

void PulseOutput::makeStreamFrom(pa_stream *made, TrackQueue::Format format, qint64 frames)
{
    closeStream();
    stream = made;
    if (!paused && pa_stream_is_corked(stream) == 1)
        unref(pa_stream_cork(stream, 0, nullptr, nullptr));
    streamFormat = format;
    streamFrames = frames;
    lastHeard = 0;
    playedOut = 0;
    ticker = pa_context_rttime_new(context, PA_USEC_INVALID, &PulseOutput::tick, this);
    armedFrame = -1;
}

pa_stream *PulseOutput::newStream(const TrackQueue::Track &track, bool corked)
{
    const TrackQueue::Format format = track.format;
    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = uint32_t(format.rate);
    sampleFormat.channels = uint8_t(format.channels);
    pa_channel_map map;
    if (!pa_sample_spec_valid(&sampleFormat) ||
        !pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX)) {
        qCDebug(lcSonexa, "PulseOutput: no stream for %d Hz, %d channels", format.rate,
                format.channels);
        queue.drop(track.serial);
        return nullptr;
    }
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sonexa");
    pa_stream *made = pa_stream_new_with_proplist(context, "Music", &sampleFormat, &map, props);
    pa_proplist_free(props);
    if (!made) {
        lose();
        return nullptr;
    }
    pa_stream_set_state_callback(made, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(made, &PulseOutput::streamWrite, this);
    pa_stream_set_underflow_callback(made, &PulseOutput::streamUnderflow, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kLatencyUs, &sampleFormat));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const pa_cvolume level = streamVolume(format.channels, volume);
    const auto flags =
        pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                          PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0) |
                          (muted ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED));
    if (pa_stream_connect_playback(made, nullptr, &attr, flags, &level, nullptr) < 0) {
        qCDebug(lcSonexa, "PulseOutput: the stream did not connect: %s",
                pa_strerror(pa_context_errno(context)));
        release(made);
        lose();
        return nullptr;
    }
    return made;
}

void PulseOutput::release(pa_stream *old)
{
    pa_stream_set_state_callback(old, nullptr, nullptr);
    pa_stream_set_write_callback(old, nullptr, nullptr);
    pa_stream_set_underflow_callback(old, nullptr, nullptr);
    pa_stream_disconnect(old);
    pa_stream_unref(old);
}

void PulseOutput::dropWaiting()
{
    if (waiting)
        release(waiting);
    waiting = nullptr;
    waitingFrames = 0;
    draining = false;
}

void PulseOutput::closeStream()
{
    if (ticker) {
        pa_threaded_mainloop_get_api(loop)->time_free(ticker);
        ticker = nullptr;
        armedFrame = -1;
    }
    dropWaiting();
    if (stream) {
        release(stream);
        stream = nullptr;
    }
    draining = false;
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
    if (draining) {
        const bool handOverDue = waiting && pa_stream_is_corked(waiting) == 1;
        return handOverDue ? streamFrames - kHandOverMs * streamFormat.rate / 1000 : -1;
    }
    return queue.dueFrame();
}

void PulseOutput::schedule()
{
    if (!ticker)
        return;
    const qint64 due = dueFrame();
    if (due == armedFrame)
        return;
    armedFrame = due;
    if (due < 0) {
        pa_context_rttime_restart(context, ticker, PA_USEC_INVALID);
        return;
    }
    const qint64 ahead = std::max<qint64>(0, due - heardFrame());
    const pa_usec_t wait =
        std::max(kTickUs, pa_usec_t(ahead) * PA_USEC_PER_SEC / pa_usec_t(streamFormat.rate));
    pa_context_rttime_restart(context, ticker, pa_rtclock_now() + wait);
}

void PulseOutput::settle()
{
    if (!stream)
        return;
    if (draining) {
        // A new stream takes a moment to be heard: it starts just before the old one ends.
        if (waiting && !paused && pa_stream_is_corked(waiting) == 1 &&
            (streamFrames - heardFrame()) * 1000 <= kHandOverMs * streamFormat.rate)
            unref(pa_stream_cork(waiting, 0, nullptr, nullptr));
        return;
    }
    const std::optional<TrackQueue::Report> due = queue.settle(heardFrame());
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
    if (report)
        report(Report::ServerLost, 0);
}

void PulseOutput::applyVolume()
{
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const uint32_t index = pa_stream_get_index(stream);
    const pa_cvolume level = streamVolume(streamFormat.channels, volume);
    unref(pa_context_set_sink_input_volume(context, index, &level, nullptr, nullptr));
    unref(pa_context_set_sink_input_mute(context, index, muted ? 1 : 0, nullptr, nullptr));
}

void PulseOutput::contextState(pa_context *context, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    pa_threaded_mainloop_signal(output->loop, 0);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && output->report)
        output->lose();
}

void PulseOutput::streamState(pa_stream *stream, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        output->applyVolume();
        output->pump();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        output->lose();
        break;
    default:
        break;
    }
}

void PulseOutput::streamWrite(pa_stream *, size_t, void *self)
{
    static_cast<PulseOutput *>(self)->pump();
}

void PulseOutput::streamUnderflow(pa_stream *ran, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (ran != output->stream)
        return;
    // Expected once all of its format has been written (the end, or a change of format);
    // anywhere else the stream was starved and the listener hears a gap.
    const qint64 unwritten = output->queue.unwrittenFrames(output->streamFormat);
    const bool starved = output->queue.awaits(output->streamFormat) || unwritten > 0;
    qCDebug(lcSonexa, "PulseOutput: the stream ran dry at frame %lld%s (%lld frames queued)",
            output->streamFrames, starved ? " while samples of its format were still to come" : "",
            unwritten);
    output->playedOut = output->streamFrames;
    output->check();
}

void PulseOutput::streamDrained(pa_stream *, int, void *self)
{
    // Everything written so far has been heard: the tracks that made it are done, and the
    // stream of the next format, filled already, starts at once.
    auto *output = static_cast<PulseOutput *>(self);
    if (!output->draining)
        return;
    output->draining = false;
    output->queue.dropPlayedOut(output->streamFormat);
    pa_stream *next = std::exchange(output->waiting, nullptr);
    const qint64 nextFrames = std::exchange(output->waitingFrames, 0);
    if (!next || output->queue.empty()) {
        if (next)
            release(next);
        output->pump();
        return;
    }
    output->makeStreamFrom(next, output->queue.front().format, nextFrames);
    output->pump();
}

void PulseOutput::tick(pa_mainloop_api *, pa_time_event *event, const struct timeval *, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    // The main loop disarms an event before it calls it.
    if (event == output->ticker)
        output->armedFrame = -1;
    output->check();
}
