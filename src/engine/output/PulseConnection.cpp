#include "engine/output/PulseConnection.h"

#include "platform/Log.h"

#include <pulse/pulseaudio.h>

PulseConnection::Lock::Lock(const PulseConnection &connection)
    : loop(connection.mainLoop)
{
    if (loop)
        pa_threaded_mainloop_lock(loop);
}

PulseConnection::Lock::~Lock()
{
    if (loop)
        pa_threaded_mainloop_unlock(loop);
}

PulseConnection::~PulseConnection()
{
    stop();
}

bool PulseConnection::start()
{
    if (mainLoop)
        return true;
    mainLoop = pa_threaded_mainloop_new();
    if (!mainLoop)
        return false;
    if (pa_threaded_mainloop_start(mainLoop) < 0) {
        pa_threaded_mainloop_free(mainLoop);
        mainLoop = nullptr;
        return false;
    }
    return true;
}

bool PulseConnection::connect(Handler lost, void *lostOwner)
{
    Q_ASSERT(!serverContext);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sonexa");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sonexa");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.brightfold.Sonexa");
    serverContext =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainLoop), "Sonexa", props);
    pa_proplist_free(props);
    if (!serverContext)
        return false;
    handler = lost;
    owner = lostOwner;
    pa_context_set_state_callback(serverContext, &PulseConnection::stateChanged, this);
    if (pa_context_connect(serverContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(serverContext);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(mainLoop);
        }
    }
    qCDebug(lcSonexa, "PulseConnection: no sound server: %s",
            pa_strerror(pa_context_errno(serverContext)));
    disconnect();
    return false;
}

void PulseConnection::disconnect()
{
    if (!serverContext)
        return;
    pa_context_set_state_callback(serverContext, nullptr, nullptr);
    pa_context_disconnect(serverContext);
    pa_context_unref(serverContext);
    serverContext = nullptr;
}

void PulseConnection::stop()
{
    if (!mainLoop)
        return;
    pa_threaded_mainloop_stop(mainLoop);
    pa_threaded_mainloop_free(mainLoop);
    mainLoop = nullptr;
}

void PulseConnection::stateChanged(pa_context *context, void *self)
{
    auto *connection = static_cast<PulseConnection *>(self);
    // connect() waits for the state to change.
    pa_threaded_mainloop_signal(connection->mainLoop, 0);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        connection->handler(connection->owner);
}
