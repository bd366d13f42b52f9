#pragma once

#include "playback/PlaybackStatus.h"
#include "playback/TrackInfo.h"

#include <QtGlobal>

class PlaybackListeners;
class QString;

// Follows the playback: the controller tells each of its listeners what changed, with the
// values to show, always on the GUI thread. A listener overrides what it needs. One that is
// destroyed leaves its list by itself and is never told anything again.
class PlaybackListener {
public:
    PlaybackListener() = default;
    virtual ~PlaybackListener();
    Q_DISABLE_COPY_MOVE(PlaybackListener)

    // The engine reported playing, paused or stopped.
    virtual void statusChanged(const PlaybackStatus &status);
    // Position and length in milliseconds, with 0 <= time <= length or both 0.
    virtual void progressChanged(qint64 time, qint64 length);
    // The user's volume (0..100) and mute; the engine's own level may differ while muted.
    virtual void volumeChanged(int volume, bool muted);
    // A file was opened; it is the one that plays from now on.
    virtual void currentFileChanged(const QString &path);
    // What is known about the current file, once read; it follows currentFileChanged.
    virtual void trackInfoChanged(const TrackInfo &info);
    // The program stopped playback: by command, to skip, or at the end of a file. The
    // progress to show after the stop follows.
    virtual void playbackStopped();
    // Playback jumped to this position in milliseconds: a seek by key, slider or any other
    // command, once the engine has taken it. The progress showing it comes first.
    virtual void seeked(qint64 time);
    // The current file, at path, has video that the pane has no window to show in (Wayland);
    // its sound plays. Told once each time the file is opened.
    virtual void videoNotShown(const QString &path);

private:
    friend class PlaybackListeners;
    PlaybackListeners *list = nullptr;
};
