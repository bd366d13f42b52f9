/*
 * Declares the adaptor that exports the MPRIS Player interface on an MprisService. Its Q_PROPERTY
 * entries become bus properties and its public slots become bus methods, all relayed to the
 * service. Several properties share a getter: both rate limits read the fixed rate 1.0,
 * CanGoPrevious reads canGoNext, and the four capability flags read canControl, which returns
 * true.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class MprisService;

// org.mpris.MediaPlayer2.Player: what plays and the commands for it. Positions and lengths are
// in microseconds; the volume runs from 0.0 to 1.0.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate CONSTANT)
    Q_PROPERTY(double MaximumRate READ rate CONSTANT)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoNext)
    Q_PROPERTY(bool CanPlay READ canControl CONSTANT)
    Q_PROPERTY(bool CanPause READ canControl CONSTANT)
    Q_PROPERTY(bool CanSeek READ canControl CONSTANT)
    Q_PROPERTY(bool CanControl READ canControl CONSTANT)

public:
    explicit MprisPlayerAdaptor(MprisService *owner);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const;
    void setVolume(double volume);
    // The one rate offered, also reported as MinimumRate and MaximumRate, so a client sees no
    // range to choose from.
    double rate() const { return 1.0; }
    // Playback has one rate; a client's request for another changes nothing.
    void setRate(double) {}
    bool canGoNext() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position);
    void OpenUri(const QString &Uri);

signals:
    // The adaptor never emits this itself; MprisService::seeked emits it with the new position
    // converted to microseconds.
    void Seeked(qlonglong Position);

private:
    // The owner, which is also the adaptor's QObject parent, so it lives at least as long as the
    // adaptor.
    MprisService *service;
};
