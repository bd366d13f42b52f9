#include "playback/tags/CoverCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QString cachedCoverPath(const QString &albumFolder, const QString &album, const QByteArray &picture,
                        const QByteArray &format)
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (root.isEmpty() || picture.isEmpty())
        return {};
    QCryptographicHash key(QCryptographicHash::Sha1);
    key.addData(albumFolder.toUtf8());
    key.addData(QByteArrayView("\0", 1));
    key.addData(album.toUtf8());
    key.addData(QByteArrayView("\0", 1));
    key.addData(QCryptographicHash::hash(picture, QCryptographicHash::Sha1));
    const QString extension = format == "jpeg" ? u"jpg"_s : QString::fromLatin1(format).toLower();
    const QString folder = root + u"/covers"_s;
    const QString path = folder + u'/' + QString::fromLatin1(key.result().toHex()) + u'.' +
                         (extension.isEmpty() ? u"img"_s : extension);
    const QFileInfo existing(path);
    if (existing.isFile() && existing.size() == picture.size())
        return path;
    // Written whole or not at all: a reader never finds half a picture.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(picture) != picture.size() || !file.commit())
        return {};
    return path;
}
