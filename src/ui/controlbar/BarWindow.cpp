/*
 * Passes the bar window's resize, paint and left-button mouse events to the PlayBar, which owns
 * the layout, drawing and slider dragging.
 */
#include "ui/controlbar/BarWindow.h"

#include "ui/controlbar/PlayBar.h"

#include <QMouseEvent>
#include <QPainter>

BarWindow::BarWindow(PlayBar &owner, QWidget *parent)
    : QWidget(parent)
    , bar(owner)
{
    setFocusPolicy(Qt::NoFocus);
    // The bar paints every pixel itself, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BarWindow::resizeEvent(QResizeEvent *)
{
    // Each resize lays the controls out again for the new width.
    bar.layout(width());
}

void BarWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    bar.onPaint(painter, event->region());
}

void BarWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        bar.beginTrack(event->position().toPoint());
}

void BarWindow::mouseMoveEvent(QMouseEvent *event)
{
    // A move counts only while a drag has begun, and only its x reaches the bar.
    if (bar.isCapturing())
        bar.track(event->position().toPoint().x());
}

void BarWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        bar.endTrack();
}
