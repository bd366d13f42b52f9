#include "playback/tags/CoverLookup.h"

#include "platform/FolderListing.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <optional>

namespace {

constexpr std::array kNames{u"cover", u"folder", u"front"};
constexpr std::array kExtensions{u"jpg", u"jpeg", u"png"};

// The rank of a file name among the cover names, lower first; none for another name.
std::optional<int> coverRank(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    const QStringView base = QStringView(fileName).first(dot);
    const QStringView extension = QStringView(fileName).sliced(dot + 1);
    for (size_t n = 0; n < kNames.size(); ++n) {
        if (base.compare(QStringView(kNames[n]), Qt::CaseInsensitive) != 0)
            continue;
        for (size_t e = 0; e < kExtensions.size(); ++e) {
            if (extension.compare(QStringView(kExtensions[e]), Qt::CaseInsensitive) == 0)
                return int(n * kExtensions.size() + e);
        }
    }
    return std::nullopt;
}

} // namespace

QStringList folderCoverPaths(const QString &audioPath)
{
    // Names are ranked before anything is looked at, so a folder of thousands of files costs
    // one pass over their names. Listing opens none of the files; the reader opens each
    // without blocking, should a FIFO have taken its place meanwhile.
    const QString folder = QFileInfo(audioPath).absolutePath();
    const QStringList names = FolderListing::readableFiles(
        folder, [](const QString &name) { return coverRank(name).has_value(); });
    std::array<QString, kNames.size() * kExtensions.size()> byRank;
    for (const QString &name : names) {
        QString &best = byRank[size_t(*coverRank(name))];
        if (best.isEmpty() || name < best)
            best = name;
    }
    QStringList paths;
    for (const QString &name : byRank) {
        if (!name.isEmpty())
            paths.append(QDir(folder).filePath(name));
    }
    return paths;
}
