#pragma once

#include "engine/AudioRoute.h"
#include "engine/output/PulseOutput.h"

// The sound of audio files while a sound server answers: decoded by libvlc, played by the
// program's own output, where the next file follows the current one without a gap. The
// position is what has been heard, and pause, volume and mute are the output's.
class OwnOutputRoute : public AudioRoute {
public:
    explicit OwnOutputRoute(PulseOutput &server)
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

    // Connects the output unless it is open; false, with one warning until it connects
    // again, when no server takes the connection.
    bool connect(const PulseOutput::Reporter &reporter, const SinkChoice::Reporter &sinkReporter);
    // The output told that the track of the serial stalls: libvlc's input of both decks is
    // held until it flows. False for a track of neither deck.
    bool stall(int serial, VlcDeck &current, VlcDeck *next);
    // The output told that a track flows (serial 0: the server has answered).
    void flow(int serial, VlcDeck *current, VlcDeck *next);

    // Whether the queued deck has started and still has sound to give.
    bool feeds(const VlcDeck *next) const;
    bool isPaused() const { return paused; }
    // Out of pause; the decks are resumed by the engine.
    void resume();
    // A deck starts at ms: the position reads that until it is heard.
    void startAt(qint64 ms) { lastTime = ms; }
    // The output's level, after it connects again.
    void applyVolume();
    // The libvlc audio output module that hands the decks' samples over at their full depth;
    // null for libvlc's own callback output, which hands them over at 16 bits.
    void deliverThrough(const char *module) { deliveringModule = module; }

private:
    PulseOutput &output;
    const char *deliveringModule = nullptr;
    bool paused = false;
    bool warnedUnconnected = false;
    int stalledSerial = 0;
    qint64 lastTime = 0;
    int level = 100;
    bool silenced = false;
};
