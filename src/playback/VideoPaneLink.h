#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class MediaPlayer;
class PlayWndView;

// The controller's hold on the video pane, which comes and goes with the views: while there is
// none, its part of a command is skipped.
class VideoPaneLink {
public:
    // Told the path of a file whose video the pane has no window for.
    using Unshown = std::function<void(const QString &path)>;

    explicit VideoPaneLink(Unshown unshown);

    void set(PlayWndView *pane) { view = pane; }
    // Prepares the pane's video window for a file of type; see PlayWndView::open.
    bool open(int type, int currentType, const MediaPlayer *held);
    void showVideo(bool show);
    quintptr videoWindow() const;
    // Shows the video window once the engine has video; never hides one already shown. A pane
    // without a video window cannot show the video of the file: that is told instead, once
    // from one open of a file to the next.
    void syncVideo(MediaPlayer &player, const QString &file);

private:
    PlayWndView *view = nullptr;
    Unshown unshown;
    // The file whose video was told unshown since the last open.
    QString toldFor;
};
