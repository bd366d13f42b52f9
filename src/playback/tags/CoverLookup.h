#pragma once

#include <QString>

// The cover image a folder holds for its files: "cover", "folder" or "front" with the extension
// .jpg, .jpeg or .png, in any case of letters, and in that order of names and extensions. Only
// regular files this process may read count: a directory or a FIFO of that name is passed over
// without being opened. Empty when the folder has none or cannot be read.
QString folderCoverPath(const QString &audioPath);
