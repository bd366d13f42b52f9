#pragma once

#include "platform/LatestWork.h"
#include "playback/PlayListData.h"

#include <functional>

// The playlists that come from folders listed off the GUI thread: that of an opened file's
// folder, and that of a folder to open, whose first file is then played. Each is handed to its
// receiver on the GUI thread; only the newest of each kind is, and none once the loader has gone.
// An opened file's folder asked for later drops a folder to open that is still being listed.
class PlayListLoader {
public:
    // Told the file of the folder that plays, or an empty path when none does.
    using Started = std::function<void(const QString &file)>;
    using FileListed = std::function<void(const PlayListData &list)>;
    using FolderListed = std::function<void(const PlayListData &list, const Started &started)>;

    PlayListLoader(FileListed fileListed, FolderListed folderListed);
    Q_DISABLE_COPY_MOVE(PlayListLoader)

    // The folder the file is in, with the file current when the listing has it.
    void listFolderOf(const QString &file);
    // The folder itself, with no entry current; the receiver is handed started with it.
    void listFolderToOpen(const QString &folder, Started started);
    // The listing of an opened file's folder under way is no longer wanted.
    void dropFolderOf();

private:
    LatestWork<PlayListData> fileFolder;
    LatestWork<PlayListData> folderToOpen;
    Started folderStarted;
};
