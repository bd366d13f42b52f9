#pragma once

#include <QStringList>

// The cover images a folder holds for its files: "cover", "folder" or "front" with the extension
// .jpg, .jpeg or .png, in any case of letters, best first: in that order of names and extensions.
// Names that differ only in case rank alike, and the first of them in code order stands for
// them all, so no more files are tried than there are names. Only regular files this process
// may read count: a directory or a FIFO of that name is passed over without being opened. Empty
// when the folder has none or cannot be read.
QStringList folderCoverPaths(const QString &audioPath);
