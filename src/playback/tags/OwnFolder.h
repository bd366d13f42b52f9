#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// A folder of the user's own, for files that other programs are handed by name. It is used only
// when it is a real folder, not a link, owned by this user and writable by no one else; it is
// made so (mode 0700) when it is missing. A file in it is read only when it is a regular file of
// this user, and written under a name of its own and renamed into place, so that a link planted
// at its name is replaced, never followed. Everything is done through the folder's descriptor:
// a folder swapped for another after the checks is never reached.
class OwnFolder {
public:
    // Opens the folder path, making it and its parents when they are missing.
    explicit OwnFolder(const QString &path);
    ~OwnFolder();
    Q_DISABLE_COPY_MOVE(OwnFolder)

    bool isOpen() const { return fd >= 0; }
    // The content of the file name when it is a regular file of this user of exactly size
    // bytes; none otherwise.
    std::optional<QByteArray> read(const QString &name, qint64 size) const;
    // Puts a file with bytes at name, whole or not at all, in place of whatever was there.
    bool write(const QString &name, const QByteArray &bytes) const;

private:
    int fd = -1;
};
