#include "engine/output/FrameTicker.h"

#include "engine/output/PulseStream.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace {

// The owner sleeps until what it reports is due to be heard; this close to it, or when the
// server's timing is not known yet, it looks again this often.
constexpr pa_usec_t kTickUs = 10000;

} // namespace

void FrameTicker::start(pa_context *serverContext, pa_mainloop_api *api)
{
    stop();
    context = serverContext;
    mainLoop = api;
    event = pa_context_rttime_new(context, PA_USEC_INVALID, &FrameTicker::fired, this);
    armedFrame = -1;
}

void FrameTicker::stop()
{
    if (event)
        mainLoop->time_free(event);
    event = nullptr;
    armedFrame = -1;
}

void FrameTicker::wakeAt(qint64 frame, const PulseStream *stream)
{
    if (!event || frame == armedFrame)
        return;
    armedFrame = frame;
    if (frame < 0 || !stream) {
        pa_context_rttime_restart(context, event, PA_USEC_INVALID);
        return;
    }
    const qint64 ahead = std::max<qint64>(0, frame - stream->heardFrame());
    const pa_usec_t wait =
        std::max(kTickUs, pa_usec_t(ahead) * PA_USEC_PER_SEC / pa_usec_t(stream->format().rate));
    pa_context_rttime_restart(context, event, pa_rtclock_now() + wait);
}

void FrameTicker::fired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *ticker = static_cast<FrameTicker *>(self);
    // The main loop disarms an event before it calls it.
    ticker->armedFrame = -1;
    ticker->handler(ticker->owner);
}
