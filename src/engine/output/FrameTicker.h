#pragma once

#include <QtGlobal>

struct pa_context;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;
class PulseStream;

// A wake-up on the main loop's thread for when a stream is due to have played a frame: the
// owner's handler runs then, with the loop's lock held. It sleeps while no frame is due, and
// is set again only when the frame changes. Every call is made with the lock held.
class FrameTicker {
public:
    using Handler = void (*)(void *owner);

    FrameTicker(Handler wakeHandler, void *handlerOwner)
        : handler(wakeHandler)
        , owner(handlerOwner)
    {}
    ~FrameTicker() { Q_ASSERT(!event); }
    Q_DISABLE_COPY_MOVE(FrameTicker)

    // Makes the wake-up, asleep, on the context's main loop.
    void start(pa_context *context, pa_mainloop_api *api);
    // Frees it: the handler is not run again.
    void stop();
    bool running() const { return event != nullptr; }
    // Wakes the owner once the stream has played up to the frame; -1 puts it to sleep.
    void wakeAt(qint64 frame, const PulseStream *stream);
    // The stream's frames count from zero again: the frame waited for means something else.
    void forget() { armedFrame = -1; }

private:
    static void fired(pa_mainloop_api *api, pa_time_event *event, const struct timeval *tv,
                      void *self);

    const Handler handler;
    void *const owner;
    pa_context *context = nullptr;
    pa_mainloop_api *mainLoop = nullptr;
    pa_time_event *event = nullptr;
    // The frame the wake-up is set for; -1 while it sleeps.
    qint64 armedFrame = -1;
};
