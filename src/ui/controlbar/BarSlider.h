#pragma once

#include <QWidget>

class PlayBar;

// A slider of the control bar as the keyboard and assistive technology know it. The bar paints
// the slider and takes its mouse input itself; this see-through widget over the slider's track
// is what Tab stops at and draws the focus mark, and it holds the range and value that a screen
// reader is told: the time in whole seconds, the volume in percent.
class BarSlider : public QWidget {
    Q_OBJECT

public:
    BarSlider(int controlId, PlayBar &owner, QWidget *parent);
    Q_DISABLE_COPY_MOVE(BarSlider)

    int controlId() const { return id; }
    int value() const { return shownValue; }
    int maximum() const { return shownMaximum; }
    // How far one press of an arrow key moves it.
    int step() const;

    // What the bar shows, in its own units (milliseconds or percent); a change of the value as
    // told is announced.
    void setShown(qint64 value, qint64 maximum);
    // Moves the slider as the user asked, clamped to its range.
    void requestValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 unit() const;

    int id;
    PlayBar &bar;
    int shownValue = 0;
    int shownMaximum = 0;
};
