/*
 * Hands decks to one worker thread, which destroys them one at a time in arrival order, so a deck
 * whose audio output hangs while stopping never blocks the caller. release queues a deck under the
 * mutex and wakes the worker. The worker drops the lock while destroying a deck and sets
 * releasing, so the destructor can tell an empty queue from a release still running. The
 * destructor waits up to kExitBound for both to clear, then sets ending and joins the thread, or
 * detaches it if time ran out.
 */
#include "engine/DeckReleaser.h"

#include "engine/VlcDeck.h"
#include "platform/Log.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Shared with the thread, which may outlive the releaser when a deck never lets go.
struct DeckReleaser::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<VlcDeck>> decks;
    bool releasing = false;
    bool ending = false;
};

namespace {

constexpr std::chrono::seconds kExitBound{2};

} // namespace

DeckReleaser::DeckReleaser()
    : shared(std::make_shared<Shared>())
{
    // The lambda holds its own shared_ptr, so a detached thread keeps Shared alive after the
    // releaser is gone.
    worker = std::thread([state = shared] {
        std::unique_lock locked(state->lock);
        for (;;) {
            state->changed.wait(locked, [&] { return state->ending || !state->decks.empty(); });
            // Even after ending is set, the worker keeps releasing queued decks and leaves only
            // when none is left.
            if (state->decks.empty())
                break;
            std::unique_ptr<VlcDeck> deck = std::move(state->decks.front());
            state->decks.pop_front();
            state->releasing = true;
            locked.unlock();
            // Destroyed without the lock, so release can keep queuing while a deck blocks here.
            deck.reset();
            locked.lock();
            state->releasing = false;
            state->changed.notify_all();
        }
    });
}

DeckReleaser::~DeckReleaser()
{
    std::unique_lock locked(shared->lock);
    const bool done = shared->changed.wait_for(
        locked, kExitBound, [this] { return shared->decks.empty() && !shared->releasing; });
    shared->ending = true;
    shared->changed.notify_all();
    locked.unlock();
    if (done) {
        worker.join();
        return;
    }
    qCWarning(lcSonexa,
              "libvlc's audio output has not stopped after %lld s; it is left to stop "
              "by itself",
              qlonglong(kExitBound.count()));
    worker.detach();
}

void DeckReleaser::release(std::unique_ptr<VlcDeck> deck)
{
    const std::lock_guard locked(shared->lock);
    shared->decks.push_back(std::move(deck));
    shared->changed.notify_all();
}
