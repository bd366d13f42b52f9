#include "ui/views/SkinImage.h"

#include <QFile>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace {

// With detection on, even a reader told the format first loads every image format plugin to
// ask whether it reads the file; PNG is built into Qt and needs none of them.
bool readPng(const QString &path, QImage &image)
{
    QImageReader reader(path, "PNG");
    reader.setAutoDetectImageFormat(false);
    return reader.read(&image);
}

} // namespace

std::optional<QImage> loadPngResource(const QString &root, const QString &name,
                                      qreal devicePixelRatio)
{
    const QString base = root + u'/' + name;
    if (devicePixelRatio > 1.0) {
        QImage sharp;
        if (QFile::exists(base + u"@2x.png"_s) && readPng(base + u"@2x.png"_s, sharp)) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    if (!QFile::exists(base + u".png"_s))
        return std::nullopt;
    QImage image;
    if (!readPng(base + u".png"_s, image))
        return QImage();
    return image;
}
