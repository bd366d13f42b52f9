#pragma once

#include "playback/replaygain/ReplayGainSettings.h"

// The stored window placement (MAIN_WP; MAIN_SIZE where windows have no positions), read at
// start and written at exit.
void loadSettings();
void saveSettings();
// The ReplayGain settings, read at start and written as they are chosen.
ReplayGainSettings loadReplayGainSettings();
void saveReplayGainSettings(const ReplayGainSettings &settings);
