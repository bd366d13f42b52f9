/*
 * Records what the caller asks of the engine and keeps a scriptable engine state, without playing
 * anything.
 */
#include "support/FakeMediaPlayer.h"

bool FakeMediaPlayer::open(const QString &path)
{
    // A refused path is neither recorded nor changes the state.
    if (unopenable.contains(path))
        return false;
    opened.append(path);
    gains.append(gainFor(path));
    state = EngineState::None;
    return true;
}

void FakeMediaPlayer::play()
{
    state = EngineState::Playing;
}

void FakeMediaPlayer::pause()
{
    if (state == EngineState::Playing || state == EngineState::Waiting)
        state = EngineState::Paused;
}

void FakeMediaPlayer::stop()
{
    ++stops;
    state = EngineState::Stopped;
}

bool FakeMediaPlayer::setVolume(int percent)
{
    ++volumeWrites;
    engineVolume = percent;
    return true;
}

void FakeMediaPlayer::toggleMute()
{
    ++muteFlips;
    engineMute = !engineMute;
}

void FakeMediaPlayer::reportLater(EngineEvent event)
{
    // Queued, so tell() runs from the event loop after the caller returns.
    QMetaObject::invokeMethod(
        &receiver, [this, event] { tell(event); }, Qt::QueuedConnection);
}
