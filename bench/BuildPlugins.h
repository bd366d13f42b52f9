#pragma once

#include <cstdlib>

// The benchmarks run in the build tree, where the program's libvlc audio output module is
// built into a folder of its own; the program finds it beside itself. Before any thread runs.
inline void useTheBuildsPlugins()
{
    setenv("VLC_PLUGIN_PATH", SONEXA_BUILD_PLUGIN_FOLDER, 0);
}
