#pragma once

#include "playback/PlayWndView.h"
#include "playback/PlaybackListener.h"
#include "playback/replaygain/ReplayGainSettings.h"
#include "ui/views/PaneMenu.h"
#include "ui/views/SkinImage.h"
#include "ui/views/TrackDisplay.h"

#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class Hyperlink;
class PlayWndWidget;
class QPainter;
class QWidget;

// The video pane: the black area above the control bar with the logo, the "Powered by" link
// in its top-right corner and the native window the engine renders video into. While a file
// plays or pauses, its cover takes the logo's place and its title and artist show below. It offers
// the player's context menu, turns a double-click into the full-screen toggle and hides the cursor
// while a file plays and the mouse rests over it. It follows the playback as a listener and
// acts on the player only by posting commands to the target it is given (the main window); the
// screen mode it offers to change is the one it is told. There is one pane, made by instance and
// ended by destroyInstance.
class PlayWnd : public PlayWndView, public PlaybackListener {
public:
    static constexpr int kLinkMargin = 5;
    static constexpr int kVideoGap = 10;
    static constexpr quint32 kCursorRestMs = 5000;
    static constexpr int kCursorJitter = 5;

    static PlayWnd *instance();
    static void destroyInstance();

    ~PlayWnd() override;
    Q_DISABLE_COPY_MOVE(PlayWnd)

    // Makes the pane as a hidden child of parent; the main window's layout sizes and shows it.
    // The pane's commands are posted to commandTarget; none drops them.
    void create(QWidget *parent, QObject *commandTarget);
    // The pane's widget, for the main window's layout.
    QWidget *widget() const;
    void loadLogo(const QString &root = QString::fromUtf16(kSkinRoot));

    bool open(int engineType, int currentType, std::optional<int> heldType) override;
    void fitVideo();
    void showVideo(bool show) override;
    quintptr videoWindow() const override;
    bool isVideoVisible() const override;
    // Destroys the video window unless an engine of another kind (heldType) may still hold it.
    void destroyVideo(std::optional<int> heldType);
    void destroyWindows();

    void statusChanged(const PlaybackStatus &status) override;
    void currentFileChanged(const QString &path) override;
    void trackInfoChanged(const TrackInfo &info) override;

    // Whether the main window is in full-screen mode, for the menu and the double-click.
    void setFullScreen(bool on) { fullScreen = on; }
    // The ReplayGain mode in force, checked in the menu.
    void setReplayGainMode(ReplayGainMode mode) { replayGain = mode; }
    // Asked each time the menu opens, for its Sound Output submenu; without one the submenu
    // offers the default alone.
    void setSoundOutputSource(std::function<PaneMenu::SoundOutputs()> source)
    {
        soundOutputs = std::move(source);
    }

    void paint(QPainter &painter, bool fromVideoWindow) const;
    void showContextMenu();
    // Posts the command that changes the screen mode: leaving full screen in it, entering it
    // otherwise.
    void toggleFullScreen() const;
    // Run on every tick of the main window's timer.
    void autoHideCursor();

private:
    PlayWnd() = default;

    static bool pointerOverProgram();
    void hideCursor();
    void showCursor();
    // The height of the bands above and below the cover: the link's, with its margins.
    int bandHeight() const;
    // Gives the pane the current file's name, for screen readers, and repaints it.
    void showTrack();

    QPointer<PlayWndWidget> pane;
    QPointer<PlayWndWidget> video;
    QPointer<Hyperlink> link;
    QPointer<QObject> commands;
    bool fullScreen = false;
    ReplayGainMode replayGain = ReplayGainMode::Album;
    std::function<PaneMenu::SoundOutputs()> soundOutputs;
    std::optional<QImage> logo;
    TrackDisplay track;
    PlaybackStatus status;
    quint32 lastMoveTick = 0;
    QPoint lastCursorPos;
    bool cursorHidden = false;

    static std::unique_ptr<PlayWnd> single;
};
