#include "playback/tags/CoverCache.h"

#include "playback/tags/OwnFolder.h"

#include <QCryptographicHash>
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
    const QString name = QString::fromLatin1(key.result().toHex()) + u'.' +
                         (extension.isEmpty() ? u"img"_s : extension);
    const QString folder = root + u"/covers"_s;
    const OwnFolder covers(folder);
    // A file already there is named only when it holds this very picture; anything else at the
    // name, a file cut short or one put there by someone else, is replaced.
    if (covers.read(name, picture.size()) != picture && !covers.write(name, picture))
        return {};
    return folder + u'/' + name;
}
