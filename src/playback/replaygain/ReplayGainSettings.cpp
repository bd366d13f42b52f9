#include "playback/replaygain/ReplayGainSettings.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace {

// The mode as its number in ReplayGainMode.
constexpr auto kModeValue = u"REPLAYGAIN_MODE";
// The preamp in hundredths of a decibel, a signed 32-bit number.
constexpr auto kPreampValue = u"REPLAYGAIN_PREAMP";
constexpr double kPreampSteps = 100;

} // namespace

ReplayGainSettings ReplayGainSettings::load(const SettingsStore &store)
{
    ReplayGainSettings settings;
    const std::optional<quint32> mode = store.readNumber(QString::fromUtf16(kModeValue));
    if (mode && *mode <= quint32(ReplayGainMode::Album))
        settings.mode = ReplayGainMode(*mode);
    if (const std::optional<quint32> preamp = store.readNumber(QString::fromUtf16(kPreampValue))) {
        const double db = qint32(*preamp) / kPreampSteps;
        if (std::abs(db) <= kMaxPreampDb)
            settings.preampDb = db;
    }
    return settings;
}

void ReplayGainSettings::save(SettingsStore &store) const
{
    store.writeNumber(QString::fromUtf16(kModeValue), quint32(mode));
    // Written within the range that load takes back.
    const double db =
        std::isfinite(preampDb) ? std::clamp(preampDb, -kMaxPreampDb, kMaxPreampDb) : 0;
    store.writeNumber(QString::fromUtf16(kPreampValue),
                      quint32(qint32(std::lround(db * kPreampSteps))));
}
