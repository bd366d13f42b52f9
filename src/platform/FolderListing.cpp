/*
 * Lists the readable regular files of one folder through the caller's name filter, and tests
 * whether a path is a folder that can be entered. On Unix it reads the directory with readdir and
 * tests each entry relative to the open directory's descriptor, with names passed through
 * LocalFileName so bytes that are not UTF-8 survive. Elsewhere it uses Qt's iterator and
 * RegularFile.
 */
#include "platform/FolderListing.h"

#include "platform/LocalFileName.h"

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include "platform/RegularFile.h"

#include <QDirIterator>
#include <QFileInfo>
#endif

#ifdef Q_OS_UNIX

namespace {

// A regular file, also behind a symbolic link, that this process may read. The type comes from
// the listing where the file system gives it, so most entries cost one access() call.
bool isReadableEntry(int dirFd, const dirent &entry)
{
    // A DT_REG entry needs no stat; a link, or an entry whose type the file system does not
    // report, is resolved with fstatat, which follows links.
    if (entry.d_type != DT_REG) {
        if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
            return false;
        struct stat st {};
        if (::fstatat(dirFd, entry.d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            return false;
    }
    // AT_EACCESS tests against the effective ids.
    return ::faccessat(dirFd, entry.d_name, R_OK, AT_EACCESS) == 0;
}

} // namespace

QStringList FolderListing::readableFiles(const QString &folder,
                                         const std::function<bool(const QString &)> &wanted)
{
    QStringList names;
    // A folder that cannot be opened gives an empty list.
    DIR *dir = ::opendir(LocalFileName::encode(folder).constData());
    if (!dir)
        return names;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = LocalFileName::decode(entry->d_name);
        if (name == u"." || name == u"..")
            continue;
        // wanted runs first, so a name the caller rejects costs no system call.
        if (wanted(name) && isReadableEntry(fd, *entry))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

bool FolderListing::isFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = LocalFileName::encode(path);
    struct stat st {};
    // Listing needs read permission and entering needs execute permission.
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(name.constData(), R_OK | X_OK) == 0;
}

#else

QStringList FolderListing::readableFiles(const QString &folder,
                                         const std::function<bool(const QString &)> &wanted)
{
    QStringList names;
    // Hidden and System let dot files and special files through to RegularFile, which refuses
    // anything that is not a regular file.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (wanted(name) && RegularFile::isReadable(it.filePath()))
            names.append(name);
    }
    return names;
}

bool FolderListing::isFolder(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isReadable() && info.isExecutable();
}

#endif
