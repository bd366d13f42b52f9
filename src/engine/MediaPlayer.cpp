/*
 * Default engine behaviour for subclasses: type 0, video assumed, no gapless queueing and no
 * sinks. Events go to the single stored listener, and each file's gain factor comes from the gain
 * source, falling back to 1.
 */
#include "engine/MediaPlayer.h"

#include <cmath>
#include <utility>

MediaPlayer::~MediaPlayer() = default;

int MediaPlayer::type() const
{
    return 0;
}

bool MediaPlayer::hasVideo()
{
    return true;
}

bool MediaPlayer::queueNext(const QString &)
{
    return false;
}

QList<SinkInfo> MediaPlayer::soundOutputs() const
{
    return {};
}

void MediaPlayer::setSoundOutput(const QString &) {}

void MediaPlayer::setListener(Listener told)
{
    listener = std::move(told);
}

void MediaPlayer::setGainSource(GainSource source)
{
    gainSource = std::move(source);
}

double MediaPlayer::gainFor(const QString &path) const
{
    const double gain = gainSource ? gainSource(path) : 1.0;
    // NaN, infinity, zero and negative factors all read as 1; a source answering 0.5 gives 0.5,
    // one answering -2 gives 1.
    return std::isfinite(gain) && gain > 0.0 ? gain : 1.0;
}

void MediaPlayer::tell(EngineEvent event) const
{
    // Without a listener the event is dropped.
    if (listener)
        listener(event);
}

const char *engineEventName(EngineEvent event)
{
    switch (event) {
    case EngineEvent::Playing:
        return "Playing";
    case EngineEvent::Paused:
        return "Paused";
    case EngineEvent::Stopped:
        return "Stopped";
    case EngineEvent::TimeChanged:
        return "TimeChanged";
    case EngineEvent::Ended:
        return "Ended";
    case EngineEvent::NextStarted:
        return "NextStarted";
    case EngineEvent::Waiting:
        return "Waiting";
    }
    // Reached only for a value outside the named enumerators, such as one cast from an int.
    return "unknown";
}
