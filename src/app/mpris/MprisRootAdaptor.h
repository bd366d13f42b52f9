/*
 * Declares the adaptor that exports org.mpris.MediaPlayer2 on an MprisService. Identity, desktop
 * entry, the capability flags and the supported schemes and types are CONSTANT, so a client may
 * read them once. Fullscreen is the only writable property. It follows the window's mode, and the
 * service reports its changes through its own PropertiesChanged signal.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

class MprisService;

// org.mpris.MediaPlayer2: who the player is, the window's Raise and Quit, and its full-screen
// mode.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity CONSTANT)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry CONSTANT)
    Q_PROPERTY(bool CanQuit READ canQuit CONSTANT)
    Q_PROPERTY(bool CanRaise READ canRaise CONSTANT)
    Q_PROPERTY(bool Fullscreen READ fullscreen WRITE setFullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen CONSTANT)
    Q_PROPERTY(bool HasTrackList READ hasTrackList CONSTANT)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes CONSTANT)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes CONSTANT)

public:
    explicit MprisRootAdaptor(MprisService *owner);

    QString identity() const;
    QString desktopEntry() const;
    // Offered unconditionally; MprisService::raise does nothing when it was built without a
    // window.
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool fullscreen() const;
    void setFullscreen(bool on);
    bool canSetFullscreen() const { return true; }
    // No TrackList interface is exported, so a track id names only the current file.
    bool hasTrackList() const { return false; }
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    // The owner, and the adaptor's QObject parent.
    MprisService *service;
};
