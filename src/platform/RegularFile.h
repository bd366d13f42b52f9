#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// A regular file opened for reading without ever blocking: a FIFO, a device or a directory is
// refused, and so is a path that cannot be opened. A path with a NUL in it names no file: the
// system would be given the path up to the NUL, another file. Reads are positioned, so a file that
// shrinks while it is read gives short reads, never an error that is not seen.
class RegularFile {
public:
    explicit RegularFile(const QString &path);
    ~RegularFile();
    Q_DISABLE_COPY_MOVE(RegularFile)

    bool isOpen() const { return fd >= 0; }
    qint64 size() const { return fileSize; }
    // Up to length bytes from offset; fewer at the end of the file or on an error.
    QByteArray read(qint64 offset, qint64 length) const;

    // The whole file, when it is a regular file of at most maxBytes; none otherwise.
    static std::optional<QByteArray> readAll(const QString &path, qint64 maxBytes);
    // Whether the path names a regular file that this process can open for reading.
    static bool isReadable(const QString &path);

private:
    int fd = -1;
    qint64 fileSize = 0;
};
