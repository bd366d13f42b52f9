#pragma once

#include <QtGlobal>

struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

// A look, a while after a write began to wait for room in the output's queue, at whether the
// server has played anything meanwhile: a write that waits while a stream plays out (the next
// file, of another format, waits for the end of the current one) has not stalled. Its timer
// runs on the main loop's thread, which runs whether the server answers or not. Every call is
// made with the main loop's lock held; the owner's handler runs with it held, too.
class StallWatch {
public:
    using Handler = void (*)(void *owner);

    StallWatch(Handler lookHandler, void *handlerOwner)
        : handler(lookHandler)
        , owner(handlerOwner)
    {}
    ~StallWatch() { Q_ASSERT(!event); }
    Q_DISABLE_COPY_MOVE(StallWatch)

    // The owner looks a while from now, unless a look is due already.
    void lookLater(pa_mainloop_api *api);
    bool due() const { return isDue; }
    // Frees the timer: the handler is not run again.
    void stop();

private:
    static void fired(pa_mainloop_api *api, pa_time_event *event, const struct timeval *tv,
                      void *self);

    const Handler handler;
    void *const owner;
    pa_mainloop_api *mainLoop = nullptr;
    pa_time_event *event = nullptr;
    bool isDue = false;
};
