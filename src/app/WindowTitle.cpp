/*
 * Keeps the main window's title at the product's name, adding " - " and the file's name while a
 * file is current and playback is not idle. Each listener call updates one field and rewrites the
 * title, so the file name survives a stop and returns on resume.
 */
#include "app/WindowTitle.h"

#include "app/Product.h"
#include "playback/PlayListData.h"

#include <QWidget>

using namespace Qt::StringLiterals;

WindowTitle::WindowTitle(QWidget &titled)
    : window(titled)
{
    show();
}

void WindowTitle::statusChanged(const PlaybackStatus &status)
{
    showsFile = status.state != PlaybackState::Idle;
    show();
}

void WindowTitle::currentFileChanged(const QString &path)
{
    fileName = fileNameOf(path);
    show();
}

void WindowTitle::playbackStopped()
{
    showsFile = false;
    show();
}

void WindowTitle::show()
{
    const QString product = QString::fromUtf16(Product::kDisplayName);
    window.setWindowTitle(showsFile && !fileName.isEmpty() ? product + u" - "_s + fileName
                                                           : product);
}
