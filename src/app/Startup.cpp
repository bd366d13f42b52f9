#include "app/Startup.h"

#include "app/ApplicationState.h"
#include "app/HandOffChannel.h"
#include "app/MainWindow.h"
#include "app/OpenFile.h"
#include "app/Product.h"
#include "app/ScreenMode.h"
#include "app/Settings.h"
#include "app/TerminationSignals.h"
#include "app/VideoNotice.h"
#include "app/Views.h"
#include "app/WindowTitle.h"
#include "app/mpris/MprisService.h"
#include "platform/FolderListing.h"
#include "platform/LocalFileName.h"
#include "platform/Log.h"
#include "platform/WindowSystem.h"
#include "playback/PlayLogic.h"
#include "playback/ResumePoint.h"

#include <QApplication>
#include <QLockFile>

#include <memory>

namespace {

constexpr int kTimerIntervalMs = 260;

} // namespace

QString commandLinePath(const QString &commandLine)
{
    // A shell passes relative paths; nothing is cleaned, so the playlist's exact match holds.
    return commandLine.isEmpty() ? commandLine : LocalFileName::absolute(commandLine);
}

int runProgram(const QString &commandLine)
{
    appState = ApplicationState();
    appState.windowPositions = !WindowSystem::isWayland();
    loadSettings();

    const QString path = commandLinePath(commandLine);
    const bool hasFile = isOpenable(path);
    // A start with a file or a folder while another copy runs hands it over and ends. Copies
    // started together take turns, so that one of them runs and gets the others' files.
    std::unique_ptr<QLockFile> startLock = hasFile ? HandOffChannel::claimStart() : nullptr;
    if (hasFile && HandOffChannel::handOffToRunningInstance(path)) {
        finishProgram();
        return 0;
    }

    // A signal from here on is taken as soon as an event loop runs.
    TerminationSignals terminationSignals;
    appState.playLogic = new PlayLogic;
    appState.playLogic->setReplayGain(loadReplayGainSettings());
    appState.playLogic->setSoundOutput(loadSoundOutput());
    // A file starts before the window is built, which takes longer than libvlc needs to reach
    // its first sample; the views, the media controls and the resume point learn of it as they
    // join. Its folder is listed once the window shows. A folder given instead opens after: its
    // first file is known once it has been listed.
    const bool started = hasFile && !FolderListing::isFolder(path) && startFile(path);
    showMainWindow();
    // Listening before the pane joins, which may find the early file's video unshown at once.
    VideoNotice videoNotice(appState.mainWindow);
    appState.playLogic->addListener(&videoNotice);
    appState.playLogic->attachPane(appState.playWnd);
    WindowTitle title(*appState.mainWindow);
    appState.playLogic->addListener(&title);
    // Read only by a copy that runs, which alone writes it back.
    ResumePoint resume(QString::fromUtf16(Product::kMaker),
                       QString::fromUtf16(Product::kCompactName));
    resume.load();
    resume.attach(*appState.playLogic);
    refreshBarButtons();
    // The desktop's media controls follow the file, but go on the bus only once it has been
    // started: connecting and taking a name are round trips the sound need not wait for.
    // Without a session bus the program runs without them.
    MprisService mediaControls(*appState.playLogic, appState.mainWindow);
    // A file that did not start early is tried again over the window, which says why it
    // cannot play.
    if (started)
        appState.playLogic->listFolder(path);
    else if (hasFile)
        loadFile(path);
    mediaControls.publish(QDBusConnection::sessionBus());
    HandOffChannel channel;
    QObject::connect(&channel, &HandOffChannel::openRequested, &channel, &onHandOff);
    channel.registerMainWindow();
    startLock.reset();
    // A signal taken while the file's message box was open has closed the program already.
    const int code = appState.closing ? 0 : QApplication::exec();
    // Torn down here when the close began inside a modal loop; otherwise already gone.
    destroyViews();
    resume.save();
    finishProgram();
    return code;
}

void showMainWindow()
{
    qCDebug(lcSonexa) << "Startup: on the" << QGuiApplication::platformName() << "platform";
    auto *window = new MainWindow;
    appState.mainWindow = window;
    createViews();
    updateBarVolume();
    appState.timerId = window->startTimer(kTimerIntervalMs);
    if (appState.hasPlacement)
        applyPlacement(*window, appState.placement);
    // Laid out before it is mapped, the window is mapped at its size and place: a window
    // manager that places a window as it maps it may answer a size asked for just after with
    // the size it mapped, and the window would keep that.
    appState.ready = true;
    layoutMainWindow();
    window->show();
    refreshBarButtons();
}

void finishProgram()
{
    saveSettings();
    delete appState.mainWindow;
}
