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
// Where an item keeps the text it gives its command.
constexpr char kCommandText[] = "commandText";
// A sink's description is the server's: longer ones are cut, so that the menu stays on screen.
constexpr qsizetype kMaxSinkLabel = 80;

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

struct MenuChoice {
    int id;
    QString label;
    bool checked;
    QString commandText;
};

// A submenu of exclusive choices, each posting its command, with the one in force checked.
void addChoiceMenu(QMenu &menu, const QString &title, const QList<MenuChoice> &choices)
{
    QMenu *submenu = menu.addMenu(title);
    auto *group = new QActionGroup(submenu);
    for (const MenuChoice &choice : choices) {
        QAction *action = submenu->addAction(choice.label);
        action->setData(choice.id);
        action->setProperty(kCommandText, choice.commandText);
        action->setCheckable(true);
        action->setChecked(choice.checked);
        group->addAction(action);
    }
}

void addReplayGainMenu(QMenu &menu, ReplayGainMode mode)
{
    QList<MenuChoice> choices;
    for (const Choice &choice : kReplayGainChoices)
        choices.append({choice.id, QString::fromUtf16(choice.text), choice.mode == mode, {}});
    addChoiceMenu(menu, u"ReplayGain"_s, choices);
}

// A sink as the menu shows it: its description, on one line, with its ampersands shown (a menu
// takes one for a mnemonic) and a tab taken for no shortcut.
QString sinkLabel(const SinkInfo &sink)
{
    QString label = sink.description.trimmed().isEmpty() ? sink.name : sink.description;
    if (label.size() > kMaxSinkLabel)
        label = label.left(kMaxSinkLabel - 1) + u'\u2026';
    for (QChar &c : label) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return label.replace(u'&', u"&&"_s);
}

// Default first, then the server's sinks in its order. A chosen sink the server does not have
// plays at the default, which is checked then.
void addSoundOutputMenu(QMenu &menu, const PaneMenu::SoundOutputs &outputs)
{
    QList<MenuChoice> choices{{ID_SOUND_OUTPUT, u"Default"_s, true, QString()}};
    for (const SinkInfo &sink : outputs.sinks) {
        const bool chosen = !outputs.chosen.isEmpty() && sink.name == outputs.chosen;
        choices.append({ID_SOUND_OUTPUT, sinkLabel(sink), chosen, sink.name});
        if (chosen)
            choices.front().checked = false;
    }
    addChoiceMenu(menu, u"Sound Output"_s, choices);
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
                     ReplayGainMode replayGain, const SoundOutputs &soundOutputs)
{
    for (const MenuItem &item : kContextMenu) {
        if (item.id == 0) {
            menu.addSeparator();
        } else if (item.id == kSettingsMenus) {
            addReplayGainMenu(menu, replayGain);
            addSoundOutputMenu(menu, soundOutputs);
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

PaneMenu::Command PaneMenu::commandOf(const QAction &item)
{
    return {item.data().toInt(), item.property(kCommandText).toString()};
}
