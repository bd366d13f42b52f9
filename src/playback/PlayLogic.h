#pragma once

#include "engine/MediaPlayer.h"
#include "playback/EngineTypeForPath.h"
#include "playback/PlayListData.h"
#include "playback/PlayListLoader.h"
#include "playback/PlaybackControl.h"
#include "playback/PlaybackListeners.h"
#include "playback/PlaybackProgress.h"
#include "playback/PlaybackStatus.h"
#include "playback/TrackAdvance.h"
#include "playback/UserVolume.h"
#include "playback/VideoPaneLink.h"
#include "playback/replaygain/ReplayGainSource.h"
#include "playback/tags/TrackInfoLoader.h"

#include <QString>

#include <functional>
#include <memory>

class PlayWndView;

// The playback controller: owns the engine and the folder playlist, carries out every
// playback command, polls the engine on the main window's timer and acts on its events. What
// changes is announced to its listeners with the values to show. Everything runs on the GUI
// thread.
class PlayLogic : public PlaybackControl {
public:
    // Where Play goes on when nothing is loaded: whether there is such a place, going there
    // (false when it has gone), and, told as the controller goes, that it asks no more.
    struct ResumeHook {
        std::function<bool()> available;
        std::function<bool()> resume;
        std::function<void()> detach;
    };

    PlayLogic();
    ~PlayLogic() override;
    Q_DISABLE_COPY_MOVE(PlayLogic)

    bool isPlaying() const;
    bool openFile(const QString &path);
    void play();
    void pause();
    void stop();
    void skip(int direction);
    bool canSkip() const;
    bool seekStep(int direction);
    void toggleMute();
    void setVolume(int percent) override;
    void seekTo(qint64 ms) override;
    // Makes the engine of a type, unless it is the one held.
    bool createMediaPlayer(int type);
    // Polled on the main window's timer: the volume of a new stream, the end of a file.
    void poll();
    // What one engine event does.
    void onEngineEvent(EngineEvent event);
    // The close sequence has begun: playback stops, and the engine's events and folder
    // listings that arrive from here on are dropped.
    void close();
    // The video pane the engine draws into, null while there is none. A pane made after the
    // file was opened gets its video window made for the engine that plays, and handed to it.
    void attachPane(PlayWndView *pane);
    // Makes the folder of an opened file the playlist. Until its listing arrives from a
    // worker thread the file is the playlist alone.
    void listFolder(const QString &path);
    // Lists the folder on a worker thread, then opens and plays its first file with the listing
    // as the playlist; what plays goes on until then. started is told that file, or an empty
    // path, with playback stopped, when the folder has none or it does not open. A later
    // listFolder or openFolder takes its place: this listing is dropped and started never told.
    void openFolder(const QString &folder, PlayListLoader::Started started);
    // Detached with an empty hook.
    void setResumeHook(ResumeHook hook);
    // How files are levelled, as every engine's gain source reads it for the next file opened
    // or queued.
    void setReplayGain(const ReplayGainSettings &settings) { replayGain.setSettings(settings); }
    const ReplayGainSettings &replayGainSettings() const { return replayGain.settings(); }
    // The sink every engine plays to, by name; empty for the sound server's default. What plays
    // moves there at once, and engines made later are handed it too.
    void setSoundOutput(const QString &name)
    {
        soundOutputName = name;
        if (player)
            player->setSoundOutput(name);
    }
    const QString &soundOutput() const { return soundOutputName; }
    // The sinks the engine can play to, as it last heard; none without an engine.
    QList<SinkInfo> soundOutputs() const
    {
        return player ? player->soundOutputs() : QList<SinkInfo>();
    }

    // Listeners are told in the order they were added; see PlaybackListeners. One added while
    // a file is current is told at once what the announcements so far have told the others:
    // the file, what is known of it, the status and the volume.
    void addListener(PlaybackListener *listener);
    void removeListener(PlaybackListener *listener);
    // The state and what the controls can do, as the engine and the playlist say now.
    PlaybackStatus status() const;

    MediaPlayer *engine() const { return player.get(); }
    const PlayListData &playList() const { return list; }
    const QString &currentPath() const { return current; }
    const QString &currentName() const { return currentFileName; }
    int volume() const { return userVolume.percent(); }
    bool isMuted() const { return userVolume.muted(); }

protected:
    // Makes an engine of the given type, or none; tests replace the engine here.
    virtual std::unique_ptr<MediaPlayer> newMediaPlayer(int type);

private:
    void setCurrentFile(const QString &path);
    void applyVolume();
    void announceStatus();
    void announceProgress(std::optional<qint64> seekTarget = std::nullopt);
    void announceVolume();

    void arriveAtNext();
    void arriveAtListing(const PlayListData &listing);
    void arriveAtFolder(const PlayListData &listing, const PlayListLoader::Started &started);

    // Declared before the engine, which asks it, so that it outlives the engine.
    ReplayGainSource replayGain;
    std::unique_ptr<MediaPlayer> player;
    QString soundOutputName;
    PlayListData list;
    QString current;
    QString currentFileName;
    UserVolume userVolume;
    int engineType = 0;
    bool closing = false;
    ResumeHook resumeHook;
    VideoPaneLink pane{[this](const QString &path) {
        listeners.announce(&PlaybackListener::videoNotShown, path);
    }};
    PlaybackListeners listeners;
    PlaybackProgress progress;
    TrackAdvance advance;
    // What is known about the current file, read off the GUI thread and told when it arrives.
    TrackInfoLoader trackInfo{[this](const TrackInfo &info) {
        listeners.announce(&PlaybackListener::trackInfoChanged, info);
    }};
    // The folder of the opened file, and a folder to open, listed off the GUI thread.
    PlayListLoader playLists{
        [this](const PlayListData &listing) { arriveAtListing(listing); },
        [this](const PlayListData &listing, const PlayListLoader::Started &started) {
            arriveAtFolder(listing, started);
        }};
};
