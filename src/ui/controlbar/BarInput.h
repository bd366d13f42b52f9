#pragma once

#include <QPoint>
#include <QtGlobal>

class PlayBar;
class PlaybackControl;

// The control bar's own input: dragging the time and volume sliders, and hiding the bar in
// full-screen mode after five seconds without the mouse moving. A press on a slider already
// moves it; the time slider seeks on every move while the button is held.
class BarInput {
public:
    explicit BarInput(const PlayBar &owner);
    Q_DISABLE_COPY_MOVE(BarInput)

    // Where the sliders send what the user chose; none ignores them.
    void setControl(PlaybackControl *playback) { control = playback; }

    // Moves a slider as the user chose: the time slider to a position in milliseconds, the
    // volume slider to a percentage.
    void moveSlider(int id, qint64 value);

    void beginTrack(QPoint point);
    void track(int x);
    void endTrack();
    bool isCapturing() const { return capturing; }

    // Run on every tick of the main window's timer.
    void autoHide();
    void startAutoHide();
    void stopAutoHide();
    // After a stop: a drag in progress ends, and auto-hide is off until armed again.
    void reset();

private:
    void requestMainLayout() const;

    const PlayBar &bar;
    PlaybackControl *control = nullptr;
    // The slider being dragged; it stays after a reset until the next press sets it afresh.
    int trackId = 0;
    bool capturing = false;
    QPoint lastCursor;
    // 0: auto-hide is off.
    quint32 hideTick = 0;
};
