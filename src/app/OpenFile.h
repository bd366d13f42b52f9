#pragma once

#include <QList>
#include <QUrl>

class QString;

// Opening files: every way a file reaches the player ends in loadFile. A folder plays its
// first FLAC file in the playlist's order; one without any is a file that could not be loaded.
bool loadFile(const QString &path);
// Opens and plays path, or a folder's first file, without listing its folder or telling the
// user of a failure: what plays, or nothing.
QString startFile(const QString &path);
// What a start or a hand-off passes on to loadFile: a file that can be read, or a folder.
bool isOpenable(const QString &path);
void chooseFile();
void onDropFiles(const QList<QUrl> &urls);
void updateTitle();
// A file or folder handed over by a second copy: played when it can still be read, and the
// window brought forward, or, while minimised, marked for attention.
void onHandOff(const QString &path);
