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
    // Only once the focus was moved by the keyboard: the first button takes the focus when the
    // window is activated, and Return must not stop the player then.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        BarPainting::showsFocusMark(*this)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
