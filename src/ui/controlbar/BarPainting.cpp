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
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), from);
    painter.restore();
}

// A zero-filled buffer of size logical pixels at the given device pixel ratio, or a null image.
QImage makeBuffer(QSize size, qreal ratio)
{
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
    painter.drawImage(-rect.topLeft(), backgroundBuffer);
    painter.restore();
}

void BarPainting::onPaint(QPainter &painter)
{
    const QWidget *window = bar.window();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(window->rect(), backgroundBrush);
    if (window->width() != 0)
        tileImage(painter, bar.skin().background(), 0, 0, window->width());
    if (composeUsable())
        flush(painter);
}

void BarPainting::drawButton(QPainter &painter, int id, bool pressed) const
{
    const QImage *image = bar.skin().imageFor(id);
    if (!image)
        return;
    const int offset = pressed ? 1 : 0;
    restoreControlBackground(painter, id);
    painter.drawImage(QPoint(offset, offset), *image);
}

QString formatTime(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes % 60),
                             static_cast<long long>(seconds % 60));
}

void BarPainting::drawTime(QPainter &painter)
{
    const QImage *track = bar.skin().imageFor(TimeSlider);
    if (!bar.hasControl(TimeSlider) || !track)
        return;
    const QRect rect = bar.controlRect(TimeSlider);
    const int left = rect.x();
    const int top = rect.y();
    const int bottom = rect.y() + rect.height();
    const int width = rect.width();
    restoreStrip(TimeSlider, painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QImage *knobImage = bar.skin().timeBall();
    const int knob = BarSkin::widthOf(knobImage);
    qint64 played = 0;
    if (length > 0) {
        const qint64 travel = width - knob;
        played = std::min(time * travel / length, travel);
        played = std::max<qint64>(played, 0);
    }
    if (width != 0)
        tileImage(painter, track, left, top, width);
    if (played != 0)
        tileImage(painter, bar.skin().timeFore(), left, top, int(played));
    if (knobImage) {
        const int height = BarSkin::sizeOf(*knobImage).height();
        painter.drawImage(QRect(left + int(played), (top + bottom - height) / 2, knob, height),
                          *knobImage);
    }

    const QString text = formatTime(length) + u" / "_s + formatTime(time);
    painter.setFont(timeFont);
    painter.setPen(kTimeTextColor);
    painter.drawText(QRect(left, 0, width, top),
                     Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, text);
}

void BarPainting::drawVolume(QPainter &painter)
{
    const QImage *track = bar.skin().imageFor(VolumeSlider);
    if (!bar.hasControl(VolumeSlider) || !track)
        return;
    const QRect rect = bar.controlRect(VolumeSlider);
    restoreStrip(VolumeSlider, painter);
    painter.drawImage(rect.topLeft(), *track);
    if (const QImage *knobImage = bar.skin().volumeBall()) {
        const QSize knob = BarSkin::sizeOf(*knobImage);
        const int travel = BarSkin::sizeOf(*track).width() - knob.width();
        const int top = rect.y();
        const int bottom = rect.y() + rect.height();
        painter.drawImage(
            QPoint(rect.x() + shownVolume * travel / 100, (top + bottom - knob.height()) / 2),
            *knobImage);
    }
}

QRect BarPainting::flushStrip(int id) const
{
    const QRect rect = bar.controlRect(id);
    const QSize buffer = composeBuffer.deviceIndependentSize().toSize();
    return QRect(rect.x(), 0, std::clamp(rect.width(), 0, buffer.width()), buffer.height());
}

void BarPainting::flush()
{
    QWidget *window = bar.window();
    if (!composed || !window)
        return;
    // Widgets paint only in paintEvent: ask for exactly the two strips.
    for (int id : BarTables::sliderControls) {
        if (bar.hasControl(id))
            window->update(flushStrip(id));
    }
}

void BarPainting::flush(QPainter &painter)
{
    for (int id : BarTables::sliderControls) {
        if (bar.hasControl(id))
            copyArea(painter, composeBuffer, flushStrip(id));
    }
}

void BarPainting::updateProgress(qint64 newTime, qint64 newLength)
{
    time = newTime;
    length = newLength;
    redrawSlider(&BarPainting::drawTime);
}

void BarPainting::updateVolume(int shown)
{
    if (shown == shownVolume)
        return;
    shownVolume = shown;
    redrawSlider(&BarPainting::drawVolume);
}

void BarPainting::redrawSlider(void (BarPainting::*draw)(QPainter &))
{
    if (!composeUsable())
        return;
    {
        QPainter painter(&composeBuffer);
        (this->*draw)(painter);
    }
    composed = true;
    flush();
}
