#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A folder that no other user can enter or replace: a real directory, not a link, owned by
// this user, mode 0700.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    if (!QDir::isAbsolutePath(path) || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

// A folder in which no other user can rename, remove or replace what this user made: owned by
// this user or by root, and writable by others only with the sticky bit, as /tmp is.
bool isSafeParent(const QString &path)
{
    struct stat info {};
    if (!QDir::isAbsolutePath(path) || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const bool trusted = info.st_uid == ::geteuid() || info.st_uid == 0;
    const bool shared = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return S_ISDIR(info.st_mode) && trusted && (!shared || (info.st_mode & S_ISVTX) != 0);
}

// The folder name in parent, made 0700 where nothing stands. One that stands there already is
// taken when it is a real directory of this user's, and made 0700 when it is not: nobody else
// could have put anything in a folder only its owner writes to. Checked on the open folder
// itself, so a link, or anything swapped in after the check, is never followed.
QString ownFolder(const QString &parent, const QString &name)
{
    if (!isSafeParent(parent))
        return {};
    const QString path = QDir(parent).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    // Fails when something stands there, which is checked all the same.
    ::mkdir(native.constData(), 0700);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                      info.st_uid == ::geteuid() &&
                      ((info.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours ? path : QString();
}

} // namespace

QString privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        const QString own = ownFolder(cache, u"sonexa-runtime"_s);
        if (!own.isEmpty())
            return own;
    }
    // Named after the user, since other users make theirs beside it.
    return ownFolder(QDir::tempPath(), u"sonexa-"_s + QString::number(::geteuid()));
}
