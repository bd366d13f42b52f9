/*
 * Runs libpulse's threaded main loop and a context on it, and connects to the server with a
 * bounded wait. start() must come first, so that connect() has a loop to sleep on. connect()
 * sleeps on the loop's condition and is woken by stateChanged or by the timeout event, both of
 * which signal it. disconnect() clears the state callback before it drops the context, so the
 * owner's handlers run only while a context exists. stop() then ends the loop's thread.
 */
#include "engine/output/PulseConnection.h"

#include "platform/Log.h"

#include <pulse/pulseaudio.h>

namespace {

// How long connect() waits for the server to answer: a frame. A server that answers at all
// does so within a few milliseconds.
constexpr pa_usec_t kAnswerUs = 20000;

} // namespace

PulseConnection::Lock::Lock(const PulseConnection &connection)
    : loop(connection.mainLoop)
{
    // A connection whose loop never started, or has stopped, makes Lock do nothing, so a caller
    // may take it before start() has succeeded.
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
    // A loop that was made but could not run is freed, so a later start() tries afresh.
    if (pa_threaded_mainloop_start(mainLoop) < 0) {
        pa_threaded_mainloop_free(mainLoop);
        mainLoop = nullptr;
        return false;
    }
    return true;
}

bool PulseConnection::connect(Handlers handlers)
{
    Q_ASSERT(!serverContext);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sonexa");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sonexa");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.brightfold.Sonexa");
    serverContext = pa_context_new_with_proplist(api(), "Sonexa", props);
    pa_proplist_free(props);
    if (!serverContext)
        return false;
    told = handlers;
    answerTold = false;
    pa_context_set_state_callback(serverContext, &PulseConnection::stateChanged, this);
    // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from launching a server when none runs: connect()
    // fails instead.
    bool taken = pa_context_connect(serverContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    if (taken) {
        waitedEnough = false;
        pa_time_event *timeout = pa_context_rttime_new(serverContext, pa_rtclock_now() + kAnswerUs,
                                                       &PulseConnection::waitedLongEnough, this);
        // pa_threaded_mainloop_wait lets go of the lock while it sleeps, so the loop's thread can
        // run the callbacks that signal it. A state that is no longer good ends the wait as a
        // failure.
        while (pa_context_get_state(serverContext) != PA_CONTEXT_READY && !waitedEnough) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(serverContext))) {
                taken = false;
                break;
            }
            pa_threaded_mainloop_wait(mainLoop);
        }
        // Freed however the wait ended, so the timeout never fires once connect() has returned.
        api()->time_free(timeout);
    }
    if (taken) {
        // Set only now: a READY seen during the wait is connect()'s own result, so the ready
        // handler runs only for an answer that comes later.
        answerTold = true;
        if (!ready())
            qCDebug(lcSonexa, "PulseConnection: the sound server has not answered yet");
        return true;
    }
    qCDebug(lcSonexa, "PulseConnection: no sound server: %s",
            pa_strerror(pa_context_errno(serverContext)));
    // A failed context is dropped here, so connect() may be called again.
    disconnect();
    return false;
}

bool PulseConnection::ready() const
{
    return serverContext && pa_context_get_state(serverContext) == PA_CONTEXT_READY;
}

pa_mainloop_api *PulseConnection::api() const
{
    return pa_threaded_mainloop_get_api(mainLoop);
}

void PulseConnection::disconnect()
{
    if (!serverContext)
        return;
    // Cleared first: disconnecting moves the context to a state that is not good, which
    // stateChanged would otherwise report as lost.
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
    const pa_context_state_t state = pa_context_get_state(context);
    // Each bad state, failed or terminated, is told as lost, even while connect() is still
    // waiting.
    if (!PA_CONTEXT_IS_GOOD(state))
        connection->told.lost(connection->told.owner);
    else if (state == PA_CONTEXT_READY && connection->answerTold)
        connection->told.ready(connection->told.owner);
}

void PulseConnection::waitedLongEnough(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                       void *self)
{
    auto *connection = static_cast<PulseConnection *>(self);
    connection->waitedEnough = true;
    pa_threaded_mainloop_signal(connection->mainLoop, 0);
}
