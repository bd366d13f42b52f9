#include "app/ApplicationState.h"
#include "app/ExitSequence.h"
#include "app/MainWindow.h"
#include "app/OpenFile.h"
#include "app/Product.h"
#include "app/ScreenMode.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "app/Views.h"
#include "app/WindowTitle.h"
#include "platform/CommandEvent.h"
#include "platform/CommandIds.h"
#include "platform/LocalFileName.h"
#include "playback/ResumePoint.h"
#include "support/AppStateScope.h"
#include "support/CommandCatcher.h"
#include "support/EmptyAlbum.h"
#include "support/RawSettings.h"
#include "support/ScriptedPlayLogic.h"
#include "ui/controlbar/BarSlider.h"
#include "ui/controlbar/PlayBar.h"
#include "ui/controlbar/SkinButton.h"
#include "ui/views/PlayWnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>

#include <vlc/vlc.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace CommandId;

namespace {

// Closes the next message box and reports what it said.
struct MessageBoxWatch {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    // Gone with the watch, so a watch that saw no box cannot fire into a later test.
    QObject context;

    // Looks until a box shows, from inside its own loop: one shown at once, or one that comes
    // once a folder has been listed.
    void arm()
    {
        auto *look = new QTimer(&context);
        QObject::connect(look, &QTimer::timeout, &context, [this, look] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                box->accept();
                look->stop();
            }
        });
        look->start(20);
    }
};

const SinkInfo kSpeakers{u"alsa_output.pci-0000_00_1f.3.analog-stereo"_s,
                         u"Built-in Audio Analog Stereo"_s};
const SinkInfo kHeadphones{u"bluez_output.AC_80_0A_2B_3C_4D.1"_s, u"WH-1000XM4"_s};

enum class Handed { Readable, Vanished, Empty, Unsupported };

// How a folder reaches the player.
enum class FolderWay { Drop, DropWithSlash, HandOff };

// What reaches the main window from outside, each the way it enters the GUI thread.
enum class Work { BarClick, Key, HandOff, TimerTick, EngineEvent };

} // namespace

Q_DECLARE_METATYPE(Handed)
Q_DECLARE_METATYPE(FolderWay)
Q_DECLARE_METATYPE(Work)
Q_DECLARE_METATYPE(ReplayGainMode)

// What happens to the opened file before the title is read.
using TitleStep = std::function<void(ScriptedPlayLogic &)>;

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLinePath_data();
    void commandLinePath();
    void accelerators_data();
    void accelerators();
    void commands_data();
    void commands();
    void exitGoesThroughTheClose_data();
    void exitGoesThroughTheClose();
    void signalCloseIgnoresThePanel();
    void closeRecordsAChangeNotYetSeen_data();
    void closeRecordsAChangeNotYetSeen();
    void workAfterTheCloseIsDropped_data();
    void workAfterTheCloseIsDropped();
    void nextAndPreviousWalkTheFolder();
    void title_data();
    void title();
    void unsupportedFileShowsTheMessage();
    void onlyTheFirstDroppedFileLoads();
    void droppedNameKeepsItsBytes();
    void oneMessageAtATime_data();
    void oneMessageAtATime();
    void handOff_data();
    void handOff();
    void folders_data();
    void folders();
    void laterOpenWinsOverAFolder_data();
    void laterOpenWinsOverAFolder();
    void folderListedDuringTheCloseOpensNothing();
    void playButtonResumes_data();
    void playButtonResumes();
    void firstLayoutIsDefaultAndCentred_data();
    void firstLayoutIsDefaultAndCentred();
    void layoutKeepsTheMinimum_data();
    void layoutKeepsTheMinimum();
    void fullScreenAndBack();
    void replayGainChoice_data();
    void replayGainChoice();
    void soundOutputChoice_data();
    void soundOutputChoice();
    void storedSoundOutput_data();
    void storedSoundOutput();
    void idleWindowStaysIdle();

private:
    std::optional<AppStateScope> freshState;
    void closeBySignal(const std::function<void()> &queueWork = {});
    QString track(int i) const { return album->track(i); }
    void post(int id);
    // What the views offer to change the screen mode: the bar's full-screen buttons that are
    // shown or enabled, then the command a double-click on the pane posts.
    QList<int> viewsOffer();
    // The item checked in the pane's submenu of that title, as the menu shows it.
    QString checkedIn(const QString &submenu);

    std::unique_ptr<EmptyAlbum> album;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ScriptedPlayLogic> logic;
};

void TestMainWindow::init()
{
    freshState.emplace();
    // Some cases expect the program's traces, which are off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("sonexa.debug=true"));
    window = std::make_unique<MainWindow>();
    logic = std::make_unique<ScriptedPlayLogic>();
    appState.mainWindow = window.get();
    appState.playLogic = logic.get();
}

void TestMainWindow::cleanup()
{
    freshState.reset();
    logic.reset();
    window.reset();
    album.reset();
}

// Closes by a signal from inside the main loop, as the program does, right after queueing work
// that the loop delivers after the close.
void TestMainWindow::closeBySignal(const std::function<void()> &queueWork)
{
    QObject context;
    QTimer::singleShot(0, &context, [&queueWork] {
        if (queueWork)
            queueWork();
        onClose(CloseRequest::Signal);
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    if (!appState.playLogic)
        logic.release(); // deleted with the views
}

void TestMainWindow::post(int id)
{
    postCommand(window.get(), id);
    QCoreApplication::sendPostedEvents(window.get());
}

void TestMainWindow::commandLinePath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    const QString cwd = QDir::currentPath();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("absolute") << u"/music/a.flac"_s << u"/music/a.flac"_s;
    QTest::newRow("absolute, not cleaned") << u"/music//./a.flac"_s << u"/music//./a.flac"_s;
    QTest::newRow("relative") << u"album/a b.flac"_s << cwd + u"/album/a b.flac"_s;
    QTest::newRow("relative, not cleaned") << u"./a.flac"_s << cwd + u"/./a.flac"_s;
    QTest::newRow("quotes are part of the name") << u"\"a.flac\""_s << cwd + u"/\"a.flac\""_s;
}

void TestMainWindow::commandLinePath()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QCOMPARE(::commandLinePath(text), path);
}

void TestMainWindow::accelerators_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QList<int>>("posted");
    QTest::addColumn<int>("focus"); // the bar control that has the focus; 0: the window
    struct Row {
        const char *name;
        QKeyCombination key;
        QList<int> posted;
    };
    const Row rows[] = {
        {"F", Qt::Key_F, {ID_FULL_SCREEN}},
        {"Ctrl+O", Qt::CTRL | Qt::Key_O, {ID_OPEN}},
        {"Left", Qt::Key_Left, {ID_MOVE_BACKWARD}},
        {"Right", Qt::Key_Right, {ID_MOVE_FORWARD}},
        {"M", Qt::Key_M, {ID_MUTE}},
        {"Page Down", Qt::Key_PageDown, {ID_NEXT}},
        {"Space", Qt::Key_Space, {ID_PLAY}},
        {"Page Up", Qt::Key_PageUp, {ID_PREVIOUS}},
        {"Down", Qt::Key_Down, {ID_VOLUME_DOWN}},
        {"Up", Qt::Key_Up, {ID_VOLUME_UP}},
        {"Alt+/", Qt::ALT | Qt::Key_Slash, {ID_ABOUT}},
        {"Alt+Shift+/", Qt::ALT | Qt::SHIFT | Qt::Key_Slash, {ID_ABOUT}},
        {"Alt+?", Qt::ALT | Qt::Key_Question, {ID_ABOUT}},
        // "?" is Shift+/ on most layouts.
        {"Alt+Shift+?", Qt::ALT | Qt::SHIFT | Qt::Key_Question, {ID_ABOUT}},
        {"Esc", Qt::Key_Escape, {ID_LEAVE_FULL_SCREEN}},
        {"O without Ctrl", Qt::Key_O, {}},
        {"/ without Alt", Qt::Key_Slash, {}},
        {"Shift+F", Qt::SHIFT | Qt::Key_F, {}},
    };
    // A focused button must not take Space, nor a focused slider the arrows: Stop posts a
    // command that no key does.
    const std::pair<const char *, int> focuses[] = {
        {"on the window", 0},
        {"on Stop", BarControl::Stop},
        {"on the time slider", BarControl::TimeSlider},
        {"on the volume slider", BarControl::VolumeSlider},
    };
    for (const Row &row : rows) {
        for (const auto &[where, focus] : focuses)
            QTest::addRow("%s, %s", row.name, where) << row.key << row.posted << focus;
    }
}

// Keys reach the window as the window system delivers them; each row of the table posts its
// command, whichever widget has the focus.
void TestMainWindow::accelerators()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QList<int>, posted);
    QFETCH(int, focus);
    createViews();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    PlayBar &bar = *PlayBar::instance();
    bar.refreshButtons(PlaybackStatus{PlaybackState::Playing, true, true});
    QWidget *control = window.get();
    if (focus != 0)
        control = bar.slider(focus) ? static_cast<QWidget *>(bar.slider(focus)) : bar.button(focus);
    control->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), control);
    CommandCatcher catcher;
    window->installEventFilter(&catcher);

    QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
    QCoreApplication::sendPostedEvents(window.get(), CommandEvent::kType);
    QCOMPARE(catcher.ids, posted);
    destroyViews();
    logic.release(); // deleted with the views
}

void TestMainWindow::commands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<bool>("mutedAfter");
    QTest::addColumn<int>("volumeAfter");
    QTest::addColumn<qint64>("seek"); // -1: none

    const int play = int(EngineState::Playing), paused = int(EngineState::Paused);
    const int stopped = int(EngineState::Stopped);
    QTest::newRow("space pauses") << ID_PLAY << play << false << 50 << paused << false << 50
                                  << -1LL;
    QTest::newRow("space resumes")
        << ID_PLAY << paused << false << 50 << play << false << 50 << -1LL;
    QTest::newRow("space starts") << ID_PLAY << stopped << false << 50 << play << false << 50
                                  << -1LL;
    QTest::newRow("pause") << ID_PAUSE << play << false << 50 << paused << false << 50 << -1LL;
    QTest::newRow("stop") << ID_STOP << play << false << 50 << stopped << false << 50 << -1LL;
    QTest::newRow("close while playing")
        << ID_CLOSE << play << false << 50 << stopped << false << 50 << -1LL;
    QTest::newRow("close while paused")
        << ID_CLOSE << paused << false << 50 << paused << false << 50 << -1LL;
    QTest::newRow("mute") << ID_MUTE << play << false << 50 << play << true << 50 << -1LL;
    QTest::newRow("unmute") << ID_MUTE << play << true << 50 << play << false << 50 << -1LL;
    QTest::newRow("up at 95") << ID_VOLUME_UP << play << false << 95 << play << false << 100
                              << -1LL;
    QTest::newRow("up at 100") << ID_VOLUME_UP << play << false << 100 << play << false << 100
                               << -1LL;
    QTest::newRow("down at 5") << ID_VOLUME_DOWN << play << false << 5 << play << false << 0
                               << -1LL;
    QTest::newRow("up while muted")
        << ID_VOLUME_UP << play << true << 70 << play << false << 10 << -1LL;
    QTest::newRow("down while muted")
        << ID_VOLUME_DOWN << play << true << 70 << play << false << 0 << -1LL;
    QTest::newRow("forward") << ID_MOVE_FORWARD << play << false << 50 << play << false << 50
                             << 15000LL;
    QTest::newRow("backward") << ID_MOVE_BACKWARD << paused << false << 50 << paused << false << 50
                              << 5000LL;
    QTest::newRow("notification code in the high word")
        << (ID_STOP | 0x10000) << play << false << 50 << stopped << false << 50 << -1LL;
    QTest::newRow("unknown id") << 12345 << play << false << 50 << play << false << 50 << -1LL;
}

void TestMainWindow::commands()
{
    QFETCH(int, command);
    QFETCH(int, state);
    QFETCH(bool, muted);
    QFETCH(int, volume);
    QFETCH(int, stateAfter);
    QFETCH(bool, mutedAfter);
    QFETCH(int, volumeAfter);
    QFETCH(qint64, seek);
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(logic->openFile(track(0)));
    FakeMediaPlayer &engine = *logic->fake();
    engine.state = EngineState(state);
    engine.time = 10000;
    engine.length = 60000;
    logic->setVolume(volume);
    if (muted)
        logic->toggleMute();
    if (command == 12345)
        QTest::ignoreMessage(QtDebugMsg, "MainWindow: unknown command 12345 ignored");

    post(command);
    QCOMPARE(int(engine.state), stateAfter);
    QCOMPARE(logic->isMuted(), mutedAfter);
    QCOMPARE(logic->volume(), volumeAfter);
    QCOMPARE(engine.seeks, seek < 0 ? QList<qint64>{} : QList<qint64>{seek});
}

void TestMainWindow::exitGoesThroughTheClose_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("panel keeps it open") << QByteArray("2") << false;
    QTest::newRow("panel lets it close") << QByteArray("0") << true;
    QTest::newRow("any other answer closes") << QByteArray("1") << true;
}

// Exit, from the pane's menu, asks the advertisement panel like any other close, and the
// panel's answer 2 keeps the program open and playing.
void TestMainWindow::exitGoesThroughTheClose()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);
    QTemporaryDir scratch;
    const QString panelLog = scratch.filePath(u"ads.log"_s);
    qputenv("SONEXA_ADS_RESULT", answer);
    qputenv("SONEXA_ADS_LOG", QFile::encodeName(panelLog));
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(loadFile(track(0)));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // The close runs in one go from the panel's call on: once the panel has been called and
    // control is back here, the program has either asked the main loop to end or stays open.
    constexpr int kStillOpen = 42;
    constexpr int kNoPanel = 43;
    QObject context;
    QTimer::singleShot(0, &context, [this] { postCommand(window.get(), ID_EXIT); });
    QTimer panelCalled;
    connect(&panelCalled, &QTimer::timeout, &context, [&panelLog] {
        if (QFileInfo(panelLog).size() > 0)
            QCoreApplication::exit(kStillOpen);
    });
    panelCalled.start(10);
    QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(kNoPanel); });
    const int code = QCoreApplication::exec();
    qunsetenv("SONEXA_ADS_RESULT");
    qunsetenv("SONEXA_ADS_LOG");

    QVERIFY2(code != kNoPanel, "Exit neither closed nor asked the panel");
    QFile log(panelLog);
    QVERIFY2(log.open(QIODevice::ReadOnly), "no panel: is libads on the library path?");
    QCOMPARE(log.readAll(), "Sonexa https://ads.brightfold.example/ads/sonexa/ads.php\n");
    if (closes) {
        QCOMPARE(code, 0);
        QVERIFY(window->isHidden());
        QVERIFY(!appState.playLogic); // gone with the views
        logic.release();
    } else {
        QCOMPARE(code, kStillOpen);
        QVERIFY(window->isVisible());
        QCOMPARE(appState.playLogic, logic.get());
        QCOMPARE(logic->fake()->state, EngineState::Playing);
    }
}

// A signal always ends the program: the panel is not asked, and a second close while the first
// runs asks nothing either.
void TestMainWindow::signalCloseIgnoresThePanel()
{
    QTemporaryDir scratch;
    const QString panelLog = scratch.filePath(u"ads.log"_s);
    qputenv("SONEXA_ADS_RESULT", "2");
    qputenv("SONEXA_ADS_LOG", QFile::encodeName(panelLog));
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(loadFile(track(0)));
    window->show();

    closeBySignal();
    onClose(CloseRequest::User);
    qunsetenv("SONEXA_ADS_RESULT");
    qunsetenv("SONEXA_ADS_LOG");
    QVERIFY(appState.closing);
    QVERIFY(!appState.playLogic);
    QVERIFY(window->isHidden());
    QVERIFY2(!QFileInfo::exists(panelLog), "the panel was asked");
}

void TestMainWindow::closeRecordsAChangeNotYetSeen_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("moved") << false;
    QTest::newRow("minimised") << true;
}

// The window system may report a move or a minimise after the close has begun; the close reads
// the window itself.
void TestMainWindow::closeRecordsAChangeNotYetSeen()
{
    QFETCH(bool, minimise);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    appState.ready = true;
    layoutMainWindow();
    rememberPlacement();
    const WindowPlacement before = appState.placement;
    QCOMPARE(before.showCmd, 1);

    struct Unseen : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            const QEvent::Type type = event->type();
            return type == QEvent::Move || type == QEvent::Resize ||
                   type == QEvent::WindowStateChange;
        }
    } unseen;
    window->installEventFilter(&unseen);
    if (minimise)
        window->showMinimized();
    else
        window->setGeometry(QRect(QPoint(before.left + 40, before.top + 30), window->size()));
    closeBySignal();
    QCOMPARE(appState.placement.showCmd, minimise ? 2 : 1);
    QCOMPARE(appState.placement.left, before.left + (minimise ? 0 : 40));
    QCOMPARE(appState.placement.top, before.top + (minimise ? 0 : 30));
}

void TestMainWindow::workAfterTheCloseIsDropped_data()
{
    QTest::addColumn<Work>("work");
    QTest::addColumn<QByteArray>("trace");
    QTest::newRow("bar click") << Work::BarClick << QByteArray("Closing: command dropped");
    QTest::newRow("key") << Work::Key << QByteArray("Closing: command dropped");
    QTest::newRow("hand-off") << Work::HandOff << QByteArray("Closing: hand-off request dropped");
    QTest::newRow("timer tick") << Work::TimerTick << QByteArray("Closing: timer tick dropped");
    // An engine's events go with the engine, which goes with the controller.
    QTest::newRow("engine event") << Work::EngineEvent << QByteArray();
}

// Work that arrives in the same pass of the event loop as the close, after it, finds the
// controller and the views gone: it is dropped with a trace and touches nothing.
void TestMainWindow::workAfterTheCloseIsDropped()
{
    QFETCH(Work, work);
    QFETCH(QByteArray, trace);
    album = std::make_unique<EmptyAlbum>(2);
    createViews();
    QVERIFY(loadFile(track(0)));
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    if (!trace.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, trace.constData());
    closeBySignal([this, work] {
        switch (work) {
        case Work::BarClick: {
            const auto buttons = window->findChildren<SkinButton *>();
            for (SkinButton *button : buttons) {
                if (button->controlId() == BarControl::Mute)
                    button->click();
            }
            break;
        }
        case Work::Key:
            QTest::keyClick(window.get(), Qt::Key_Space);
            break;
        case Work::HandOff:
            QMetaObject::invokeMethod(
                window.get(), [this] { onHandOff(track(1)); }, Qt::QueuedConnection);
            break;
        case Work::TimerTick:
            QCoreApplication::postEvent(window.get(), new QTimerEvent(appState.timerId));
            break;
        case Work::EngineEvent:
            logic->fake()->reportLater(EngineEvent::Playing);
            break;
        }
    });
    QVERIFY(!appState.playLogic);
    QCoreApplication::sendPostedEvents();
}

void TestMainWindow::nextAndPreviousWalkTheFolder()
{
    album = std::make_unique<EmptyAlbum>(3);
    QVERIFY(loadFile(track(1)));
    logic->fake()->time = 1000;
    // The folder is listed off the GUI thread: until it arrives, Next stays on the file.
    post(ID_NEXT);
    QCOMPARE(logic->currentPath(), track(1));
    QTRY_COMPARE(logic->playList().count(), 3);
    post(ID_NEXT);
    QCOMPARE(logic->currentPath(), track(2));
    post(ID_NEXT); // wraps
    QCOMPARE(logic->currentPath(), track(0));
    post(ID_PREVIOUS); // wraps back
    QCOMPARE(logic->currentPath(), track(2));
}

void TestMainWindow::title_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::function<void(ScriptedPlayLogic &)>>("then");
    QTest::addColumn<QString>("title");
    using Then = std::function<void(ScriptedPlayLogic &)>;
    const auto report = [](EngineState state, EngineEvent event) {
        return Then([state, event](ScriptedPlayLogic &l) {
            l.fake()->state = state;
            l.fake()->report(event);
        });
    };
    const Then playing = report(EngineState::Playing, EngineEvent::Playing);
    const QString longName = QString(300, u'x') + u".flac"_s;
    QTest::newRow("opened") << u"a.flac"_s << Then([](ScriptedPlayLogic &) {}) << u"Sonexa"_s;
    QTest::newRow("playing") << u"a.flac"_s << playing << u"Sonexa - a.flac"_s;
    QTest::newRow("paused") << u"a.flac"_s << report(EngineState::Paused, EngineEvent::Paused)
                            << u"Sonexa - a.flac"_s;
    QTest::newRow("stopped by the engine")
        << u"a.flac"_s << report(EngineState::Stopped, EngineEvent::Stopped) << u"Sonexa"_s;
    QTest::newRow("stopped") << u"a.flac"_s << Then([playing](ScriptedPlayLogic &l) {
        playing(l);
        l.stop();
    }) << u"Sonexa"_s;
    QTest::newRow("ended") << u"a.flac"_s << Then([playing](ScriptedPlayLogic &l) {
        playing(l);
        l.fake()->state = EngineState::Ended;
        l.poll();
    }) << u"Sonexa"_s;
    QTest::newRow("long name shown whole") << longName << playing << u"Sonexa - "_s + longName;
}

void TestMainWindow::title()
{
    QFETCH(QString, name);
    QFETCH(TitleStep, then);
    QFETCH(QString, title);
    WindowTitle shown(*window);
    QCOMPARE(window->windowTitle(), u"Sonexa"_s);
    logic->addListener(&shown);
    QVERIFY(logic->openFile(QDir::temp().filePath(name)));
    then(*logic);
    QCOMPARE(window->windowTitle(), title);
}

void TestMainWindow::unsupportedFileShowsTheMessage()
{
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(loadFile(track(0)));
    MessageBoxWatch watch;
    watch.arm();
    QVERIFY(!loadFile(album->filePath(u"notes.txt"_s)));
    QCOMPARE(watch.title, u"Sonexa"_s);
    QCOMPARE(watch.text, u"Could not load the file"_s);
    QCOMPARE(watch.icon, QMessageBox::Critical);
    QCOMPARE(logic->fake()->state, EngineState::Stopped); // what played has stopped
    QCOMPARE(logic->currentPath(), track(0));
}

void TestMainWindow::onlyTheFirstDroppedFileLoads()
{
    album = std::make_unique<EmptyAlbum>(3);
    onDropFiles({QUrl::fromLocalFile(track(2)), QUrl::fromLocalFile(track(0)),
                 QUrl::fromLocalFile(track(1))});
    QCOMPARE(logic->fake()->opened, QStringList{track(2)});
    QTRY_COMPARE(logic->playList().count(), 3);
    onDropFiles({});
    QCOMPARE(logic->fake()->opened.size(), 1);
}

// A file manager drops a name that is not UTF-8 as its bytes, percent-encoded: that very file
// opens.
void TestMainWindow::droppedNameKeepsItsBytes()
{
    album = std::make_unique<EmptyAlbum>(1);
    const QByteArray name = QFile::encodeName(album->path()) + "/Caf\xe9.flac";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    // A file that could not be loaded would show its message.
    MessageBoxWatch watch;
    watch.arm();
    onDropFiles({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))});
    QCOMPARE(watch.text, QString());
    QCOMPARE(logic->fake()->opened.size(), 1);
    QCOMPARE(LocalFileName::encode(logic->fake()->opened.constFirst()), name);
}

void TestMainWindow::oneMessageAtATime_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("a hand-off") << true;
    QTest::newRow("a drop") << false;
}

// A second failure while the message box is open (taken inside the box's own loop) is told by
// the box already shown, not by another on top of it.
void TestMainWindow::oneMessageAtATime()
{
    QFETCH(bool, handedOver);
    album = std::make_unique<EmptyAlbum>(1);
    const QString notes = album->filePath(u"notes.txt"_s);
    QVERIFY(QFile(notes).open(QIODevice::WriteOnly));
    const auto openBoxes = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.begin(), windows.end(), [](QWidget *top) {
            return qobject_cast<QMessageBox *>(top) && top->isVisible();
        });
    };
    qsizetype most = 0;
    bool secondReturned = false;
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        most = std::max(most, openBoxes());
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        closer.start();
        if (handedOver)
            onHandOff(notes);
        else
            onDropFiles({QUrl::fromLocalFile(notes)});
        secondReturned = true;
    });

    QVERIFY(!loadFile(notes));
    closer.stop();
    QVERIFY(secondReturned);
    QCOMPARE(most, 1);
    QCOMPARE(openBoxes(), 0);
}

void TestMainWindow::handOff_data()
{
    QTest::addColumn<Handed>("handed");
    QTest::newRow("readable") << Handed::Readable;
    QTest::newRow("gone since it was handed") << Handed::Vanished;
    QTest::newRow("empty") << Handed::Empty;
    QTest::newRow("cannot play") << Handed::Unsupported;
}

// A handed file that plays brings the window to the front; one that does not changes nothing,
// or shows why it cannot play, and leaves the window where it was.
void TestMainWindow::handOff()
{
    QFETCH(Handed, handed);
    album = std::make_unique<EmptyAlbum>(3);
    QVERIFY(loadFile(track(0)));
    // Listed before the folder changes: a listing under way could see the file that goes.
    QTRY_COMPARE(logic->playList().count(), 3);
    const QString path = handed == Handed::Readable      ? track(2)
                         : handed == Handed::Vanished    ? album->filePath(u"gone.flac"_s)
                         : handed == Handed::Unsupported ? album->filePath(u"notes.txt"_s)
                                                         : QString();
    if (handed == Handed::Vanished || handed == Handed::Unsupported)
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    if (handed == Handed::Vanished)
        QVERIFY(QFile::remove(path));
    window->show();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    MessageBoxWatch watch;
    watch.arm();

    onHandOff(path);
    QCOMPARE(watch.text, handed == Handed::Unsupported ? u"Could not load the file"_s : QString());
    if (handed == Handed::Readable) {
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    } else {
        QCoreApplication::processEvents();
        QVERIFY(!window->isActiveWindow());
    }
    // A file that cannot play stops what played; one that has gone is not even tried.
    const QString current = handed == Handed::Readable ? track(2) : track(0);
    QCOMPARE(logic->currentPath(), current);
    QCOMPARE(logic->fake()->state,
             handed == Handed::Unsupported ? EngineState::Stopped : EngineState::Playing);
    QCOMPARE(logic->fake()->opened.size(), handed == Handed::Readable ? 2 : 1);
    QTRY_COMPARE(logic->playList().count(), 3);
}

void TestMainWindow::folders_data()
{
    QTest::addColumn<FolderWay>("way");
    QTest::addColumn<QStringList>("files"); // in the folder, "sub/" ones in a subfolder
    QTest::addColumn<QString>("first");     // empty: the folder cannot be loaded
    QTest::addColumn<int>("entries");

    // The playlist's order compares UTF-16 units: capitals before small letters, "10" before
    // "9". Dot-files, other types and subfolders are never entries.
    const QStringList tracks{u"a.flac"_s, u"B.flac"_s, u"10.flac"_s, u"9.flac"_s};
    const QStringList mixed{u".0.flac"_s, u"cover.jpg"_s, u"b.flac"_s, u"a.txt"_s, u"sub/0.flac"_s};
    const QStringList none{u"cover.jpg"_s, u".a.flac"_s, u"sub/a.flac"_s};
    for (const auto &[name, way] : {std::pair("drop", FolderWay::Drop),
                                    std::pair("drop with a slash", FolderWay::DropWithSlash),
                                    std::pair("hand-off", FolderWay::HandOff)}) {
        QTest::addRow("%s, album", name) << way << tracks << u"10.flac"_s << 4;
        QTest::addRow("%s, mixed", name) << way << mixed << u"b.flac"_s << 1;
        QTest::addRow("%s, no FLAC file", name) << way << none << QString() << 0;
        QTest::addRow("%s, empty", name) << way << QStringList() << QString() << 0;
    }
}

// A folder plays its first FLAC file in the playlist's order and becomes the playlist. One
// without any is a file that could not be loaded: the message, playback stopped, the playlist
// kept.
void TestMainWindow::folders()
{
    QFETCH(FolderWay, way);
    QFETCH(QStringList, files);
    QFETCH(QString, first);
    QFETCH(int, entries);
    album = std::make_unique<EmptyAlbum>(2);
    QVERIFY(loadFile(track(0)));
    const QString folder = album->filePath(u"folder"_s);
    QVERIFY(QDir().mkpath(folder + u"/sub"_s));
    for (const QString &name : files)
        QVERIFY(QFile(folder + u'/' + name).open(QIODevice::WriteOnly));
    MessageBoxWatch watch;
    watch.arm();

    if (way == FolderWay::HandOff)
        onHandOff(folder);
    else
        onDropFiles({QUrl::fromLocalFile(way == FolderWay::Drop ? folder : folder + u'/')});
    // Listed off the GUI thread: the call returns at once, and what plays goes on meanwhile.
    QCOMPARE(logic->fake()->opened, QStringList{track(0)});
    QCOMPARE(logic->fake()->state, EngineState::Playing);
    if (first.isEmpty()) {
        QTRY_COMPARE(watch.text, u"Could not load the file"_s);
        QCOMPARE(logic->fake()->state, EngineState::Stopped);
        QCOMPARE(logic->currentPath(), track(0));
        QTRY_COMPARE(logic->playList().count(), 2);
        return;
    }
    QTRY_COMPARE(logic->currentPath(), folder + u'/' + first);
    QCOMPARE(watch.text, QString());
    QCOMPARE(logic->fake()->state, EngineState::Playing);
    QCOMPARE(logic->playList().count(), entries);
    QCOMPARE(logic->playList().currentIndex(), 0);
}

void TestMainWindow::laterOpenWinsOverAFolder_data()
{
    QTest::addColumn<bool>("laterIsFolder");
    QTest::newRow("a file") << false;
    QTest::newRow("another folder") << true;
}

// A file or folder opened while a folder is being listed takes its place: the earlier folder's
// first file never opens, nor does its listing become the playlist, whichever listing comes in
// first.
void TestMainWindow::laterOpenWinsOverAFolder()
{
    QFETCH(bool, laterIsFolder);
    album = std::make_unique<EmptyAlbum>(3);
    QVERIFY(loadFile(track(0)));
    QTRY_COMPARE(logic->playList().count(), 3);
    const QString earlier = album->filePath(u"earlier"_s);
    const QString later = album->filePath(u"later"_s);
    for (const QString &folder : {earlier, later}) {
        QVERIFY(QDir().mkpath(folder));
        for (const char *name : {"a.flac", "b.flac"})
            QVERIFY(QFile(folder + u'/' + QLatin1StringView(name)).open(QIODevice::WriteOnly));
    }

    onHandOff(earlier);
    onHandOff(laterIsFolder ? later : track(1));
    // Every listing has been made and handed to the GUI thread.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    const QString playing = laterIsFolder ? later + u"/a.flac"_s : track(1);
    QCOMPARE(logic->currentPath(), playing);
    QCOMPARE(logic->fake()->opened, (QStringList{track(0), playing}));
    QCOMPARE(logic->playList().count(), laterIsFolder ? 2 : 3);
    QCOMPARE(logic->playList().pathAt(logic->playList().currentIndex()), playing);
}

// A close that begins inside a message box leaves the controller until the box's loop has
// unwound: a folder listed meanwhile opens nothing.
void TestMainWindow::folderListedDuringTheCloseOpensNothing()
{
    album = std::make_unique<EmptyAlbum>(2);
    QVERIFY(loadFile(track(0)));
    const QString folder = album->filePath(u"folder"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile(folder + u"/a.flac"_s).open(QIODevice::WriteOnly));
    const QString notes = album->filePath(u"notes.txt"_s);
    QVERIFY(QFile(notes).open(QIODevice::WriteOnly));
    QTest::ignoreMessage(QtDebugMsg, "Closing: folder listing dropped");

    // From the main loop, as the program runs: the folder, then a file whose message box runs
    // its own loop, in which the close begins and the folder's listing arrives.
    QObject context;
    bool closed = false;
    QTimer::singleShot(0, &context, [&] {
        QTimer::singleShot(0, &context, [&closed] {
            onClose(CloseRequest::Signal);
            closed = true;
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
        });
        onHandOff(folder);
        QVERIFY(!loadFile(notes));
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(closed);
    QCOMPARE(logic->fake()->opened, QStringList{track(0)});
    QCOMPARE(logic->currentPath(), track(0));
}

void TestMainWindow::playButtonResumes_data()
{
    QTest::addColumn<QString>("stored"); // a track's name, or nothing
    QTest::addColumn<bool>("vanishes");
    QTest::newRow("a file to resume") << u"1.flac"_s << false;
    QTest::newRow("nothing stored") << QString() << false;
    QTest::newRow("gone before the start") << u"1.flac"_s << true;
}

// Started with nothing loaded, the bar's Play is enabled exactly when there is a file to resume,
// and pressing it opens that file with its folder as the playlist.
void TestMainWindow::playButtonResumes()
{
    QFETCH(QString, stored);
    QFETCH(bool, vanishes);
    album = std::make_unique<EmptyAlbum>(3);
    const QString organisation = u"Brightfold"_s;
    const QString application = u"PlayButtonTest"_s;
    {
        // What the last run left: the file it opened last, or nothing.
        ResumePoint last(organisation, application);
        if (!stored.isEmpty())
            last.currentFileChanged(album->filePath(stored));
        last.save();
    }
    if (vanishes)
        QVERIFY(QFile::remove(album->filePath(stored)));
    ResumePoint resume(organisation, application);
    resume.load();
    resume.attach(*logic);
    createViews();
    refreshBarButtons();
    const auto buttons = window->findChildren<SkinButton *>();
    const auto play = std::find_if(buttons.begin(), buttons.end(), [](SkinButton *button) {
        return button->controlId() == BarControl::Play;
    });
    QVERIFY(play != buttons.end());
    const bool resumes = !stored.isEmpty() && !vanishes;
    QCOMPARE((*play)->isEnabled(), resumes);

    if (resumes) {
        (*play)->click();
        QCoreApplication::sendPostedEvents(window.get(), CommandEvent::kType);
        QCOMPARE(logic->fake()->opened, QStringList{album->filePath(stored)});
        QTRY_COMPARE(logic->playList().count(), 3);
    }
    resume.detach();
    destroyViews();
    logic.release(); // deleted with the views
}

// Whether the window has been laid out is part of the state: the second row finds the state
// reset after the first row's layout, as a new program would.
void TestMainWindow::firstLayoutIsDefaultAndCentred_data()
{
    QTest::addColumn<int>("unused");
    QTest::newRow("first start") << 0;
    QTest::newRow("first start after a reset") << 0;
}

void TestMainWindow::firstLayoutIsDefaultAndCentred()
{
    window->show();
    appState.ready = true;
    layoutMainWindow();
    QCOMPARE(window->size(), QSize(672, 420));
    const QRect work = window->screen()->availableGeometry();
    QVERIFY(qAbs(window->geometry().center().x() - work.center().x()) <= 1);
    QVERIFY(qAbs(window->geometry().center().y() - work.center().y()) <= 1);
    QVERIFY(appState.hasPlacement);
}

void TestMainWindow::layoutKeepsTheMinimum_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("laidOut");
    QTest::newRow("roomy") << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("narrow") << QSize(300, 600) << QSize(480, 600);
    QTest::newRow("low") << QSize(800, 200) << QSize(800, 300);
    QTest::newRow("both") << QSize(100, 100) << QSize(480, 300);
    QTest::newRow("exactly the minimum") << QSize(480, 300) << QSize(480, 300);
}

void TestMainWindow::layoutKeepsTheMinimum()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, laidOut);
    appState.hasPlacement = true; // not a first start
    window->show();
    appState.ready = true;
    window->setMinimumSize(0, 0);
    window->resize(requested);
    layoutMainWindow();
    QCOMPARE(window->size(), laidOut);
    QCOMPARE(window->minimumSize(), QSize(480, 300));
}

QList<int> TestMainWindow::viewsOffer()
{
    QList<int> offered;
    for (const int id : {BarControl::FullScreen, BarControl::LeaveFullScreen}) {
        const auto buttons = window->findChildren<SkinButton *>();
        for (const SkinButton *button : buttons) {
            if (button->controlId() == id &&
                (button->isVisibleTo(button->parentWidget()) || button->isEnabled()))
                offered << id;
        }
    }
    CommandCatcher catcher;
    window->installEventFilter(&catcher);
    QTest::mouseDClick(PlayWnd::instance()->widget(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(window.get(), CommandEvent::kType);
    window->removeEventFilter(&catcher);
    return offered + catcher.ids;
}

void TestMainWindow::fullScreenAndBack()
{
    createViews();
    window->show();
    appState.ready = true;
    layoutMainWindow();
    window->move(40, 30);
    rememberPlacement();
    const WindowPlacement framed = appState.placement;
    refreshBarButtons();
    const QList<int> windowed{BarControl::FullScreen, ID_FULL_SCREEN};
    const QList<int> fullScreen{BarControl::LeaveFullScreen, ID_LEAVE_FULL_SCREEN};
    QCOMPARE(viewsOffer(), windowed);

    post(ID_LEAVE_FULL_SCREEN); // Esc in a framed window changes nothing
    QVERIFY(!appState.fullScreen);
    QCOMPARE(viewsOffer(), windowed);
    post(ID_FULL_SCREEN);
    QVERIFY(appState.fullScreen);
    QVERIFY(window->isFullScreen());
    QCOMPARE(viewsOffer(), fullScreen);
    rememberPlacement(); // nothing is recorded in full-screen mode
    QCOMPARE(appState.placement.left, framed.left);
    post(ID_FULL_SCREEN); // F toggles back
    QVERIFY(!appState.fullScreen);
    QVERIFY(!window->isFullScreen());
    QCOMPARE(viewsOffer(), windowed);
    QCOMPARE(window->geometry().topLeft(), QPoint(framed.left, framed.top));
    QCOMPARE(window->size(), QSize(framed.right - framed.left, framed.bottom - framed.top));
    post(ID_FULL_SCREEN);
    post(ID_LEAVE_FULL_SCREEN); // Esc leaves
    QVERIFY(!appState.fullScreen);
    QCOMPARE(viewsOffer(), windowed);

    // The controller is never left holding views that are gone.
    destroyViews();
    QVERIFY(!appState.playWnd);
    QVERIFY(!appState.playBar);
    logic.release(); // deleted with the views
}

void TestMainWindow::replayGainChoice_data()
{
    QTest::addColumn<ReplayGainMode>("before");
    QTest::addColumn<int>("command");
    QTest::addColumn<ReplayGainMode>("after");
    QTest::addColumn<QString>("checked");
    QTest::newRow("album to track")
        << ReplayGainMode::Album << ID_REPLAYGAIN_TRACK << ReplayGainMode::Track << u"Track"_s;
    QTest::newRow("track to off") << ReplayGainMode::Track << ID_REPLAYGAIN_OFF
                                  << ReplayGainMode::Off << u"Off"_s;
    QTest::newRow("off to album") << ReplayGainMode::Off << ID_REPLAYGAIN_ALBUM
                                  << ReplayGainMode::Album << u"Album"_s;
}

// A mode chosen in the pane's menu reaches the controller, is stored with the preamp kept, and
// is the one the menu checks from then on.
void TestMainWindow::replayGainChoice()
{
    QFETCH(ReplayGainMode, before);
    QFETCH(int, command);
    QFETCH(ReplayGainMode, after);
    QFETCH(QString, checked);
    logic->setReplayGain({before, -3.5});
    createViews();
    window->show();
    appState.ready = true;
    layoutMainWindow();

    post(command);
    QCOMPARE(logic->replayGainSettings().mode, after);
    const ReplayGainSettings stored = loadReplayGainSettings();
    QCOMPARE(stored.mode, after);
    QCOMPARE(stored.preampDb, -3.5);
    QCOMPARE(checkedIn(u"ReplayGain"_s), checked);

    destroyViews();
    logic.release(); // deleted with the views
}

void TestMainWindow::soundOutputChoice_data()
{
    QTest::addColumn<QString>("before");  // the sink in force
    QTest::addColumn<QString>("chosen");  // the sink the command names
    QTest::addColumn<QString>("checked"); // in the pane's Sound Output submenu
    QTest::newRow("Default to headphones") << QString() << kHeadphones.name << u"WH-1000XM4"_s;
    QTest::newRow("headphones to Default") << kHeadphones.name << QString() << u"Default"_s;
    // Unplugged between the menu and the command: kept, and the default plays meanwhile.
    QTest::newRow("to a sink gone meanwhile") << QString() << u"usb_headset"_s << u"Default"_s;
}

// A sink chosen in the pane's menu reaches the engine at once, is stored, and is the one the menu
// checks from then on; the engine was handed the sink in force as it was made.
void TestMainWindow::soundOutputChoice()
{
    QFETCH(QString, before);
    QFETCH(QString, chosen);
    QFETCH(QString, checked);
    logic->setSoundOutput(before);
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(logic->openFile(track(0)));
    logic->fake()->sinks = {kSpeakers, kHeadphones};
    createViews();
    window->show();
    appState.ready = true;
    layoutMainWindow();

    postCommand(window.get(), ID_SOUND_OUTPUT, chosen);
    QCoreApplication::sendPostedEvents(window.get());
    QCOMPARE(logic->soundOutput(), chosen);
    QCOMPARE(logic->fake()->soundOutputsChosen, (QStringList{before, chosen}));
    QCOMPARE(loadSoundOutput(), chosen);
    QCOMPARE(checkedIn(u"Sound Output"_s), checked);

    destroyViews();
    logic.release(); // deleted with the views
}

void TestMainWindow::storedSoundOutput_data()
{
    QTest::addColumn<QVariant>("stored"); // as the settings file holds it; invalid: missing
    QTest::addColumn<QString>("loaded");
    const auto text = [](const QByteArray &bytes) {
        return QVariant(RawSettings::tagged(1, bytes));
    };
    QTest::newRow("a sink's name") << text(kHeadphones.name.toUtf8()) << kHeadphones.name;
    QTest::newRow("missing") << QVariant() << QString();
    QTest::newRow("a number") << QVariant(RawSettings::tagged(4, RawSettings::number(7)))
                              << QString();
    QTest::newRow("bytes") << QVariant(RawSettings::tagged(3, "usb_headset")) << QString();
    QTest::newRow("not UTF-8") << text("usb\xff\xfeheadset") << QString();
    QTest::newRow("written by hand") << QVariant(u"usb_headset"_s) << QString();
    // Kept as it is: the engine plays such a name at the default.
    QTest::newRow("huge") << text(QByteArray(300000, 'x')) << QString(300000, u'x');
}

// What the settings file holds, however damaged, reads as a sink's name or as the default.
void TestMainWindow::storedSoundOutput()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, loaded);
    RawSettings::store(QString::fromUtf16(Product::kMaker),
                       QString::fromUtf16(Product::kCompactName), {{u"SOUND_OUTPUT"_s, stored}});
    QCOMPARE(loadSoundOutput(), loaded);
}

QString TestMainWindow::checkedIn(const QString &submenu)
{
    QString checked;
    QObject context;
    // Runs inside the menu's own loop.
    QTimer::singleShot(0, &context, [&checked, &submenu] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        const QList<QAction *> actions = menu->actions();
        for (const QAction *action : actions) {
            if (!action->menu() || action->text() != submenu)
                continue;
            const QList<QAction *> choices = action->menu()->actions();
            for (const QAction *choice : choices) {
                if (choice->isChecked())
                    checked += choice->text();
            }
        }
        menu->close();
    });
    QWidget *pane = PlayWnd::instance()->widget();
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10),
                              pane->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(pane, &request);
    return checked;
}

// Laying out hides and shows the bar; were that taken for a new layout request, the window
// would lay itself out and repaint for ever.
void TestMainWindow::idleWindowStaysIdle()
{
    createViews();
    window->show();
    appState.ready = true;
    layoutMainWindow();
    QTest::qWait(200);

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint || event->type() == QEvent::Resize;
            return false;
        }
    } counter;
    for (QWidget *child : window->findChildren<QWidget *>())
        child->installEventFilter(&counter);
    window->installEventFilter(&counter);
    QTest::qWait(600);
    QVERIFY2(counter.paints <= 2, qPrintable(QString::number(counter.paints)));
    destroyViews();
    logic.release(); // deleted with the views
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
