#pragma once

#include <QPoint>
#include <QtGlobal>

#include <functional>

// The millisecond tick count (32 bits, wrapping) and the cursor position that the auto-hide
// rules of the pane and the control bar read, and the sleep of the controller's bounded waits.
// Tests drive them through setSource, so the five-second rules are tested without sleeping.
class InputClock {
public:
    static quint32 tickCount();
    static QPoint cursorPos();
    // Blocks the calling thread for about ms milliseconds of this clock.
    static void sleep(quint32 ms);

    // Replaces the real clock, cursor and sleep; pass empty functions to go back to the real
    // ones. A test that drives the tick count and waits through sleep moves its clock there.
    static void setSource(std::function<quint32()> tick, std::function<QPoint()> cursor,
                          std::function<void(quint32)> sleep = {});
};
