#include "engine/output/PulseStream.h"

#include "engine/output/SinkInfo.h"
#include "platform/Log.h"

#include <algorithm>
#include <pulse/pulseaudio.h>
#include <utility>

namespace {

// What the server holds of the stream: enough to ride out the program or the server itself
// not being scheduled for a while on a busy machine (150 ms ran dry under load). Pause, seek
// and volume act on the server's side of it (cork, flush, the sink input's volume), so they
// still act at once.
constexpr pa_usec_t kLatencyUs = 400000;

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

// The server's description of the format; false for one it has none for.
bool describe(TrackQueue::Format format, pa_sample_spec &sample, pa_channel_map &map)
{
    switch (format.sample) {
    case AudioFormat::Sample::S16:
        sample.format = PA_SAMPLE_S16NE;
        break;
    case AudioFormat::Sample::S32:
        sample.format = PA_SAMPLE_S32NE;
        break;
    case AudioFormat::Sample::F32:
        sample.format = PA_SAMPLE_FLOAT32NE;
        break;
    }
    if (format.channels < 1 || format.channels > int(PA_CHANNELS_MAX) || format.rate < 1)
        return false;
    sample.rate = uint32_t(format.rate);
    sample.channels = uint8_t(format.channels);
    return pa_sample_spec_valid(&sample) &&
           pa_channel_map_init_extend(&map, sample.channels, PA_CHANNEL_MAP_WAVEEX);
}

} // namespace

PulseStream::PulseStream(pa_context *serverContext, TrackQueue::Format format, Handler eventHandler,
                         void *handlerOwner)
    : context(serverContext)
    , streamFormat(format)
    , handler(eventHandler)
    , owner(handlerOwner)
{}

PulseStream::~PulseStream()
{
    release();
}

void PulseStream::release()
{
    if (!handle)
        return;
    cancelDrain();
    pa_stream_set_state_callback(handle, nullptr, nullptr);
    pa_stream_set_write_callback(handle, nullptr, nullptr);
    pa_stream_set_underflow_callback(handle, nullptr, nullptr);
    pa_stream_disconnect(handle);
    pa_stream_unref(std::exchange(handle, nullptr));
}

bool PulseStream::takes(TrackQueue::Format format)
{
    pa_sample_spec sample;
    pa_channel_map map;
    return describe(format, sample, map);
}

bool PulseStream::connect(bool corked, int volumePercent, bool muted, const QByteArray &sink)
{
    startFlags = PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                 PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0) |
                 (muted ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED);
    startVolume = volumePercent;
    return connectTo(sink);
}

bool PulseStream::connectTo(const QByteArray &sink)
{
    pa_sample_spec sample;
    pa_channel_map map;
    if (!describe(streamFormat, sample, map))
        return false;
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sonexa");
    handle = pa_stream_new_with_proplist(context, "Music", &sample, &map, props);
    pa_proplist_free(props);
    if (!handle)
        return false;
    pa_stream_set_state_callback(handle, &PulseStream::stateChanged, this);
    pa_stream_set_write_callback(handle, &PulseStream::writable, this);
    pa_stream_set_underflow_callback(handle, &PulseStream::ranDry, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kLatencyUs, &sample));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const pa_cvolume level = streamVolume(streamFormat.channels, startVolume);
    sinkName = sink;
    if (pa_stream_connect_playback(handle, sink.isEmpty() ? nullptr : sink.constData(), &attr,
                                   pa_stream_flags_t(startFlags), &level, nullptr) < 0) {
        warn("could not be connected");
        return false;
    }
    return true;
}

bool PulseStream::ready() const
{
    return pa_stream_get_state(handle) == PA_STREAM_READY;
}

qint64 PulseStream::heardFrame() const
{
    // What has been written less what is still on its way to the listener: the server's
    // latency covers its buffer and the sink's.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(handle, &latency, &negative) == 0) {
        const qint64 frames = qint64(latency) * streamFormat.rate / 1000000;
        lastHeard = negative ? written + frames : std::max<qint64>(0, written - frames);
    }
    // The latency keeps counting the sink's part once the stream has run dry.
    lastHeard = std::max(lastHeard, playedOut);
    return lastHeard;
}

bool PulseStream::fill(TrackQueue &queue, TrackQueue::Track &track)
{
    return queue.fill(track, written, pa_stream_writable_size(handle),
                      [this](QByteArrayView samples) {
                          return pa_stream_write(handle, samples.data(), size_t(samples.size()),
                                                 nullptr, 0, PA_SEEK_RELATIVE) >= 0;
                      });
}

void PulseStream::trigger()
{
    unref(pa_stream_trigger(handle, nullptr, nullptr));
}

void PulseStream::cork(bool on)
{
    unref(pa_stream_cork(handle, on ? 1 : 0, nullptr, nullptr));
}

bool PulseStream::corked() const
{
    return pa_stream_is_corked(handle) == 1;
}

void PulseStream::flush()
{
    cancelDrain();
    unref(pa_stream_flush(handle, nullptr, nullptr));
    unref(pa_stream_update_timing_info(handle, nullptr, nullptr));
    written = 0;
    lastHeard = 0;
    playedOut = 0;
}

void PulseStream::drain()
{
    pendingDrain = pa_stream_drain(handle, &PulseStream::drained, this);
}

void PulseStream::setLevel(int percent, bool muted)
{
    const uint32_t index = pa_stream_get_index(handle);
    const pa_cvolume level = streamVolume(streamFormat.channels, percent);
    unref(pa_context_set_sink_input_volume(context, index, &level, nullptr, nullptr));
    unref(pa_context_set_sink_input_mute(context, index, muted ? 1 : 0, nullptr, nullptr));
}

void PulseStream::moveTo(const QByteArray &sink)
{
    sinkName = sink;
    const char *name = sink.isEmpty() ? SinkInfo::kServerDefault : sink.constData();
    unref(pa_context_move_sink_input_by_name(context, pa_stream_get_index(handle), name, nullptr,
                                             nullptr));
}

void PulseStream::cancelDrain()
{
    // A drain that finishes after the stream has gone, or after a flush, is no longer waited for.
    if (!pendingDrain)
        return;
    pa_operation_cancel(pendingDrain);
    pa_operation_unref(std::exchange(pendingDrain, nullptr));
}

void PulseStream::tell(Event event)
{
    // The handler may destroy the stream: nothing of it is touched after the call.
    handler(owner, *this, event);
}

void PulseStream::warn(const char *what) const
{
    // Without it, a stream the server refuses or kills would leave the user no hint: the
    // output only closes and reports the server lost.
    qCWarning(lcSonexa, "PulseStream: the playback stream %s: %s", what,
              pa_strerror(pa_context_errno(context)));
}

void PulseStream::stateChanged(pa_stream *, void *self)
{
    auto *stream = static_cast<PulseStream *>(self);
    switch (pa_stream_get_state(stream->handle)) {
    case PA_STREAM_READY:
        stream->wasReady = true;
        stream->tell(Event::Ready);
        break;
    case PA_STREAM_FAILED:
        // A sink that has just gone, and nothing was written yet: the default plays instead.
        if (!stream->wasReady && !stream->sinkName.isEmpty()) {
            qCDebug(lcSonexa, "PulseStream: the sink %s refused the stream (%s): the default plays",
                    stream->sinkName.constData(), pa_strerror(pa_context_errno(stream->context)));
            stream->release();
            if (stream->connectTo(QByteArray()))
                break;
        } else {
            stream->warn("failed");
        }
        stream->tell(Event::Lost);
        break;
    case PA_STREAM_TERMINATED:
        stream->tell(Event::Lost);
        break;
    default:
        break;
    }
}

void PulseStream::writable(pa_stream *, size_t, void *self)
{
    static_cast<PulseStream *>(self)->tell(Event::Writable);
}

void PulseStream::ranDry(pa_stream *, void *self)
{
    auto *stream = static_cast<PulseStream *>(self);
    stream->playedOut = stream->written;
    stream->tell(Event::RanDry);
}

void PulseStream::drained(pa_stream *, int, void *self)
{
    auto *stream = static_cast<PulseStream *>(self);
    unref(std::exchange(stream->pendingDrain, nullptr));
    stream->tell(Event::Drained);
}
