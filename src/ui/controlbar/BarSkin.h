#pragma once

#include <QImage>
#include <QString>

#include <map>
#include <optional>

// The control bar's skin: the image of each control that has one, the background, the played
// part of the time track and the two knobs. Decoded once and never changed. Sizes are in
// logical pixels, whether an image came from the 1x or the @2x file.
class BarSkin {
public:
    // Loads from root, taking the @2x images when devicePixelRatio is above 1.
    BarSkin(const QString &root, qreal devicePixelRatio);

    // The image of a control, or none when it has none or it did not load.
    const QImage *imageFor(int id) const;
    const QImage *background() const { return get(backgroundImage); }
    const QImage *volumeBall() const { return get(volumeBallImage); }
    const QImage *timeFore() const { return get(timeForeImage); }
    const QImage *timeBall() const { return get(timeBallImage); }

    static QSize sizeOf(const QImage &image);
    // 0 for none.
    static int widthOf(const QImage *image);

private:
    static const QImage *get(const std::optional<QImage> &image)
    {
        return image ? &*image : nullptr;
    }

    std::map<int, QImage> images;
    std::optional<QImage> backgroundImage;
    std::optional<QImage> volumeBallImage;
    std::optional<QImage> timeForeImage;
    std::optional<QImage> timeBallImage;
};
