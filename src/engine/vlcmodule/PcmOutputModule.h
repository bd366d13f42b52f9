#pragma once

#include <vlc/vlc.h>

// libvlc's audio output module of the program's own (libsonexa_pcm_plugin.so, built from
// pcm_output.c), which hands a player's audio callbacks the samples at the depth the decoder
// gives them. libvlc's own callback output hands them over at 16 bits only.
//
// libvlc loads plugins from its own folder and from the folders named in VLC_PLUGIN_PATH. A
// module built for another libvlc has an entry point that libvlc does not look for, and is not
// loaded: the program then plays through libvlc's callback output, at 16 bits.
namespace PcmOutputModule {

inline constexpr char kName[] = "sonexa_pcm";

// Puts the module's folder first in VLC_PLUGIN_PATH: the folder beside the executable in a
// build tree, or the installed one. Changes the environment, so it runs before the first libvlc
// instance is made, while no other thread runs.
void makeFindable();

// Whether the instance's libvlc loaded the module; the first time it has not, one warning says
// so. On the GUI thread.
bool loaded(libvlc_instance_t *instance);

} // namespace PcmOutputModule
