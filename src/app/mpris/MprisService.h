#pragma once

#include "playback/PlaybackListener.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class MprisPlayerAdaptor;
class PlayLogic;
class QDBusObjectPath;
class QWidget;

// The program on the desktop's media controls and media keys (MPRIS2): the object
// /org/mpris/MediaPlayer2 with its two interfaces, under the bus name
// org.mpris.MediaPlayer2.sonexa, or ...sonexa.instance<pid> while another copy holds that one. It
// follows the playback as a listener and tells the bus what changed itself, since Qt D-Bus sends no
// PropertiesChanged. Commands from the bus take the keys' and the bar's way: posted to the main
// window, seeks and volume through the controller as the bar's sliders do; so the window and the
// desktop agree.
class MprisService : public QObject, public PlaybackListener, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr auto kObjectPath = u"/org/mpris/MediaPlayer2";
    static constexpr auto kBusName = u"org.mpris.MediaPlayer2.sonexa";

    // Listens to the controller from now on; the window takes the commands.
    MprisService(PlayLogic &controller, QWidget *mainWindow);
    ~MprisService() override;
    Q_DISABLE_COPY_MOVE(MprisService)

    // Puts the object and a bus name on the bus. False, with a trace, when there is no bus or
    // no name could be had; the program then runs without media controls.
    bool publish(QDBusConnection bus);
    // The name held, or empty.
    QString busName() const { return ownName; }

    // What the Player interface shows.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    qint64 positionUs() const { return progressTime * 1000; }
    bool canGoNext() const { return canSkip; }
    // What the root interface shows: the main window's full-screen mode.
    bool fullScreen() const;

    // What the interfaces ask for.
    void command(int id);
    void play();
    void seekBy(qint64 offsetUs);
    // Ignored unless the track is the current file.
    void setPosition(const QDBusObjectPath &requested, qint64 positionUs);
    void setVolume(double volume);
    // Opens a local file as a hand-off when it is one the playlist would list (a readable FLAC
    // file: PlayListData::isListable); any other address or file is answered with an error.
    void openUri(const QString &uri);
    void raise();
    // Enters or leaves full-screen mode, as F and Esc do; a mode already in force stays.
    void setFullScreen(bool on);

    void statusChanged(const PlaybackStatus &status) override;
    void progressChanged(qint64 time, qint64 length) override;
    void volumeChanged(int volume, bool muted) override;
    void currentFileChanged(const QString &path) override;
    void trackInfoChanged(const TrackInfo &info) override;
    void seeked(qint64 time) override;

protected:
    // Hears the main window's changes of mode, which the bus is told of.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVariantMap playerProperties() const;
    void scheduleNotify();
    void notifyChanges();
    void sendChanges(const QString &interface, const QVariantMap &changed);
    void deliverOpen();
    // The object path that names the current file.
    QString trackId() const;

    PlayLogic &logic;
    QWidget *window;
    QDBusConnection connection;
    MprisPlayerAdaptor *player;
    QString ownName;

    PlaybackState state = PlaybackState::Idle;
    bool canSkip = false;
    int userVolume = 100;
    bool muted = false;
    qint64 progressTime = 0;
    qint64 progressLength = 0;
    // The current file, a new track number for each; its length stays known while it is stopped.
    TrackInfo track;
    quint64 trackNumber = 0;
    qint64 knownLength = 0;

    // PropertiesChanged carries what differs from the values last sent, once per turn of the
    // event loop.
    QVariantMap sentProperties;
    bool sentFullScreen = false;
    QTimer notifyTimer;

    // Addresses to open wait here, the last one winning, while a message box of an earlier one
    // runs its own event loop.
    std::optional<QString> pendingOpen;
    bool opening = false;
};
