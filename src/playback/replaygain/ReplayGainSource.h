#pragma once

#include "engine/MediaPlayer.h"
#include "playback/replaygain/ReplayGainSettings.h"

// The gain source the controller hands every engine it makes: each file's factor from its
// ReplayGain tags under the settings in force when the engine asks, as it opens or queues the
// file. A change of settings so applies from the next file on; the one playing keeps its level.
class ReplayGainSource {
public:
    const ReplayGainSettings &settings() const { return current; }
    void setSettings(const ReplayGainSettings &settings) { current = settings; }

    double factorFor(const QString &path) const;
    // Valid for as long as this source lives; asked on the GUI thread.
    MediaPlayer::GainSource source() const;

private:
    ReplayGainSettings current;
};
