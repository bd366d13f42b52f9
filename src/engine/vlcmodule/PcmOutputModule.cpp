/*
 * Finds the folder holding the program's libvlc output module beside the running executable and
 * puts it ahead of the folders already in VLC_PLUGIN_PATH. Afterwards it checks a libvlc
 * instance's list of audio outputs for the module's name.
 */
#include "engine/vlcmodule/PcmOutputModule.h"

#include "platform/Log.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace PcmOutputModule {

namespace {

constexpr char kFileName[] = "libsonexa_pcm_plugin.so";

std::filesystem::path moduleFolder()
{
    std::error_code error;
    // The path comes from Linux's /proc link. If that fails, or the module is in neither folder,
    // makeFindable() leaves the environment unchanged.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path here = executable.parent_path();
    // SONEXA_PLUGIN_FOLDER is where an install puts it, relative to the executable's folder.
    for (const std::filesystem::path &folder :
         {here / "vlc-plugins", here / SONEXA_PLUGIN_FOLDER}) {
        if (std::filesystem::is_regular_file(folder / kFileName, error))
            return folder.lexically_normal();
    }
    return {};
}

} // namespace

void makeFindable()
{
    const std::filesystem::path folder = moduleFolder();
    if (folder.empty())
        return;
    std::string paths = folder.string();
    // An unset or empty value adds nothing, so no stray colon ends the list.
    if (const char *others = std::getenv("VLC_PLUGIN_PATH"); others && *others)
        paths += std::string(":") + others;
    setenv("VLC_PLUGIN_PATH", paths.c_str(), 1);
}

bool loaded(libvlc_instance_t *instance)
{
    bool found = false;
    libvlc_audio_output_t *outputs = libvlc_audio_output_list_get(instance);
    for (const libvlc_audio_output_t *output = outputs; output && !found; output = output->p_next)
        found = output->psz_name && std::strcmp(output->psz_name, kName) == 0;
    libvlc_audio_output_list_release(outputs);
    // It is static, so the warning is given once per process, however many instances are checked.
    static bool warned = false;
    if (!found && !warned) {
        qCWarning(lcSonexa,
                  "libvlc has not loaded the program's audio output module (%s): "
                  "files play at 16 bits",
                  kFileName);
        warned = true;
    }
    return found;
}

} // namespace PcmOutputModule
