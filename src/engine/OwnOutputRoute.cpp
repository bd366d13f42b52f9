#include "engine/OwnOutputRoute.h"

#include "engine/VlcDeck.h"
#include "platform/Log.h"

std::unique_ptr<VlcDeck> OwnOutputRoute::makeDeck(libvlc_instance_t *instance, const QString &path,
                                                  qint64 startMs, double gain)
{
    return VlcDeck::make(instance, path, &output, deliveringModule, startMs, gain);
}

bool OwnOutputRoute::connect(const PulseOutput::Reporter &reporter,
                             const SinkChoice::Reporter &sinkReporter)
{
    if (output.isOpen())
        return true;
    if (!output.open(reporter, sinkReporter)) {
        if (!warnedUnconnected)
            qCWarning(lcSonexa, "No sound server answers: files play through libvlc's own "
                                "audio output, with a gap between one and the next");
        warnedUnconnected = true;
        return false;
    }
    warnedUnconnected = false;
    stalledSerial = 0;
    applyVolume();
    return true;
}

bool OwnOutputRoute::stall(int serial, VlcDeck &current, VlcDeck *next)
{
    if (serial != current.serial() && (!next || serial != next->serial()))
        return false;
    qCWarning(lcSonexa, "The sound server takes no sound: playback waits for it");
    stalledSerial = serial;
    current.hold(true);
    if (next)
        next->hold(true);
    return true;
}

void OwnOutputRoute::flow(int serial, VlcDeck *current, VlcDeck *next)
{
    if (serial == 0 || serial != stalledSerial)
        return;
    stalledSerial = 0;
    for (VlcDeck *deck : {current, next}) {
        if (deck)
            deck->hold(false);
    }
}

void OwnOutputRoute::pause(VlcDeck &current, VlcDeck *next)
{
    // The stream stops at once; libvlc stops delivering soon after.
    paused = true;
    output.setPaused(true);
    current.setPaused(true);
    if (next)
        next->setPaused(true);
}

void OwnOutputRoute::resume()
{
    paused = false;
    output.setPaused(false);
}

qint64 OwnOutputRoute::time(VlcDeck &current)
{
    // Until libvlc flushes for a seek, what the output holds is from before it: the target
    // stands.
    if (current.pendingSeek() >= 0)
        return lastTime;
    // What has been heard, not what libvlc has decoded.
    const qint64 heard = output.heardMs(current.serial());
    if (heard >= 0)
        lastTime = heard;
    return lastTime;
}

bool OwnOutputRoute::seek(VlcDeck &current, qint64 ms)
{
    // libvlc tells where the samples after a seek begin only by flushing what came before.
    // It does not flush a file that has delivered nothing yet, and it may no longer seek one
    // that it has delivered whole: those start again from the target instead.
    if (!current.wrote() || current.delivered() || current.state() == EngineState::Ended)
        return false;
    lastTime = ms;
    current.seek(ms);
    return true;
}

bool OwnOutputRoute::feeds(const VlcDeck *next) const
{
    if (!next || !next->started())
        return false;
    const EngineState state = next->state();
    if (state == EngineState::Error)
        return false;
    if (state == EngineState::Ended || state == EngineState::Stopped)
        return output.holds(next->serial());
    return true;
}

EngineState OwnOutputRoute::state(const VlcDeck &current, const VlcDeck *next)
{
    const EngineState state = current.state();
    // libvlc is done with a file a second before it has all been heard. A queued file that
    // has delivered nothing by then (it cannot be read) is not waited for.
    const bool heardStill =
        state == EngineState::Ended &&
        (output.holds(current.serial()) || (feeds(next) && output.reached(next->serial())));
    // Paused is what the output does, at once, whatever libvlc makes of it: one that has
    // delivered the whole file has nothing left to pause, and one asked to go on again may
    // still read paused for a moment.
    const bool running = heardStill || state == EngineState::Opening ||
                         state == EngineState::Buffering || state == EngineState::Playing ||
                         state == EngineState::Paused;
    if (paused && running)
        return EngineState::Paused;
    // libvlc plays on, or is held, while nothing reaches the listener.
    if (running && output.waiting())
        return EngineState::Waiting;
    if (heardStill || state == EngineState::Paused)
        return EngineState::Playing;
    return state;
}

int OwnOutputRoute::volume(VlcDeck &)
{
    return level;
}

bool OwnOutputRoute::setVolume(VlcDeck &, int percent)
{
    level = percent;
    applyVolume();
    return true;
}

bool OwnOutputRoute::muted(VlcDeck &)
{
    return silenced;
}

void OwnOutputRoute::toggleMute(VlcDeck &)
{
    silenced = !silenced;
    applyVolume();
}

void OwnOutputRoute::applyVolume()
{
    output.setVolume(level, silenced);
}
