#include "engine/LibvlcRoute.h"

#include "engine/VlcDeck.h"
#include "engine/output/PulseOutput.h"
#include "platform/Log.h"

#include <algorithm>

std::unique_ptr<VlcDeck> LibvlcRoute::makeDeck(libvlc_instance_t *instance, const QString &path,
                                               qint64 startMs, double gain)
{
    // What libvlc would pick by itself: the sound server while one answers, else ALSA.
    const bool server = output.isOpen();
    std::unique_ptr<VlcDeck> deck =
        VlcDeck::make(instance, path, nullptr, server ? "pulse" : "alsa", startMs, gain);
    // libvlc makes the output module with the player: told now, it connects there.
    if (deck && server && !sink.isEmpty())
        libvlc_audio_output_device_set(deck->player(), nullptr, sink.constData());
    return deck;
}

bool LibvlcRoute::outputPlays(const VlcDeck &current)
{
    // Blocks of a second or less: an output that works has played some of them long before
    // libvlc has decoded this many.
    constexpr int kDecodedBlocks = 24;
    libvlc_media_stats_t stats{};
    if (!libvlc_media_get_stats(current.item(), &stats))
        return true;
    if (stats.i_played_abuffers > 0)
        warnedUnheard = false;
    if (stats.i_played_abuffers > 0 || stats.i_decoded_audio < kDecodedBlocks)
        return true;
    if (!warnedUnheard)
        qCWarning(lcSonexa,
                  "No audio output plays %s: the sound server does not take the program's own "
                  "stream, and libvlc's own output has no device that works; playback stops",
                  qUtf8Printable(current.path()));
    warnedUnheard = true;
    return false;
}

void LibvlcRoute::follow(const QList<SinkInfo> &sinks, const QString &chosen, VlcDeck *current)
{
    // libvlc's output has no default to fall back on: a sink is named only while it is there.
    const bool present = std::any_of(sinks.cbegin(), sinks.cend(),
                                     [&chosen](const SinkInfo &s) { return s.name == chosen; });
    const QByteArray now = present ? chosen.toUtf8() : QByteArray();
    if (now == sink)
        return;
    sink = now;
    if (current && !current->feedsOutput() && output.isOpen())
        libvlc_audio_output_device_set(current->player(), nullptr,
                                       sink.isEmpty() ? SinkInfo::kServerDefault
                                                      : sink.constData());
}

void LibvlcRoute::pause(VlcDeck &current, VlcDeck *)
{
    current.setPaused(true);
}

qint64 LibvlcRoute::time(VlcDeck &current)
{
    return libvlc_media_player_get_time(current.player());
}

bool LibvlcRoute::seek(VlcDeck &current, qint64 ms)
{
    current.seek(ms);
    return true;
}

EngineState LibvlcRoute::state(const VlcDeck &current, const VlcDeck *)
{
    // A stopped file waits for Play in a deck of its own that has not started.
    if (!current.started())
        return EngineState::Stopped;
    // What was asked last stands until libvlc has carried it out, which takes long while its
    // output does not answer. Started, it reads nothing special until its input has begun.
    EngineState state = current.state();
    if (state == EngineState::None)
        state = EngineState::Opening;
    const bool running = state == EngineState::Opening || state == EngineState::Buffering ||
                         state == EngineState::Playing;
    if (current.pauseAsked() && running)
        return EngineState::Paused;
    if (!current.pauseAsked() && state == EngineState::Paused)
        return EngineState::Playing;
    return state;
}

int LibvlcRoute::volume(VlcDeck &current)
{
    return libvlc_audio_get_volume(current.player());
}

bool LibvlcRoute::setVolume(VlcDeck &current, int percent)
{
    return libvlc_audio_set_volume(current.player(), percent) == 0;
}

bool LibvlcRoute::muted(VlcDeck &current)
{
    // libvlc answers -1 while there is no audio output; that counts as muted.
    return libvlc_audio_get_mute(current.player()) != 0;
}

void LibvlcRoute::toggleMute(VlcDeck &current)
{
    libvlc_audio_set_mute(current.player(), muted(current) ? 0 : 1);
}
