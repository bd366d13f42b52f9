#include "app/Settings.h"

#include "app/ApplicationState.h"
#include "app/Product.h"
#include "app/ScreenMode.h"
#include "platform/SettingsStore.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kPlacementValue = u"MAIN_WP";
// Where windows have no positions: the show state and the size alone. The placement stored
// where they have stays as it is, for the next start on X.
constexpr auto kSizeValue = u"MAIN_SIZE";
constexpr auto kSoundOutputValue = u"SOUND_OUTPUT";

// The placement, the resume point, the ReplayGain settings and the sound output.
SettingsStore programStore()
{
    return SettingsStore(QString::fromUtf16(Product::kMaker),
                         QString::fromUtf16(Product::kCompactName));
}

// The placement's value, as windows have positions or not.
QString placementValue()
{
    return QString::fromUtf16(appState.windowPositions ? kPlacementValue : kSizeValue);
}

} // namespace

void loadSettings()
{
    appState.hasPlacement = false;
    appState.placement = WindowPlacement();
    // Missing, of another kind, or not exactly 44 (12) bytes: as if never stored.
    const auto bytes = programStore().readBinary(placementValue());
    const auto decode =
        appState.windowPositions ? &WindowPlacement::decode : &WindowPlacement::decodeSize;
    if (const auto placement = bytes ? decode(*bytes) : std::nullopt) {
        appState.placement = *placement;
        appState.hasPlacement = true;
    }
}

void saveSettings()
{
    // A placement that the next start would not believe is never written back.
    if (!appState.hasPlacement || !fittingRect(appState.placement))
        return;
    const WindowPlacement &placement = appState.placement;
    programStore().writeBinary(placementValue(), appState.windowPositions ? placement.encode()
                                                                          : placement.encodeSize());
}

ReplayGainSettings loadReplayGainSettings()
{
    return ReplayGainSettings::load(programStore());
}

void saveReplayGainSettings(const ReplayGainSettings &settings)
{
    SettingsStore store = programStore();
    settings.save(store);
}

QString loadSoundOutput()
{
    return programStore().readText(QString::fromUtf16(kSoundOutputValue)).value_or(QString());
}

void saveSoundOutput(const QString &name)
{
    programStore().writeText(QString::fromUtf16(kSoundOutputValue), name);
}
