/*
 * Decodes every image the bar uses once, at construction: the controls' images go into a map keyed
 * by control id and the rest into their own optional members. Lookups hand out pointers that are
 * null where an image did not load.
 */
#include "ui/controlbar/BarSkin.h"

#include "ui/controlbar/BarTables.h"
#include "ui/views/SkinImage.h"

using namespace Qt::StringLiterals;

BarSkin::BarSkin(const QString &root, qreal devicePixelRatio)
{
    for (const BarTables::BarControlRow &row : BarTables::barControls) {
        // A control whose image fails to load gets no entry, so imageFor answers null for it.
        if (auto image = loadPngResource(root, QString::fromUtf16(row.image), devicePixelRatio))
            images.emplace(row.id, *image);
    }
    backgroundImage = loadPngResource(root, u"IDB_BAR_BKG"_s, devicePixelRatio);
    volumeBallImage = loadPngResource(root, u"IDB_VOLUME_BALL"_s, devicePixelRatio);
    timeForeImage = loadPngResource(root, u"IDB_TIME_FORG"_s, devicePixelRatio);
    timeBallImage = loadPngResource(root, u"IDB_TIME_BALL"_s, devicePixelRatio);
}

const QImage *BarSkin::imageFor(int id) const
{
    const auto found = images.find(id);
    return found == images.end() ? nullptr : &found->second;
}

QSize BarSkin::sizeOf(const QImage &image)
{
    // Qt divides the pixel size by the image's device pixel ratio, so a 44x28 image at ratio 2
    // measures 22x14.
    return image.deviceIndependentSize().toSize();
}

int BarSkin::widthOf(const QImage *image)
{
    return image ? sizeOf(*image).width() : 0;
}
