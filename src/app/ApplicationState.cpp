/*
 * Tells whether work reaching the GUI thread is dropped once closing has begun.
 */
#include "app/ApplicationState.h"

#include "platform/Log.h"

bool dropWhileClosing(const char *work)
{
    if (!appState.closing)
        return false;
    qCDebug(lcSonexa, "Closing: %s dropped", work);
    return true;
}
