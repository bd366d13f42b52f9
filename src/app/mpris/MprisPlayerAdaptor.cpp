/*
 * Relays each Player property read and method call from the bus to the owning MprisService. Reads
 * return the service's cached state. Next, Previous, Pause, PlayPause and Stop post command ids to
 * the window through service->command. Play, Seek, SetPosition, OpenUri and volume writes go
 * through the service's own checks. The adaptor keeps no state beyond the service pointer.
 */
#include "app/mpris/MprisPlayerAdaptor.h"

#include "app/mpris/MprisService.h"
#include "platform/CommandIds.h"

using namespace CommandId;

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *owner)
    : QDBusAbstractAdaptor(owner)
    , service(owner)
{}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return service->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return service->metadata();
}

qlonglong MprisPlayerAdaptor::position() const
{
    // The service keeps milliseconds and multiplies by 1000, e.g. 2500 ms is reported as 2500000.
    return service->positionUs();
}

double MprisPlayerAdaptor::volume() const
{
    return service->volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    service->setVolume(volume);
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return service->canGoNext();
}

void MprisPlayerAdaptor::Next()
{
    service->command(ID_NEXT);
}

void MprisPlayerAdaptor::Previous()
{
    service->command(ID_PREVIOUS);
}

void MprisPlayerAdaptor::Pause()
{
    service->command(ID_PAUSE);
}

void MprisPlayerAdaptor::PlayPause()
{
    // Posts the same ID_PLAY as the window's Play key, which toggles; Play below goes through
    // service->play, which only ever starts.
    service->command(ID_PLAY);
}

void MprisPlayerAdaptor::Stop()
{
    service->command(ID_STOP);
}

void MprisPlayerAdaptor::Play()
{
    service->play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    // Offset is in microseconds, relative to the current position; the service converts it and
    // decides whether it means the next file.
    service->seekBy(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    service->setPosition(TrackId, Position);
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    service->openUri(Uri);
}
