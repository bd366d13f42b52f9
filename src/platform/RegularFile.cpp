#include "platform/RegularFile.h"

#include "platform/LocalFileName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar::Null))
        return;
    // O_NONBLOCK keeps open() from waiting for a writer on a FIFO; the type is checked on the
    // descriptor, so nothing can be swapped in between the check and the reads.
    fd = ::open(LocalFileName::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return;
    }
    fileSize = st.st_size;
}

RegularFile::~RegularFile()
{
    if (fd >= 0)
        ::close(fd);
}

QByteArray RegularFile::read(qint64 offset, qint64 length) const
{
    if (fd < 0 || offset < 0 || length <= 0)
        return {};
    // The size seen at open bounds the buffer: a file that grows meanwhile cannot inflate it.
    length = qMin(length, qMax<qint64>(0, fileSize - offset));
    QByteArray data(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, data.data() + done, size_t(length - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    data.truncate(done);
    return data;
}

std::optional<QByteArray> RegularFile::readAll(const QString &path, qint64 maxBytes)
{
    const RegularFile file(path);
    if (!file.isOpen() || file.size() > maxBytes)
        return std::nullopt;
    QByteArray data = file.read(0, file.size());
    if (data.size() != file.size())
        return std::nullopt;
    return data;
}

bool RegularFile::isReadable(const QString &path)
{
    return RegularFile(path).isOpen();
}
