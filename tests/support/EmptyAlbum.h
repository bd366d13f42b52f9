#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder of empty files named "0.flac" to "<files - 1>.flac": enough for the
// playlist, which goes by names, and for a scripted engine, which opens nothing. Other files
// may be added beside them.
class EmptyAlbum {
public:
    explicit EmptyAlbum(int files);

    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }
    QString track(int index) const;

private:
    QTemporaryDir dir;
};
