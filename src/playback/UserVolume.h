#pragma once

class MediaPlayer;

// The volume and mute the user chose, which every engine is brought to: a new audio stream
// starts at whatever level the sound server restores.
class UserVolume {
public:
    int percent() const { return level; }
    bool muted() const { return silenced; }
    // Clamped to 0..100; a volume chosen ends mute.
    void set(int percent);
    void toggleMute();
    void applyTo(MediaPlayer &player) const;

private:
    int level = 100;
    bool silenced = false;
};
