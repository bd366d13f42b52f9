#pragma once

#include "engine/output/SinkInfo.h"
#include "playback/PlaybackStatus.h"
#include "playback/replaygain/ReplayGainSettings.h"

#include <QList>
#include <QString>

class QAction;
class QMenu;

// The pane's context menu. Each item's data is the id of the command it posts; an item of the
// Sound Output submenu also gives the command the name of its sink.
class PaneMenu {
public:
    // What the Sound Output submenu offers: the sound server's sinks, and the name of the one
    // chosen, none for the default.
    struct SoundOutputs {
        QList<SinkInfo> sinks;
        QString chosen;
    };
    // The command an item posts: its id (0 for none) and the text it gives the command.
    struct Command {
        int id = 0;
        QString text;
    };

    // Fills the menu with the context menu's items, greyed and removed by the playback status
    // and the screen mode, and its submenus of settings with the choice in force checked.
    static void build(QMenu &menu, const PlaybackStatus &status, bool fullScreen,
                      ReplayGainMode replayGain, const SoundOutputs &soundOutputs);
    static Command commandOf(const QAction &item);
};
