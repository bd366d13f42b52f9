/*
 * Turns presses and drags on the bar's sliders into seeks and volume changes, and hides the bar's
 * window on timer ticks once the pointer has stayed still outside it. beginTrack picks a slider
 * and captures, track maps each x to a value, and endTrack releases; startAutoHide arms what
 * autoHide checks.
 */
#include "ui/controlbar/BarInput.h"

#include "platform/CommandEvent.h"
#include "platform/InputClock.h"
#include "playback/PlaybackControl.h"
#include "ui/controlbar/BarSkin.h"
#include "ui/controlbar/BarTables.h"
#include "ui/controlbar/PlayBar.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>

using namespace BarControl;

namespace {

// The pointer is still while it stays within 4 pixels on both axes.
constexpr int kStillPixels = 5;
constexpr quint32 kHideAfterMs = 5000;

} // namespace

BarInput::BarInput(const PlayBar &owner)
    : bar(owner)
{}

void BarInput::beginTrack(QPoint point)
{
    trackId = 0;
    if (bar.hasControl(TimeSlider) && bar.controlRect(TimeSlider).contains(point))
        trackId = TimeSlider;
    else if (bar.hasControl(VolumeSlider) && bar.controlRect(VolumeSlider).contains(point))
        trackId = VolumeSlider;
    if (trackId == 0)
        return;
    capturing = true;
    track(point.x());
}

void BarInput::track(int x)
{
    if (trackId == 0)
        return;
    const QRect rect = bar.controlRect(trackId);
    const BarSkin &skin = bar.skin();
    const int knob = BarSkin::widthOf(trackId == TimeSlider ? skin.timeBall() : skin.volumeBall());
    const int half = knob / 2;
    // The knob's centre follows the pointer: with the track at x 100, 200 wide, and a 20-pixel
    // knob, start is 110 and travel 180, so x 200 gives f 0.5.
    const int start = rect.x() + half;
    const int travel = rect.x() + rect.width() - half - start;
    // A track no wider than its knob has nowhere to move the knob to.
    if (travel <= 0)
        return;
    const double f = std::clamp(double(x - start) / travel, 0.0, 1.0);
    // Time is truncated to a millisecond; volume is rounded, so f 0.505 gives 51.
    moveSlider(trackId, trackId == TimeSlider ? qint64(f * double(bar.shownLength()))
                                              : qint64(f * 100 + 0.5));
}

void BarInput::moveSlider(int id, qint64 value)
{
    if (!control)
        return;
    if (id == TimeSlider)
        control->seekTo(value);
    else if (id == VolumeSlider)
        control->setVolume(int(value));
}

void BarInput::endTrack()
{
    if (!capturing)
        return;
    capturing = false;
    trackId = 0;
}

void BarInput::reset()
{
    capturing = false;
    hideTick = 0;
}

void BarInput::autoHide()
{
    QWidget *window = bar.window();
    if (hideTick == 0 || !window)
        return;
    const quint32 now = InputClock::tickCount();
    const bool visible = !window->isHidden();
    const QPoint cursor = InputClock::cursorPos();
    // Over the bar, nothing changes: the bar stays as it is, and neither the tick nor the last
    // position is renewed.
    if (QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(cursor))
        return;
    const QPoint moved = cursor - lastCursor;
    if (std::abs(moved.x()) < kStillPixels && std::abs(moved.y()) < kStillPixels) {
        // Unsigned subtraction gives the elapsed time even when the tick count wraps between the
        // two readings.
        if (now - hideTick > kHideAfterMs && visible) {
            window->hide();
            requestMainLayout();
        }
        return;
    }
    if (!visible) {
        window->show();
        requestMainLayout();
    }
    // A move shows the bar again and restarts the five seconds from now.
    hideTick = now;
    lastCursor = InputClock::cursorPos();
}

// Posted, so the main window lays itself out after this tick, with the bar's new state.
void BarInput::requestMainLayout() const
{
    postMainLayoutRequest(bar.commandTarget());
}

void BarInput::startAutoHide()
{
    hideTick = InputClock::tickCount();
    lastCursor = InputClock::cursorPos();
}

void BarInput::stopAutoHide()
{
    hideTick = 0;
}
