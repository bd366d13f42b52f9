#include "app/ScreenMode.h"

#include "app/ApplicationState.h"
#include "app/Views.h"
#include "ui/widgets/WindowPosition.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kDefaultWidth = 672;
constexpr int kDefaultPaneHeight = 420;
constexpr int kMinWidth = 480;
constexpr int kMinPaneHeight = 300;

constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// The window's frame may reach a little beyond a screen's available area: its borders, and a
// title bar that the stored client area leaves out.
constexpr int kFrameAllowance = 64;
// How much of the window's top must lie on a screen for the user to take hold of it.
constexpr int kTitleBarHeight = 32;

QSize largestAvailableSize()
{
    QSize largest;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize size = screen->availableGeometry().size();
        if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
    }
    return largest;
}

// Whether a title bar's height of the window's top, and as much of its width, lies on a screen.
bool topOnAScreen(const QRect &rect)
{
    const QRect top(rect.left(), rect.top(), rect.width(), kTitleBarHeight);
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&top](const QScreen *screen) {
        const QRect shared = screen->availableGeometry().intersected(top);
        return shared.height() == kTitleBarHeight && shared.width() >= kTitleBarHeight;
    });
}

// The default size; centred on the screen where windows have positions, elsewhere placed by
// the compositor.
void placeAtDefaultSize(QWidget *window, int reserved)
{
    setClientSize(window, QSize(kDefaultWidth, kDefaultPaneHeight + reserved));
    if (appState.windowPositions)
        centerWindow(window);
}

} // namespace

void layoutMainWindow()
{
    QWidget *window = appState.mainWindow;
    if (!appState.ready || !window)
        return;
    const bool barWasVisible = isBarVisible();
    hideBar();
    const int reserved = barWasVisible || !appState.fullScreen ? barHeight() : 0;
    window->setMinimumSize(kMinWidth, kMinPaneHeight + reserved);

    if (!appState.laidOut && !appState.hasPlacement)
        placeAtDefaultSize(window, reserved);
    appState.laidOut = true;

    // Sizes set by code may undercut the minimum: the window grows back after the fact.
    QSize client = window->size();
    const QSize least(qMax(client.width(), kMinWidth), client.height() - reserved >= kMinPaneHeight
                                                           ? client.height()
                                                           : reserved + kMinPaneHeight);
    if (least != client) {
        window->resize(least);
        client = least;
    }
    placeViews(client, reserved, barWasVisible || !appState.fullScreen);
}

void enterFullScreen()
{
    QWidget *window = appState.mainWindow;
    if (appState.fullScreen || !window)
        return;
    appState.fullScreen = true;
    setViewsFullScreen(true);
    appState.ready = false;
    // Full screen always covers the primary screen, wherever the window stood before.
    QScreen *primary = QGuiApplication::primaryScreen();
    if (appState.windowPositions) {
        if (primary) {
            window->showNormal();
            window->setGeometry(primary->geometry());
        }
        window->showFullScreen();
    } else {
        // Without positions the compositor sizes the window for the screen it is put on, and
        // keeps the framed state (maximised or not) and size to go back to.
        if (primary)
            window->setScreen(primary);
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    }
    appState.ready = true;
    layoutMainWindow();
}

void leaveFullScreen()
{
    QWidget *window = appState.mainWindow;
    if (!appState.fullScreen || !window)
        return;
    appState.fullScreen = false;
    setViewsFullScreen(false);
    appState.ready = false;
    if (appState.windowPositions) {
        window->showNormal();
        if (appState.hasPlacement)
            applyPlacement(*window, appState.placement);
    } else {
        // The compositor gives the framed state and size back. A size set here meanwhile would
        // be painted before the frame is back, and the frame's return repaints nothing.
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    }
    appState.ready = true;
    layoutMainWindow();
}

void rememberPlacement()
{
    // Once the close has begun the placement it recorded is the one to keep.
    if (appState.fullScreen || !appState.ready || !appState.mainWindow || appState.closing)
        return;
    // The window system reports a mode switch late: a window in the full-screen state is
    // never recorded, whatever the flags say.
    if (appState.mainWindow->isFullScreen())
        return;
    appState.placement = capturePlacement(*appState.mainWindow);
    appState.hasPlacement = true;
}

WindowPlacement capturePlacement(const QWidget &window)
{
    QRect normal =
        window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
    // Without positions, Qt's is made up: the origin, or a place asked for and never taken.
    if (!appState.windowPositions)
        normal.moveTopLeft(QPoint(0, 0));
    WindowPlacement p;
    p.length = sizeof(WindowPlacement);
    p.showCmd = window.isMinimized()   ? kShowMinimized
                : window.isMaximized() ? kShowMaximized
                                       : kShowNormal;
    p.minX = p.minY = p.maxX = p.maxY = -1;
    p.left = normal.left();
    p.top = normal.top();
    p.right = normal.left() + normal.width();
    p.bottom = normal.top() + normal.height();
    return p;
}

std::optional<QRect> fittingRect(const WindowPlacement &placement)
{
    const std::optional<QRect> rect = placement.normalRect();
    if (!rect)
        return std::nullopt;
    const QSize largest = largestAvailableSize() + QSize(kFrameAllowance, kFrameAllowance);
    const bool sane = rect->width() >= kMinWidth && rect->height() >= kMinPaneHeight &&
                      rect->width() <= largest.width() && rect->height() <= largest.height();
    return sane && (!appState.windowPositions || topOnAScreen(*rect)) ? rect : std::nullopt;
}

void applyPlacement(QWidget &window, const WindowPlacement &placement)
{
    // A display that is gone, or a size no screen can show, would hide the window or make one
    // that takes seconds and gigabytes to appear.
    if (const std::optional<QRect> rect = fittingRect(placement)) {
        if (appState.windowPositions)
            window.setGeometry(*rect);
        else
            window.resize(rect->size());
    } else {
        placeAtDefaultSize(&window, barHeight());
    }
    // Numbers that describe no window are corrupt, the show state with them. A minimised
    // window comes back normal.
    if (!placement.normalRect() || placement.showCmd != kShowMaximized)
        return;
    // A window not shown yet is mapped maximised from the start. Maximised only once it is
    // mapped, X11 may first report it normal at the maximised size, which Qt then takes for its
    // normal geometry, and the next start would come back at the maximised size.
    if (window.isVisible())
        QMetaObject::invokeMethod(&window, &QWidget::showMaximized, Qt::QueuedConnection);
    else
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
