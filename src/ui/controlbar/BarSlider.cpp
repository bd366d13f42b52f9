/*
 * Keeps a slider's Tab stop and screen-reader state in step with the bar. The bar passes values in
 * to setShown, and requests made from the keyboard or assistive technology go back through
 * requestValue to the bar's moveSlider.
 */
#include "ui/controlbar/BarSlider.h"

#include "playback/PlaybackControl.h"
#include "ui/controlbar/BarSliderAccessible.h"
#include "ui/controlbar/BarTables.h"
#include "ui/controlbar/PlayBar.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

BarSlider::BarSlider(int controlId, PlayBar &owner, QWidget *parent)
    : QWidget(parent)
    , id(controlId)
    , bar(owner)
{
    BarSliderAccessible::install();
    // The bar drags its sliders itself; a click passes through and never takes the focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    for (const BarTables::SliderName &row : BarTables::sliderNames) {
        if (row.id == id)
            setAccessibleName(QString::fromUtf16(row.name));
    }
}

qint64 BarSlider::unit() const
{
    // The time slider counts in milliseconds but is told in whole seconds, so 1000 bar units make
    // one told unit.
    return id == BarControl::TimeSlider ? 1000 : 1;
}

int BarSlider::step() const
{
    // The seek step is turned into told units.
    return id == BarControl::TimeSlider ? int(kSeekStepMs / unit()) : kVolumeStep;
}

void BarSlider::setShown(qint64 value, qint64 maximum)
{
    // Negative input reads as 0. For example, 65 400 ms of 180 000 ms becomes 65 of 180.
    const int newMaximum = int(std::max<qint64>(maximum, 0) / unit());
    const int newValue = std::clamp(int(std::max<qint64>(value, 0) / unit()), 0, newMaximum);
    // Only a change in the whole-unit value is announced, so progress within one second stays
    // quiet.
    const bool changed = newValue != shownValue;
    shownMaximum = newMaximum;
    shownValue = newValue;
    if (changed) {
        QAccessibleValueChangeEvent event(this, shownValue);
        QAccessible::updateAccessibility(&event);
    }
}

void BarSlider::requestValue(int value)
{
    // Told units go back to bar units: 30 becomes 30 000 ms for the time slider.
    bar.moveSlider(id, std::clamp(value, 0, shownMaximum) * unit());
}

void BarSlider::paintEvent(QPaintEvent *)
{
    // The widget is see-through, so without the focus mark there is nothing to draw.
    if (!BarPainting::showsFocusMark(*this))
        return;
    QPainter painter(this);
    BarPainting::drawFocusMark(painter, rect());
}
