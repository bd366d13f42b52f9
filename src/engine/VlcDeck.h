#pragma once

#include "engine/MediaPlayer.h"

#include <QString>

#include <vlc/vlc.h>

#include <atomic>
#include <memory>

class PulseOutput;
class QObject;

// One file and the libvlc media player that decodes it, with its events and, when its sound
// goes to the program's own output, the audio callbacks that feed that output. libvlc calls
// both on threads of its own; what the engine acts on is posted to the receiver's thread.
class VlcDeck {
public:
    // Told on the receiver's thread, in the order libvlc reported.
    class Listener {
    public:
        // An event of the current deck, or the time of any deck.
        virtual void deckEvent(EngineEvent event) = 0;
        // The file has video that libvlc draws.
        virtual void deckHasVideo(int serial) = 0;
        // libvlc has delivered the whole file to the output.
        virtual void deckDelivered(int serial) = 0;

    protected:
        ~Listener() = default;
    };

    // A deck for the file at path that starts at startMs. Its samples go to feed, delivered
    // by the libvlc audio output module aout (libvlc's own callback output when aout is null),
    // scaled there by gain; or, when feed is null, to libvlc's audio output aout, scaled by
    // libvlc's equalizer (from -32 to +8 dB). Null when libvlc cannot open the path.
    static std::unique_ptr<VlcDeck> make(libvlc_instance_t *instance, const QString &path,
                                         PulseOutput *feed, const char *aout, qint64 startMs,
                                         double gain);
    // Stops the player and joins its threads: no callback runs into the deck afterwards.
    ~VlcDeck();
    Q_DISABLE_COPY_MOVE(VlcDeck)

    // Reports flow to the listener through the receiver from here on.
    void listen(QObject *receiver, Listener *listener);
    // Its player's events are told no more from here on; none is on its way from libvlc's
    // threads once this returns. Decks of libvlc's own output then feed the listener nothing.
    void quiet();
    void setWindow(quintptr window);

    // Starts decoding as the track with this serial.
    void start(int serial);
    void setPaused(bool paused);
    // Whether the last pause or play asked of the started deck was a pause; libvlc carries it
    // out on its own thread, a moment later.
    bool pauseAsked() const { return pausing; }
    // Holds libvlc's input while the output takes nothing: it would read on into memory.
    // Separate from the pause asked for, which it neither tells nor changes.
    void hold(bool hold);
    void stop();
    // Moves libvlc to ms; with the own output, the samples after the flush begin there.
    void seek(qint64 ms);
    // A seek libvlc has not flushed for yet: its target, else -1.
    qint64 pendingSeek() const { return seekTarget; }

    libvlc_media_player_t *player() const { return mediaPlayer.get(); }
    libvlc_media_t *item() const { return media.get(); }
    const QString &path() const { return filePath; }
    EngineState state() const;
    bool feedsOutput() const { return output != nullptr; }
    int serial() const { return trackSerial; }
    qint64 startMs() const { return startAt; }
    bool started() const { return wasStarted; }
    // libvlc has handed over samples, and all of them.
    bool wrote() const { return wroteSome; }
    bool delivered() const { return deliveredAll; }
    // Only the current deck's events go on, apart from the time.
    void setCurrent(bool current) { isCurrent = current; }

private:
    struct PlayerRelease {
        void operator()(libvlc_media_player_t *p) const { libvlc_media_player_release(p); }
    };
    struct MediaRelease {
        void operator()(libvlc_media_t *p) const { libvlc_media_release(p); }
    };

    VlcDeck(const QString &path, PulseOutput *feed, qint64 startMs, double gain);
    void post(void (*call)(Listener &, int), int value);
    void applyPause();

    static void onEvent(const libvlc_event_t *event, void *deck);
    static int audioSetup(void **deck, char *format, unsigned *rate, unsigned *channels);
    static void audioPlay(void *deck, const void *samples, unsigned count, int64_t pts);
    static void audioFlush(void *deck, int64_t pts);
    static void audioDrain(void *deck);

    QString filePath;
    PulseOutput *output;
    const qint64 startAt;
    const double gain;
    std::unique_ptr<libvlc_media_t, MediaRelease> media;
    std::unique_ptr<libvlc_media_player_t, PlayerRelease> mediaPlayer;
    libvlc_event_manager_t *events = nullptr;
    QObject *receiver = nullptr;
    Listener *listener = nullptr;
    bool listening = false;
    bool wasStarted = false;
    bool pausing = false;
    bool held = false;
    // Whether libvlc decodes the pictures of a file with video; set before any event is told.
    bool drawsVideo = true;
    // Read and written on libvlc's threads as well.
    std::atomic<bool> wroteSome{false};
    std::atomic<bool> deliveredAll{false};
    std::atomic<bool> isCurrent{false};
    std::atomic<int> trackSerial{0};
    std::atomic<qint64> seekTarget{-1};
};
