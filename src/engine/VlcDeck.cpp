#include "engine/VlcDeck.h"

#include "engine/output/PulseOutput.h"
#include "platform/LocalFileName.h"
#include "platform/Log.h"
#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QObject>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr std::array kEvents{
    libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerPlaying,    libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,     libvlc_MediaPlayerEndReached, libvlc_MediaPlayerESAdded,
};

EngineState engineState(libvlc_state_t state)
{
    switch (state) {
    case libvlc_Opening:
        return EngineState::Opening;
    case libvlc_Buffering:
        return EngineState::Buffering;
    case libvlc_Playing:
        return EngineState::Playing;
    case libvlc_Paused:
        return EngineState::Paused;
    case libvlc_Stopped:
        return EngineState::Stopped;
    case libvlc_Ended:
        return EngineState::Ended;
    case libvlc_Error:
        return EngineState::Error;
    case libvlc_NothingSpecial:
        break;
    }
    return EngineState::None;
}

std::optional<EngineEvent> engineEvent(int type)
{
    switch (type) {
    case libvlc_MediaPlayerPlaying:
        return EngineEvent::Playing;
    case libvlc_MediaPlayerPaused:
        return EngineEvent::Paused;
    case libvlc_MediaPlayerStopped:
        return EngineEvent::Stopped;
    case libvlc_MediaPlayerTimeChanged:
        return EngineEvent::TimeChanged;
    case libvlc_MediaPlayerEndReached:
        return EngineEvent::Ended;
    default:
        return std::nullopt;
    }
}

std::optional<AudioFormat::Sample> deliveredSample(const char *format)
{
    if (std::memcmp(format, "S16N", 4) == 0)
        return AudioFormat::Sample::S16;
    if (std::memcmp(format, "S32N", 4) == 0)
        return AudioFormat::Sample::S32;
    if (std::memcmp(format, "FL32", 4) == 0)
        return AudioFormat::Sample::F32;
    return std::nullopt;
}

// libvlc's own output scales samples only through its equalizer's preamplifier, which takes
// -20 to +20 dB. With every band flat, the equalizer passes a quarter of the level (its own
// flat preset makes up for that with +12 dB), and changes nothing else.
void scaleByEqualizer(libvlc_media_player_t *player, double gain)
{
    libvlc_equalizer_t *equalizer = libvlc_audio_equalizer_new();
    if (!equalizer)
        return;
    const double flatLoss = 20.0 * std::log10(4.0);
    const double dB = std::clamp(20.0 * std::log10(gain) + flatLoss, -20.0, 20.0);
    libvlc_audio_equalizer_set_preamp(equalizer, float(dB));
    libvlc_media_player_set_equalizer(player, equalizer);
    libvlc_audio_equalizer_release(equalizer);
}

bool refused(const char *call)
{
    // libvlc keeps the reason for its last refusal per thread.
    const char *reason = libvlc_errmsg();
    qCDebug(lcSonexa, "VlcDeck: %s failed: %s", call, reason ? reason : "no reason given");
    return false;
}

} // namespace

VlcDeck::VlcDeck(const QString &path, PulseOutput *feed, qint64 startMs, double factor)
    : filePath(path)
    , output(feed)
    , startAt(startMs)
    , gain(factor)
{}

std::unique_ptr<VlcDeck> VlcDeck::make(libvlc_instance_t *instance, const QString &path,
                                       PulseOutput *feed, const char *aout, qint64 startMs,
                                       double gain)
{
    // The whole path goes to libvlc, however long, as the file system's bytes; one with a NUL
    // cannot, and libvlc would open the file named by what comes before it.
    if (path.contains(QChar::Null)) {
        qCDebug(lcSonexa, "VlcDeck: a path with a NUL in it is opened by no one");
        return nullptr;
    }
    std::unique_ptr<VlcDeck> deck(new VlcDeck(path, feed, startMs, gain));
    deck->media.reset(libvlc_media_new_path(instance, LocalFileName::encode(path).constData()));
    if (!deck->media) {
        refused("libvlc_media_new_path");
        return nullptr;
    }
    libvlc_media_t *media = deck->media.get();
    // No subtitles for sound: libvlc would look for them by listing the whole folder on every
    // open, which in a folder of thousands of files holds up the start and the stop.
    libvlc_media_add_option(media, ":no-sub-autodetect-file");
    // FLAC's own decoder and packetizer are asked first. By default libvlc loads and tries
    // some fifteen others (Vorbis, Opus, MPEG audio, ...) before them, on the way to the first
    // sample. Any other format still finds its own.
    libvlc_media_add_option(media, ":codec=flac,any");
    libvlc_media_add_option(media, ":packetizer=flac,any");
    // libvlc 3 draws video only into an X window. On Wayland it would decode the pictures for
    // nothing and open a window of its own, or fail to; the sound plays as for any file.
    if (WindowSystem::isWayland()) {
        libvlc_media_add_option(media, ":no-video");
        deck->drawsVideo = false;
    }
    if (startMs > 0) {
        const QByteArray option = ":start-time=" + QByteArray::number(double(startMs) / 1000.0);
        libvlc_media_add_option(media, option.constData());
    }
    deck->mediaPlayer.reset(libvlc_media_player_new_from_media(media));
    if (!deck->mediaPlayer) {
        refused("libvlc_media_player_new_from_media");
        return nullptr;
    }
    libvlc_media_player_t *player = deck->mediaPlayer.get();
    deck->events = libvlc_media_player_event_manager(player);
    // Keys and clicks in the video window belong to the program (context menu, double-click).
    libvlc_video_set_key_input(player, 0);
    libvlc_video_set_mouse_input(player, 0);
    if (feed) {
        libvlc_audio_set_format_callbacks(player, &VlcDeck::audioSetup, nullptr);
        libvlc_audio_set_callbacks(player, &VlcDeck::audioPlay, nullptr, nullptr,
                                   &VlcDeck::audioFlush, &VlcDeck::audioDrain, deck.get());
        // The callbacks are delivered by libvlc's own callback output unless another module
        // that serves them is named.
        if (aout && libvlc_audio_output_set(player, aout) != 0)
            qCDebug(lcSonexa, "VlcDeck: libvlc has no audio output %s", aout);
    } else {
        libvlc_audio_output_set(player, aout);
        if (gain != 1.0)
            scaleByEqualizer(player, gain);
    }
    return deck;
}

VlcDeck::~VlcDeck()
{
    quiet();
    // Releasing stops the player and joins its threads: no audio callback runs after this. A
    // write waiting for room in the output lets go once its track is dropped.
    if (output)
        output->dropTrack(trackSerial);
    mediaPlayer.reset();
}

void VlcDeck::listen(QObject *to, Listener *told)
{
    if (receiver)
        return;
    receiver = to;
    listener = told;
    listening = true;
    for (const auto event : kEvents)
        libvlc_event_attach(events, event, &VlcDeck::onEvent, this);
}

void VlcDeck::quiet()
{
    if (!listening)
        return;
    // libvlc holds its event lock while a callback runs: once detached, none runs.
    for (const auto event : kEvents)
        libvlc_event_detach(events, event, &VlcDeck::onEvent, this);
    listening = false;
}

void VlcDeck::setWindow(quintptr window)
{
#if defined(Q_OS_WIN)
    libvlc_media_player_set_hwnd(player(), reinterpret_cast<void *>(window));
#elif defined(Q_OS_MACOS)
    libvlc_media_player_set_nsobject(player(), reinterpret_cast<void *>(window));
#else
    // Only an X11 window can be handed over; elsewhere (offscreen, Wayland) video stays off.
    if (window && QGuiApplication::platformName() == u"xcb")
        libvlc_media_player_set_xwindow(player(), quint32(window));
#endif
}

void VlcDeck::start(int serial)
{
    trackSerial = serial;
    seekTarget = -1;
    wasStarted = true;
    pausing = false;
    held = false;
    wroteSome = false;
    deliveredAll = false;
    libvlc_media_player_play(player());
}

void VlcDeck::setPaused(bool paused)
{
    if (!wasStarted)
        return;
    pausing = paused;
    applyPause();
}

void VlcDeck::hold(bool hold)
{
    if (!wasStarted || held == hold)
        return;
    held = hold;
    applyPause();
}

void VlcDeck::applyPause()
{
    libvlc_media_player_set_pause(player(), pausing || held ? 1 : 0);
}

void VlcDeck::stop()
{
    // A stopped deck holds no pause: the next Play starts it again.
    pausing = false;
    held = false;
    // libvlc joins the thread that writes, which may be waiting for room in the output.
    if (output)
        output->dropTrack(trackSerial);
    libvlc_media_player_stop(player());
}

void VlcDeck::seek(qint64 ms)
{
    if (output)
        seekTarget = ms;
    libvlc_media_player_set_time(player(), ms);
}

EngineState VlcDeck::state() const
{
    return engineState(libvlc_media_player_get_state(player()));
}

void VlcDeck::post(void (*call)(Listener &, int), int value)
{
    Listener *to = listener;
    QMetaObject::invokeMethod(
        receiver, [to, call, value] { call(*to, value); }, Qt::QueuedConnection);
}

void VlcDeck::onEvent(const libvlc_event_t *event, void *data)
{
    // libvlc's event thread: the current file's events go on; of a queued file's, only the
    // time, which keeps the bar moving while the end of the current one is heard.
    auto *deck = static_cast<VlcDeck *>(data);
    if (event->type == libvlc_MediaPlayerESAdded) {
        if (event->u.media_player_es_changed.i_type == libvlc_track_video && deck->output &&
            deck->drawsVideo) {
            deck->post([](Listener &to, int serial) { to.deckHasVideo(serial); },
                       deck->trackSerial);
        }
        return;
    }
    const std::optional<EngineEvent> told = engineEvent(event->type);
    if (told && (deck->isCurrent || *told == EngineEvent::TimeChanged))
        deck->post([](Listener &to, int e) { to.deckEvent(EngineEvent(e)); }, int(*told));
}

int VlcDeck::audioSetup(void **data, char *format, unsigned *rate, unsigned *channels)
{
    // The output module names the format it delivers: the decoder's own with the program's
    // module, 16-bit with libvlc's callback output, which takes nothing else.
    auto *deck = static_cast<VlcDeck *>(*data);
    const std::optional<AudioFormat::Sample> sample = deliveredSample(format);
    if (!sample || *rate > INT_MAX || *channels > INT_MAX)
        return -1;
    deck->output->beginTrack(deck->trackSerial, AudioFormat{int(*rate), int(*channels), *sample},
                             deck->startAt, deck->gain);
    return 0;
}

void VlcDeck::audioPlay(void *data, const void *samples, unsigned count, int64_t)
{
    auto *deck = static_cast<VlcDeck *>(data);
    deck->wroteSome = true;
    deck->output->write(deck->trackSerial, samples, int(count));
}

void VlcDeck::audioFlush(void *data, int64_t)
{
    // libvlc flushes when it seeks, and when it stops after the whole file was delivered;
    // only a seek drops what is queued: the samples that follow start at the target.
    auto *deck = static_cast<VlcDeck *>(data);
    qint64 from = deck->seekTarget;
    if (from < 0)
        return;
    deck->output->restartTrack(deck->trackSerial, from);
    // Cleared only now, so that the time never reads the old position in between; a seek
    // asked for meanwhile stays pending for the flush it brings.
    deck->seekTarget.compare_exchange_strong(from, -1);
}

void VlcDeck::audioDrain(void *data)
{
    // libvlc has delivered the whole file: time to start the next one.
    auto *deck = static_cast<VlcDeck *>(data);
    deck->deliveredAll = true;
    deck->output->endTrack(deck->trackSerial);
    deck->post([](Listener &to, int serial) { to.deckDelivered(serial); }, deck->trackSerial);
}
