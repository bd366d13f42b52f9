#include "engine/VlcOptions.h"

#include "platform/Log.h"

#include <vlc/vlc.h>

#include <iterator>

VlcInstanceStart::Factory VlcOptions::instanceFactory()
{
    // libvlc prints its own errors (a broken file, say) to the terminal; like the program's
    // traces, they show only when traces are on.
    const bool traces = lcSonexa().isDebugEnabled();
    return [traces](QByteArray &reason) {
        // Lua serves web playlists, extensions and art fetched online; its scripts would be
        // tried on every file opened, on the way to the first sample.
        // libvlc makes a player's audio output as it makes the player, before the engine can
        // set which one: by default its PulseAudio output, which connects to the server (some
        // 3 ms) only to be replaced by the engine's choice. The dummy costs nothing.
        // The time-stretch filter, for playback rates the program never sets, would turn every
        // sample into a float and back.
        const char *const args[] = {"--no-video-title-show",
                                    "--no-keyboard-events",
                                    "--no-mouse-events",
                                    "--no-lua",
                                    "--aout=adummy",
                                    "--no-audio-time-stretch",
                                    "--quiet"};
        libvlc_instance_t *instance = libvlc_new(int(std::size(args)) - (traces ? 1 : 0), args);
        // libvlc keeps the reason on the thread that asked, which need not be the engine's.
        if (!instance)
            reason = libvlc_errmsg();
        return instance;
    };
}
