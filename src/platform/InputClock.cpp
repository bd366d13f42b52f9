/*
 * Serves the tick count, cursor position and sleep from replaceable function-local sources, and
 * falls back to QElapsedTimer, QCursor and QThread while a source is empty.
 */
#include "platform/InputClock.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Function-local statics are built on first use, whatever the order of static initialisation.
std::function<quint32()> &tickSource()
{
    static std::function<quint32()> source;
    return source;
}

std::function<QPoint()> &cursorSource()
{
    static std::function<QPoint()> source;
    return source;
}

std::function<void(quint32)> &sleepSource()
{
    static std::function<void(quint32)> source;
    return source;
}

} // namespace

quint32 InputClock::tickCount()
{
    if (tickSource())
        return tickSource()();
    // The timer starts on the first call, so the count is relative to that call.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Starts near zero and wraps after 49.7 days, as the callers expect of a tick count.
    return quint32(clock.elapsed());
}

QPoint InputClock::cursorPos()
{
    return cursorSource() ? cursorSource()() : QCursor::pos();
}

void InputClock::sleep(quint32 ms)
{
    if (sleepSource())
        sleepSource()(ms);
    else
        QThread::msleep(ms);
}

void InputClock::setSource(std::function<quint32()> tick, std::function<QPoint()> cursor,
                           std::function<void(quint32)> sleep)
{
    // The sources are not locked, so set them while no other thread reads them.
    tickSource() = std::move(tick);
    cursorSource() = std::move(cursor);
    sleepSource() = std::move(sleep);
}
