/*
 * Creates the album's files empty, since opening one for writing makes it; track(i) names each.
 */
#include "support/EmptyAlbum.h"

#include <QFile>

using namespace Qt::StringLiterals;

EmptyAlbum::EmptyAlbum(int files)
{
    for (int i = 0; i < files; ++i)
        QFile(track(i)).open(QIODevice::WriteOnly);
}

QString EmptyAlbum::track(int index) const
{
    return dir.filePath(u"%1.flac"_s.arg(index));
}
