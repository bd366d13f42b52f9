#pragma once

#include "platform/GuiThread.h"
#include "playback/PlaybackListener.h"

#include <cstddef>
#include <vector>

// The listeners of the playback, told in the order they were added. A listener may add or
// remove listeners, itself included, while it is being told: one removed is not told again,
// not even later in the same announcement; one added is first told the next announcement.
class PlaybackListeners {
public:
    PlaybackListeners() = default;
    ~PlaybackListeners();
    Q_DISABLE_COPY_MOVE(PlaybackListeners)

    // Appends the listener, taking it out of any list it was in before.
    void add(PlaybackListener *listener);
    void remove(PlaybackListener *listener);

    template<typename... Params, typename... Args>
    void announce(void (PlaybackListener::*tell)(Params...), const Args &...args)
    {
        Q_ASSERT(isGuiThread());
        ++depth;
        // By index and up to the size of now: a reaction may append to the vector.
        const std::size_t count = listeners.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (PlaybackListener *listener = listeners[i])
                (listener->*tell)(args...);
        }
        if (--depth == 0)
            dropRemoved();
    }

private:
    void dropRemoved();

    // A removed listener leaves a null here until no announcement runs.
    std::vector<PlaybackListener *> listeners;
    int depth = 0;
};
