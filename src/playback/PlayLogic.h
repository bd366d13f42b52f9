#pragma once

#include "playback/PlayListData.h"
#include "playback/PlayListLoader.h"
#include "playback/PlaybackControl.h"
#include "playback/PlaybackListeners.h"
#include "playback/PlaybackProgress.h"
#include "playback/PlaybackStatus.h"
#include "playback/TrackAdvance.h"
#include "playback/tags/TrackInfoLoader.h"

#include <QString>

#include <memory>

class MediaPlayer;
class ResumePoint;
struct libvlc_event_t;

// The playback controller: owns the engine and the folder playlist, carries out every
// playback command, polls the engine on the main window's timer and handles its events. What
// changes is announced to its listeners with the values to show. Everything runs on the GUI
// thread; only handleProc is called by libvlc on its own thread, and it does nothing there but
// post the event back to the GUI thread.
class PlayLogic : public PlaybackControl {
public:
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
    void applyVolume();
    void timerProc();
    static void handleProc(const libvlc_event_t *event, void *userData);
    // The GUI-thread half of handleProc: what one engine event does.
    void handleEvent(int eventType);
    bool createMediaPlayer(int type);
    void syncVideoVisibility();
    // A pane made after the file was opened: its video window is made for the engine that
    // plays, and handed to it.
    void attachPane();
    void setCurrentFile(const QString &path);
    // Makes the folder of an opened file the playlist. Until its listing arrives from a
    // worker thread the file is the playlist alone.
    void listFolder(const QString &path);
    // Lists the folder on a worker thread, then opens and plays its first file with the listing
    // as the playlist; what plays goes on until then. started is told that file, or an empty
    // path, with playback stopped, when the folder has none or it does not open. A later
    // listFolder or openFolder takes its place: this listing is dropped and started never told.
    void openFolder(const QString &folder, PlayListLoader::Started started);

    // Listeners are told in the order they were added; see PlaybackListeners. One added while
    // a file is current is told at once what the announcements so far have told the others:
    // the file, what is known of it, the status and the volume.
    void addListener(PlaybackListener *listener);
    void removeListener(PlaybackListener *listener);
    // The state and what the controls can do, as the engine and the playlist say now.
    PlaybackStatus status() const;

    std::unique_ptr<MediaPlayer> player;
    PlayListData playList;
    QString currentPath;
    QString currentName;
    int volume = 100;
    bool muted = false;
    int engineType = 0;
    // Where Play goes on when nothing is loaded; not owned, detached when either goes.
    ResumePoint *resume = nullptr;

protected:
    // Makes an engine of the given type, or none; tests replace the engine here.
    virtual std::unique_ptr<MediaPlayer> newMediaPlayer(int type);

private:
    void waitWhilePlaying(const char *operation);
    void announceStatus();
    void announceProgress(std::optional<qint64> seekTarget = std::nullopt);
    void announceVolume();

    void arriveAtNext();
    void arriveAtListing(const PlayListData &list);
    void arriveAtFolder(const PlayListData &list, const PlayListLoader::Started &started);

    PlaybackListeners listeners;
    PlaybackProgress progress;
    TrackAdvance advance;
    // What is known about the current file, read off the GUI thread and told when it arrives.
    TrackInfoLoader trackInfo{[this](const TrackInfo &info) {
        listeners.announce(&PlaybackListener::trackInfoChanged, info);
    }};
    // The folder of the opened file, and a folder to open, listed off the GUI thread.
    PlayListLoader playLists{
        [this](const PlayListData &list) { arriveAtListing(list); },
        [this](const PlayListData &list, const PlayListLoader::Started &started) {
            arriveAtFolder(list, started);
        }};
};

// The engine type for a path, from the text after its last ".".
int engineTypeForPath(const QString &path);
