/*
 * Draws the control bar into two offscreen images and from them onto its window. makeBuffers sizes
 * both buffers and, when it makes them anew, paints the plain background into backgroundBuffer;
 * compose copies that into composeBuffer and draws the sliders over it. updateProgress and
 * updateVolume redraw only the changed parts of composeBuffer and ask the window to repaint those.
 * onPaint paints the background straight onto the window where needed, then copies the slider
 * strips from composeBuffer. The time, length and shown values are the state that tells the
 * updates what is on screen already.
 */
#include "ui/controlbar/BarPainting.h"

#include "ui/controlbar/BarSkin.h"
#include "ui/controlbar/BarTables.h"
#include "ui/controlbar/PlayBar.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace BarControl;

namespace {

// Light grey: the dark skin leaves darker text unreadable.
constexpr QColor kTimeTextColor(200, 200, 200);

// Draws the image repeatedly across width from (x, y); a last partial piece is the whole
// image squeezed into what is left, not a cropped copy.
void tileImage(QPainter &painter, const QImage *image, int x, int y, int width)
{
    if (!image)
        return;
    const QSize size = BarSkin::sizeOf(*image);
    if (size.width() == 0 || width / size.width() < 0)
        return;
    // One piece more than fits whole, for the remainder: width 250 with a 100-wide image draws
    // 100, 100 and 50; width 200 gives a third piece of 0, which is skipped.
    const int pieces = width / size.width() + 1;
    int offset = 0;
    for (int i = 0; i < pieces; ++i) {
        const int piece = std::min(size.width(), width - offset);
        if (piece <= 0)
            continue;
        painter.drawImage(QRect(x + offset, y, piece, size.height()), *image);
        offset += piece;
    }
}

// Copies area of from into the same place of the painter's device, replacing what was there.
void copyArea(QPainter &painter, const QImage &from, const QRect &area)
{
    painter.save();
    painter.setClipRect(area);
    // Source mode writes the buffer's pixels, alpha included, instead of blending them over what
    // the painter's device held.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Drawn at the origin, so area names the same place in both images; the clip limits the copy
    // to it.
    painter.drawImage(QPoint(0, 0), from);
    painter.restore();
}

// A zero-filled buffer of size logical pixels at the given device pixel ratio, or a null image.
QImage makeBuffer(QSize size, qreal ratio)
{
    // The device size is rounded up so that the logical size is covered: 801 x 40 at 1.25 gives
    // 1002 x 50.
    QImage buffer(qCeil(size.width() * ratio), qCeil(size.height() * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull())
        return buffer;
    buffer.fill(0);
    buffer.setDevicePixelRatio(ratio);
    return buffer;
}

} // namespace

BarPainting::BarPainting(const PlayBar &owner)
    : bar(owner)
{}

void BarPainting::compose(QSize size)
{
    makeBuffers(size);
    if (!composeUsable())
        return;
    QPainter painter(&composeBuffer);
    copyArea(painter, backgroundBuffer, composeBuffer.rect());
    drawVolume(painter);
    drawTime(painter);
}

void BarPainting::paintBackground(QPainter &painter, int width, int height) const
{
    // The plain colour first, as the bar's own painting does: an image that did not decode
    // measures 0 x 0 and tiles nothing, and the strips restored from here must not go black.
    painter.fillRect(0, 0, width, height, backgroundBrush);
    if (width != 0)
        tileImage(painter, bar.skin().background(), 0, 0, width);
}

void BarPainting::makeBuffers(QSize size)
{
    const qreal ratio = bar.window()->devicePixelRatioF();
    // The buffers are kept while the ratio holds and they are at least as large as size, so a
    // shrink reuses them; only growth, a ratio change or a null buffer repaints the background.
    if (composeUsable() && composeBuffer.devicePixelRatio() == ratio &&
        composeBuffer.deviceIndependentSize().width() >= size.width() &&
        composeBuffer.deviceIndependentSize().height() >= size.height())
        return;
    composeBuffer = makeBuffer(size, ratio);
    backgroundBuffer = makeBuffer(size, ratio);
    if (backgroundBuffer.isNull())
        return;
    QPainter painter(&backgroundBuffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBackground(painter, size.width(), size.height());
}

void BarPainting::restoreStrip(int id, QPainter &painter) const
{
    if (!bar.hasControl(id) || backgroundBuffer.isNull())
        return;
    const QRect rect = bar.controlRect(id);
    copyArea(painter, backgroundBuffer,
             QRect(rect.x(), 0, std::max(0, rect.width()), bar.barHeight()));
}

void BarPainting::restoreControlBackground(QPainter &painter, int id) const
{
    if (!bar.hasControl(id) || backgroundBuffer.isNull())
        return;
    const QRect rect = bar.controlRect(id);
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), rect.size()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The painter's origin is the control's top-left, so shifting the background by minus that
    // position brings the control's patch to the origin; the clip keeps it within the control's
    // size.
    painter.drawImage(-rect.topLeft(), backgroundBuffer);
    painter.restore();
}

void BarPainting::onPaint(QPainter &painter, const QRegion &exposed)
{
    const QWidget *window = bar.window();
    QRegion strips;
    // Each slider that is shown gives a full-height strip, as wide as the slider but no wider than
    // composeBuffer.
    for (int id : BarTables::sliderControls) {
        if (composeUsable() && bar.hasControl(id))
            strips += flushStrip(id);
    }
    // A time or volume change exposes parts of the strips only, all of them in composeBuffer.
    if (!(exposed - strips).isEmpty()) {
        // Anything beyond the strips gets the plain colour and the tiled background, drawn
        // straight onto the window.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(window->rect(), backgroundBrush);
        if (window->width() != 0)
            tileImage(painter, bar.skin().background(), 0, 0, window->width());
    }
    for (const QRect &strip : strips &exposed)
        copyArea(painter, composeBuffer, strip);
}

void BarPainting::drawButton(QPainter &painter, int id, bool pressed) const
{
    const QImage *image = bar.skin().imageFor(id);
    if (!image)
        return;
    const int offset = pressed ? 1 : 0;
    // Source mode replaces the pixels, so transparent parts of the image show the bar's background
    // and not what was drawn there before.
    restoreControlBackground(painter, id);
    painter.drawImage(QPoint(offset, offset), *image);
}

bool BarPainting::showsFocusMark(const QWidget &control)
{
    return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void BarPainting::drawFocusMark(QPainter &painter, const QRect &area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kTimeTextColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.restore();
}

QString formatTime(qint64 milliseconds)
{
    // Integer division truncates: 3723000 ms is 3723 s, 62 min and 1 h, shown as "01:02:03".
    const qint64 seconds = milliseconds / 1000;
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes % 60),
                             static_cast<long long>(seconds % 60));
}

int BarPainting::timeKnobOffset() const
{
    if (length <= 0)
        return 0;
    // The knob can move only as far as the slider is wider than it.
    const qint64 travel =
        bar.controlRect(TimeSlider).width() - BarSkin::widthOf(bar.skin().timeBall());
    // Clamped to 0..travel, so a time past the length or below zero keeps the knob on the track:
    // length 200000, time 50000 and travel 300 give 75.
    return int(std::max<qint64>(std::min(time * travel / length, travel), 0));
}

QString BarPainting::timeText() const
{
    return formatTime(length) + u" / "_s + formatTime(time);
}

QRect BarPainting::timeSliderArea() const
{
    const QRect rect = bar.controlRect(TimeSlider);
    int top = rect.y();
    // A knob taller than the track and centred on it reaches above rect.y(), so the area starts at
    // the knob's top: y 20, height 10 and a 16-pixel knob give top 17.
    if (const QImage *knobImage = bar.skin().timeBall())
        top = std::min(top,
                       (2 * rect.y() + rect.height() - BarSkin::sizeOf(*knobImage).height()) / 2);
    top = std::max(top, 0);
    // The top is kept at 0 or more, and the area runs down to the bar's bottom.
    return QRect(rect.x(), top, std::max(0, rect.width()), std::max(0, bar.barHeight() - top));
}

QRect BarPainting::timeTextArea() const
{
    const QRect slider = timeSliderArea();
    return QRect(slider.x(), 0, slider.width(), slider.y());
}

void BarPainting::drawTime(QPainter &painter)
{
    drawTimeSlider(painter);
    drawTimeText(painter);
}

void BarPainting::drawTimeSlider(QPainter &painter)
{
    const QImage *track = bar.skin().imageFor(TimeSlider);
    if (!bar.hasControl(TimeSlider) || !track)
        return;
    const QRect rect = bar.controlRect(TimeSlider);
    // Restoring the area from the background first erases the old knob and fill.
    copyArea(painter, backgroundBuffer, timeSliderArea());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    shownKnob = timeKnobOffset();
    if (rect.width() != 0)
        tileImage(painter, track, rect.x(), rect.y(), rect.width());
    if (shownKnob != 0)
        tileImage(painter, bar.skin().timeFore(), rect.x(), rect.y(), shownKnob);
    if (const QImage *knobImage = bar.skin().timeBall()) {
        const QSize knob = BarSkin::sizeOf(*knobImage);
        painter.drawImage(QRect(rect.x() + shownKnob,
                                (2 * rect.y() + rect.height() - knob.height()) / 2, knob.width(),
                                knob.height()),
                          *knobImage);
    }
}

void BarPainting::drawTimeText(QPainter &painter)
{
    if (!bar.hasControl(TimeSlider) || !bar.skin().imageFor(TimeSlider))
        return;
    const QRect area = timeTextArea();
    copyArea(painter, backgroundBuffer, area);
    shownText = timeText();
    painter.setFont(timeFont);
    painter.setPen(kTimeTextColor);
    // Aligned to the bottom right of the area above the slider; shownText records what is now
    // drawn.
    painter.drawText(area, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, shownText);
}

int BarPainting::volumeKnobOffset() const
{
    const QImage *track = bar.skin().imageFor(VolumeSlider);
    const QImage *knobImage = bar.skin().volumeBall();
    if (!track || !knobImage)
        return 0;
    // Volume 50 with a 60-wide track and a 10-wide knob puts the knob 25 pixels in.
    return shownVolume * (BarSkin::widthOf(track) - BarSkin::widthOf(knobImage)) / 100;
}

void BarPainting::drawVolume(QPainter &painter)
{
    const QImage *track = bar.skin().imageFor(VolumeSlider);
    if (!bar.hasControl(VolumeSlider) || !track)
        return;
    const QRect rect = bar.controlRect(VolumeSlider);
    // The full-height strip is restored, so a knob taller than the track leaves no trace.
    restoreStrip(VolumeSlider, painter);
    painter.drawImage(rect.topLeft(), *track);
    if (const QImage *knobImage = bar.skin().volumeBall()) {
        const int height = BarSkin::sizeOf(*knobImage).height();
        painter.drawImage(
            QPoint(rect.x() + volumeKnobOffset(), (2 * rect.y() + rect.height() - height) / 2),
            *knobImage);
    }
}

QRect BarPainting::flushStrip(int id) const
{
    const QRect rect = bar.controlRect(id);
    const QSize buffer = composeBuffer.deviceIndependentSize().toSize();
    return QRect(rect.x(), 0, std::clamp(rect.width(), 0, buffer.width()), buffer.height());
}

void BarPainting::updateProgress(qint64 newTime, qint64 newLength)
{
    // Stored before any check, so shownLength and the next compose use them even when nothing is
    // drawn now.
    time = newTime;
    length = newLength;
    if (!composeUsable() || !bar.hasControl(TimeSlider) || !bar.skin().imageFor(TimeSlider))
        return;
    // The text changes once a second and the knob once it moves a pixel: most updates change
    // neither, and then nothing is drawn, nor a painter begun.
    const bool textChanged = timeText() != shownText;
    const bool knobMoved = timeKnobOffset() != shownKnob;
    if (!textChanged && !knobMoved)
        return;
    QRegion changed;
    QPainter painter(&composeBuffer);
    if (textChanged) {
        drawTimeText(painter);
        changed += timeTextArea();
    }
    if (knobMoved) {
        drawTimeSlider(painter);
        changed += timeSliderArea();
    }
    repaint(changed);
}

void BarPainting::updateVolume(int shown)
{
    if (shown == shownVolume)
        return;
    // Offsets are compared in whole pixels: with 50 pixels of travel, volume 50 and volume 51 both
    // give 25, so nothing is redrawn.
    const int knobBefore = volumeKnobOffset();
    shownVolume = shown;
    if (!composeUsable() || !bar.hasControl(VolumeSlider) || volumeKnobOffset() == knobBefore)
        return;
    {
        QPainter painter(&composeBuffer);
        drawVolume(painter);
    }
    repaint(flushStrip(VolumeSlider));
}

void BarPainting::repaint(const QRegion &changed)
{
    // Widgets paint only in paintEvent: ask for exactly what changed.
    if (QWidget *window = bar.window(); window && !changed.isEmpty())
        window->update(changed);
}
