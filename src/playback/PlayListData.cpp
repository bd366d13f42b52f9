/*
 * Builds and holds the folder playlist: scanFolder lists a file's folder, keeps names that pass
 * isEntryName, sorts them with pathLess and finds the opened file by binary search. The extension
 * list is parsed on first use and cached. current stays -1 or a valid index.
 */
#include "playback/PlayListData.h"

#include "platform/FolderListing.h"
#include "platform/RegularFile.h"

#include <QDir>

#include <algorithm>

namespace {

constexpr auto kSupportedExtensions = u"flac";

// UTF-16 units compared as unsigned numbers, a prefix before the longer text: case-sensitive
// and blind to numbers, so "B" < "a" and "10" < "2".
bool pathLess(const PlayListEntry &a, const PlayListEntry &b)
{
    const QStringView x = a.path;
    const QStringView y = b.path;
    return std::lexicographical_compare(x.utf16(), x.utf16() + x.size(), y.utf16(),
                                        y.utf16() + y.size());
}

} // namespace

int PlayListData::scanFolder(const QString &path, const std::function<bool()> &cancelled)
{
    entries.clear();
    current = -1;
    // Without a separator there is no folder and the list stays empty; the folder keeps its
    // trailing separator, so folder + name is a full path.
    const qsizetype slash = path.lastIndexOf(QDir::separator());
    if (slash < 0)
        return 0;
    const QString folder = path.left(slash + 1);

    // The name test runs before the file is looked at.
    const QStringList names = FolderListing::readableFiles(folder, [&](const QString &name) {
        // Once cancelled, each remaining name is refused; the check after the listing then drops
        // what was gathered.
        return !(cancelled && cancelled()) && isEntryName(folder + name);
    });
    if (cancelled && cancelled())
        return 0;
    entries.reserve(names.size());
    for (const QString &name : names)
        entries.append(PlayListEntry{folder + name});
    sortEntries();
    const auto it =
        std::lower_bound(entries.cbegin(), entries.cend(), PlayListEntry{path}, pathLess);
    if (it != entries.cend() && it->path == path)
        current = int(it - entries.cbegin());
    return count();
}

void PlayListData::holdOnly(const QString &path)
{
    entries = {PlayListEntry{path}};
    current = 0;
}

bool PlayListData::isSupported(const QString &path) const
{
    if (extensions.isEmpty())
        splitList(QString::fromUtf16(kSupportedExtensions), extensions);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // ext keeps its dot: /m/Song.FLAC gives .flac, which contains the token flac.
    const QString ext = asciiLower(QStringView(path).mid(dot));
    return std::any_of(extensions.cbegin(), extensions.cend(),
                       [&ext](const QString &token) { return ext.contains(token); });
}

bool PlayListData::isListable(const QString &path)
{
    // isEntryName needs the cached extension list, so a temporary list runs it; the name tests run
    // before the file is looked at on disk.
    PlayListData types;
    return QDir::isAbsolutePath(path) && types.isEntryName(path) && RegularFile::isReadable(path);
}

bool PlayListData::isEntryName(const QString &path)
{
    // Dot-files are never entries.
    return !fileNameOf(path).startsWith(u'.') && isSupported(path);
}

int PlayListData::count() const
{
    return int(entries.size());
}

int PlayListData::currentIndex() const
{
    return current;
}

void PlayListData::setCurrent(int index)
{
    if (index >= 0 && index < count())
        current = index;
}

QString PlayListData::pathAt(int index) const
{
    return index >= 0 && index < count() ? entries.at(index).path : QString();
}

bool PlayListData::removeAt(int index)
{
    if (index < 0 || index >= count())
        return false;
    entries.removeAt(index);
    // Example: with current 3, removing index 1 makes it 2, removing 3 makes it -1, removing 5
    // leaves it 3.
    if (index == current)
        current = -1;
    else if (index < current)
        --current;
    return true;
}

void PlayListData::sortEntries()
{
    // Paths in one folder are distinct, so the order is total and any sort gives the same list.
    std::sort(entries.begin(), entries.end(), pathLess);
}

QString asciiLower(QStringView text)
{
    QString folded = text.toString();
    for (QChar &c : folded) {
        // Example: Song.FLAC becomes song.flac; non-ASCII letters stay as they are.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

QString fileNameOf(const QString &path)
{
    // With no separator lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QDir::separator()) + 1);
}

int splitList(const QString &text, QStringList &tokens)
{
    qsizetype pos = 0;
    // Example: a;b appends a and b; a; appends only a; ;a appends an empty piece and a. Tokens
    // already present are kept and counted.
    while (pos < text.size()) {
        const qsizetype sep = text.indexOf(u';', pos);
        if (sep < 0) {
            tokens.append(text.mid(pos));
            break;
        }
        tokens.append(text.mid(pos, sep - pos));
        pos = sep + 1;
    }
    return int(tokens.size());
}
