#include "playback/PlayListLoader.h"

#include <QDir>

#include <utility>

namespace {

// Lists the folder of path (all of path up to its last separator).
LatestWork<PlayListData>::Work listing(const QString &path)
{
    return [path](const LatestWork<PlayListData>::Stale &stale) {
        PlayListData list;
        list.scanFolder(path, stale);
        return list;
    };
}

} // namespace

PlayListLoader::PlayListLoader(FileListed fileListed, FolderListed folderListed)
    : fileFolder(std::move(fileListed))
    , folderToOpen([this, folderListed = std::move(folderListed)](const PlayListData &list) {
        folderListed(list, std::exchange(folderStarted, nullptr));
    })
{}

void PlayListLoader::listFolderOf(const QString &file)
{
    folderToOpen.drop();
    folderStarted = nullptr;
    // A listing no longer wanted, because another file was opened or the program ends, stops.
    fileFolder.start(listing(file));
}

void PlayListLoader::listFolderToOpen(const QString &folder, Started started)
{
    folderStarted = std::move(started);
    // Listed as the folder of a file without a name, so that no entry is current.
    folderToOpen.start(
        listing(folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator()));
}

void PlayListLoader::dropFolderOf()
{
    fileFolder.drop();
}
