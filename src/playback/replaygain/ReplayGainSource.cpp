/*
 * Reads a file's tags on each request and applies the settings in force at that moment.
 */
#include "playback/replaygain/ReplayGainSource.h"

#include "platform/Log.h"
#include "playback/replaygain/ReplayGainRule.h"

double ReplayGainSource::factorFor(const QString &path) const
{
    const double factor = replayGainFactor(ReplayGainTags::read(path), current);
    qCDebug(lcSonexa, "ReplayGain: %s plays at %.4f", qUtf8Printable(path), factor);
    return factor;
}

MediaPlayer::GainSource ReplayGainSource::source() const
{
    // Captures this, so settings changed later reach the next call.
    return [this](const QString &path) { return factorFor(path); };
}
