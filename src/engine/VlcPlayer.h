#pragma once

#include "engine/DeckReleaser.h"
#include "engine/LibvlcRoute.h"
#include "engine/MediaPlayer.h"
#include "engine/OwnOutputRoute.h"
#include "engine/VlcDeck.h"
#include "engine/output/PulseOutput.h"

#include <QString>

#include <memory>

class QObject;

// The media engine over libvlc. libvlc decodes; while a sound server answers, the decoded
// audio goes to the program's own output (PulseOutput), where the next file of a folder can
// follow the current one without a gap. Without a server, or for media whose video libvlc draws
// (not on Wayland), libvlc's own audio output plays.
//
// Each opened file gets a deck (a libvlc media player) of its own: the one being heard, and the
// one queued to follow it, started once libvlc has delivered the whole current file. When the
// output plays the first sample of the queued file, it becomes the current one and the engine
// tells NextStarted.
class VlcPlayer : public MediaPlayer, private VlcDeck::Listener {
public:
    VlcPlayer();
    ~VlcPlayer() override;
    Q_DISABLE_COPY_MOVE(VlcPlayer)

    int type() const override;
    bool create() override;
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
    EngineState getState() override;
    void setWindow(quintptr window) override;
    bool getMute() override;
    void toggleMute() override;
    bool hasVideo() override;
    bool queueNext(const QString &path) override;
    QList<SinkInfo> soundOutputs() const override { return sinks; }
    void setSoundOutput(const QString &name) override;

    // Whether the current file plays through the program's own output.
    bool playsThroughOwnOutput() const;

protected:
    libvlc_instance_t *instance() const { return libvlcInstance.get(); }
    // libvlc's player of the current file; null before a file is opened.
    libvlc_media_player_t *currentPlayer() const { return current ? current->player() : nullptr; }

private:
    struct InstanceRelease {
        void operator()(libvlc_instance_t *p) const { libvlc_release(p); }
    };

    void deckEvent(EngineEvent event) override;
    void deckHasVideo(int serial) override;
    void deckDelivered(int serial) override;

    // The program's own output once it is connected, else libvlc's.
    AudioRoute &availableRoute();
    // The route of the current deck, which must exist.
    AudioRoute &route();
    std::unique_ptr<VlcDeck> newDeck(const QString &path, AudioRoute &route, qint64 startMs);
    // Makes a deck for the file, to start at startMs, the current one, in place of the current
    // and the queued one; false, with nothing changed, when libvlc cannot open the file.
    bool makeCurrent(QString path, AudioRoute &route, qint64 startMs);
    void start(VlcDeck &deck);
    // Stops the current deck. libvlc's stop waits for libvlc's own output, which may not
    // answer: such a deck is let go, and a new one for the file waits for Play.
    void halt();
    // A deck of libvlc's own output is released off this thread, as its stop may wait; any
    // other, here.
    void retire(std::unique_ptr<VlcDeck> deck);
    // Replaces the current deck with one that starts at ms, playing if the current one was.
    void startAgainAt(qint64 ms);
    // Starts the queued file once the current one has been delivered, unless paused.
    void startNextIfDue();
    void onReport(PulseOutput::Report report, int serial);
    // Queued behind what the decks have posted, so that the listener hears it in order.
    void post(EngineEvent event);

    // Declared in reverse release order: members are destroyed bottom-up, so the decks go
    // before the output they feed and before the library instance. The decks let go hold
    // neither, only libvlc's own hold on the instance; the releaser waits for them last.
    DeckReleaser releaser;
    std::unique_ptr<libvlc_instance_t, InstanceRelease> libvlcInstance;
    PulseOutput output;
    OwnOutputRoute ownRoute{output};
    LibvlcRoute libvlcRoute{output};
    // Posts from libvlc's and libpulse's threads land here, on the GUI thread; it goes after
    // the decks and the output, once no thread posts any more, and drops what is still queued.
    std::unique_ptr<QObject> receiver;
    std::unique_ptr<VlcDeck> current;
    std::unique_ptr<VlcDeck> next;
    quintptr window = 0;
    int serials = 0;
    // The server's sinks, as the output last told, and the one chosen.
    QList<SinkInfo> sinks;
    QString chosenSink;
};
