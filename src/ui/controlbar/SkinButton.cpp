#include "ui/controlbar/SkinButton.h"

#include "ui/controlbar/PlayBar.h"

#include <QKeyEvent>
#include <QPainter>

SkinButton::SkinButton(int controlId, PlayBar &owner, QWidget *parent)
    : QAbstractButton(parent)
    , id(controlId)
    , bar(owner)
{
    setFocusPolicy(Qt::TabFocus);
}

void SkinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    bar.drawButton(painter, id, isDown());
    if (BarPainting::showsFocusMark(*this))
        BarPainting::drawFocusMark(painter, rect());
}

void SkinButton::keyPressEvent(QKeyEvent *event)
{
    // Only while the focus mark shows: focus that came otherwise, as Qt gives it to a window's
    // first control when no other has it, must not turn Return into a command.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        BarPainting::showsFocusMark(*this)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
