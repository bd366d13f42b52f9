#pragma once

class SettingsStore;

// Which of a file's ReplayGain tags levels it: none, its track's, or its album's (which keeps the
// differences between the tracks of an album as they were mastered).
enum class ReplayGainMode { Off, Track, Album };

// How files are levelled to one loudness, as kept in the settings.
struct ReplayGainSettings {
    static constexpr double kMaxPreampDb = 20;

    ReplayGainMode mode = ReplayGainMode::Album;
    // Added to the gain of every tagged file; untagged files are left as they are.
    double preampDb = 0;

    // A value that is missing, of another kind or out of range reads as its default.
    static ReplayGainSettings load(const SettingsStore &store);
    void save(SettingsStore &store) const;
};
