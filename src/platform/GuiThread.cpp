/*
 * Compares the current thread with the application object's thread.
 */
#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

bool isGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
