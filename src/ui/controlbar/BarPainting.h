#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class PlayBar;
class QPainter;

// How the control bar is drawn. The buttons paint themselves from their images over the
// restored background. The two sliders are composed into composeBuffer, an offscreen copy of
// the whole bar over the plain background in backgroundBuffer, and only their full-height
// strips reach the screen: a time or volume change redraws one strip offscreen and repaints
// the two strips.
class BarPainting {
public:
    explicit BarPainting(const PlayBar &owner);
    Q_DISABLE_COPY_MOVE(BarPainting)

    void setTimeFont(const QFont &font) { timeFont = font; }
    // After a layout: makes the buffers fit size and composes both sliders anew.
    void compose(QSize size);
    void onPaint(QPainter &painter);
    void drawButton(QPainter &painter, int id, bool pressed) const;

    void updateProgress(qint64 time, qint64 length);
    void updateVolume(int shown);
    // The length last shown, which a drag of the time slider scales to.
    qint64 shownLength() const { return length; }

private:
    bool composeUsable() const { return !composeBuffer.isNull(); }
    void makeBuffers(QSize size);
    void paintBackground(QPainter &painter, int width, int height) const;
    void restoreStrip(int id, QPainter &painter) const;
    void restoreControlBackground(QPainter &painter, int id) const;
    QRect flushStrip(int id) const;
    void drawTime(QPainter &painter);
    void drawVolume(QPainter &painter);
    // Draws one slider into composeBuffer and asks for the strips to be repainted.
    void redrawSlider(void (BarPainting::*draw)(QPainter &));
    void flush();
    void flush(QPainter &painter);

    const PlayBar &bar;
    QColor backgroundBrush{28, 28, 28};
    QImage composeBuffer;
    QImage backgroundBuffer;
    int shownVolume = 100;
    qint64 time = 0;
    qint64 length = 0;
    // Set once a slider was drawn into composeBuffer by an update.
    bool composed = false;
    QFont timeFont;
};

// "hh:mm:ss" with at least two digits each, hours unbounded.
QString formatTime(qint64 milliseconds);
