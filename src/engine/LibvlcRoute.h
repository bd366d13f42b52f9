#pragma once

#include "engine/AudioRoute.h"
#include "engine/output/SinkInfo.h"

#include <QByteArray>
#include <QList>

class PulseOutput;

// The sound of media with video, or of any file while no sound server answers the program's
// own output: libvlc's own audio output plays it, and libvlc answers for it. Through the sound
// server it plays to the sink chosen, as the program's own output does.
class LibvlcRoute : public AudioRoute {
public:
    explicit LibvlcRoute(const PulseOutput &server)
        : output(server)
    {}

    std::unique_ptr<VlcDeck> makeDeck(libvlc_instance_t *instance, const QString &path,
                                      qint64 startMs, double gain) override;
    void pause(VlcDeck &current, VlcDeck *next) override;
    qint64 time(VlcDeck &current) override;
    bool seek(VlcDeck &current, qint64 ms) override;
    EngineState state(const VlcDeck &current, const VlcDeck *next) override;
    int volume(VlcDeck &current) override;
    bool setVolume(VlcDeck &current, int percent) override;
    bool muted(VlcDeck &current) override;
    void toggleMute(VlcDeck &current) override;

    // False once libvlc has decoded a good part of the deck's file and no audio output took
    // any of it (none it tried works), with a warning, given once until an output plays.
    bool outputPlays(const VlcDeck &current);

    // Plays to the chosen sink while the server has one of that name, else to the server's
    // default; a current deck of this route moves there at once.
    void follow(const QList<SinkInfo> &sinks, const QString &chosen, VlcDeck *current);

private:
    const PulseOutput &output;
    // The sink decks play to; empty for the default.
    QByteArray sink;
    bool warnedUnheard = false;
};
