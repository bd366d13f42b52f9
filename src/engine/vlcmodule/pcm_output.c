/* An audio output for libvlc that hands the decoded samples to the callbacks a libvlc media
 * player was given (libvlc_audio_set_callbacks and libvlc_audio_set_format_callbacks) at their
 * full depth: 16-bit for sources of up to 16 bits, 32-bit for deeper ones. libvlc's own
 * callback output takes 16-bit samples only, which cuts a 24-bit file to 16 bits.
 *
 * The format callback is told the format in its format argument ("S16N" or "S32N") and may
 * not change it. Pause, resume, flush and drain reach the callbacks as they do from libvlc's
 * own callback output. The volume is not applied here: the program sets it on its sound
 * server's stream, so libvlc is told that a volume it asks for has been applied. */

#include <vlc_common.h>
#include <vlc_aout.h>
#include <vlc_plugin.h>

#include <string.h>

static int Open(vlc_object_t *);
static void Close(vlc_object_t *);

vlc_module_begin()
    set_shortname("Sonexa PCM")
    set_description("Decoded samples at full depth to the player's callbacks")
    /* Never chosen by itself: only a player that names it uses it. */
    set_capability("audio output", 0)
    set_category(CAT_AUDIO)
    set_subcategory(SUBCAT_AUDIO_AOUT)
    set_callbacks(Open, Close)
vlc_module_end()

#define MAX_RATE 384000

typedef int (*setup_cb)(void **, char *, unsigned *, unsigned *);
typedef void (*cleanup_cb)(void *);
typedef void (*play_cb)(void *, const void *, unsigned, int64_t);
typedef void (*pts_cb)(void *, int64_t);
typedef void (*plain_cb)(void *);

struct aout_sys_t {
    void *data;   /* what the callbacks were registered with */
    void *opaque; /* what the format callback made of it */
    setup_cb setup;
    cleanup_cb cleanup;
    play_cb play;
    pts_cb pause;
    pts_cb resume;
    plain_cb flush;
    plain_cb drain;
    bool started;
};

static void Play(audio_output_t *aout, block_t *block)
{
    aout_sys_t *sys = aout->sys;
    sys->play(sys->opaque, block->p_buffer, block->i_nb_samples, block->i_pts);
    block_Release(block);
}

static void Pause(audio_output_t *aout, bool paused, mtime_t date)
{
    aout_sys_t *sys = aout->sys;
    pts_cb call = paused ? sys->pause : sys->resume;
    if (call != NULL)
        call(sys->opaque, date);
}

static void Flush(audio_output_t *aout, bool wait)
{
    aout_sys_t *sys = aout->sys;
    plain_cb call = wait ? sys->drain : sys->flush;
    if (call != NULL)
        call(sys->opaque);
}

static int VolumeSet(audio_output_t *aout, float volume)
{
    aout_VolumeReport(aout, volume);
    return 0;
}

static int MuteSet(audio_output_t *aout, bool mute)
{
    aout_MuteReport(aout, mute);
    return 0;
}

static void Stop(audio_output_t *aout)
{
    aout_sys_t *sys = aout->sys;
    if (sys->started && sys->cleanup != NULL)
        sys->cleanup(sys->opaque);
    sys->started = false;
}

static uint32_t ChannelLayout(unsigned channels)
{
    switch (channels) {
    case 1:
        return AOUT_CHAN_CENTER;
    case 2:
        return AOUT_CHANS_2_0;
    case 3:
        return AOUT_CHANS_2_1;
    case 4:
        return AOUT_CHANS_4_0;
    case 5:
        return AOUT_CHANS_5_0;
    case 6:
        return AOUT_CHANS_5_1;
    case 7:
        return AOUT_CHAN_LEFT | AOUT_CHAN_RIGHT | AOUT_CHAN_CENTER | AOUT_CHAN_REARCENTER |
               AOUT_CHAN_MIDDLELEFT | AOUT_CHAN_MIDDLERIGHT | AOUT_CHAN_LFE;
    case 8:
        return AOUT_CHANS_7_1;
    default:
        return 0;
    }
}

static int Start(audio_output_t *aout, audio_sample_format_t *fmt)
{
    aout_sys_t *sys = aout->sys;
    unsigned channels = aout_FormatNbChannels(fmt);
    if (channels == 0 || fmt->i_rate == 0 || fmt->i_rate > MAX_RATE)
        return VLC_EGENERIC;

    /* libvlc offers 16-bit samples for sources of up to 16 bits and floats for deeper ones,
     * whatever the decoder gives. FLAC's decoder gives 32-bit integers for every depth (a
     * 16-bit sample shifted up by 16, a 24-bit one by 8): asked for those, libvlc converts
     * nothing on the way, and the file arrives bit for bit. */
    char format[5];
    if (fmt->i_format == VLC_CODEC_S16N) {
        memcpy(format, "S16N", 5);
    } else {
        memcpy(format, "S32N", 5);
        fmt->i_format = VLC_CODEC_S32N;
    }
    char asked[5];
    memcpy(asked, format, 5);

    sys->opaque = sys->data;
    if (sys->setup != NULL && sys->setup(&sys->opaque, format, &fmt->i_rate, &channels) != 0)
        return VLC_EGENERIC;
    sys->started = true;

    const uint32_t layout = ChannelLayout(channels);
    if (memcmp(format, asked, 4) != 0 || fmt->i_rate == 0 || fmt->i_rate > MAX_RATE ||
        layout == 0) {
        msg_Err(aout, "format not taken: %4.4s, %u channel(s), %u Hz", format, channels,
                fmt->i_rate);
        Stop(aout);
        return VLC_EGENERIC;
    }
    fmt->i_physical_channels = layout;
    fmt->channel_type = AUDIO_CHANNEL_TYPE_BITMAP;
    return VLC_SUCCESS;
}

static int Open(vlc_object_t *obj)
{
    audio_output_t *aout = (audio_output_t *)obj;
    /* The variables libvlc's media player keeps the callbacks in. */
    play_cb play = var_InheritAddress(obj, "amem-play");
    if (play == NULL)
        return VLC_EGENERIC;
    aout_sys_t *sys = calloc(1, sizeof(*sys));
    if (unlikely(sys == NULL))
        return VLC_ENOMEM;
    sys->data = var_InheritAddress(obj, "amem-data");
    sys->setup = var_InheritAddress(obj, "amem-setup");
    sys->cleanup = var_InheritAddress(obj, "amem-cleanup");
    sys->play = play;
    sys->pause = var_InheritAddress(obj, "amem-pause");
    sys->resume = var_InheritAddress(obj, "amem-resume");
    sys->flush = var_InheritAddress(obj, "amem-flush");
    sys->drain = var_InheritAddress(obj, "amem-drain");

    aout->sys = sys;
    aout->start = Start;
    aout->stop = Stop;
    aout->time_get = NULL;
    aout->play = Play;
    aout->pause = Pause;
    aout->flush = Flush;
    aout->volume_set = VolumeSet;
    aout->mute_set = MuteSet;
    return VLC_SUCCESS;
}

static void Close(vlc_object_t *obj)
{
    audio_output_t *aout = (audio_output_t *)obj;
    free(aout->sys);
}
