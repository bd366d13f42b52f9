#pragma once

#include <QtGlobal>

#include <memory>
#include <thread>

class VlcDeck;

// Releases decks that play through libvlc's own audio output on a thread of its own. Stopping
// such a player waits for its output, and an output whose device or sound server has stopped
// answering holds it for a minute or more. The decks handed over tell nothing any more and
// feed nothing of the program's; they are released in the order they came.
class DeckReleaser {
public:
    DeckReleaser();
    // Waits until every deck handed over has been released, and the thread has ended, for a
    // few seconds at most: past that, the thread is left to end by itself, with the decks
    // still on it.
    ~DeckReleaser();
    Q_DISABLE_COPY_MOVE(DeckReleaser)

    // The deck must tell nothing any more (VlcDeck::quiet).
    void release(std::unique_ptr<VlcDeck> deck);

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread worker;
};
