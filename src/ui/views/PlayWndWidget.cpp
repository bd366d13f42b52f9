/*
 * A widget that passes its painting, resizing, context menu and left double-clicks to the PlayWnd
 * that owns it; one class serves both as the pane and as the video window inside it, told apart by
 * role. A resize of the pane refits the video window, and a paint of the video window is flagged
 * to the owner.
 */
#include "ui/views/PlayWndWidget.h"

#include "ui/views/PlayWnd.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

PlayWndWidget::PlayWndWidget(PlayWnd &playWnd, Role widgetRole, QWidget *parent)
    : QWidget(parent)
    , owner(playWnd)
    , role(widgetRole)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (widgetRole == Role::Video) {
        // The engine renders into this window's native id; the pane stays a plain widget.
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
    }
}

void PlayWndWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A paint of the video window only clears it to black; the logo, the cover and the title are
    // drawn for the pane alone.
    owner.paint(painter, role == Role::Video);
}

void PlayWndWidget::resizeEvent(QResizeEvent *event)
{
    if (role == Role::Pane)
        owner.fitVideo();
    QWidget::resizeEvent(event);
}

void PlayWndWidget::contextMenuEvent(QContextMenuEvent *event)
{
    owner.showContextMenu();
    event->accept();
}

void PlayWndWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    owner.toggleFullScreen();
    event->accept();
}
