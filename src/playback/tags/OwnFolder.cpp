/*
 * Keeps a folder open by descriptor and reads and writes its files only relative to it, never
 * following a link. The constructor keeps the folder only when it is a directory of the effective
 * user that group and others cannot write; otherwise fd stays -1 and both read and write fail. A
 * file is written under a temporary name and renamed onto its target only once all its bytes are
 * written.
 */
#include "playback/tags/OwnFolder.h"

#include "platform/LocalFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // Interrupted by a signal before anything was written: the same write is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Writing 0 bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

OwnFolder::OwnFolder(const QString &path)
{
    // mkpath makes only the parent; the folder itself is made by mkdir below, so that its mode can
    // be 0700.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    const QByteArray name = LocalFileName::encode(path);
    // Made private; one that is there already keeps its mode and is checked below.
    ::mkdir(name.constData(), 0700);
    fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        fd = -1;
    }
}

OwnFolder::~OwnFolder()
{
    if (fd >= 0)
        ::close(fd);
}

std::optional<QByteArray> OwnFolder::read(const QString &name, qint64 size) const
{
    if (fd < 0)
        return std::nullopt;
    const int file = ::openat(fd, LocalFileName::encode(name).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::optional<QByteArray> content;
    struct stat st {};
    if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size == size) {
        QByteArray bytes(size, Qt::Uninitialized);
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::read(file, bytes.data() + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            // An early end of file or an error leaves done short of size, so nothing is returned.
            if (n <= 0)
                break;
            done += n;
        }
        if (done == size)
            content = std::move(bytes);
    }
    ::close(file);
    return content;
}

bool OwnFolder::write(const QString &name, const QByteArray &bytes) const
{
    if (fd < 0)
        return false;
    // The temporary name starts with a dot and ends in a random 64-bit number in hex, so it is
    // unique for each attempt.
    const QByteArray target = LocalFileName::encode(name);
    // O_EXCL: a name taken meanwhile, by a link or anything else, is never opened.
    const QByteArray temporary =
        '.' + target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const int file = ::openat(fd, temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool written = writeAll(file, bytes);
    // Not synced: a file cut short by a crash is found out by the next read, and written again.
    if (::close(file) != 0 || !written ||
        ::renameat(fd, temporary.constData(), fd, target.constData()) != 0) {
        ::unlinkat(fd, temporary.constData(), 0);
        return false;
    }
    return true;
}
