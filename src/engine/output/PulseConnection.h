#pragma once

#include <QtGlobal>

struct pa_context;
struct pa_mainloop_api;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

// The program's connection to the sound server: libpulse's threaded main loop, which runs from
// the first start() until stop(), and a context on it. The loop's lock guards the context and
// everything made on it; Lock holds it.
//
// Connecting waits for the server no longer than a frame: one that has taken the connection and
// not answered yet (stopped, hung, busy) is waited for on the main loop's thread, and the
// owner is told once it has answered.
class PulseConnection {
public:
    // Told on the main loop's thread, with the lock held.
    using Handler = void (*)(void *owner);
    struct Handlers {
        // The server has answered a connect() that returned before it did.
        Handler ready;
        // The context is no longer good: the server went away, or a connect() failed.
        Handler lost;
        void *owner;
    };

    class Lock {
    public:
        explicit Lock(const PulseConnection &connection);
        ~Lock();
        Q_DISABLE_COPY_MOVE(Lock)

    private:
        pa_threaded_mainloop *loop;
    };

    PulseConnection() = default;
    ~PulseConnection();
    Q_DISABLE_COPY_MOVE(PulseConnection)

    // Starts the main loop unless it runs; false when it cannot.
    bool start();
    // With the lock held, and no context yet: false when no server takes the connection or
    // one refuses it at once. True when it is ready, or still to answer.
    bool connect(Handlers handlers);
    // The server has answered: the context takes requests.
    bool ready() const;
    // With the lock held.
    void disconnect();
    // Without the lock, after disconnect().
    void stop();

    pa_threaded_mainloop *loop() const { return mainLoop; }
    pa_mainloop_api *api() const;
    pa_context *context() const { return serverContext; }

private:
    static void stateChanged(pa_context *context, void *self);
    static void waitedLongEnough(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                 void *self);

    pa_threaded_mainloop *mainLoop = nullptr;
    pa_context *serverContext = nullptr;
    Handlers told{};
    // connect() waits for the server's answer until it is set.
    bool waitedEnough = false;
    // connect() has returned: the answer, when it comes, is told.
    bool answerTold = false;
};
