/*
 * Connects the playback controller to the session bus. Listener callbacks update cached fields and
 * start a zero-delay single-shot timer. Its timeout compares the exported properties with those
 * last sent and emits one PropertiesChanged per interface, holding only the differences. Requests
 * from the adaptors are checked against the cache, then posted to the main window as command ids
 * or passed to PlayLogic for seeks and volume. Nothing is signalled until publish succeeds.
 * OpenUri is deferred through a queued call, so a bus call never waits on the window.
 */
#include "app/mpris/MprisService.h"

#include "app/ApplicationState.h"
#include "app/HandOffChannel.h"
#include "app/OpenFile.h"
#include "app/mpris/MprisPlayerAdaptor.h"
#include "app/mpris/MprisRootAdaptor.h"
#include "platform/CommandEvent.h"
#include "platform/CommandIds.h"
#include "platform/LocalFileName.h"
#include "platform/Log.h"
#include "playback/PlayListData.h"
#include "playback/PlayLogic.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kRootInterface = u"org.mpris.MediaPlayer2";
constexpr auto kPlayerInterface = u"org.mpris.MediaPlayer2.Player";
// The path MPRIS reserves for "no track".
constexpr auto kNoTrack = u"/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Track ids are this prefix followed by trackNumber, so the third file set gets the suffix 3 and
// no earlier file shares its path.
constexpr auto kTrackPathPrefix = u"/org/brightfold/Sonexa/track/";
// The longest path a hand-off takes, with every byte percent-encoded.
constexpr qsizetype kMaxUriLength = qsizetype(HandOffChannel::kMaxPathBytes) * 3;

QString fromUtf16(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

// connection starts unconnected, built from an empty name, so scheduleNotify sends nothing until
// publish stores a working bus.
MprisService::MprisService(PlayLogic &controller, QWidget *mainWindow)
    : logic(controller)
    , window(mainWindow)
    , connection(QString())
    , player(new MprisPlayerAdaptor(this))
{
    // Parented to this and not stored; only the player adaptor is kept, because Seeked is emitted
    // on it.
    new MprisRootAdaptor(this);
    // The cache is seeded before listening, so the first baseline taken by publish already
    // reflects playback under way.
    const PlaybackStatus now = logic.status();
    state = now.state;
    canSkip = now.canSkip;
    userVolume = logic.volume();
    muted = logic.isMuted();
    // Single-shot with zero interval: every change in one event-loop turn restarts it, and they
    // all end in a single notifyChanges.
    notifyTimer.setSingleShot(true);
    notifyTimer.setInterval(0);
    connect(&notifyTimer, &QTimer::timeout, this, &MprisService::notifyChanges);
    logic.addListener(this);
    // The window's WindowStateChange events are the only trigger for Fullscreen updates.
    if (window)
        window->installEventFilter(this);
}

MprisService::~MprisService()
{
    // A failed publish resets connection, so nothing was registered that needs undoing.
    if (!connection.isConnected())
        return;
    connection.unregisterObject(fromUtf16(kObjectPath));
    if (!ownName.isEmpty())
        connection.unregisterService(ownName);
}

bool MprisService::publish(QDBusConnection bus)
{
    // interface() is needed below to request the bus names.
    if (!bus.isConnected() || !bus.interface()) {
        qCDebug(lcSonexa) << "MPRIS: no session bus:" << bus.lastError().message();
        return false;
    }
    // ExportAdaptors exposes the two adaptors made in the constructor, not this object's own
    // slots.
    if (!bus.registerObject(fromUtf16(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        qCDebug(lcSonexa) << "MPRIS: the object could not be registered:"
                          << bus.lastError().message();
        return false;
    }
    // Baselines are taken now, so the first PropertiesChanged carries only what changes after
    // publishing.
    connection = bus;
    sentProperties = playerProperties();
    sentFullScreen = fullScreen();
    // Another copy (another session of the same user, a test) may hold the common name. Waiting
    // in the queue for it would make this copy take over that one's controls when it ends.
    const QString common = fromUtf16(kBusName);
    // For example, with pid 4242 the fallback name is the common name followed by ".instance4242".
    const QString own =
        common + u".instance"_s + QString::number(QCoreApplication::applicationPid());
    // The common name is tried first. DontQueueService makes a taken name fail at once, and
    // DontAllowReplacement keeps a later copy from taking the name away.
    for (const QString &name : {common, own}) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            ownName = name;
            qCDebug(lcSonexa) << "MPRIS: on the bus as" << name;
            return true;
        }
        qCDebug(lcSonexa) << "MPRIS: the name" << name << "is not ours:" << reply.error().message();
    }
    // Neither name was had, so the object is withdrawn and connection reset: no signals go out,
    // and the destructor unregisters nothing.
    connection.unregisterObject(fromUtf16(kObjectPath));
    connection = QDBusConnection(QString());
    return false;
}

QString MprisService::playbackStatus() const
{
    // Idle, and any value outside the three cases, falls through to Stopped.
    switch (state) {
    case PlaybackState::Playing:
        return u"Playing"_s;
    case PlaybackState::Paused:
        return u"Paused"_s;
    case PlaybackState::Idle:
        break;
    }
    return u"Stopped"_s;
}

QString MprisService::trackId() const
{
    return fromUtf16(kTrackPathPrefix) + QString::number(trackNumber);
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    // With no current file only the reserved no-track id is sent.
    if (track.path.isEmpty()) {
        map[u"mpris:trackid"_s] = QVariant::fromValue(QDBusObjectPath(fromUtf16(kNoTrack)));
        return map;
    }
    map[u"mpris:trackid"_s] = QVariant::fromValue(QDBusObjectPath(trackId()));
    // Prefers the length read from the track info, else the last one seen in progress;
    // milliseconds become microseconds, e.g. 215000 ms gives 215000000.
    const qint64 length = track.lengthMs > 0 ? track.lengthMs : knownLength;
    if (length > 0)
        map[u"mpris:length"_s] = qlonglong(length * 1000);
    // Without a title tag, the file name is shown.
    map[u"xesam:title"_s] = track.title.isEmpty() ? fileNameOf(track.path) : track.title;
    map[u"xesam:url"_s] = LocalFileName::toUrl(track.path).toString(QUrl::FullyEncoded);
    if (!track.artist.isEmpty())
        map[u"xesam:artist"_s] = QStringList{track.artist};
    if (!track.albumArtist.isEmpty())
        map[u"xesam:albumArtist"_s] = QStringList{track.albumArtist};
    if (!track.album.isEmpty())
        map[u"xesam:album"_s] = track.album;
    if (track.trackNumber > 0)
        map[u"xesam:trackNumber"_s] = track.trackNumber;
    if (!track.coverPath.isEmpty())
        map[u"mpris:artUrl"_s] = QUrl::fromLocalFile(track.coverPath).toString(QUrl::FullyEncoded);
    return map;
}

double MprisService::volume() const
{
    // userVolume runs 0..100 and muting reports 0.0; e.g. 75 unmuted gives 0.75.
    return muted ? 0.0 : userVolume / 100.0;
}

void MprisService::command(int id)
{
    // Posted, not called, so the window runs it as it would a key or menu command.
    postCommand(window, id);
}

void MprisService::play()
{
    // The Play key toggles; Play from the desktop only ever starts.
    if (state != PlaybackState::Playing)
        command(CommandId::ID_PLAY);
}

void MprisService::seekBy(qint64 offsetUs)
{
    // A known length is required, since the end check below needs it.
    if (state == PlaybackState::Idle || progressLength <= 0 || dropWhileClosing("MPRIS seek"))
        return;
    // Microseconds to milliseconds, truncated toward zero; e.g. at 10000 ms an offset of -15000000
    // gives -5000, raised to 0 below.
    const qint64 target = progressTime + offsetUs / 1000;
    // Past the end the client means the next file.
    if (target > progressLength) {
        command(CommandId::ID_NEXT);
        return;
    }
    logic.seekTo(std::max<qint64>(target, 0));
}

void MprisService::setPosition(const QDBusObjectPath &requested, qint64 positionUs)
{
    // A request meant for a file that has since been left is stale.
    if (track.path.isEmpty() || requested.path() != trackId())
        return;
    // The bound is the progress length in microseconds, so with a length of 0 only position 0
    // passes.
    if (state == PlaybackState::Idle || positionUs < 0 || positionUs > progressLength * 1000 ||
        dropWhileClosing("MPRIS position"))
        return;
    // Truncates to whole milliseconds, e.g. 1234567 is a seek to 1234 ms.
    logic.seekTo(positionUs / 1000);
}

void MprisService::setVolume(double volume)
{
    // NaN has no meaningful clamp or rounding, so it is dropped before them.
    if (std::isnan(volume) || dropWhileClosing("MPRIS volume"))
        return;
    // The controller clamps to 0..100 and unmutes, as for the bar's slider.
    logic.setVolume(int(std::lround(std::clamp(volume, -1.0, 2.0) * 100)));
}

void MprisService::openUri(const QString &uri)
{
    // Errors are answered only to a caller on the bus; a direct call gets no reply.
    const auto refuse = [this](QDBusError::ErrorType type, const QString &why) {
        if (calledFromDBus())
            sendErrorReply(type, why);
    };
    // Longer strings are not parsed; the default QUrl is invalid and leads to the refusal below,
    // as does a string StrictMode rejects.
    const QUrl url = uri.size() <= kMaxUriLength ? QUrl(uri, QUrl::StrictMode) : QUrl();
    // The name's own bytes, also those that are not UTF-8; none for an address that names no
    // local file by a plain absolute path.
    const QString path = url.isValid() ? LocalFileName::fromUrl(url) : QString();
    if (path.isEmpty()) {
        refuse(QDBusError::NotSupported, u"Only local files (file://) are opened"_s);
        return;
    }
    // Checked on the very path that is opened: what the playlist lists, nothing else.
    if (!PlayListData::isListable(path)) {
        refuse(QDBusError::InvalidArgs, u"Only FLAC files that can be read are opened"_s);
        return;
    }
    // A later request replaces one still waiting, so only the newest address is opened.
    pendingOpen = path;
    // Out of the bus's call, which would otherwise wait for a message box to be closed.
    if (!opening)
        QMetaObject::invokeMethod(this, &MprisService::deliverOpen, Qt::QueuedConnection);
}

void MprisService::deliverOpen()
{
    // While set, openUri queues no further call; a request that arrives during onHandOff's nested
    // event loop only fills pendingOpen, and the loop below picks it up.
    opening = true;
    while (pendingOpen) {
        // exchange empties pendingOpen before the hand-off, so a request arriving during it is
        // seen as new.
        const QString path = *std::exchange(pendingOpen, std::nullopt);
        onHandOff(path);
    }
    opening = false;
}

void MprisService::raise()
{
    if (!window || dropWhileClosing("MPRIS raise"))
        return;
    // Asked for by the user, unlike a hand-off: a minimised window comes back as it was.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool MprisService::fullScreen() const
{
    return appState.fullScreen;
}

void MprisService::setFullScreen(bool on)
{
    // As the pane's double-click does: the command that changes the mode now in force.
    if (on != appState.fullScreen)
        command(on ? CommandId::ID_FULL_SCREEN : CommandId::ID_LEAVE_FULL_SCREEN);
}

bool MprisService::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window's state changes matter, and every event is passed on to the base filter.
    if (watched == window && event->type() == QEvent::WindowStateChange)
        scheduleNotify();
    return QObject::eventFilter(watched, event);
}

void MprisService::statusChanged(const PlaybackStatus &status)
{
    state = status.state;
    canSkip = status.canSkip;
    scheduleNotify();
}

void MprisService::progressChanged(qint64 time, qint64 length)
{
    progressTime = time;
    progressLength = length;
    // Progress comes often and Position is never signalled, so only a new positive length
    // schedules a notification; a length of 0 leaves knownLength as it was.
    if (length > 0 && length != knownLength) {
        knownLength = length;
        scheduleNotify();
    }
}

void MprisService::volumeChanged(int volume, bool isMuted)
{
    userVolume = volume;
    muted = isMuted;
    scheduleNotify();
}

void MprisService::currentFileChanged(const QString &path)
{
    // Fields read for the previous file are cleared; trackInfoChanged fills them once this path's
    // information arrives.
    track = TrackInfo();
    track.path = path;
    // A new number even when the same path plays again, so a SetPosition aimed at the earlier run
    // is refused.
    ++trackNumber;
    knownLength = 0;
    scheduleNotify();
}

void MprisService::trackInfoChanged(const TrackInfo &info)
{
    // What was read of a file that no longer plays is of no use.
    if (info.path != track.path)
        return;
    track = info;
    scheduleNotify();
}

void MprisService::seeked(qint64 time)
{
    // Milliseconds to the microseconds MPRIS uses.
    emit player->Seeked(time * 1000);
}

QVariantMap MprisService::playerProperties() const
{
    // Position is not among these, so its steady change sends no signal; jumps are reported
    // through Seeked.
    return {
        {u"PlaybackStatus"_s, playbackStatus()},
        {u"Metadata"_s, metadata()},
        {u"Volume"_s, volume()},
        {u"CanGoNext"_s, canGoNext()},
        {u"CanGoPrevious"_s, canGoNext()},
    };
}

void MprisService::scheduleNotify()
{
    // Before a successful publish, changes are only cached.
    if (connection.isConnected())
        notifyTimer.start();
}

void MprisService::notifyChanges()
{
    // Full-screen belongs to the root interface, so it is sent in a separate signal from the
    // Player properties.
    if (fullScreen() != sentFullScreen) {
        sentFullScreen = fullScreen();
        sendChanges(fromUtf16(kRootInterface), {{u"Fullscreen"_s, sentFullScreen}});
    }
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from sentProperties yields an invalid QVariant, which differs from any
        // value, so the key is sent.
        if (sentProperties.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    sentProperties = now;
    if (!changed.isEmpty())
        sendChanges(fromUtf16(kPlayerInterface), changed);
}

void MprisService::sendChanges(const QString &interface, const QVariantMap &changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        fromUtf16(kObjectPath), u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // PropertiesChanged arguments: the interface name, the changed values, and an empty list of
    // invalidated names.
    signal << interface << changed << QStringList();
    connection.send(signal);
}
