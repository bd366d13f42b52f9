#include "playback/PlayLogic.h"

#include "app/ApplicationState.h"
#include "engine/VlcPlayer.h"
#include "platform/GuiThread.h"
#include "platform/InputClock.h"
#include "platform/Log.h"
#include "playback/PlayWndView.h"
#include "playback/ResumePoint.h"

#include <QCoreApplication>

namespace {

constexpr qint64 kSeekStepMs = 5000;
constexpr quint32 kWaitStepMs = 100;
// A hung engine must not freeze the program: the waits of pause and stop give up here.
constexpr quint32 kWaitLimitMs = 5000;

// While the pane does not exist yet (or any more), its part of a command is skipped.
bool openPane(int type, int currentType, const MediaPlayer *player)
{
    if (!appState.playWnd)
        return true;
    const std::optional<int> held = player ? std::optional(player->type()) : std::nullopt;
    return appState.playWnd->open(type, currentType, held);
}

void showVideo(bool show)
{
    if (appState.playWnd)
        appState.playWnd->showVideo(show);
}

quintptr videoWindow()
{
    return appState.playWnd ? appState.playWnd->videoWindow() : 0;
}

PlaybackState playbackState(int engineState)
{
    switch (engineState) {
    case EngineState::Playing:
        return PlaybackState::Playing;
    case EngineState::Paused:
        return PlaybackState::Paused;
    default:
        return PlaybackState::Idle;
    }
}

} // namespace

int engineTypeForPath(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == path.size())
        return EngineType::Vlc;
    const QString ext = asciiLower(QStringView(path).mid(dot + 1));
    if (ext == u"swf" || ext == u"fla")
        return EngineType::Flash;
    return EngineType::Vlc;
}

PlayLogic::PlayLogic() = default;

PlayLogic::~PlayLogic()
{
    if (resume)
        resume->detach();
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
    if (!openPane(type, engineType, player.get())) {
        qCDebug(lcSonexa, "PlayLogic: openFile: no video window for engine type %d", type);
        return false;
    }
    if (!createMediaPlayer(type) || !player) {
        qCDebug(lcSonexa, "PlayLogic: openFile: no engine of type %d", type);
        return false;
    }
    if (!player->open(path)) {
        qCDebug(lcSonexa, "PlayLogic: openFile: the engine did not open %s", qUtf8Printable(path));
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
    if (currentPath.isEmpty() && resume && resume->hasFile()) {
        if (resume->resume())
            return;
        announceStatus();
    }
    if (!player && (currentPath.isEmpty() || !openFile(currentPath))) {
        stop();
        return;
    }
    if (player->getState() == EngineState::Playing)
        return;
    player->play();
    // Engine events look again once the tracks are known (syncVideoVisibility).
    showVideo(player->hasVideo());
    applyVolume();
}

void PlayLogic::pause()
{
    if (!isPlaying())
        return;
    player->pause();
    waitWhilePlaying("pause");
}

void PlayLogic::stop()
{
    advance.forget();
    if (player) {
        player->stop();
        waitWhilePlaying("stop");
    }
    progress.forgetLength();
    listeners.announce(&PlaybackListener::playbackStopped);
    announceProgress();
}

void PlayLogic::waitWhilePlaying(const char *operation)
{
    // Measured on the clock rather than counted in sleeps, which a busy machine stretches;
    // the unsigned difference holds across the tick count's wrap.
    const quint32 start = InputClock::tickCount();
    while (isPlaying()) {
        if (InputClock::tickCount() - start >= kWaitLimitMs) {
            qCWarning(lcSonexa, "PlayLogic: the engine still plays %u ms after %s; giving up",
                      kWaitLimitMs, operation);
            return;
        }
        InputClock::sleep(kWaitStepMs);
    }
}

void PlayLogic::skip(int direction)
{
    if (!canSkip())
        return;
    // Right after playback has started the engine reports time 0: such a skip is ignored.
    if (player && player->getState() == EngineState::Playing && player->getTime() == 0)
        return;
    stop();

    int index = playList.currentIndex() + direction;
    int count = playList.count();
    while (count > 0) {
        if (index < 0)
            index = count - 1;
        else if (index >= count)
            index = 0;
        const QString path = playList.pathAt(index);
        const int type = engineTypeForPath(path);
        if (openPane(type, engineType, player.get()) && createMediaPlayer(type) && player &&
            player->open(path)) {
            setCurrentFile(path);
            engineType = type;
            playList.setCurrent(index);
            play();
            return;
        }
        // Going forward, the next entry moves into this index.
        playList.removeAt(index);
        if (direction < 0)
            --index;
        count = playList.count();
    }
}

bool PlayLogic::canSkip() const
{
    return playList.count() >= 2 && playList.currentIndex() >= 0;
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
    muted = !muted;
    if (player && playingOrPaused(*player))
        applyVolume();
    announceVolume();
}

void PlayLogic::setVolume(int percent)
{
    volume = qBound(0, percent, 100);
    muted = false;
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
    if (!player)
        return;
    if (player->type() == EngineType::Vlc) {
        if (player->getMute() != muted)
            player->setMute();
        if (muted)
            return;
    } else if (muted) {
        // Engines without a mute switch are silenced through their volume.
        if (player->getVolume() != 0)
            player->setVolume(0);
        return;
    }
    if (player->getVolume() != volume)
        player->setVolume(volume);
}

void PlayLogic::timerProc()
{
    if (!player)
        return;
    const int state = player->getState();
    // Past opening the file, the engine may never report it (a file it cannot play): the held
    // read of the tags waits no longer.
    if (state != libvlc_Opening && state != libvlc_Buffering)
        trackInfo.startHeld();
    switch (state) {
    case EngineState::Playing:
        // A new audio stream starts at whatever level the sound server restores.
        applyVolume();
        advance.offer(*player, playList);
        break;
    case EngineState::Ended:
        qCDebug(lcSonexa, "Playlogic: timerProc: Ended");
        stop();
        if (canSkip() && playList.currentIndex() < playList.count() - 1)
            skip(+1);
        break;
    default:
        break;
    }
}

void PlayLogic::handleProc(const libvlc_event_t *event, void *)
{
    // libvlc's event thread: libvlc is not re-entrant here, and the controller and the views
    // belong to the GUI thread. Copy the event type and queue the work behind everything the
    // GUI thread has pending; it finds the controller of that moment, or none after exit.
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    const int type = event->type;
    QMetaObject::invokeMethod(
        app,
        [type] {
            if (!dropWhileClosing("engine event") && appState.playLogic)
                appState.playLogic->handleEvent(type);
        },
        Qt::QueuedConnection);
}

void PlayLogic::handleEvent(int eventType)
{
    Q_ASSERT(isGuiThread());
    switch (eventType) {
    case libvlc_MediaPlayerPlaying:
        qCDebug(lcSonexa, "handleProc: libvlc_MediaPlayerPlaying");
        syncVideoVisibility();
        applyVolume();
        announceStatus();
        advance.offer(*player, playList);
        break;
    case libvlc_MediaPlayerPaused:
        qCDebug(lcSonexa, "handleProc: libvlc_MediaPlayerPaused");
        announceStatus();
        break;
    case libvlc_MediaPlayerStopped:
        qCDebug(lcSonexa, "handleProc: libvlc_MediaPlayerStopped");
        announceStatus();
        break;
    case libvlc_MediaPlayerTimeChanged:
        syncVideoVisibility();
        announceProgress();
        break;
    case libvlc_MediaPlayerMediaChanged:
        arriveAtNext();
        break;
    default:
        // The end of a file is handled by timerProc when it sees the Ended state.
        break;
    }
    // The engine is past opening the file: its tags are read now, off the way of its sound.
    trackInfo.startHeld();
}

void PlayLogic::arriveAtNext()
{
    // The engine went on to the file it was handed, and its first sample is being heard.
    const QString path = advance.arrive(playList);
    if (path.isEmpty() || !player)
        return;
    qCDebug(lcSonexa, "PlayLogic: on to %s without a gap", qUtf8Printable(path));
    progress.forgetLength();
    setCurrentFile(path);
    announceStatus();
    announceProgress();
    advance.offer(*player, playList);
}

void PlayLogic::listFolder(const QString &path)
{
    playList.holdOnly(path);
    playLists.listFolderOf(path);
}

void PlayLogic::openFolder(const QString &folder, PlayListLoader::Started started)
{
    playLists.listFolderToOpen(folder, std::move(started));
}

void PlayLogic::arriveAtListing(const PlayListData &list)
{
    // A folder that has gone or cannot be listed any more leaves the opened file on its own.
    if (list.count() == 0)
        return;
    playList = list;
    // Next and Previous may have become possible, and the entry after the current one known.
    announceStatus();
    if (player && player->getState() == EngineState::Playing)
        advance.offer(*player, playList);
}

void PlayLogic::arriveAtFolder(const PlayListData &list, const PlayListLoader::Started &started)
{
    // A close that began inside a modal loop leaves the controller until the loop unwinds.
    if (dropWhileClosing("folder listing"))
        return;
    stop();
    const QString file = list.pathAt(0);
    // What played keeps its playlist, also one still being listed.
    if (file.isEmpty() || !openFile(file)) {
        started(QString());
        return;
    }
    playLists.dropFolderOf();
    playList = list;
    playList.setCurrent(0);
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
    if (!player->create(appState.mainWindow)) {
        player->release();
        player.reset();
        return false;
    }
    player->setWindow(videoWindow());
    if (auto *vlc = dynamic_cast<VlcPlayer *>(player.get())) {
        vlc->setEventCallback(&PlayLogic::handleProc);
        vlc->attachEvents();
    }
    return true;
}

std::unique_ptr<MediaPlayer> PlayLogic::newMediaPlayer(int type)
{
    if (type == EngineType::Vlc)
        return std::make_unique<VlcPlayer>();
    return nullptr;
}

void PlayLogic::attachPane()
{
    if (!player || !openPane(engineType, engineType, player.get()))
        return;
    player->setWindow(videoWindow());
    syncVideoVisibility();
}

void PlayLogic::syncVideoVisibility()
{
    if (!player || !appState.playWnd || appState.playWnd->videoWindow() == 0)
        return;
    // This never hides a video window that is already shown.
    if (appState.playWnd->isVideoVisible())
        return;
    appState.playWnd->showVideo(player->hasVideo());
}

void PlayLogic::setCurrentFile(const QString &path)
{
    currentPath = path;
    currentName = fileNameOf(path);
    listeners.announce(&PlaybackListener::currentFileChanged, currentPath);
    // A file the engine is about to start has its tags read once it has started.
    trackInfo.request(currentPath, !isPlaying());
}

void PlayLogic::addListener(PlaybackListener *listener)
{
    listeners.add(listener);
    if (currentPath.isEmpty())
        return;
    listener->currentFileChanged(currentPath);
    if (const std::optional<TrackInfo> &info = trackInfo.known())
        listener->trackInfoChanged(*info);
    listener->statusChanged(status());
    listener->volumeChanged(volume, muted);
}

void PlayLogic::removeListener(PlaybackListener *listener)
{
    listeners.remove(listener);
}

PlaybackStatus PlayLogic::status() const
{
    PlaybackStatus status;
    status.state = playbackState(player ? player->getState() : EngineState::None);
    status.canPlay =
        playList.count() >= 1 || (currentPath.isEmpty() && resume && resume->hasFile());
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
    listeners.announce(&PlaybackListener::volumeChanged, volume, muted);
}
