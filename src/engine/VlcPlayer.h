#pragma once

#include "engine/MediaPlayer.h"
#include "engine/VlcInstanceStart.h"
#include "engine/output/PulseOutput.h"

#include <QString>

#include <vlc/vlc.h>

#include <memory>

class QObject;

// The media engine over libvlc. libvlc decodes; while a sound server answers, the decoded
// audio goes to the program's own output (PulseOutput), where the next file of a folder can
// follow the current one without a gap. Without a server, or for media with video, libvlc's
// own audio output plays as it always did.
//
// Each opened file gets a libvlc media player of its own (a deck): the one being heard, and the
// one queued to follow it, started once libvlc has delivered the whole current file. When the
// output plays the first sample of the queued file, it becomes the current one and the engine
// reports libvlc_MediaPlayerMediaChanged through the event callback.
class VlcPlayer : public MediaPlayer {
public:
    VlcPlayer();
    ~VlcPlayer() override;
    Q_DISABLE_COPY_MOVE(VlcPlayer)

    int type() const override;
    bool create(void *window) override;
    void release() override;
    bool open(const QString &path) override;
    void play() override;
    bool isPlaying() override;
    void pause() override;
    void stop() override;
    qint64 getTime() override;
    qint64 getLength() override;
    void setTime(qint64 ms) override;
    int getVolume() override;
    bool setVolume(int percent) override;
    int getState() override;
    void setWindow(quintptr window) override;
    bool getMute() override;
    void setMute() override;
    bool hasVideo() override;
    bool queueNext(const QString &path) override;

    // Whether the current file plays through the program's own output.
    bool playsThroughOwnOutput() const;

    // Makes libvlc instances with the engine's options; null, with libvlc's reason, when one
    // cannot be made. Whether traces are on is read here, on the calling thread. The maker uses
    // nothing of Qt, so it may run on a thread of its own before the application object
    // exists: Qt takes the first thread that uses it for the main thread.
    static VlcInstanceStart::Factory instanceFactory();

    // libvlc calls the callback on its own event thread, with null user data; the engine
    // calls it on the GUI thread for the events it makes itself.
    void setEventCallback(libvlc_callback_t callback);
    void attachEvents();

protected:
    libvlc_instance_t *instance() const { return libvlcInstance.get(); }

private:
    struct Deck;
    struct DeckRelease {
        void operator()(Deck *deck) const;
    };
    using DeckPtr = std::unique_ptr<Deck, DeckRelease>;
    struct InstanceRelease {
        void operator()(libvlc_instance_t *p) const { libvlc_release(p); }
    };

    static void deckEvent(const libvlc_event_t *event, void *deck);
    static int audioSetup(void **deck, char *format, unsigned *rate, unsigned *channels);
    static void audioPlay(void *deck, const void *samples, unsigned count, int64_t pts);
    static void audioFlush(void *deck, int64_t pts);
    static void audioDrain(void *deck);

    DeckPtr makeDeck(const QString &path, bool routed, qint64 startMs = 0);
    void attach(Deck &deck);
    void setWindowOf(Deck &deck);
    void startDeck(Deck &deck);
    // Replaces the current file's player with one that starts at ms.
    void startAgainAt(qint64 ms);
    void dropNext();
    // Starts the queued file once the current one has been delivered, unless paused.
    void startNextIfDue();
    bool nextFeeds() const;
    bool routeAudio();
    void onReport(PulseOutput::Report report, int serial);
    void onDrained(int serial);
    void onVideo(int serial);
    void emitEvent(libvlc_event_e type);
    void detachEvents();

    // Declared in reverse release order: members are destroyed bottom-up, so the decks go
    // before the output they feed and before the library instance.
    std::unique_ptr<libvlc_instance_t, InstanceRelease> libvlcInstance;
    PulseOutput output;
    // Posts from libvlc's and libpulse's threads land here, on the GUI thread; it goes first
    // at release, after every thread that posts has stopped.
    std::unique_ptr<QObject> receiver;
    DeckPtr current;
    DeckPtr next;
    libvlc_callback_t eventCallback = nullptr;
    bool eventsAttached = false;
    quintptr window = 0;
    int serials = 0;
    bool paused = false;
    qint64 lastTime = 0;
    int volume = 100;
    bool muted = false;
};
