/*
 * Turns a file's ReplayGain tags and the settings into a linear factor for its samples.
 */
#include "playback/replaygain/ReplayGainRule.h"

#include <algorithm>
#include <cmath>

double replayGainFactor(const ReplayGainTags &tags, const ReplayGainSettings &settings)
{
    if (settings.mode == ReplayGainMode::Off)
        return 1.0;
    // The gain of the mode's kind and its peak, else those of the other kind.
    const bool useAlbum = settings.mode == ReplayGainMode::Album ? tags.albumGainDb.has_value()
                                                                 : !tags.trackGainDb.has_value();
    const std::optional<double> &gainDb = useAlbum ? tags.albumGainDb : tags.trackGainDb;
    const std::optional<double> &peak = useAlbum ? tags.albumPeak : tags.trackPeak;
    if (!gainDb)
        return 1.0;
    // Decibels to a linear factor: a gain of -6 dB with a 0 dB preamp gives 10^(-0.3), about
    // 0.501.
    const double factor = std::pow(10.0, (*gainDb + settings.preampDb) / 20.0);
    // With a peak of 0.8 the factor is held to 1.25 at most.
    return peak ? std::min(factor, 1.0 / *peak) : factor;
}
