#include "ui/views/PlayWnd.h"

#include "platform/CommandEvent.h"
#include "platform/CommandIds.h"
#include "platform/InputClock.h"
#include "platform/Log.h"
#include "platform/WindowSystem.h"
#include "ui/views/PlayWndWidget.h"
#include "ui/widgets/Hyperlink.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace CommandId;

std::unique_ptr<PlayWnd> PlayWnd::single;

PlayWnd *PlayWnd::instance()
{
    if (!single)
        single.reset(new PlayWnd);
    return single.get();
}

void PlayWnd::destroyInstance()
{
    single.reset();
}

PlayWnd::~PlayWnd()
{
    destroyWindows();
}

void PlayWnd::create(QWidget *parent, QObject *commandTarget)
{
    commands = commandTarget;
    if (pane)
        return;
    pane = new PlayWndWidget(*this, PlayWndWidget::Role::Pane, parent);
    pane->hide();
    QFont linkFont = pane->font();
    linkFont.setUnderline(true);
    link = createPoweredByLink(linkFont, pane);
}

QWidget *PlayWnd::widget() const
{
    return pane;
}

void PlayWnd::loadLogo(const QString &root)
{
    logo = loadPngResource(root, u"142"_s, pane ? pane->devicePixelRatioF() : 1.0);
    // Start the rest period afresh; a cursor hidden before is given back, not forgotten.
    showCursor();
    lastMoveTick = InputClock::tickCount();
    lastCursorPos = InputClock::cursorPos();
    if (pane)
        pane->update();
}

bool PlayWnd::open(int engineType, int currentType, std::optional<int> heldType)
{
    if (engineType != currentType || !video) {
        destroyVideo(heldType);
        // On Wayland libvlc 3 cannot draw into a window of the pane's, and a native window
        // there, a surface of its own, keeps the main window's later repaints (the bar's time
        // and knob) off the screen: such files play without one.
        if (drawsIntoPane(engineType) && WindowSystem::isWayland())
            return true;
        if (drawsIntoPane(engineType) && pane)
            video = new PlayWndWidget(*this, PlayWndWidget::Role::Video, pane);
        if (!video)
            return false;
    }
    fitVideo();
    video->hide();
    return true;
}

void PlayWnd::fitVideo()
{
    if (!pane)
        return;
    const int width = pane->width();
    const int height = pane->height();
    int linkHeight = 0;
    if (link) {
        link->move(width - link->width() - kLinkMargin, kLinkMargin);
        linkHeight = link->height();
    }
    // The video window reaches 5 pixels below the pane, which clips it.
    if (video)
        video->setGeometry(0, linkHeight + kVideoGap, width,
                           qMax(0, height - linkHeight - kLinkMargin));
}

void PlayWnd::showVideo(bool show)
{
    if (video)
        video->setVisible(show);
}

quintptr PlayWnd::videoWindow() const
{
    return video ? quintptr(video->winId()) : 0;
}

bool PlayWnd::isVideoVisible() const
{
    return video && !video->isHidden();
}

void PlayWnd::destroyVideo(std::optional<int> heldType)
{
    // An engine of another kind may still hold the window; it then goes with the pane.
    if (video && (!heldType || drawsIntoPane(*heldType)))
        delete video.data();
    video.clear();
}

void PlayWnd::destroyWindows()
{
    showCursor();
    delete link.data();
    delete video.data();
    delete pane.data();
}

void PlayWnd::statusChanged(const PlaybackStatus &now)
{
    const bool stateChanged = now.state != status.state;
    status = now;
    // Whether the logo shows depends on the state.
    if (stateChanged && pane)
        pane->update();
}

void PlayWnd::currentFileChanged(const QString &path)
{
    track.setFile(path);
    showTrack();
}

void PlayWnd::trackInfoChanged(const TrackInfo &info)
{
    track.setInfo(info);
    showTrack();
}

void PlayWnd::showTrack()
{
    if (!pane)
        return;
    // Setting the name announces it, so it is set only when it changes.
    if (const QString name = track.spokenName(); name != pane->accessibleName())
        pane->setAccessibleName(name);
    pane->update();
}

int PlayWnd::bandHeight() const
{
    const int linkHeight = link ? link->height() : pane->fontMetrics().height();
    return kLinkMargin + linkHeight + kLinkMargin;
}

void PlayWnd::paint(QPainter &painter, bool fromVideoWindow) const
{
    if (!pane)
        return;
    painter.fillRect(pane->rect(), Qt::black);
    const bool videoCovers = status.state != PlaybackState::Idle && isVideoVisible();
    if (videoCovers || fromVideoWindow)
        return;
    // Stopped, the pane shows the logo alone, as with nothing loaded.
    const bool showTrack = status.state != PlaybackState::Idle;
    const int band = bandHeight();
    const QRect coverArea = pane->rect().adjusted(0, band, 0, -band);
    if (!(showTrack && track.paintCover(painter, coverArea)) && logo && !logo->isNull()) {
        const QSize size = logo->deviceIndependentSize().toSize();
        const QPoint topLeft((pane->width() - size.width()) / 2,
                             (pane->height() - size.height()) / 2);
        painter.drawImage(topLeft, *logo);
    }
    if (showTrack) {
        const QRect titleArea(kLinkMargin, pane->height() - band, pane->width() - 2 * kLinkMargin,
                              band);
        track.paintTitle(painter, titleArea, pane->font());
    }
}

void PlayWnd::showContextMenu()
{
    // Without a parent, the menu cannot be deleted twice should the pane go while it runs; nor
    // is anything of the pane read once the menu's loop has run.
    QMenu menu;
    PaneMenu::build(menu, status, fullScreen, replayGain,
                    soundOutputs ? soundOutputs() : PaneMenu::SoundOutputs());
    const QPointer<QObject> target = commands;
    const QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    const PaneMenu::Command command = PaneMenu::commandOf(*chosen);
    if (command.id > 0)
        postCommand(target, command.id, command.text);
}

void PlayWnd::toggleFullScreen() const
{
    postCommand(commands, fullScreen ? ID_LEAVE_FULL_SCREEN : ID_FULL_SCREEN);
}

void PlayWnd::autoHideCursor()
{
    // Not playing, with the cursor shown, there is nothing to hide or show: the cursor, a round
    // trip to the display server, is not asked for. A move meanwhile counts from the next tick
    // that asks.
    if (status.state != PlaybackState::Playing && !cursorHidden)
        return;
    // Nor while it is over none of the program's windows, where hiding it would hide nothing:
    // Qt's enter and leave events say so without a round trip. Its return is a move.
    if (!cursorHidden && !pointerOverProgram()) {
        lastMoveTick = InputClock::tickCount();
        return;
    }
    const QPoint pos = InputClock::cursorPos();
    const QPoint moved = pos - lastCursorPos;
    if (qAbs(qint64(moved.x())) > kCursorJitter || qAbs(qint64(moved.y())) > kCursorJitter) {
        lastCursorPos = pos;
        lastMoveTick = InputClock::tickCount();
        showCursor();
        return;
    }
    if (status.state != PlaybackState::Playing || !pane)
        return;
    if (!QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()).contains(pos))
        return;
    // Unsigned arithmetic, so the rest period survives the tick count's wrap.
    if (quint32(InputClock::tickCount() - lastMoveTick) >= kCursorRestMs)
        hideCursor();
}

bool PlayWnd::pointerOverProgram()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWidget *window) { return window->underMouse(); });
}

void PlayWnd::hideCursor()
{
    if (cursorHidden)
        return;
    QApplication::setOverrideCursor(Qt::BlankCursor);
    cursorHidden = true;
    qCDebug(lcSonexa, "PlayWnd: cursor hidden");
}

void PlayWnd::showCursor()
{
    if (!cursorHidden)
        return;
    QApplication::restoreOverrideCursor();
    cursorHidden = false;
    qCDebug(lcSonexa, "PlayWnd: cursor shown");
}
