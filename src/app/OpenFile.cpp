#include "app/OpenFile.h"

#include "app/ApplicationState.h"
#include "app/Product.h"
#include "engine/MediaPlayer.h"
#include "platform/FolderListing.h"
#include "platform/LocalFileName.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "playback/PlayLogic.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QWidget>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

bool failLoad()
{
    // One message at a time, whatever failed: the box runs its own loop, and a failure inside
    // it (a hand-off taken meanwhile) would otherwise open another box on top, and so on.
    static bool shown = false;
    if (shown) {
        qCDebug(lcSonexa) << "Could not load the file; the message is already shown";
        return false;
    }
    const QScopedValueRollback showing(shown, true);
    QMessageBox::critical(appState.mainWindow, QString::fromUtf16(Product::kDisplayName),
                          u"Could not load the file"_s);
    return false;
}

// A minimised window stays as the user left it, maximised or not underneath: raising or
// activating it would restore it. Minimised, or where the window manager refuses the focus, the
// task bar entry asks for the user's attention instead.
void bringForward()
{
    QWidget *window = appState.mainWindow;
    if (!window->isMinimized()) {
        window->raise();
        window->activateWindow();
    }
    if (!window->isActiveWindow())
        QApplication::alert(window);
}

// Opens a file, or a folder's first file, and tells played once it plays. A folder is listed
// on a worker thread first, so that a large one does not hold the window: this returns at once,
// and a folder without a file to play is told of when its listing is in.
bool openPath(const QString &path, const std::function<void()> &played)
{
    if (FolderListing::isFolder(path)) {
        appState.playLogic->openFolder(path, [played](const QString &file) {
            if (file.isEmpty())
                failLoad();
            else if (played)
                played();
        });
        return true;
    }
    if (!startFile(path))
        return failLoad();
    appState.playLogic->listFolder(path);
    if (played)
        played();
    return true;
}

} // namespace

bool startFile(const QString &path)
{
    PlayLogic &logic = *appState.playLogic;
    logic.stop();
    if (!logic.playList().isSupported(path) || !logic.openFile(path))
        return false;
    logic.play();
    return true;
}

bool loadFile(const QString &path)
{
    return openPath(path, nullptr);
}

bool isOpenable(const QString &path)
{
    return RegularFile::isReadable(path) || FolderListing::isFolder(path);
}

void chooseFile()
{
    // AnyFile: a typed name that does not exist still reaches loadFile, which decides.
    QFileDialog dialog(appState.mainWindow, u"Select File"_s, QString(), u"Media Files (*.flac)"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (!path.isEmpty())
        loadFile(path);
}

void onDropFiles(const QList<QUrl> &urls)
{
    // Only the first dropped file counts.
    if (urls.isEmpty())
        return;
    const QString path = LocalFileName::fromUrl(urls.constFirst());
    if (!path.isEmpty())
        loadFile(path);
}

void onHandOff(const QString &path)
{
    if (dropWhileClosing("hand-off request"))
        return;
    // The file may have gone since the other copy checked it: then nothing changes here, and
    // what plays keeps playing.
    if (isOpenable(path))
        openPath(path, bringForward);
}
