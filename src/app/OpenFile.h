#pragma once

#include <QList>
#include <QUrl>

class QString;

// Opening files: every way a file reaches the player ends in loadFile. A folder plays its
// first FLAC file in the playlist's order; one without any is a file that could not be loaded.
// A folder is listed on a worker thread first: for one, loadFile returns true at once, and the
// file plays, or the failure is told, once the listing is in.
bool loadFile(const QString &path);
// Opens and plays the file, without listing its folder or telling the user of a failure; false
// when it does not open.
bool startFile(const QString &path);
// What a start or a hand-off passes on to loadFile: a file that can be read, or a folder.
bool isOpenable(const QString &path);
void chooseFile();
void onDropFiles(const QList<QUrl> &urls);
// A file or folder handed over by a second copy: played when it can still be read, and the
// window brought forward once it plays, or, while minimised, marked for attention.
void onHandOff(const QString &path);
