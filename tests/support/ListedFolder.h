#pragma once

#include "playback/PlayLogic.h"

#include <QCoreApplication>
#include <QThreadPool>

// Makes the folder of the opened file the playlist as the program does, listed on a worker, and
// waits until the listing has been handed to the controller.
inline void listFolderNow(PlayLogic &logic, const QString &file)
{
    logic.listFolder(file);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
