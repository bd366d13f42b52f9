#pragma once

#include "playback/PlaybackStatus.h"
#include "playback/replaygain/ReplayGainSettings.h"

class QMenu;

// The pane's context menu. Each item's data is the id of the command it posts.
class PaneMenu {
public:
    // Fills the menu with the context menu's items, greyed and removed by the playback status
    // and the screen mode, and its submenus of settings with the choice in force checked.
    static void build(QMenu &menu, const PlaybackStatus &status, bool fullScreen,
                      ReplayGainMode replayGain);
};
