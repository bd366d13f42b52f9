#include "ui/widgets/WindowPosition.h"

#include <QScreen>
#include <QWidget>

QPoint centeredPosition(QSize frame, const QRect &reference)
{
    const int w = frame.width();
    const int h = frame.height();
    // Integer division toward zero, as the halves of odd differences fall.
    int x = (2 * reference.left() + reference.width() - w) / 2;
    int y = (2 * reference.top() + reference.height() - h) / 2;
    // Clamped against the reference's own edges, so a work area away from the origin (a
    // second screen, a panel on the left) keeps the window on it.
    x = qMax(reference.left(), qMin(x, reference.left() + reference.width() - w));
    y = qMax(reference.top(), qMin(y, reference.top() + reference.height() - h));
    return {x, y};
}

void centerWindow(QWidget *window)
{
    if (!window)
        return;
    QRect reference;
    if (window->isWindow())
        reference = window->screen()->availableGeometry();
    else
        reference = window->parentWidget()->rect();
    const QPoint at = centeredPosition(window->frameGeometry().size(), reference);
    // Before a window is mapped its frame is unknown and the frame's place is the client
    // area's. Placed as a client area, the window keeps telling the window manager that
    // positions asked for later are its client area's; moved as a frame, it would say from
    // then on that they are its frame's.
    if (window->isWindow() && !window->isVisible())
        window->setGeometry(QRect(at, window->size()));
    else
        window->move(at);
}

void setClientSize(QWidget *window, QSize size)
{
    // Qt's geometry is the client area already; the frame is the window manager's.
    if (window)
        window->resize(size);
}
