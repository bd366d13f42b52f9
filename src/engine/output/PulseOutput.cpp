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
constexpr int kBytesPerSample = 2;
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
    tracks.clear();
    heardSerial = 0;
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
    std::erase_if(tracks, [serial](const Track &t) { return t.serial == serial; });
    Track track;
    track.serial = serial;
    track.rate = rate;
    track.channels = channels;
    track.startMs = startMs;
    tracks.push_back(std::move(track));
    highestSerial = std::max(highestSerial, serial);
    if (tracks.size() > 1 && stream && streamRate > 0)
        qCDebug(lcSonexa, "PulseOutput: track %d begins, %lld ms before it is due", serial,
                (streamFrames + unwrittenFrames() - heardFrame()) * 1000 / streamRate);
    if (!stream) {
        makeStream(tracks.front());
    } else if (!waiting && tracks.size() > 1 &&
               (rate != streamRate || channels != streamChannels)) {
        // Its stream is made now, so that it is ready to take over when the current one ends.
        waiting = newStream(tracks.back(), true);
    }
    pump();
}

void PulseOutput::write(int serial, const void *samples, int frames)
{
    Locker lock(loop);
    Track *track = find(serial);
    if (!track || frames <= 0)
        return;
    track->chunks.emplace_back(static_cast<const char *>(samples),
                               qsizetype(frames) * track->channels * kBytesPerSample);
    pump();
}

void PulseOutput::endTrack(int serial)
{
    Locker lock(loop);
    if (Track *track = find(serial)) {
        track->ended = true;
        pump();
        check();
    }
}

void PulseOutput::restartTrack(int serial, qint64 startMs)
{
    Locker lock(loop);
    Track *track = find(serial);
    if (!track)
        return;
    track->chunks.clear();
    track->chunkOffset = 0;
    track->ended = false;
    track->startMs = startMs;
    if (track->streamStart < 0)
        return;
    // What the stream holds of it, and of the tracks before it, is no longer wanted.
    Track kept = std::move(*track);
    kept.streamStart = -1;
    kept.framesWritten = 0;
    tracks.erase(tracks.begin(),
                 std::find_if(tracks.begin(), tracks.end(), [serial](const Track &t) {
                     return t.serial == serial;
                 }) + 1);
    tracks.push_front(std::move(kept));
    for (Track &t : tracks) {
        t.streamStart = -1;
        t.framesWritten = 0;
    }
    flushStream();
    pump();
}

void PulseOutput::dropTrack(int serial)
{
    Locker lock(loop);
    const Track *track = find(serial);
    if (!track)
        return;
    // The stream cannot give back part of what it holds: a track it holds takes all with it.
    if (track->streamStart >= 0) {
        dropAll();
        return;
    }
    std::erase_if(tracks, [serial](const Track &t) { return t.serial == serial; });
}

void PulseOutput::dropAll()
{
    // The stream goes too: an idle player shows no stream in the desktop's sound settings.
    Locker lock(loop);
    tracks.clear();
    heardSerial = 0;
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
    const Track *track = find(serial);
    if (!track || track->rate <= 0)
        return -1;
    qint64 frames = 0;
    if (track->streamStart >= 0 && stream)
        frames = std::clamp(heardFrame() - track->streamStart, qint64(0), track->framesWritten);
    return track->startMs + frames * 1000 / track->rate;
}

bool PulseOutput::holds(int serial) const
{
    Locker lock(loop);
    return find(serial) != nullptr;
}

bool PulseOutput::reached(int serial) const
{
    Locker lock(loop);
    return serial <= highestSerial;
}

PulseOutput::Track *PulseOutput::find(int serial)
{
    const auto it = std::find_if(tracks.begin(), tracks.end(),
                                 [serial](const Track &t) { return t.serial == serial; });
    return it == tracks.end() ? nullptr : &*it;
}

const PulseOutput::Track *PulseOutput::find(int serial) const
{
    return const_cast<PulseOutput *>(this)->find(serial);
}

qint64 PulseOutput::unwrittenFrames() const
{
    qint64 bytes = 0;
    for (const Track &track : tracks) {
        if (track.rate != streamRate || track.channels != streamChannels)
            break;
        for (const QByteArray &chunk : track.chunks)
            bytes += chunk.size();
        if (!track.chunks.empty())
            bytes -= track.chunkOffset;
    }
    return bytes / (qint64(streamChannels) * kBytesPerSample);
}

qint64 PulseOutput::heardFrame() const
{
    // What has been written less what is still on its way to the listener: the server's
    // latency covers its buffer and the sink's.
    pa_usec_t latency = 0;
    int negative = 0;
    if (stream && pa_stream_get_latency(stream, &latency, &negative) == 0) {
        const qint64 frames = qint64(latency) * streamRate / 1000000;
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
    bool before = false; // a track before this one is in the stream
    for (Track &track : tracks) {
        if (track.streamStart >= 0 && track.chunks.empty() && track.ended) {
            before = true;
            continue;
        }
        if (track.rate != streamRate || track.channels != streamChannels) {
            if (!before) {
                makeStream(track);
                return;
            }
            // Another format needs a stream of its own. It waits corked and filled while the
            // current one plays out, and takes over as soon as that one has drained.
            if (!draining) {
                draining = true;
                unref(pa_stream_drain(stream, &PulseOutput::streamDrained, this));
            }
            if (!waiting)
                waiting = newStream(track, true);
            if (waiting && pa_stream_get_state(waiting) == PA_STREAM_READY)
                fill(waiting, waitingFrames, track);
            return;
        }
        if (!fill(stream, streamFrames, track))
            return;
        before = true;
    }
    // Everything is written and nothing follows: what is below the start threshold plays too.
    if (!tracks.empty())
        unref(pa_stream_trigger(stream, nullptr, nullptr));
}

bool PulseOutput::fill(pa_stream *target, qint64 &frames, Track &track)
{
    if (track.chunks.empty())
        return track.ended && track.streamStart >= 0;
    if (track.streamStart < 0)
        track.streamStart = frames;
    const qint64 frameBytes = qint64(track.channels) * kBytesPerSample;
    size_t room = pa_stream_writable_size(target);
    while (room >= size_t(frameBytes) && !track.chunks.empty()) {
        const QByteArray &chunk = track.chunks.front();
        const qsizetype left = chunk.size() - track.chunkOffset;
        const qsizetype bytes =
            std::min<qsizetype>(left, qsizetype(room) / frameBytes * frameBytes);
        if (pa_stream_write(target, chunk.constData() + track.chunkOffset, size_t(bytes), nullptr,
                            0, PA_SEEK_RELATIVE) < 0)
            return false;
        room -= size_t(bytes);
        frames += bytes / frameBytes;
        track.framesWritten += bytes / frameBytes;
        track.chunkOffset += bytes;
        if (track.chunkOffset == chunk.size()) {
            track.chunks.pop_front();
            track.chunkOffset = 0;
        }
    }
    return track.chunks.empty() && track.ended;
}

void PulseOutput::makeStream(const Track &format)
{
    closeStream();
    pa_stream *made = newStream(format, paused);
    if (made)
        makeStreamFrom(made, format, 0);
}

void PulseOutput::makeStreamFrom(pa_stream *made, const Track &format, qint64 frames)
{
    closeStream();
    stream = made;
    if (!paused && pa_stream_is_corked(stream) == 1)
        unref(pa_stream_cork(stream, 0, nullptr, nullptr));
    streamRate = format.rate;
    streamChannels = format.channels;
    streamFrames = frames;
    lastHeard = 0;
    playedOut = 0;
    ticker = pa_context_rttime_new(context, PA_USEC_INVALID, &PulseOutput::tick, this);
    armedFrame = -1;
}

pa_stream *PulseOutput::newStream(const Track &format, bool corked)
{
    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = uint32_t(format.rate);
    sampleFormat.channels = uint8_t(format.channels);
    pa_channel_map map;
    if (!pa_sample_spec_valid(&sampleFormat) ||
        !pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX)) {
        qCDebug(lcSonexa, "PulseOutput: no stream for %d Hz, %d channels", format.rate,
                format.channels);
        std::erase_if(tracks, [&format](const Track &t) { return t.serial == format.serial; });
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
        return handOverDue ? streamFrames - kHandOverMs * streamRate / 1000 : -1;
    }
    if (tracks.empty())
        return -1;
    // As settle() decides: the front track's first sample heard, then its last one.
    const Track &front = tracks.front();
    if (front.streamStart < 0)
        return -1;
    if (front.serial != heardSerial)
        return front.streamStart + 1;
    if (front.ended && front.chunks.empty())
        return front.streamStart + front.framesWritten;
    return -1;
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
        std::max(kTickUs, pa_usec_t(ahead) * PA_USEC_PER_SEC / pa_usec_t(streamRate));
    pa_context_rttime_restart(context, ticker, pa_rtclock_now() + wait);
}

void PulseOutput::settle()
{
    if (!stream)
        return;
    if (draining) {
        // A new stream takes a moment to be heard: it starts just before the old one ends.
        if (waiting && !paused && pa_stream_is_corked(waiting) == 1 &&
            (streamFrames - heardFrame()) * 1000 <= kHandOverMs * streamRate)
            unref(pa_stream_cork(waiting, 0, nullptr, nullptr));
        return;
    }
    const qint64 heard = heardFrame();
    while (!tracks.empty()) {
        const Track &front = tracks.front();
        const bool whole = front.ended && front.chunks.empty() && front.streamStart >= 0;
        if (!whole || heard < front.streamStart + front.framesWritten)
            break;
        const int serial = front.serial;
        tracks.pop_front();
        if (tracks.empty() && report)
            report(Report::TrackEnded, serial);
    }
    if (tracks.empty())
        return;
    const Track &front = tracks.front();
    if (front.serial != heardSerial && front.streamStart >= 0 && heard > front.streamStart) {
        heardSerial = front.serial;
        qCDebug(lcSonexa, "PulseOutput: track %d heard", front.serial);
        if (report)
            report(Report::TrackHeard, front.serial);
    }
}

void PulseOutput::lose()
{
    if (lost)
        return;
    lost = true;
    qCDebug(lcSonexa, "PulseOutput: the sound server went away");
    closeStream();
    tracks.clear();
    if (report)
        report(Report::ServerLost, 0);
}

void PulseOutput::applyVolume()
{
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const uint32_t index = pa_stream_get_index(stream);
    const pa_cvolume level = streamVolume(streamChannels, volume);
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
    const Track *last = output->tracks.empty() ? nullptr : &output->tracks.back();
    const bool moreToCome = last && !last->ended && last->rate == output->streamRate;
    const bool starved = moreToCome || output->unwrittenFrames() > 0;
    qCDebug(lcSonexa, "PulseOutput: the stream ran dry at frame %lld%s (%lld frames queued)",
            output->streamFrames, starved ? " while samples of its format were still to come" : "",
            output->unwrittenFrames());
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
    while (!output->tracks.empty() && output->tracks.front().streamStart >= 0 &&
           output->tracks.front().ended && output->tracks.front().chunks.empty() &&
           output->tracks.front().rate == output->streamRate &&
           output->tracks.front().channels == output->streamChannels)
        output->tracks.pop_front();
    pa_stream *next = std::exchange(output->waiting, nullptr);
    const qint64 nextFrames = std::exchange(output->waitingFrames, 0);
    if (!next || output->tracks.empty()) {
        if (next)
            release(next);
        output->pump();
        return;
    }
    const Track &front = output->tracks.front();
    output->makeStreamFrom(next, front, nextFrames);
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
