#pragma once

#include "engine/MediaPlayer.h"

#include <QtGlobal>

#include <memory>

class QString;
class VlcDeck;
struct libvlc_instance_t;

// The way the current file's sound reaches the listener, and what follows from it for pausing,
// the position, the state, the volume and mute. The engine holds one route of each kind and
// asks the one its current deck was made for.
class AudioRoute {
public:
    virtual ~AudioRoute() = default;

    // A deck whose sound goes this way, scaled by gain where the way can; null when libvlc
    // cannot open the path.
    virtual std::unique_ptr<VlcDeck> makeDeck(libvlc_instance_t *instance, const QString &path,
                                              qint64 startMs, double gain) = 0;
    virtual void pause(VlcDeck &current, VlcDeck *next) = 0;
    virtual qint64 time(VlcDeck &current) = 0;
    // False when the deck cannot be moved and must start again at ms instead.
    virtual bool seek(VlcDeck &current, qint64 ms) = 0;
    virtual EngineState state(const VlcDeck &current, const VlcDeck *next) = 0;
    virtual int volume(VlcDeck &current) = 0;
    virtual bool setVolume(VlcDeck &current, int percent) = 0;
    virtual bool muted(VlcDeck &current) = 0;
    virtual void toggleMute(VlcDeck &current) = 0;
};
