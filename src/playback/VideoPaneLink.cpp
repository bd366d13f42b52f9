#include "playback/VideoPaneLink.h"

#include "engine/MediaPlayer.h"
#include "playback/PlayWndView.h"

#include <optional>

bool VideoPaneLink::open(int type, int currentType, const MediaPlayer *held)
{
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

void VideoPaneLink::syncVideo(MediaPlayer &player)
{
    if (!view || view->videoWindow() == 0 || view->isVideoVisible())
        return;
    view->showVideo(player.hasVideo());
}
