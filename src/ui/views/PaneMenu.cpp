#include "ui/views/PaneMenu.h"

#include "platform/CommandIds.h"

#include <QActionGroup>
#include <QMenu>

using namespace Qt::StringLiterals;
using namespace CommandId;

namespace {

struct MenuItem {
    int id; // 0: a separator; kSettingsMenus: the submenus of settings
    const char16_t *text;
};

constexpr int kSettingsMenus = -1;

constexpr MenuItem kContextMenu[] = {
    {ID_OPEN, u"Open\tCtrl+O"},
    {0, nullptr},
    {ID_PLAY, u"Play"},
    {ID_PAUSE, u"Pause\tSpace"},
    {ID_STOP, u"Stop"},
    {ID_PREVIOUS, u"Previous\tPageUp"},
    {ID_NEXT, u"Next\tPageDown"},
    {0, nullptr},
    {kSettingsMenus, nullptr},
    {0, nullptr},
    {ID_FULL_SCREEN, u"Full Screen\tF"},
    {ID_LEAVE_FULL_SCREEN, u"Leave Full Screen\tESC"},
    {0, nullptr},
    {ID_EXIT, u"E&xit"},
};

struct Choice {
    int id;
    const char16_t *text;
    ReplayGainMode mode;
};

constexpr Choice kReplayGainChoices[] = {
    {ID_REPLAYGAIN_OFF, u"Off", ReplayGainMode::Off},
    {ID_REPLAYGAIN_TRACK, u"Track", ReplayGainMode::Track},
    {ID_REPLAYGAIN_ALBUM, u"Album", ReplayGainMode::Album},
};

// A submenu of exclusive choices, each posting its command, with the one in force checked.
void addChoiceMenu(QMenu &menu, const QString &title, const QList<std::pair<int, QString>> &choices,
                   int checkedId)
{
    QMenu *submenu = menu.addMenu(title);
    auto *group = new QActionGroup(submenu);
    for (const auto &[id, text] : choices) {
        QAction *action = submenu->addAction(text);
        action->setData(id);
        action->setCheckable(true);
        action->setChecked(id == checkedId);
        group->addAction(action);
    }
}

void addReplayGainMenu(QMenu &menu, ReplayGainMode mode)
{
    QList<std::pair<int, QString>> choices;
    int checkedId = 0;
    for (const Choice &choice : kReplayGainChoices) {
        choices.append({choice.id, QString::fromUtf16(choice.text)});
        if (choice.mode == mode)
            checkedId = choice.id;
    }
    addChoiceMenu(menu, u"ReplayGain"_s, choices, checkedId);
}

QAction *menuAction(const QMenu &menu, int id)
{
    const QList<QAction *> actions = menu.actions();
    for (QAction *action : actions) {
        if (!action->isSeparator() && action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

void disableItem(const QMenu &menu, int id)
{
    if (QAction *action = menuAction(menu, id))
        action->setEnabled(false);
}

} // namespace

void PaneMenu::build(QMenu &menu, const PlaybackStatus &status, bool fullScreen,
                     ReplayGainMode replayGain)
{
    for (const MenuItem &item : kContextMenu) {
        if (item.id == 0) {
            menu.addSeparator();
        } else if (item.id == kSettingsMenus) {
            addReplayGainMenu(menu, replayGain);
        } else {
            menu.addAction(QString::fromUtf16(item.text))->setData(item.id);
        }
    }
    // Only the item that changes the current screen mode is offered.
    delete menuAction(menu, fullScreen ? ID_FULL_SCREEN : ID_LEAVE_FULL_SCREEN);

    if (status.state == PlaybackState::Playing) {
        disableItem(menu, ID_PLAY);
    } else {
        disableItem(menu, ID_PAUSE);
        if (status.state != PlaybackState::Paused)
            disableItem(menu, ID_STOP);
        if (!status.canPlay)
            disableItem(menu, ID_PLAY);
    }
    if (!status.canSkip) {
        disableItem(menu, ID_PREVIOUS);
        disableItem(menu, ID_NEXT);
    }
}
