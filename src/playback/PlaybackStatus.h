#pragma once

// What playback is doing, as the views tell it apart: every engine state other than playing
// and paused (opening, stopped, ended, failed, no engine at all) is idle. Sound that waits for
// the sound server is paused where the listener is: nothing is heard, and it goes on by itself
// once the server takes it.
enum class PlaybackState { Idle, Playing, Paused };

enum class EngineState;
PlaybackState playbackStateOf(EngineState state);

// The playback state with what the player's controls can do in it.
struct PlaybackStatus {
    PlaybackState state = PlaybackState::Idle;
    bool canPlay = false; // the playlist holds a file, or nothing is loaded and one can resume
    bool canSkip = false; // Previous and Next have somewhere to go

    friend bool operator==(const PlaybackStatus &, const PlaybackStatus &) = default;
};
