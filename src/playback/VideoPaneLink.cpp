/*
 * Forwards the controller's video commands to the pane while one is set, and otherwise answers as
 * though done: open gives true and videoWindow gives 0. syncVideo, run on each engine event,
 * either shows the pane's window or reports the file unshown, at most once for a file between
 * opens.
 */
#include "playback/VideoPaneLink.h"

#include "engine/MediaPlayer.h"
#include "playback/PlayWndView.h"

#include <optional>
#include <utility>

VideoPaneLink::VideoPaneLink(Unshown told)
    : unshown(std::move(told))
{}

bool VideoPaneLink::open(int type, int currentType, const MediaPlayer *held)
{
    // Lets the same file be reported again after it is opened anew.
    toldFor.clear();
    if (!view)
        return true;
    const std::optional<int> heldType = held ? std::optional(held->type()) : std::nullopt;
    return view->open(type, currentType, heldType);
}

void VideoPaneLink::showVideo(bool show)
{
    if (view)
        view->showVideo(show);
}

quintptr VideoPaneLink::videoWindow() const
{
    return view ? view->videoWindow() : 0;
}

void VideoPaneLink::syncVideo(MediaPlayer &player, const QString &file)
{
    if (!view || view->isVideoVisible())
        return;
    if (view->videoWindow() != 0) {
        view->showVideo(player.hasVideo());
        return;
    }
    // Asked on every event of the engine's: the tracks are known some time after the start.
    if (file != toldFor && player.hasVideo()) {
        toldFor = file;
        unshown(file);
    }
}
