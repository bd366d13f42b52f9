#pragma once

#include "playback/replaygain/ReplayGainSettings.h"

#include <QString>

// The stored window placement (MAIN_WP; MAIN_SIZE where windows have no positions), read at
// start and written at exit.
void loadSettings();
void saveSettings();
// The ReplayGain settings, read at start and written as they are chosen.
ReplayGainSettings loadReplayGainSettings();
void saveReplayGainSettings(const ReplayGainSettings &settings);
// The sink chosen to play to, by name; empty for the sound server's default, also when what is
// stored is missing or not text.
QString loadSoundOutput();
void saveSoundOutput(const QString &name);
