#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

class PlayBar;
class QPainter;
class QWidget;

// How the control bar is drawn. The buttons paint themselves from their images over the
// restored background. The two sliders are composed into composeBuffer, an offscreen copy of
// the whole bar over the plain background in backgroundBuffer, and reach the screen from
// there. A time or volume change redraws and repaints only what it changed: the time text
// above the time slider when its text changes, the slider below it when its knob moves by a
// pixel, the volume strip when that knob moves.
class BarPainting {
public:
    explicit BarPainting(const PlayBar &owner);
    Q_DISABLE_COPY_MOVE(BarPainting)

    void setTimeFont(const QFont &font) { timeFont = font; }
    // After a layout: makes the buffers fit size and composes both sliders anew.
    void compose(QSize size);
    // Paints the exposed part of the bar.
    void onPaint(QPainter &painter, const QRegion &exposed);
    void drawButton(QPainter &painter, int id, bool pressed) const;

    // Whether a control shows the focus mark: it has the focus, and the focus came by the
    // keyboard, so that a mouse user never sees one.
    static bool showsFocusMark(const QWidget &control);
    // A thin outline along the inside of area, in the colour of the bar's text.
    static void drawFocusMark(QPainter &painter, const QRect &area);

    void updateProgress(qint64 time, qint64 length);
    void updateVolume(int shown);
    // The length last shown, which a drag of the time slider scales to.
    qint64 shownLength() const { return length; }
    int volumeShown() const { return shownVolume; }

private:
    bool composeUsable() const { return !composeBuffer.isNull(); }
    void makeBuffers(QSize size);
    void paintBackground(QPainter &painter, int width, int height) const;
    void restoreStrip(int id, QPainter &painter) const;
    void restoreControlBackground(QPainter &painter, int id) const;
    QRect flushStrip(int id) const;
    // The time slider's two parts, which split its full-height strip: the text above, and
    // the track with its knob below.
    QRect timeTextArea() const;
    QRect timeSliderArea() const;
    int timeKnobOffset() const;
    QString timeText() const;
    int volumeKnobOffset() const;
    void drawTime(QPainter &painter);
    void drawTimeText(QPainter &painter);
    void drawTimeSlider(QPainter &painter);
    void drawVolume(QPainter &painter);
    void repaint(const QRegion &changed);

    const PlayBar &bar;
    QColor backgroundBrush{28, 28, 28};
    QImage composeBuffer;
    QImage backgroundBuffer;
    int shownVolume = 100;
    qint64 time = 0;
    qint64 length = 0;
    // What composeBuffer shows of the time.
    QString shownText;
    int shownKnob = -1;
    QFont timeFont;
};

// "hh:mm:ss" with at least two digits each, hours unbounded.
QString formatTime(qint64 milliseconds);
