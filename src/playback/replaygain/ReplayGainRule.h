#pragma once

#include "playback/replaygain/ReplayGainSettings.h"
#include "playback/tags/ReplayGainTags.h"

// The factor a file's samples are scaled by under the settings: exactly 1 when the mode is Off
// or the file has no gain tag to use. Album mode takes the album gain, else the track gain; Track
// mode the track gain, else the album gain. The preamp is added to the gain taken, and the peak
// of the same kind holds the factor to where that peak reaches full scale and no further.
double replayGainFactor(const ReplayGainTags &tags, const ReplayGainSettings &settings);
