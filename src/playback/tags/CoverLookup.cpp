#include "playback/tags/CoverLookup.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <limits>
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

QString folderCoverPath(const QString &audioPath)
{
    // Listing opens none of the files; the reader opens the chosen one without blocking,
    // should a FIFO have taken its place meanwhile.
    const QDir folder = QFileInfo(audioPath).absoluteDir();
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Name);
    QString best;
    int bestRank = std::numeric_limits<int>::max();
    for (const QFileInfo &entry : entries) {
        const std::optional<int> rank = coverRank(entry.fileName());
        if (rank && *rank < bestRank && entry.isFile()) {
            bestRank = *rank;
            best = entry.absoluteFilePath();
        }
    }
    return best;
}
