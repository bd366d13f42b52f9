#pragma once

#include <QByteArray>
#include <QString>

// Embedded covers written as image files to the user's cache folder (QStandardPaths::
// CacheLocation, "covers"), so that other programs can be handed a file. One file per album:
// the name is a hash of the album's folder, its title and the picture, and a file already there
// is used when it holds the same picture. Returns the file's path, or empty when it cannot be
// written or the folder is not the user's alone (see OwnFolder).
QString cachedCoverPath(const QString &albumFolder, const QString &album, const QByteArray &picture,
                        const QByteArray &format);
