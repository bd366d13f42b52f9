#include "engine/output/StallWatch.h"

#include <pulse/pulseaudio.h>

namespace {

// Longer than a busy server takes to answer, and short beside the seconds the queue holds.
constexpr pa_usec_t kLookAfterUs = 1000000;

} // namespace

void StallWatch::lookLater(pa_mainloop_api *api)
{
    if (isDue || !api)
        return;
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), kLookAfterUs);
    if (event) {
        mainLoop->time_restart(event, &when);
    } else {
        mainLoop = api;
        event = mainLoop->time_new(mainLoop, &when, &StallWatch::fired, this);
    }
    isDue = true;
}

void StallWatch::stop()
{
    if (event)
        mainLoop->time_free(event);
    event = nullptr;
    isDue = false;
}

void StallWatch::fired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *watch = static_cast<StallWatch *>(self);
    watch->isDue = false;
    watch->handler(watch->owner);
}
