#include "engine/VlcPlayer.h"

#include "engine/VlcInstanceStart.h"
#include "platform/LocalFileName.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QObject>

#include <array>
#include <atomic>
#include <cstring>

namespace {

constexpr std::array kEngineEvents{
    libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerPlaying,    libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,     libvlc_MediaPlayerEndReached,
};

// libvlc keeps the reason for its last refusal per thread.
bool refused(const char *call, const char *reason = libvlc_errmsg())
{
    qCDebug(lcSonexa, "VlcPlayer: %s failed: %s", call, reason ? reason : "no reason given");
    return false;
}

struct PlayerRelease {
    void operator()(libvlc_media_player_t *p) const { libvlc_media_player_release(p); }
};
struct MediaRelease {
    void operator()(libvlc_media_t *p) const { libvlc_media_release(p); }
};

} // namespace

// One file and the libvlc media player that decodes it. The audio callbacks run on libvlc's
// decoder thread and only touch the output and the atomics.
struct VlcPlayer::Deck {
    VlcPlayer *owner = nullptr;
    QString path;
    std::unique_ptr<libvlc_media_t, MediaRelease> media;
    std::unique_ptr<libvlc_media_player_t, PlayerRelease> player;
    libvlc_event_manager_t *events = nullptr;
    bool attached = false;
    bool routed = false;
    bool started = false;
    // libvlc has handed over samples, and all of it (set on the decoder thread).
    std::atomic<bool> wrote{false};
    std::atomic<bool> delivered{false};
    std::atomic<bool> isCurrent{false};
    std::atomic<int> serial{0};
    // Where the samples of the next start begin, and the target of a seek under way (-1: none).
    std::atomic<qint64> startMs{0};
    std::atomic<qint64> seekTarget{-1};

    int state() const { return int(libvlc_media_player_get_state(player.get())); }
};

void VlcPlayer::DeckRelease::operator()(Deck *deck) const
{
    if (deck->attached) {
        // libvlc holds its event lock while a callback runs: once detached, none runs.
        for (const auto event : kEngineEvents)
            libvlc_event_detach(deck->events, event, &VlcPlayer::deckEvent, deck);
        libvlc_event_detach(deck->events, libvlc_MediaPlayerESAdded, &VlcPlayer::deckEvent, deck);
    }
    // Releasing stops the player and joins its threads: no audio callback runs after this.
    deck->player.reset();
    if (deck->routed)
        deck->owner->output.dropTrack(deck->serial);
    delete deck;
}

VlcPlayer::VlcPlayer() = default;

VlcPlayer::~VlcPlayer()
{
    // The players stop while they are released, and that stop reports an event: no callback
    // may run into a controller that is being torn down.
    release();
}

int VlcPlayer::type() const
{
    return EngineType::Vlc;
}

VlcInstanceStart::Factory VlcPlayer::instanceFactory()
{
    // libvlc prints its own errors (a broken file, say) to the terminal; like the program's
    // traces, they show only when traces are on.
    const bool traces = lcSonexa().isDebugEnabled();
    return [traces](QByteArray &reason) {
        // Lua serves web playlists, extensions and art fetched online; its scripts would be
        // tried on every file opened, on the way to the first sample.
        // libvlc makes a player's audio output as it makes the player, before the engine can
        // set which one: by default its PulseAudio output, which connects to the server (some
        // 3 ms) only to be replaced by the engine's choice. The dummy costs nothing.
        const char *const args[] = {"--no-video-title-show", "--no-keyboard-events",
                                    "--no-mouse-events",     "--no-lua",
                                    "--aout=adummy",         "--quiet"};
        libvlc_instance_t *instance = libvlc_new(int(std::size(args)) - (traces ? 1 : 0), args);
        // libvlc keeps the reason on the thread that asked, which need not be the engine's.
        if (!instance)
            reason = libvlc_errmsg();
        return instance;
    };
}

bool VlcPlayer::create(void *)
{
    QByteArray reason;
    libvlcInstance.reset(VlcInstanceStart::take(instanceFactory(), reason));
    if (!libvlcInstance)
        return refused("libvlc_new", reason.isEmpty() ? nullptr : reason.constData());
    receiver = std::make_unique<QObject>();
    return true;
}

void VlcPlayer::release()
{
    detachEvents();
    next.reset();
    current.reset();
    output.close();
    receiver.reset();
    libvlcInstance.reset();
}

bool VlcPlayer::routeAudio()
{
    if (output.isOpen())
        return true;
    const bool opened = output.open([this](PulseOutput::Report report, int serial) {
        // libpulse's thread, with the output locked: only queue.
        QMetaObject::invokeMethod(
            receiver.get(), [this, report, serial] { onReport(report, serial); },
            Qt::QueuedConnection);
    });
    if (!opened)
        qCDebug(lcSonexa, "VlcPlayer: no sound server: libvlc's own audio output plays");
    else
        output.setVolume(volume, muted);
    return opened;
}

VlcPlayer::DeckPtr VlcPlayer::makeDeck(const QString &path, bool routed, qint64 startMs)
{
    // The whole path goes to libvlc, however long, as the file system's bytes; one with a NUL
    // cannot, and libvlc would open the file named by what comes before it.
    if (path.contains(QChar::Null)) {
        qCDebug(lcSonexa, "VlcPlayer: a path with a NUL in it is opened by no one");
        return nullptr;
    }
    const QByteArray localPath = LocalFileName::encode(path);
    DeckPtr deck(new Deck);
    deck->owner = this;
    deck->path = path;
    deck->routed = routed;
    deck->startMs = startMs;
    deck->media.reset(libvlc_media_new_path(libvlcInstance.get(), localPath.constData()));
    if (!deck->media) {
        refused("libvlc_media_new_path");
        return nullptr;
    }
    // No subtitles for sound: libvlc would look for them by listing the whole folder on every
    // open, which in a folder of thousands of files holds up the start and the stop.
    libvlc_media_add_option(deck->media.get(), ":no-sub-autodetect-file");
    // FLAC's own decoder and packetizer are asked first. By default libvlc loads and tries
    // some fifteen others (Vorbis, Opus, MPEG audio, ...) before them, on the way to the first
    // sample. Any other format still finds its own.
    libvlc_media_add_option(deck->media.get(), ":codec=flac,any");
    libvlc_media_add_option(deck->media.get(), ":packetizer=flac,any");
    if (startMs > 0) {
        const QByteArray option = ":start-time=" + QByteArray::number(double(startMs) / 1000.0);
        libvlc_media_add_option(deck->media.get(), option.constData());
    }
    deck->player.reset(libvlc_media_player_new_from_media(deck->media.get()));
    if (!deck->player) {
        refused("libvlc_media_player_new_from_media");
        return nullptr;
    }
    deck->events = libvlc_media_player_event_manager(deck->player.get());
    // Keys and clicks in the video window belong to the program (context menu, double-click).
    libvlc_video_set_key_input(deck->player.get(), 0);
    libvlc_video_set_mouse_input(deck->player.get(), 0);
    if (routed) {
        libvlc_audio_set_format_callbacks(deck->player.get(), &VlcPlayer::audioSetup, nullptr);
        libvlc_audio_set_callbacks(deck->player.get(), &VlcPlayer::audioPlay, nullptr, nullptr,
                                   &VlcPlayer::audioFlush, &VlcPlayer::audioDrain, deck.get());
    } else {
        // What libvlc would pick by itself: the sound server while one answers, else ALSA.
        libvlc_audio_output_set(deck->player.get(), output.isOpen() ? "pulse" : "alsa");
    }
    setWindowOf(*deck);
    if (eventsAttached)
        attach(*deck);
    return deck;
}

void VlcPlayer::attach(Deck &deck)
{
    if (deck.attached || !deck.events || !eventCallback)
        return;
    for (const auto event : kEngineEvents)
        libvlc_event_attach(deck.events, event, &VlcPlayer::deckEvent, &deck);
    libvlc_event_attach(deck.events, libvlc_MediaPlayerESAdded, &VlcPlayer::deckEvent, &deck);
    deck.attached = true;
}

void VlcPlayer::startDeck(Deck &deck)
{
    deck.serial = ++serials;
    deck.seekTarget = -1;
    deck.started = true;
    deck.wrote = false;
    deck.delivered = false;
    libvlc_media_player_play(deck.player.get());
}

bool VlcPlayer::open(const QString &path)
{
    if (!libvlcInstance)
        return false;
    if (isPlaying())
        stop();
    DeckPtr deck = makeDeck(path, routeAudio());
    if (!deck)
        return false;
    dropNext();
    current = std::move(deck);
    current->isCurrent = true;
    output.dropAll();
    paused = false;
    output.setPaused(false);
    lastTime = 0;
    cachedLength = 0;
    return true;
}

void VlcPlayer::play()
{
    if (!current)
        return;
    if (paused || current->state() == libvlc_Paused) {
        paused = false;
        output.setPaused(false);
        // Every started deck, not only those libvlc reports paused: a pause asked for a moment
        // ago may not have reached libvlc's input yet, and would then hold it paused for good.
        for (Deck *deck : {current.get(), next.get()}) {
            if (deck && deck->started)
                libvlc_media_player_set_pause(deck->player.get(), 0);
        }
        startNextIfDue();
        return;
    }
    // A server that went away may be back; without one, libvlc's own output plays.
    const bool routed = routeAudio();
    if (current->routed != routed) {
        DeckPtr deck = makeDeck(current->path, routed, current->startMs);
        if (!deck)
            return;
        current = std::move(deck);
        current->isCurrent = true;
    }
    lastTime = current->startMs;
    startDeck(*current);
}

bool VlcPlayer::isPlaying()
{
    return getState() == EngineState::Playing;
}

void VlcPlayer::pause()
{
    if (!current)
        return;
    if (!current->routed) {
        libvlc_media_player_pause(current->player.get());
        return;
    }
    // The stream stops at once; libvlc stops delivering soon after.
    paused = true;
    output.setPaused(true);
    for (Deck *deck : {current.get(), next.get()}) {
        if (deck && deck->started)
            libvlc_media_player_set_pause(deck->player.get(), 1);
    }
}

void VlcPlayer::stop()
{
    dropNext();
    if (current)
        libvlc_media_player_stop(current->player.get());
    output.dropAll();
    paused = false;
    output.setPaused(false);
    lastTime = 0;
    cachedLength = 0;
}

qint64 VlcPlayer::getTime()
{
    if (!current)
        return 0;
    if (!current->routed)
        return libvlc_media_player_get_time(current->player.get());
    // Until libvlc flushes for a seek, what the output holds is from before it: the target
    // stands.
    if (current->seekTarget >= 0)
        return lastTime;
    // What has been heard, not what libvlc has decoded.
    const qint64 heard = output.heardMs(current->serial);
    if (heard >= 0)
        lastTime = heard;
    return lastTime;
}

qint64 VlcPlayer::getLength()
{
    if (!current)
        return 0;
    if (cachedLength <= 0)
        cachedLength = libvlc_media_player_get_length(current->player.get());
    return cachedLength;
}

void VlcPlayer::setTime(qint64 ms)
{
    if (!current)
        return;
    // libvlc ignores a seek before the file plays: it starts there instead.
    if (!current->started) {
        startAgainAt(ms);
        return;
    }
    // Stopped or played out, there is nothing to move, as with libvlc's own seek: starting
    // the file again from the target would play what the user stopped.
    const int state = getState();
    if (state == EngineState::Stopped || state == EngineState::Ended || state == libvlc_Error)
        return;
    if (!current->routed) {
        libvlc_media_player_set_time(current->player.get(), ms);
        return;
    }
    dropNext();
    // libvlc tells where the samples after a seek begin only by flushing what came before.
    // It does not flush a file that has delivered nothing yet, and it may no longer seek one
    // that it has delivered whole: those start again from the target instead.
    if (!current->wrote || current->delivered || current->state() == libvlc_Ended) {
        startAgainAt(ms);
        return;
    }
    current->seekTarget = ms;
    lastTime = ms;
    libvlc_media_player_set_time(current->player.get(), ms);
}

int VlcPlayer::getVolume()
{
    if (!current)
        return 0;
    return current->routed ? volume : libvlc_audio_get_volume(current->player.get());
}

bool VlcPlayer::setVolume(int percent)
{
    if (!current)
        return false;
    if (!current->routed)
        return libvlc_audio_set_volume(current->player.get(), percent) == 0;
    volume = percent;
    output.setVolume(volume, muted);
    return true;
}

int VlcPlayer::getState()
{
    if (!current)
        return 0;
    const int state = current->state();
    if (!current->routed)
        return state;
    // libvlc is done with a file a second before it has all been heard. A queued file that
    // has delivered nothing by then (it cannot be read) is not waited for.
    const bool heardStill =
        state == libvlc_Ended &&
        (output.holds(current->serial) || (nextFeeds() && output.reached(next->serial)));
    if (heardStill || (state == libvlc_Playing && paused))
        return paused ? EngineState::Paused : EngineState::Playing;
    return state;
}

void VlcPlayer::setWindow(quintptr id)
{
    window = id;
    if (current)
        setWindowOf(*current);
}

void VlcPlayer::setWindowOf(Deck &deck)
{
#if defined(Q_OS_WIN)
    libvlc_media_player_set_hwnd(deck.player.get(), reinterpret_cast<void *>(window));
#elif defined(Q_OS_MACOS)
    libvlc_media_player_set_nsobject(deck.player.get(), reinterpret_cast<void *>(window));
#else
    // Only an X11 window can be handed over; elsewhere (offscreen, Wayland) video stays off.
    if (window && QGuiApplication::platformName() == u"xcb")
        libvlc_media_player_set_xwindow(deck.player.get(), quint32(window));
#endif
}

bool VlcPlayer::getMute()
{
    if (!current)
        return false;
    if (current->routed)
        return muted;
    // libvlc answers -1 while there is no audio output; that counts as muted.
    return libvlc_audio_get_mute(current->player.get()) != 0;
}

void VlcPlayer::setMute()
{
    if (!current)
        return;
    if (!current->routed) {
        libvlc_audio_set_mute(current->player.get(), getMute() ? 0 : 1);
        return;
    }
    muted = !muted;
    output.setVolume(volume, muted);
}

bool VlcPlayer::hasVideo()
{
    // The count is -1 while no input runs; only a real video track counts.
    return current && libvlc_video_get_track_count(current->player.get()) > 0;
}

bool VlcPlayer::queueNext(const QString &path)
{
    if (path.isEmpty() || !current || !current->routed || !output.isOpen()) {
        dropNext();
        return false;
    }
    if (next && next->path == path)
        return true;
    dropNext();
    next = makeDeck(path, true);
    if (!next)
        return false;
    // The current file may have been delivered already.
    startNextIfDue();
    return true;
}

bool VlcPlayer::playsThroughOwnOutput() const
{
    return current && current->routed;
}

void VlcPlayer::dropNext()
{
    next.reset();
}

bool VlcPlayer::nextFeeds() const
{
    if (!next || !next->started)
        return false;
    const int state = next->state();
    if (state == libvlc_Error)
        return false;
    if (state == libvlc_Ended || state == libvlc_Stopped)
        return output.holds(next->serial);
    return true;
}

void VlcPlayer::onReport(PulseOutput::Report report, int serial)
{
    switch (report) {
    case PulseOutput::Report::TrackHeard:
        if (next && next->serial == serial) {
            // The first sample of the queued file is being heard: it is the current one now.
            current = std::move(next);
            current->isCurrent = true;
            lastTime = 0;
            cachedLength = 0;
            qCDebug(lcSonexa, "VlcPlayer: now playing %s", qUtf8Printable(current->path));
            emitEvent(libvlc_MediaPlayerMediaChanged);
        }
        break;
    case PulseOutput::Report::TrackEnded:
        if (current && current->serial == serial && !nextFeeds())
            emitEvent(libvlc_MediaPlayerEndReached);
        break;
    case PulseOutput::Report::ServerLost:
        qCDebug(lcSonexa, "VlcPlayer: the sound server went away: playback stops");
        dropNext();
        if (current)
            libvlc_media_player_stop(current->player.get());
        paused = false;
        emitEvent(libvlc_MediaPlayerStopped);
        break;
    }
}

void VlcPlayer::startAgainAt(qint64 ms)
{
    const bool started = current->started;
    DeckPtr deck = makeDeck(current->path, current->routed, ms);
    if (!deck)
        return;
    current = std::move(deck);
    current->isCurrent = true;
    output.dropAll();
    lastTime = ms;
    if (!started)
        return;
    startDeck(*current);
    if (paused)
        libvlc_media_player_set_pause(current->player.get(), 1);
}

void VlcPlayer::onDrained(int serial)
{
    if (!current || current->serial != serial)
        return;
    // A seek asked for just as libvlc delivered the last of the file may never be made.
    const qint64 target = current->seekTarget;
    if (target >= 0) {
        startAgainAt(target);
        return;
    }
    startNextIfDue();
}

void VlcPlayer::startNextIfDue()
{
    // While paused it waits: started, it would decode into the output while nothing plays it.
    if (next && !next->started && current && current->delivered && !paused)
        startDeck(*next);
}

void VlcPlayer::onVideo(int serial)
{
    if (!current || current->serial != serial || !current->routed)
        return;
    // Sound and picture keep together only through libvlc's own output.
    qCDebug(lcSonexa, "VlcPlayer: %s has video: libvlc's own audio output plays",
            qUtf8Printable(current->path));
    const qint64 at = libvlc_media_player_get_time(current->player.get());
    DeckPtr deck = makeDeck(current->path, false, qMax<qint64>(0, at));
    if (!deck)
        return;
    dropNext();
    current = std::move(deck);
    current->isCurrent = true;
    output.dropAll();
    startDeck(*current);
}

void VlcPlayer::emitEvent(libvlc_event_e type)
{
    if (!eventCallback || !eventsAttached)
        return;
    libvlc_event_t event{};
    event.type = type;
    eventCallback(&event, nullptr);
}

void VlcPlayer::setEventCallback(libvlc_callback_t callback)
{
    eventCallback = callback;
}

void VlcPlayer::attachEvents()
{
    if (!eventCallback || eventsAttached)
        return;
    eventsAttached = true;
    for (Deck *deck : {current.get(), next.get()}) {
        if (deck)
            attach(*deck);
    }
}

void VlcPlayer::detachEvents()
{
    eventsAttached = false;
    for (Deck *deck : {current.get(), next.get()}) {
        if (!deck || !deck->attached)
            continue;
        for (const auto event : kEngineEvents)
            libvlc_event_detach(deck->events, event, &VlcPlayer::deckEvent, deck);
        libvlc_event_detach(deck->events, libvlc_MediaPlayerESAdded, &VlcPlayer::deckEvent, deck);
        deck->attached = false;
    }
}

void VlcPlayer::deckEvent(const libvlc_event_t *event, void *data)
{
    // libvlc's event thread: the current file's events go on; of the queued file's, only the
    // time, which keeps the bar moving while the end of the current one is heard.
    auto *deck = static_cast<Deck *>(data);
    VlcPlayer *owner = deck->owner;
    if (event->type == libvlc_MediaPlayerESAdded) {
        if (event->u.media_player_es_changed.i_type == libvlc_track_video && deck->routed) {
            const int serial = deck->serial;
            QMetaObject::invokeMethod(
                owner->receiver.get(), [owner, serial] { owner->onVideo(serial); },
                Qt::QueuedConnection);
        }
        return;
    }
    if (deck->isCurrent || event->type == libvlc_MediaPlayerTimeChanged)
        owner->eventCallback(event, nullptr);
}

int VlcPlayer::audioSetup(void **data, char *format, unsigned *rate, unsigned *channels)
{
    // libvlc 3.0's callback output takes nothing but S16N (it refuses S32N and FL32), so a
    // 24-bit file reaches the output at 16 bits.
    auto *deck = static_cast<Deck *>(*data);
    std::memcpy(format, "S16N", 4);
    deck->owner->output.beginTrack(deck->serial, int(*rate), int(*channels), deck->startMs);
    return 0;
}

void VlcPlayer::audioPlay(void *data, const void *samples, unsigned count, int64_t)
{
    auto *deck = static_cast<Deck *>(data);
    deck->wrote = true;
    deck->owner->output.write(deck->serial, samples, int(count));
}

void VlcPlayer::audioFlush(void *data, int64_t)
{
    // libvlc flushes when it seeks, and when it stops after the whole file was delivered;
    // only a seek drops what is queued: the samples that follow start at the target.
    auto *deck = static_cast<Deck *>(data);
    qint64 from = deck->seekTarget;
    if (from < 0)
        return;
    deck->owner->output.restartTrack(deck->serial, from);
    // Cleared only now, so that the time never reads the old position in between; a seek
    // asked for meanwhile stays pending for the flush it brings.
    deck->seekTarget.compare_exchange_strong(from, -1);
}

void VlcPlayer::audioDrain(void *data)
{
    // libvlc has delivered the whole file: time to start the next one.
    auto *deck = static_cast<Deck *>(data);
    VlcPlayer *owner = deck->owner;
    const int serial = deck->serial;
    deck->delivered = true;
    owner->output.endTrack(serial);
    QMetaObject::invokeMethod(
        owner->receiver.get(), [owner, serial] { owner->onDrained(serial); }, Qt::QueuedConnection);
}
