#include "engine/VlcPlayer.h"

#include "engine/VlcOptions.h"
#include "engine/vlcmodule/PcmOutputModule.h"
#include "platform/Log.h"

#include <QObject>

#include <utility>

VlcPlayer::VlcPlayer() = default;

VlcPlayer::~VlcPlayer()
{
    // The players stop while they are released, and that stop reports an event: no report may
    // reach a controller that is being torn down.
    release();
}

int VlcPlayer::type() const
{
    return EngineType::Vlc;
}

bool VlcPlayer::create()
{
    QByteArray reason;
    libvlcInstance.reset(VlcInstanceStart::take(VlcOptions::instanceFactory(), reason));
    if (!libvlcInstance) {
        qCDebug(lcSonexa, "VlcPlayer: libvlc_new failed: %s",
                reason.isEmpty() ? "no reason given" : reason.constData());
        return false;
    }
    receiver = std::make_unique<QObject>();
    ownRoute.deliverThrough(PcmOutputModule::loaded(libvlcInstance.get()) ? PcmOutputModule::kName
                                                                          : nullptr);
    return true;
}

void VlcPlayer::release()
{
    next.reset();
    retire(std::move(current));
    output.close();
    receiver.reset();
    libvlcInstance.reset();
}

AudioRoute &VlcPlayer::availableRoute()
{
    // Both are told on libpulse's and libvlc's threads, with the output locked: they only
    // queue.
    const auto reporter = [this](PulseOutput::Report report, int serial) {
        QMetaObject::invokeMethod(
            receiver.get(), [this, report, serial] { onReport(report, serial); },
            Qt::QueuedConnection);
    };
    const auto sinkReporter = [this](const QList<SinkInfo> &now) {
        QMetaObject::invokeMethod(
            receiver.get(),
            [this, now] {
                sinks = now;
                libvlcRoute.follow(sinks, chosenSink, current.get());
            },
            Qt::QueuedConnection);
    };
    if (!ownRoute.connect(reporter, sinkReporter))
        return libvlcRoute;
    return ownRoute;
}

AudioRoute &VlcPlayer::route()
{
    if (current->feedsOutput())
        return ownRoute;
    return libvlcRoute;
}

std::unique_ptr<VlcDeck> VlcPlayer::newDeck(const QString &path, AudioRoute &to, qint64 startMs)
{
    std::unique_ptr<VlcDeck> deck = to.makeDeck(libvlcInstance.get(), path, startMs, gainFor(path));
    if (!deck)
        return nullptr;
    deck->setWindow(window);
    deck->listen(receiver.get(), this);
    return deck;
}

bool VlcPlayer::makeCurrent(QString path, AudioRoute &to, qint64 startMs)
{
    std::unique_ptr<VlcDeck> deck = newDeck(path, to, startMs);
    if (!deck)
        return false;
    next.reset();
    retire(std::exchange(current, std::move(deck)));
    current->setCurrent(true);
    output.dropAll();
    ownRoute.startAt(startMs);
    return true;
}

void VlcPlayer::start(VlcDeck &deck)
{
    deck.start(++serials);
}

bool VlcPlayer::open(const QString &path)
{
    if (!libvlcInstance)
        return false;
    if (isPlaying())
        stop();
    if (!makeCurrent(path, availableRoute(), 0))
        return false;
    ownRoute.resume();
    cachedLength = 0;
    return true;
}

void VlcPlayer::play()
{
    if (!current)
        return;
    if (ownRoute.isPaused() || current->pauseAsked() || current->state() == EngineState::Paused) {
        ownRoute.resume();
        // Every started deck, not only those libvlc reports paused: a pause asked for a moment
        // ago may not have reached libvlc's input yet, and would then hold it paused for good.
        current->setPaused(false);
        if (next)
            next->setPaused(false);
        startNextIfDue();
        post(EngineEvent::Playing);
        return;
    }
    // On its way, its sound perhaps waiting for the server: starting again would only lose
    // the place.
    const EngineState state = current->state();
    if (current->started() && (state == EngineState::Opening || state == EngineState::Buffering ||
                               state == EngineState::Playing))
        return;
    // A server that went away may be back; without one, libvlc's own output plays.
    AudioRoute &wanted = availableRoute();
    if (&wanted != &route() && !makeCurrent(current->path(), wanted, current->startMs()))
        return;
    ownRoute.startAt(current->startMs());
    start(*current);
}

bool VlcPlayer::isPlaying()
{
    return getState() == EngineState::Playing;
}

void VlcPlayer::pause()
{
    if (!current)
        return;
    route().pause(*current, next.get());
    // Told as it is asked for: the own output is silent at once; libvlc tells its pause late,
    // not at all once it has delivered the whole file, and late again when its output hangs.
    post(EngineEvent::Paused);
}

void VlcPlayer::stop()
{
    next.reset();
    halt();
    output.dropAll();
    ownRoute.resume();
    ownRoute.startAt(0);
    cachedLength = 0;
}

void VlcPlayer::halt()
{
    if (!current)
        return;
    if (current->feedsOutput()) {
        current->stop();
        return;
    }
    const bool started = current->started();
    if (!makeCurrent(current->path(), libvlcRoute, 0))
        retire(std::move(current));
    // The deck let go tells nothing more.
    if (started)
        post(EngineEvent::Stopped);
}

void VlcPlayer::retire(std::unique_ptr<VlcDeck> deck)
{
    if (deck && !deck->feedsOutput()) {
        deck->quiet();
        releaser.release(std::move(deck));
    }
}

qint64 VlcPlayer::getTime()
{
    return current ? route().time(*current) : 0;
}

qint64 VlcPlayer::getLength()
{
    if (!current)
        return 0;
    if (cachedLength <= 0)
        cachedLength = libvlc_media_player_get_length(current->player());
    return cachedLength;
}

void VlcPlayer::setTime(qint64 ms)
{
    if (!current)
        return;
    // libvlc ignores a seek before the file plays: it starts there instead.
    if (!current->started()) {
        startAgainAt(ms);
        return;
    }
    // Stopped or played out, there is nothing to move, as with libvlc's own seek: starting
    // the file again from the target would play what the user stopped.
    const EngineState state = getState();
    if (state == EngineState::Stopped || state == EngineState::Ended || state == EngineState::Error)
        return;
    // What was queued to follow came after the old position.
    next.reset();
    if (!route().seek(*current, ms))
        startAgainAt(ms);
}

int VlcPlayer::getVolume()
{
    return current ? route().volume(*current) : 0;
}

bool VlcPlayer::setVolume(int percent)
{
    return current && route().setVolume(*current, percent);
}

EngineState VlcPlayer::getState()
{
    return current ? route().state(*current, next.get()) : EngineState::None;
}

void VlcPlayer::setWindow(quintptr id)
{
    window = id;
    if (current)
        current->setWindow(window);
}

bool VlcPlayer::getMute()
{
    return current && route().muted(*current);
}

void VlcPlayer::toggleMute()
{
    if (current)
        route().toggleMute(*current);
}

bool VlcPlayer::hasVideo()
{
    // The count is -1 while no input runs; only a real video track counts.
    return current && libvlc_video_get_track_count(current->player()) > 0;
}

bool VlcPlayer::queueNext(const QString &path)
{
    if (path.isEmpty() || !current || !current->feedsOutput() || !output.isOpen()) {
        next.reset();
        return false;
    }
    if (next && next->path() == path)
        return true;
    next.reset();
    next = newDeck(path, ownRoute, 0);
    if (!next)
        return false;
    // The current file may have been delivered already.
    startNextIfDue();
    return true;
}

void VlcPlayer::setSoundOutput(const QString &name)
{
    chosenSink = name;
    output.chooseSink(name);
    libvlcRoute.follow(sinks, chosenSink, current.get());
}

bool VlcPlayer::playsThroughOwnOutput() const
{
    return current && current->feedsOutput();
}

void VlcPlayer::startNextIfDue()
{
    // While paused it waits: started, it would decode into the output while nothing plays it.
    if (next && !next->started() && current && current->delivered() && !ownRoute.isPaused())
        start(*next);
}

void VlcPlayer::startAgainAt(qint64 ms)
{
    const bool started = current->started();
    if (!makeCurrent(current->path(), route(), ms) || !started)
        return;
    start(*current);
    if (ownRoute.isPaused())
        current->setPaused(true);
}

void VlcPlayer::onReport(PulseOutput::Report report, int serial)
{
    switch (report) {
    case PulseOutput::Report::TrackHeard:
        if (next && next->serial() == serial) {
            // The first sample of the queued file is being heard: it is the current one now.
            current = std::move(next);
            current->setCurrent(true);
            ownRoute.startAt(0);
            cachedLength = 0;
            qCDebug(lcSonexa, "VlcPlayer: on to %s", qUtf8Printable(current->path()));
            post(EngineEvent::NextStarted);
        }
        break;
    case PulseOutput::Report::TrackEnded:
        if (current && current->serial() == serial && !ownRoute.feeds(next.get()))
            post(EngineEvent::Ended);
        break;
    case PulseOutput::Report::ServerLost:
        qCDebug(lcSonexa, "VlcPlayer: the sound server went away: playback stops");
        next.reset();
        halt();
        ownRoute.resume();
        post(EngineEvent::Stopped);
        break;
    case PulseOutput::Report::Stalled:
        if (current && ownRoute.stall(serial, *current, next.get()))
            post(EngineEvent::Waiting);
        break;
    case PulseOutput::Report::Flowing:
        ownRoute.flow(serial, current.get(), next.get());
        if (getState() == EngineState::Playing)
            post(EngineEvent::Playing);
        break;
    }
}

void VlcPlayer::deckEvent(EngineEvent event)
{
    // Pausing and going on again are told by the engine as they are asked for: libvlc's word
    // on them comes after, and may contradict a later one.
    if (current &&
        (event == EngineEvent::Paused || (event == EngineEvent::Playing && current->pauseAsked())))
        return;
    // libvlc would go on through the file in silence, and the status would say it plays.
    if (event == EngineEvent::TimeChanged && current && !current->feedsOutput() &&
        !libvlcRoute.outputPlays(*current)) {
        halt();
        return;
    }
    tell(event);
}

void VlcPlayer::deckDelivered(int serial)
{
    if (!current || current->serial() != serial)
        return;
    // A seek asked for just as libvlc delivered the last of the file may never be made.
    const qint64 target = current->pendingSeek();
    if (target >= 0) {
        startAgainAt(target);
        return;
    }
    startNextIfDue();
}

void VlcPlayer::deckHasVideo(int serial)
{
    if (!current || current->serial() != serial || !current->feedsOutput())
        return;
    // Sound and picture keep together only through libvlc's own output.
    qCDebug(lcSonexa, "VlcPlayer: %s has video: libvlc's own audio output plays",
            qUtf8Printable(current->path()));
    const qint64 at = libvlc_media_player_get_time(current->player());
    if (makeCurrent(current->path(), libvlcRoute, qMax<qint64>(0, at)))
        start(*current);
}

void VlcPlayer::post(EngineEvent event)
{
    QMetaObject::invokeMethod(
        receiver.get(), [this, event] { tell(event); }, Qt::QueuedConnection);
}
