#pragma once

#include <QtGlobal>

struct pa_context;
struct pa_threaded_mainloop;

// The program's connection to the sound server: libpulse's threaded main loop, which runs from
// the first start() until stop(), and a context on it. The loop's lock guards the context and
// everything made on it; Lock holds it.
class PulseConnection {
public:
    // Told on the main loop's thread, with the lock held, whenever the context is no longer good:
    // the server went away, or a connect() failed.
    using Handler = void (*)(void *owner);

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
    // With the lock held, and no context yet: false when no server answers.
    bool connect(Handler handler, void *owner);
    // With the lock held.
    void disconnect();
    // Without the lock, after disconnect().
    void stop();

    pa_threaded_mainloop *loop() const { return mainLoop; }
    pa_context *context() const { return serverContext; }

private:
    static void stateChanged(pa_context *context, void *self);

    pa_threaded_mainloop *mainLoop = nullptr;
    pa_context *serverContext = nullptr;
    Handler handler = nullptr;
    void *owner = nullptr;
};
