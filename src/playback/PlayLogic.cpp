#include "playback/PlayLogic.h"

#include "engine/VlcPlayer.h"
#include "platform/GuiThread.h"
#include "platform/Log.h"
#include "playback/EngineWait.h"

PlayLogic::PlayLogic() = default;

PlayLogic::~PlayLogic()
{
    if (resumeHook.detach)
        resumeHook.detach();
    if (player)
        player->release();
}

bool PlayLogic::isPlaying() const
{
    return player && player->isPlaying();
}

bool PlayLogic::openFile(const QString &path)
{
    const int type = engineTypeForPath(path);
    if (!pane.open(type, engineType, player.get())) {
        qCDebug(lcSonexa, "PlayLogic: no video window for engine type %d", type);
        return false;
    }
    if (!createMediaPlayer(type)) {
        qCDebug(lcSonexa, "PlayLogic: no engine of type %d", type);
        return false;
    }
    if (!player->open(path)) {
        qCDebug(lcSonexa, "PlayLogic: the engine did not open %s", qUtf8Printable(path));
        return false;
    }
    advance.forget();
    setCurrentFile(path);
    engineType = type;
    return true;
}

void PlayLogic::play()
{
    // With nothing loaded, Play goes on where playback was. A point that has gone leaves
    // nothing to play, which the controls are told.
    if (current.isEmpty() && resumeHook.available && resumeHook.available()) {
        if (resumeHook.resume())
            return;
        announceStatus();
    }
    if (!player && (current.isEmpty() || !openFile(current))) {
        stop();
        return;
    }
    if (player->getState() == EngineState::Playing)
        return;
    player->play();
    // Engine events look again once the tracks are known (syncVideo).
    pane.showVideo(player->hasVideo());
    applyVolume();
}

void PlayLogic::pause()
{
    // Sound that waits for the sound server would start by itself once the server answers.
    if (!isPlaying() && !(player && player->getState() == EngineState::Waiting))
        return;
    player->pause();
    waitWhilePlaying(*player, "pause");
}

void PlayLogic::stop()
{
    advance.forget();
    if (player) {
        player->stop();
        waitWhilePlaying(*player, "stop");
    }
    progress.forgetLength();
    listeners.announce(&PlaybackListener::playbackStopped);
    announceProgress();
}

void PlayLogic::close()
{
    closing = true;
    stop();
}

void PlayLogic::skip(int direction)
{
    if (!canSkip())
        return;
    // Right after playback has started the engine reports time 0: such a skip is ignored.
    if (player && player->getState() == EngineState::Playing && player->getTime() == 0)
        return;
    stop();

    int index = list.currentIndex() + direction;
    int count = list.count();
    while (count > 0) {
        if (index < 0)
            index = count - 1;
        else if (index >= count)
            index = 0;
        if (openFile(list.pathAt(index))) {
            list.setCurrent(index);
            play();
            return;
        }
        // Going forward, the next entry moves into this index.
        list.removeAt(index);
        if (direction < 0)
            --index;
        count = list.count();
    }
}

bool PlayLogic::canSkip() const
{
    return list.count() >= 2 && list.currentIndex() >= 0;
}

bool PlayLogic::seekStep(int direction)
{
    if (!player || !playingOrPaused(*player))
        return false;
    const qint64 t = player->getTime();
    if (t == 0)
        return false;
    const qint64 length = player->getLength();
    qint64 target = 0;
    if (direction >= 0)
        target = t + kSeekStepMs >= length ? length : t + kSeekStepMs;
    else
        target = t > kSeekStepMs ? t - kSeekStepMs : 0;
    player->setTime(target);
    announceProgress(target);
    return true;
}

void PlayLogic::toggleMute()
{
    userVolume.toggleMute();
    if (player && playingOrPaused(*player))
        applyVolume();
    announceVolume();
}

void PlayLogic::setVolume(int percent)
{
    userVolume.set(percent);
    if (player && playingOrPaused(*player))
        applyVolume();
    announceVolume();
}

void PlayLogic::seekTo(qint64 ms)
{
    if (player)
        player->setTime(ms);
    announceProgress(ms);
}

void PlayLogic::applyVolume()
{
    if (player)
        userVolume.applyTo(*player);
}

void PlayLogic::poll()
{
    if (!player)
        return;
    const EngineState state = player->getState();
    // Past opening the file, the engine may never report it (a file it cannot play): the held
    // read of the tags waits no longer.
    if (state != EngineState::Opening && state != EngineState::Buffering)
        trackInfo.startHeld();
    switch (state) {
    case EngineState::Playing:
        // A new audio stream starts at whatever level the sound server restores.
        applyVolume();
        advance.offer(*player, list);
        break;
    case EngineState::Ended:
        qCDebug(lcSonexa, "PlayLogic: poll: Ended");
        stop();
        if (canSkip() && list.currentIndex() < list.count() - 1)
            skip(+1);
        break;
    default:
        break;
    }
}

void PlayLogic::onEngineEvent(EngineEvent event)
{
    Q_ASSERT(isGuiThread());
    if (closing) {
        qCDebug(lcSonexa, "Closing: engine event %s dropped", engineEventName(event));
        return;
    }
    if (event != EngineEvent::TimeChanged)
        qCDebug(lcSonexa, "PlayLogic: engine event %s", engineEventName(event));
    switch (event) {
    case EngineEvent::Playing:
        pane.syncVideo(*player, current);
        applyVolume();
        announceStatus();
        advance.offer(*player, list);
        break;
    case EngineEvent::Paused:
    case EngineEvent::Stopped:
    case EngineEvent::Waiting:
        announceStatus();
        break;
    case EngineEvent::TimeChanged:
        pane.syncVideo(*player, current);
        announceProgress();
        break;
    case EngineEvent::NextStarted:
        arriveAtNext();
        break;
    case EngineEvent::Ended:
        // The end of a file is handled by poll when it sees the Ended state.
        break;
    }
    // The engine is past opening the file: its tags are read now, off the way of its sound.
    trackInfo.startHeld();
}

void PlayLogic::arriveAtNext()
{
    // The engine went on to the file it was handed, and its first sample is being heard.
    const QString path = advance.arrive(list);
    if (path.isEmpty() || !player)
        return;
    qCDebug(lcSonexa, "PlayLogic: on to %s without a gap", qUtf8Printable(path));
    progress.forgetLength();
    setCurrentFile(path);
    announceStatus();
    announceProgress();
    advance.offer(*player, list);
}

void PlayLogic::listFolder(const QString &path)
{
    list.holdOnly(path);
    playLists.listFolderOf(path);
}

void PlayLogic::openFolder(const QString &folder, PlayListLoader::Started started)
{
    playLists.listFolderToOpen(folder, std::move(started));
}

void PlayLogic::arriveAtListing(const PlayListData &listing)
{
    // A folder that has gone or cannot be listed any more leaves the opened file on its own.
    if (listing.count() == 0)
        return;
    list = listing;
    // Next and Previous may have become possible, and the entry after the current one known.
    announceStatus();
    if (player && player->getState() == EngineState::Playing)
        advance.offer(*player, list);
}

void PlayLogic::arriveAtFolder(const PlayListData &listing, const PlayListLoader::Started &started)
{
    // A close that began inside a modal loop leaves the controller until the loop unwinds.
    if (closing) {
        qCDebug(lcSonexa, "Closing: folder listing dropped");
        return;
    }
    stop();
    const QString file = listing.pathAt(0);
    // What played keeps its playlist, also one still being listed.
    if (file.isEmpty() || !openFile(file)) {
        started(QString());
        return;
    }
    playLists.dropFolderOf();
    list = listing;
    list.setCurrent(0);
    // The engine's Playing event tells the listeners what the playlist makes possible.
    play();
    started(file);
}

bool PlayLogic::createMediaPlayer(int type)
{
    if (type == engineType && player)
        return true;
    if (player) {
        player->release();
        player.reset();
    }
    player = newMediaPlayer(type);
    if (!player)
        return false;
    if (!player->create()) {
        player->release();
        player.reset();
        return false;
    }
    player->setWindow(pane.videoWindow());
    player->setListener([this](EngineEvent event) { onEngineEvent(event); });
    player->setGainSource(replayGain.source());
    player->setSoundOutput(soundOutputName);
    return true;
}

std::unique_ptr<MediaPlayer> PlayLogic::newMediaPlayer(int type)
{
    if (type == EngineType::Vlc)
        return std::make_unique<VlcPlayer>();
    return nullptr;
}

void PlayLogic::attachPane(PlayWndView *view)
{
    pane.set(view);
    if (!view || !player || !pane.open(engineType, engineType, player.get()))
        return;
    player->setWindow(pane.videoWindow());
    pane.syncVideo(*player, current);
}

void PlayLogic::setResumeHook(ResumeHook hook)
{
    resumeHook = std::move(hook);
}

void PlayLogic::setCurrentFile(const QString &path)
{
    current = path;
    currentFileName = fileNameOf(path);
    listeners.announce(&PlaybackListener::currentFileChanged, current);
    // A file the engine is about to start has its tags read once it has started.
    trackInfo.request(current, !isPlaying());
}

void PlayLogic::addListener(PlaybackListener *listener)
{
    listeners.add(listener);
    if (current.isEmpty())
        return;
    listener->currentFileChanged(current);
    if (const std::optional<TrackInfo> &info = trackInfo.known())
        listener->trackInfoChanged(*info);
    listener->statusChanged(status());
    listener->volumeChanged(userVolume.percent(), userVolume.muted());
}

void PlayLogic::removeListener(PlaybackListener *listener)
{
    listeners.remove(listener);
}

PlaybackStatus PlayLogic::status() const
{
    PlaybackStatus status;
    status.state = playbackStateOf(player ? player->getState() : EngineState::None);
    status.canPlay =
        list.count() >= 1 || (current.isEmpty() && resumeHook.available && resumeHook.available());
    status.canSkip = canSkip();
    return status;
}

void PlayLogic::announceStatus()
{
    const PlaybackStatus now = status();
    // Idle shows no position; it is drawn with the next progress.
    if (now.state == PlaybackState::Idle)
        progress.forgetTime();
    listeners.announce(&PlaybackListener::statusChanged, now);
}

void PlayLogic::announceProgress(std::optional<qint64> seekTarget)
{
    progress.follow(player.get(), seekTarget);
    listeners.announce(&PlaybackListener::progressChanged, progress.time(), progress.length());
    if (seekTarget && player && playingOrPaused(*player))
        listeners.announce(&PlaybackListener::seeked, progress.time());
}

void PlayLogic::announceVolume()
{
    listeners.announce(&PlaybackListener::volumeChanged, userVolume.percent(), userVolume.muted());
}
