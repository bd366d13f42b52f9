/*
 * Tests the playback pane through its public calls, with fakes in place of the rest of the
 * program. A recording main window collects the commands the pane posts, a scripted play logic
 * opens files and changes playback, and the input clock's source hands out the test's own tick
 * count and pointer position. Each case gets a fresh pane under a fresh main window, with the test
 * logo loaded from skin folders written once in initTestCase. Most checks render only the pane's
 * own painting into an image and find where given colours lie. Menu cases queue a timer that acts
 * inside the menu's loop, then flush the posted commands to see what was posted.
 */
#include "platform/CommandEvent.h"
#include "platform/CommandIds.h"
#include "platform/InputClock.h"
#include "playback/PlayLogic.h"
#include "support/EmptyAlbum.h"
#include "support/FakeMediaPlayer.h"
#include "support/ListedFolder.h"
#include "support/RecordingWindow.h"
#include "support/ScriptedPlayLogic.h"
#include "ui/views/PaneMenu.h"
#include "ui/views/PlayWnd.h"
#include "ui/views/TrackDisplay.h"
#include "ui/widgets/Hyperlink.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;
using namespace CommandId;

namespace {

// Size of the logo written into the test skin; the checks expect it drawn at exactly this size,
// centred, and one row makes the pane itself this size.
constexpr QSize kLogoSize(316, 155);
// Half-transparent red: over the black pane it must come out as dark red.
const QColor kLogoColor(255, 0, 0, 128);

// Where the picture differs from black.
QRect paintedArea(const QImage &image)
{
    // A null rect grows by union with each 1x1 rect, so the result is the bounding box of all
    // non-black pixels, not their exact set, and stays null when every pixel is black.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The images checked are RGB32, whose pixels read back with full alpha, so this
            // matches pure black only.
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                area |= QRect(x, y, 1, 1);
        }
    }
    // Since renderPane fills with white before the pane paints, any spot the pane leaves unpainted
    // also counts here, which makes the checks demand a black background everywhere else.
    return area;
}

// Stopped and NothingLoaded announce the same state; they differ only in whether load opens a file
// first.
enum class Playback { NothingLoaded, Playing, Paused, Stopped };

// What the controller announces in that case for a folder of that many files.
PlaybackStatus statusOf(Playback playback, int files)
{
    // Anything but playing or paused becomes Idle.
    const PlaybackState state = playback == Playback::Playing  ? PlaybackState::Playing
                                : playback == Playback::Paused ? PlaybackState::Paused
                                                               : PlaybackState::Idle;
    // The two flags come from the file count: true from one file on, and from two files on. For
    // example, Playing with one file gives {Playing, true, false}, and the menu rules then leave
    // Previous and Next grey.
    return {state, files >= 1, files >= 2};
}

// Where the picture has that colour.
QRect areaOf(const QImage &image, QRgb color)
{
    // Same bounding-box scan as paintedArea, but for one exact colour, alpha included.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Where the picture is a light grey, as the title's text in the link's silver is.
QRect silverInk(const QImage &image, const QRect &within)
{
    // Both bounds of within are inclusive, as QRect's bottom() and right() are.
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Equal channels make the pixel grey; above 64 leaves out the black background and the
            // darkest antialiasing.
            if (qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) > 64)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// Opaque cover colour; renders keep it exact only where the cover is drawn unscaled or scaled from
// a uniform fill.
constexpr QRgb kCoverColor = 0xFF2080E0;

// A uniform fill keeps its colour through any scaling, so areaOf finds the whole drawn cover.
QImage solidCover(QSize size)
{
    QImage cover(size, QImage::Format_RGB32);
    cover.fill(kCoverColor);
    return cover;
}

// With tags, the fixed title and artist make the title line "Still Water — " followed by the
// artist, which paneNamesTheTrack expects.
TrackInfo infoFor(const QString &path, bool tags, const QImage &cover)
{
    TrackInfo info;
    info.path = path;
    info.hasTags = tags;
    // Without tags, title and artist stay empty, so the pane falls back to the file name or shows
    // nothing.
    if (tags) {
        info.title = u"Still Water"_s;
        info.artist = u"Sonexa Demo"_s;
    }
    // A null image stands for a track without a cover.
    info.cover = cover;
    return info;
}

} // namespace

// These types are used as QTest data columns, which needs them known to the meta-type system.
Q_DECLARE_METATYPE(Playback)
Q_DECLARE_METATYPE(ReplayGainMode)
Q_DECLARE_METATYPE(SinkInfo)

class TestPlayWnd : public QObject {
    Q_OBJECT

private slots:
    // initTestCase runs once for the whole class; init and cleanup run around each case and each
    // data row.
    void initTestCase();
    void init();
    void cleanup();

    // Each _data slot fills the rows for the slot of the same name, which reads them with QFETCH.
    void logoAndLinkFollowThePaneSize_data();
    void logoAndLinkFollowThePaneSize();
    void logoUnderVideo_data();
    void logoUnderVideo();
    void logoFailuresLeaveThePaneBlack_data();
    void logoFailuresLeaveThePaneBlack();
    void linkOpensMakerSite();
    void videoWindowLifecycle();
    void contextMenuItems();
    void contextMenuRules_data();
    void contextMenuRules();
    void contextMenuPostsChoice_data();
    void contextMenuPostsChoice();
    void replayGainMenu_data();
    void replayGainMenu();
    void soundOutputMenu_data();
    void soundOutputMenu();
    void cursorRule_data();
    void cursorRule();
    void cursorStaysBalanced();
    void cursorShownWhenParentGoesFirst();
    void idleTicksLeaveTheCursorAlone_data();
    void idleTicksLeaveTheCursorAlone();
    void pointerAwayIsNotRead();
    void doubleClickTogglesFullScreen_data();
    void doubleClickTogglesFullScreen();
    void titleLine_data();
    void titleLine();
    void coverFitsCentred_data();
    void coverFitsCentred();
    void coverSharpAtDeviceRatio_data();
    void coverSharpAtDeviceRatio();
    void whatThePaneShows_data();
    void whatThePaneShows();
    void infoFollowsTheCurrentFile();
    void paneNamesTheTrack_data();
    void paneNamesTheTrack();

private:
    // A submenu of the pane's menu as it showed: "id text" for each item, with " checked" after
    // the checked one.
    struct Submenu {
        // One entry per submenu action, in menu order.
        QStringList items;
        // How many of the submenu's actions are checkable.
        int checkable = 0;
        // Taken from the last action looked at: true only if it belongs to an exclusive action
        // group.
        bool exclusive = false;
    };
    // Opens the pane's menu and its submenu of that title, and picks the item at pick as the
    // keyboard would; -1 cancels the menu.
    Submenu chooseInSubmenu(const QString &title, int pick);
    // Drives the pane into that playback case with a folder of that many files.
    void load(Playback playback, int files);
    // Ratio is the device pixel ratio of the image; 1.0 gives one image pixel per logical pixel.
    QImage renderPane(qreal ratio = 1.0) const;
    // Tells the pane that path plays, with that info.
    void showTrack(const QString &path, const TrackInfo &info, Playback playback);
    // The pane reports its video window as a native id; find maps it back to the widget, or gives
    // null when the id is 0.
    QWidget *videoWidget() const { return QWidget::find(WId(pane->videoWindow())); }
    // Asks for a window of the libvlc engine, with no engine yet.
    bool openVideo() { return pane->open(EngineType::Vlc, EngineType::None, std::nullopt); }
    // Ends the pane, and the controller's view of it, as the program's views do.
    void destroyPane()
    {
        // The logic is detached first, so it keeps no pointer to the pane being destroyed; the
        // check lets this run after the logic is gone.
        if (logic)
            logic->attachPane(nullptr);
        // The pane is a single instance; init asks for a new one with PlayWnd::instance(). This
        // may run twice in one case, as cursorStaysBalanced calls it before cleanup does.
        PlayWnd::destroyInstance();
        pane = nullptr;
    }

    // Holds the three skin roots for the whole class; the folder goes when the test object does.
    QTemporaryDir skins;
    // Made by load or by a case, so its files exist while the logic plays them.
    std::unique_ptr<EmptyAlbum> album;
    std::unique_ptr<RecordingWindow> mainWindow;
    std::unique_ptr<ScriptedPlayLogic> logic;
    PlayWnd *pane = nullptr;
    // Milliseconds as the clock source reports them; cases advance it by hand, and it wraps as a
    // quint32.
    quint32 tick = 0;
    // Global pointer position the cursor source reports.
    QPoint cursor;
    // Counts each time the pane asks for the pointer position.
    int cursorReads = 0;
};

// Writes three skin roots: one with a readable logo, one whose logo file does not decode, and one
// that is empty.
void TestPlayWnd::initTestCase()
{
    QVERIFY(skins.isValid());
    // A uniform, half-transparent fill, so any logo pixel over black comes out as the same dark
    // red.
    QImage logo(kLogoSize, QImage::Format_ARGB32);
    logo.fill(kLogoColor);
    QVERIFY(QDir().mkpath(skins.filePath(u"test"_s)));
    // The name the pane looks for under a skin root, as the garbage and missing roots show by
    // lacking a usable one.
    QVERIFY(logo.save(skins.filePath(u"test/142.png"_s)));
    QVERIFY(QDir().mkpath(skins.filePath(u"garbage"_s)));
    QFile garbage(skins.filePath(u"garbage/142.png"_s));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // Bytes that do not decode as an image, so loading the logo from this root fails.
    garbage.write("\x89PNG\r\n\x1a\n and then nothing that decodes");
    // An empty folder: the logo file is not there at all.
    QVERIFY(QDir().mkpath(skins.filePath(u"missing"_s)));
}

void TestPlayWnd::init()
{
    // Starts away from zero so the wrap row in cursorRule can set its own start.
    tick = 1000;
    // Off the pane and off the main window, until a case moves it.
    cursor = QPoint(-100, -100);
    cursorReads = 0;
    // The lambdas capture this, so cleanup clears the source before the next case builds a new
    // one.
    InputClock::setSource([this] { return tick; },
                          [this] {
                              ++cursorReads;
                              return cursor;
                          });
    mainWindow = std::make_unique<RecordingWindow>();
    // The pane gets the top 672 x 420 of this window, at its origin.
    mainWindow->setGeometry(100, 100, 672, 456);
    // As Qt's enter and leave events leave it with the pointer over the window; the cases move
    // the pointer through the cursor source.
    mainWindow->setAttribute(Qt::WA_UnderMouse);
    // A fresh logic per case, so playlists and playback state do not carry over.
    logic = std::make_unique<ScriptedPlayLogic>();
    pane = PlayWnd::instance();
    // The main window is given for both arguments; the pane's posted commands arrive at it, as
    // mainWindow->commands shows.
    pane->create(mainWindow.get(), mainWindow.get());
    // destroyPane undoes this before the pane goes.
    logic->attachPane(pane);
    // 672 x 420 is the size that whatThePaneShows and the logo position checks assume.
    pane->widget()->setGeometry(0, 0, 672, 420);
    pane->widget()->show();
    // Every case starts with the test logo loaded; logoFailuresLeaveThePaneBlack replaces it.
    pane->loadLogo(skins.filePath(u"test"_s));
}

void TestPlayWnd::cleanup()
{
    // Torn down in order: the pane first, while its parent and the logic still exist, then the
    // window and the logic. The final check makes every case give back any cursor it hid.
    destroyPane();
    mainWindow.reset();
    logic.reset();
    album.reset();
    InputClock::setSource({}, {});
    QVERIFY(!QGuiApplication::overrideCursor());
}

// What the main window does to open a file, then the playback step asked for, and what the
// pane is told of it.
void TestPlayWnd::load(Playback playback, int files)
{
    // The pane hears the status first, even when nothing is loaded, the way the controller
    // announces it.
    pane->statusChanged(statusOf(playback, files));
    if (playback == Playback::NothingLoaded)
        return;
    // The album holds that many files; the first one is opened.
    album = std::make_unique<EmptyAlbum>(files);
    const QString path = album->filePath(u"0.flac"_s);
    QVERIFY(logic->openFile(path));
    logic->play();
    // Lists the folder at once, so the playlist count can be checked here instead of after an
    // asynchronous scan.
    listFolderNow(*logic, path);
    QCOMPARE(logic->playList().count(), files);
    // Pausing or stopping comes after play, as the user would do it.
    if (playback == Playback::Paused)
        logic->pause();
    else if (playback == Playback::Stopped)
        logic->stop();
}

// The pane's own painting, without its children.
QImage TestPlayWnd::renderPane(qreal ratio) const
{
    // The image is in device pixels; the ratio makes the painter draw in logical ones. The white
    // fill shows up anywhere the pane does not paint.
    QImage image(pane->widget()->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    // Only DrawWindowBackground is passed, without DrawChildren, so the link and the video widget
    // stay out of the picture.
    pane->widget()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Sizes from the smallest the pane takes up to full screen, with odd sides to check the rounding.
void TestPlayWnd::logoAndLinkFollowThePaneSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("minimum") << QSize(480, 300);
    QTest::newRow("default") << QSize(672, 420);
    QTest::newRow("odd") << QSize(673, 421);
    QTest::newRow("full screen") << QSize(1920, 1080);
    QTest::newRow("logo size") << kLogoSize;
}

void TestPlayWnd::logoAndLinkFollowThePaneSize()
{
    QFETCH(QSize, size);
    // With a video window open, the layout check below has a video widget to measure.
    QVERIFY(openVideo());
    pane->widget()->resize(size);

    const QImage image = renderPane();
    // Integer division gives the centre. For example, 673 x 421 gives ((673 - 316) / 2, (421 -
    // 155) / 2) = (178, 133), and 672 x 420 gives (178, 132).
    const QPoint logoAt((size.width() - kLogoSize.width()) / 2,
                        (size.height() - kLogoSize.height()) / 2);
    QCOMPARE(paintedArea(image), QRect(logoAt, kLogoSize));
    // A point well inside the logo: half-transparent red over black is about 128 red, 0 green, 0
    // blue.
    const QColor blended = image.pixelColor(logoAt + QPoint(10, 10));
    QVERIFY2(qAbs(blended.red() - 128) <= 1 && blended.green() == 0 && blended.blue() == 0,
             qPrintable(blended.name()));

    const auto *link = pane->widget()->findChild<Hyperlink *>();
    QVERIFY(link);
    // QRect's right() is inclusive, so right() + 1 is the link's right edge, 5 px in from the
    // pane's.
    QCOMPARE(link->geometry().right() + 1, size.width() - 5);
    QCOMPARE(link->geometry().top(), 5);
    // The video widget spans the full width and starts below the link's band: 5 px margin, the
    // link, then 5 px more.
    QCOMPARE(videoWidget()->geometry(),
             QRect(0, link->height() + 10, size.width(), size.height() - link->height() - 5));
}

void TestPlayWnd::logoUnderVideo_data()
{
    QTest::addColumn<Playback>("playback");
    QTest::addColumn<bool>("videoShown");
    QTest::addColumn<bool>("logoShown");
    QTest::newRow("playing video") << Playback::Playing << true << false;
    QTest::newRow("paused video") << Playback::Paused << true << false;
    QTest::newRow("playing audio") << Playback::Playing << false << true;
    // The logo depends on playback as well: stopped, it shows even though the video window is
    // still shown.
    QTest::newRow("stopped, window left shown") << Playback::Stopped << true << true;
    QTest::newRow("nothing loaded") << Playback::NothingLoaded << false << true;
}

void TestPlayWnd::logoUnderVideo()
{
    QFETCH(Playback, playback);
    QFETCH(bool, videoShown);
    QFETCH(bool, logoShown);
    load(playback, 1);
    // The video window is shown or hidden as told, whatever the playback state.
    pane->showVideo(videoShown);
    QCOMPARE(pane->isVideoVisible(), videoShown);

    QCOMPARE(paintedArea(renderPane()).isEmpty(), !logoShown);
    // When a video window exists, its own background is black and nothing is drawn on it.
    if (QWidget *video = videoWidget()) {
        QImage image(video->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        video->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QVERIFY(paintedArea(image).isEmpty());
    }
}

void TestPlayWnd::logoFailuresLeaveThePaneBlack_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("logoShown");
    // The program's built-in skin from Qt's resources must hold a logo that loads.
    QTest::newRow("program's skin") << u":/skin"_s << true;
    QTest::newRow("missing") << skins.filePath(u"missing"_s) << false;
    QTest::newRow("undecodable") << skins.filePath(u"garbage"_s) << false;
}

void TestPlayWnd::logoFailuresLeaveThePaneBlack()
{
    QFETCH(QString, root);
    QFETCH(bool, logoShown);
    // Replaces the test logo that init loaded.
    pane->loadLogo(root);
    const QRect painted = paintedArea(renderPane());
    QCOMPARE(!painted.isEmpty(), logoShown);
    if (logoShown)
        QVERIFY(QRect(QPoint(178, 132), kLogoSize).contains(painted));
    // The rest still works without a logo.
    QVERIFY(openVideo());
    // The window is a non-zero native id.
    QVERIFY(pane->videoWindow() != 0);
}

void TestPlayWnd::linkOpensMakerSite()
{
    // The link is found as a child of the pane widget.
    auto *link = pane->widget()->findChild<Hyperlink *>();
    QVERIFY(link);
    QVERIFY(link->font().underline());
    QCOMPARE(link->target(), u"https://brightfold.example/"_s);
}

void TestPlayWnd::videoWindowLifecycle()
{
    // No window exists until something is opened.
    QCOMPARE(pane->videoWindow(), quintptr(0));
    // A Flash engine is refused and leaves no window.
    QVERIFY(!pane->open(EngineType::Flash, EngineType::None, std::nullopt));
    QCOMPARE(pane->videoWindow(), quintptr(0));

    // Two files in a row with the same engine keep the window the engine renders into.
    album = std::make_unique<EmptyAlbum>(2);
    QVERIFY(logic->openFile(album->filePath(u"0.flac"_s)));
    // Opening through the logic gives the pane a window for the engine.
    const quintptr first = pane->videoWindow();
    QVERIFY(first != 0);
    // A native window gives the engine an id to render into; no focus keeps keys away from it.
    QVERIFY(videoWidget()->testAttribute(Qt::WA_NativeWindow));
    QCOMPARE(videoWidget()->focusPolicy(), Qt::NoFocus);
    pane->showVideo(true);
    // The second open through the logic keeps the same window, and hides it.
    QVERIFY(logic->openFile(album->filePath(u"1.flac"_s)));
    QCOMPARE(pane->videoWindow(), first);
    QVERIFY2(!pane->isVideoVisible(), "each open hides the video window until video shows");

    // A file for another engine has no window here, and says so.
    QVERIFY(!pane->open(EngineType::Flash, EngineType::Vlc, EngineType::Vlc));
    QCOMPARE(pane->videoWindow(), quintptr(0));

    // Afterwards the pane has no widget, and opening fails.
    pane->destroyWindows();
    QVERIFY(!pane->widget());
    QVERIFY(!openVideo());
}

void TestPlayWnd::contextMenuItems()
{
    QMenu menu;
    // Default status, windowed, Album ReplayGain and no sound outputs: the full set of items.
    PaneMenu::build(menu, PlaybackStatus{}, false, ReplayGainMode::Album, {});
    QStringList items;
    const QList<QAction *> actions = menu.actions();
    // Separators show as "-"; submenu openers carry no data, so they show as "0".
    for (const QAction *action : actions)
        items << (action->isSeparator()
                      ? u"-"_s
                      : u"%1 %2"_s.arg(action->data().toInt()).arg(action->text()));
    // Text after a tab is only the shortcut hint shown in the menu.
    const QStringList expected{
        u"32771 Open\tCtrl+O"_s,
        u"-"_s,
        u"32784 Play"_s,
        u"32785 Pause\tSpace"_s,
        u"32786 Stop"_s,
        u"32815 Previous\tPageUp"_s,
        u"32816 Next\tPageDown"_s,
        u"-"_s,
        u"0 ReplayGain"_s,
        u"0 Sound Output"_s,
        u"-"_s,
        u"32778 Full Screen\tF"_s,
        u"-"_s,
        u"32774 E&xit"_s,
    };
    QCOMPARE(items, expected);
    // No action carries a real shortcut; the keys exist only as text.
    for (const QAction *action : actions)
        QVERIFY(action->shortcut().isEmpty());
}

void TestPlayWnd::contextMenuRules_data()
{
    QTest::addColumn<Playback>("playback");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<int>("offeredMode");
    // With nothing loaded, only Open, the screen-mode item and Exit are enabled.
    QTest::newRow("nothing loaded")
        << Playback::NothingLoaded << 0 << false << QList<int>{ID_OPEN, ID_FULL_SCREEN, ID_EXIT}
        << ID_FULL_SCREEN;
    QTest::newRow("playing") << Playback::Playing << 3 << false
                             << QList<int>{ID_OPEN, ID_PAUSE,       ID_STOP, ID_PREVIOUS,
                                           ID_NEXT, ID_FULL_SCREEN, ID_EXIT}
                             << ID_FULL_SCREEN;
    QTest::newRow("paused") << Playback::Paused << 3 << false
                            << QList<int>{ID_OPEN, ID_PLAY,        ID_STOP, ID_PREVIOUS,
                                          ID_NEXT, ID_FULL_SCREEN, ID_EXIT}
                            << ID_FULL_SCREEN;
    // Stopped: Play stays enabled and Stop goes grey.
    QTest::newRow("stopped") << Playback::Stopped << 3 << false
                             << QList<int>{ID_OPEN, ID_PLAY,        ID_PREVIOUS,
                                           ID_NEXT, ID_FULL_SCREEN, ID_EXIT}
                             << ID_FULL_SCREEN;
    // With one file, Previous and Next go grey, following the second flag statusOf sets.
    QTest::newRow("one-file playlist")
        << Playback::Playing << 1 << false
        << QList<int>{ID_OPEN, ID_PAUSE, ID_STOP, ID_FULL_SCREEN, ID_EXIT} << ID_FULL_SCREEN;
    // In full screen, the mode item is Leave Full Screen.
    QTest::newRow("full screen") << Playback::Playing << 3 << true
                                 << QList<int>{ID_OPEN,     ID_PAUSE, ID_STOP,
                                               ID_PREVIOUS, ID_NEXT,  ID_LEAVE_FULL_SCREEN,
                                               ID_EXIT}
                                 << ID_LEAVE_FULL_SCREEN;
    QTest::newRow("full screen, nothing loaded")
        << Playback::NothingLoaded << 0 << true
        << QList<int>{ID_OPEN, ID_LEAVE_FULL_SCREEN, ID_EXIT} << ID_LEAVE_FULL_SCREEN;
}

void TestPlayWnd::contextMenuRules()
{
    QFETCH(Playback, playback);
    QFETCH(int, files);
    QFETCH(bool, fullScreen);
    QFETCH(QList<int>, enabled);
    QFETCH(int, offeredMode);
    // The logic is brought into the same state, though the menu is built from the status alone.
    load(playback, files);

    QMenu menu;
    PaneMenu::build(menu, statusOf(playback, files), fullScreen, ReplayGainMode::Album, {});
    QList<int> offered;
    QList<int> enabledNow;
    const QList<QAction *> actions = menu.actions();
    for (const QAction *action : actions) {
        // Separators and submenu openers are skipped, so only command items are compared.
        if (action->isSeparator() || action->menu())
            continue;
        offered << action->data().toInt();
        if (action->isEnabled())
            enabledNow << action->data().toInt();
    }
    // The screen-mode item sits between Next and Exit, and exactly one of the two modes is
    // offered.
    QCOMPARE(offered, (QList<int>{ID_OPEN, ID_PLAY, ID_PAUSE, ID_STOP, ID_PREVIOUS, ID_NEXT,
                                  offeredMode, ID_EXIT}));
    QCOMPARE(enabledNow, enabled);
}

void TestPlayWnd::contextMenuPostsChoice_data()
{
    QTest::addColumn<bool>("onVideo");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QList<int>>("posted");
    QTest::newRow("Open on the pane") << false << false << ID_OPEN << QList<int>{ID_OPEN};
    QTest::newRow("Exit on the video") << true << false << ID_EXIT << QList<int>{ID_EXIT};
    // With no file loaded Play is grey; choosing it posts nothing.
    QTest::newRow("grey Play") << false << false << ID_PLAY << QList<int>{};
    // Choice 0 matches no command item, so only the menu's closing ends it.
    QTest::newRow("cancelled") << true << false << 0 << QList<int>{};
    // The menu offers the mode the pane was told it can change to.
    QTest::newRow("Full Screen, windowed")
        << false << false << ID_FULL_SCREEN << QList<int>{ID_FULL_SCREEN};
    QTest::newRow("Leave Full Screen, full screen")
        << true << true << ID_LEAVE_FULL_SCREEN << QList<int>{ID_LEAVE_FULL_SCREEN};
}

void TestPlayWnd::contextMenuPostsChoice()
{
    QFETCH(bool, onVideo);
    QFETCH(bool, fullScreen);
    QFETCH(int, choice);
    QFETCH(QList<int>, posted);
    // A video window must exist for the rows that click on the video widget.
    QVERIFY(openVideo());
    pane->showVideo(true);
    // Tells the pane which screen mode it is in, so the menu offers the other.
    pane->setFullScreen(fullScreen);

    bool menuShown = false;
    // Runs inside the menu's own loop: picks the item as the keyboard would.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        menuShown = menu != nullptr;
        if (!menu)
            return;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            // Only the item with the matching id is made active; separators carry no id.
            if (!action->isSeparator() && action->data().toInt() == choice)
                menu->setActiveAction(action);
        }
        // Return triggers the active item, as a key press would.
        if (choice != 0)
            QTest::keyClick(menu, Qt::Key_Return);
        // A grey item does not end the menu; nor does a cancel, until it is closed.
        if (menu->isVisible())
            menu->close();
    });
    QWidget *target = onVideo ? videoWidget() : pane->widget();
    // The event carries both the local point and its global place, where the menu opens.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10),
                              target->mapToGlobal(QPoint(10, 10)));
    // sendEvent returns only after the menu's loop has ended, so menuShown is set by then.
    QCoreApplication::sendEvent(target, &request);
    QVERIFY(menuShown);
    QVERIFY2(mainWindow->commands.isEmpty(), "the choice is posted, not run in the menu");
    // Only command events posted to the main window are delivered, so the posted list is complete
    // here.
    QCoreApplication::sendPostedEvents(mainWindow.get(), CommandEvent::kType);
    QCOMPARE(mainWindow->commands, posted);
}

void TestPlayWnd::replayGainMenu_data()
{
    QTest::addColumn<ReplayGainMode>("mode"); // the mode the pane is told
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("choice"); // 0: the menu is cancelled
    QTest::newRow("Album, Track chosen")
        << ReplayGainMode::Album << u"Album"_s << ID_REPLAYGAIN_TRACK;
    QTest::newRow("Track, Off chosen") << ReplayGainMode::Track << u"Track"_s << ID_REPLAYGAIN_OFF;
    QTest::newRow("Off, Album chosen") << ReplayGainMode::Off << u"Off"_s << ID_REPLAYGAIN_ALBUM;
    QTest::newRow("Album chosen again")
        << ReplayGainMode::Album << u"Album"_s << ID_REPLAYGAIN_ALBUM;
    QTest::newRow("cancelled") << ReplayGainMode::Track << u"Track"_s << 0;
}

// The submenu shows the mode the pane was told, and a choice in it is posted as any other item.
void TestPlayWnd::replayGainMenu()
{
    QFETCH(ReplayGainMode, mode);
    QFETCH(QString, checked);
    QFETCH(int, choice);
    pane->setReplayGainMode(mode);

    const Submenu seen =
        chooseInSubmenu(u"ReplayGain"_s, choice == 0 ? -1 : choice - ID_REPLAYGAIN_OFF);
    QStringList expected{u"32830 Off"_s, u"32831 Track"_s, u"32832 Album"_s};
    // Appends " checked" to the checked entry, so " Album" becomes " Album checked"; the three
    // texts are distinct, so only that entry changes.
    expected.replaceInStrings(u" "_s + checked, u" "_s + checked + u" checked"_s);
    QCOMPARE(seen.items, expected);
    // All three items are checkable, in one exclusive group.
    QCOMPARE(seen.checkable, 3);
    QVERIFY(seen.exclusive);
    QCoreApplication::sendPostedEvents(mainWindow.get(), CommandEvent::kType);
    // Choosing the mode already checked still posts its command.
    QCOMPARE(mainWindow->commands, choice == 0 ? QList<int>{} : QList<int>{choice});
}

void TestPlayWnd::soundOutputMenu_data()
{
    QTest::addColumn<QList<SinkInfo>>("sinks"); // as the engine last heard
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("items"); // as shown, with "checked" after the checked one
    QTest::addColumn<int>("pick");          // the item picked; -1: the menu is cancelled
    QTest::addColumn<QString>("posted");    // the sink the command names

    const SinkInfo speakers{u"alsa_output.pci-0000_00_1f.3.analog-stereo"_s,
                            u"Built-in Audio Analog Stereo"_s};
    const SinkInfo headphones{u"bluez_output.AC_80_0A_2B_3C_4D.1"_s, u"WH-1000XM4"_s};
    // Index 2 is the headphones: Default is 0 and the speakers are 1.
    QTest::newRow("Default in force, headphones picked")
        << QList<SinkInfo>{speakers, headphones} << QString()
        << QStringList{u"Default checked"_s, u"Built-in Audio Analog Stereo"_s, u"WH-1000XM4"_s}
        << 2 << headphones.name;
    // An empty chosen name means Default is in force.
    QTest::newRow("headphones in force, Default picked")
        << QList<SinkInfo>{speakers, headphones} << headphones.name
        << QStringList{u"Default"_s, u"Built-in Audio Analog Stereo"_s, u"WH-1000XM4 checked"_s}
        << 0 << QString();
    // Unplugged: the sound is at the default, and the choice waits for their return.
    QTest::newRow("chosen headphones unplugged, cancelled")
        << QList<SinkInfo>{speakers} << headphones.name
        << QStringList{u"Default checked"_s, u"Built-in Audio Analog Stereo"_s} << -1 << QString();
    // With no sinks only Default is offered; picking it posts an empty sink name.
    QTest::newRow("no sound server") << QList<SinkInfo>{} << headphones.name
                                     << QStringList{u"Default checked"_s} << 0 << QString();
    // Two sinks of one description are two items, each naming its own sink.
    QTest::newRow("the same description twice")
        << QList<SinkInfo>{{u"hdmi_1"_s, u"HDMI"_s}, {u"hdmi_2"_s, u"HDMI"_s}} << u"hdmi_1"_s
        << QStringList{u"Default"_s, u"HDMI checked"_s, u"HDMI"_s} << 2 << u"hdmi_2"_s;
    // An ampersand shows as one, a tab is no shortcut, a sink without a description shows its
    // name, and a very long one is cut.
    QTest::newRow("descriptions as the server has them")
        << QList<SinkInfo>{{u"combined"_s, u"Speakers & Headphones"_s},
                           {u"tabbed"_s, u"Line\tOut"_s},
                           {u"bare_sink"_s, QString()},
                           {u"long"_s, QString(300, u'w')}}
        << QString()
        << QStringList{u"Default checked"_s, u"Speakers && Headphones"_s, u"Line Out"_s,
                       u"bare_sink"_s, QString(79, u'w') + u"\u2026"_s}
        << 1 << u"combined"_s;
}

// The submenu lists what the pane's source gives as the menu opens, Default first, with the sink
// in force checked; the item picked is posted with the name of its sink.
void TestPlayWnd::soundOutputMenu()
{
    QFETCH(QList<SinkInfo>, sinks);
    QFETCH(QString, chosen);
    QFETCH(QStringList, items);
    QFETCH(int, pick);
    QFETCH(QString, posted);
    int asked = 0;
    // The source is asked as the menu opens; asked counts the calls.
    pane->setSoundOutputSource([&] {
        ++asked;
        return PaneMenu::SoundOutputs{sinks, chosen};
    });

    const Submenu seen = chooseInSubmenu(u"Sound Output"_s, pick);
    QCOMPARE(asked, 1);
    QStringList shown;
    for (const QString &item : seen.items) {
        // Every sink item carries the same command id; the sink is told apart by the text posted
        // with it.
        QVERIFY2(item.startsWith(QString::number(ID_SOUND_OUTPUT) + u' '), qPrintable(item));
        // section from field 1 to the end drops only the id, so descriptions with spaces stay
        // whole.
        shown << item.section(u' ', 1);
    }
    QCOMPARE(shown, items);
    QCOMPARE(seen.checkable, items.size());
    QVERIFY(seen.exclusive);
    QCoreApplication::sendPostedEvents(mainWindow.get(), CommandEvent::kType);
    // The command names its sink through the text posted along with it.
    QCOMPARE(mainWindow->commands, pick < 0 ? QList<int>{} : QList<int>{ID_SOUND_OUTPUT});
    QCOMPARE(mainWindow->commandTexts, pick < 0 ? QStringList{} : QStringList{posted});
}

TestPlayWnd::Submenu TestPlayWnd::chooseInSubmenu(const QString &title, int pick)
{
    // The lambda fills seen by reference; this is sound because sendEvent below blocks until the
    // menu's loop ends.
    Submenu seen;
    // Runs inside the menu's own loop: opens the submenu and picks the item as the keyboard
    // would.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *opener = nullptr;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            // The submenu is found by its exact title; the last match wins.
            if (action->menu() && action->text() == title)
                opener = action;
        }
        // Without such a submenu the menu is closed, so the loop ends and seen stays empty.
        if (!opener) {
            menu->close();
            return;
        }
        QMenu *submenu = opener->menu();
        const QList<QAction *> choices = submenu->actions();
        for (const QAction *action : choices) {
            // Recorded before the submenu opens, so the checked marks are as the menu was built.
            seen.items << u"%1 %2%3"_s.arg(action->data().toInt())
                              .arg(action->text(), action->isChecked() ? u" checked"_s : QString());
            seen.checkable += action->isCheckable() ? 1 : 0;
            // Each pass overwrites this, so it reflects the last item.
            seen.exclusive = action->actionGroup() && action->actionGroup()->isExclusive();
        }
        menu->setActiveAction(opener);
        // Right opens the submenu of the active item.
        QTest::keyClick(menu, Qt::Key_Right);
        // A pick out of range, or a submenu that did not open, is taken as a cancel.
        if (pick >= 0 && pick < choices.size() && submenu->isVisible()) {
            submenu->setActiveAction(choices[pick]);
            QTest::keyClick(submenu, Qt::Key_Return);
        }
        // Closing the top menu ends the loop that sendEvent waits in.
        if (menu->isVisible())
            menu->close();
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10),
                              pane->widget()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(pane->widget(), &request);
    return seen;
}

void TestPlayWnd::cursorRule_data()
{
    // Each row: the playback, the pointer's start and move, the first tick, the rest in ms, and
    // whether the cursor ends hidden.
    QTest::addColumn<Playback>("playback");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<quint32>("firstTick");
    QTest::addColumn<quint32>("rest");
    QTest::addColumn<bool>("hidden");
    // The pane lies at (100, 100) on the screen, 672 x 420.
    const QPoint over(400, 300);
    // 4999 ms is one short of the 5000 ms rest that hides the cursor.
    QTest::newRow("rest 4999 ms") << Playback::Playing << over << QPoint() << 1000u << 4999u
                                  << false;
    QTest::newRow("rest 5000 ms") << Playback::Playing << over << QPoint() << 1000u << 5000u
                                  << true;
    // 5 px on each axis still counts as rest; 6 px on one axis is a move.
    QTest::newRow("jitter of 5 px")
        << Playback::Playing << over << QPoint(5, -5) << 1000u << 5000u << true;
    QTest::newRow("move of 6 px") << Playback::Playing << over << QPoint(-6, 0) << 1000u << 5000u
                                  << false;
    QTest::newRow("resting while paused")
        << Playback::Paused << over << QPoint() << 1000u << 60000u << false;
    QTest::newRow("nothing loaded")
        << Playback::NothingLoaded << over << QPoint() << 1000u << 60000u << false;
    // y 530 lies below the pane's bottom at 520 but still over the main window, which ends at 556;
    // the cursor stays.
    QTest::newRow("resting below the pane")
        << Playback::Playing << QPoint(400, 530) << QPoint() << 1000u << 60000u << false;
    // Tick arithmetic wraps: 0xFFFFF000 + 5000 comes out as 904, and the unsigned difference is
    // still 5000, so the cursor hides.
    QTest::newRow("tick count wraps")
        << Playback::Playing << over << QPoint() << 0xFFFFF000u << 5000u << true;
}

void TestPlayWnd::cursorRule()
{
    QFETCH(Playback, playback);
    QFETCH(QPoint, start);
    QFETCH(QPoint, move);
    QFETCH(quint32, firstTick);
    QFETCH(quint32, rest);
    QFETCH(bool, hidden);
    // Shown and exposed, so the pane maps to real screen coordinates.
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    // The rows' global points assume the pane's origin at (100, 100).
    QCOMPARE(pane->widget()->mapToGlobal(QPoint(0, 0)), QPoint(100, 100));
    load(playback, 1);

    tick = firstTick;
    cursor = start;
    pane->loadLogo(skins.filePath(u"test"_s));
    // The first call only records where and when the pointer was; nothing hides yet.
    pane->autoHideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());

    tick = firstTick + rest;
    cursor = start + move;
    pane->autoHideCursor();
    // A hidden cursor is an override cursor of BlankCursor shape.
    const QCursor *override = QGuiApplication::overrideCursor();
    QCOMPARE(override != nullptr, hidden);
    if (override)
        QCOMPARE(override->shape(), Qt::BlankCursor);
}

void TestPlayWnd::cursorStaysBalanced()
{
    load(Playback::Playing, 1);
    cursor = QPoint(300, 300);
    pane->autoHideCursor(); // the first sight of the cursor counts as a move
    // Three steps of 6000 ms, each past the rest period.
    for (int i = 0; i < 3; ++i) {
        tick += 6000;
        pane->autoHideCursor();
    }
    QVERIFY(QGuiApplication::overrideCursor());

    // Pausing leaves it hidden; only a move gives it back, once.
    logic->pause();
    // The pane learns of the pause only through the status.
    pane->statusChanged(statusOf(Playback::Paused, 1));
    tick += 260;
    // A paused tick neither hides nor gives back the cursor.
    pane->autoHideCursor();
    QVERIFY(QGuiApplication::overrideCursor());
    // A 40 px move gives it back; the next move finds nothing more to restore.
    cursor += QPoint(0, 40);
    pane->autoHideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
    cursor += QPoint(40, 0);
    pane->autoHideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());

    // Hidden again, then the pane goes: it gives the cursor back, and only once.
    logic->play();
    pane->statusChanged(statusOf(Playback::Playing, 1));
    // After two steps of 5000 ms at rest, the cursor is hidden again.
    tick += 5000;
    pane->autoHideCursor();
    tick += 5000;
    pane->autoHideCursor();
    QVERIFY(QGuiApplication::overrideCursor());
    // destroyWindows gives the cursor back; destroyPane afterwards must not restore it a second
    // time.
    pane->destroyWindows();
    QVERIFY(!QGuiApplication::overrideCursor());
    destroyPane();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestPlayWnd::cursorShownWhenParentGoesFirst()
{
    // The cursor is hidden before the parent goes.
    load(Playback::Playing, 1);
    cursor = QPoint(300, 300);
    pane->autoHideCursor();
    tick += 5000;
    pane->autoHideCursor();
    QVERIFY(QGuiApplication::overrideCursor());
    // The main window takes its children with it; the pane's own teardown must cope.
    mainWindow.reset();
    // The pane sees its widget and video window gone without being told.
    QVERIFY(!pane->widget());
    QCOMPARE(pane->videoWindow(), quintptr(0));
    // Called with no widget, it must do nothing harmful.
    pane->autoHideCursor();
    // Teardown with no widget still gives the cursor back.
    pane->destroyWindows();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestPlayWnd::idleTicksLeaveTheCursorAlone_data()
{
    QTest::addColumn<Playback>("playback");
    QTest::addColumn<int>("reads");
    // Only while playing is the pointer read, once for each of the three calls.
    QTest::newRow("nothing loaded") << Playback::NothingLoaded << 0;
    QTest::newRow("stopped") << Playback::Stopped << 0;
    QTest::newRow("paused") << Playback::Paused << 0;
    QTest::newRow("playing") << Playback::Playing << 3;
}

void TestPlayWnd::idleTicksLeaveTheCursorAlone()
{
    QFETCH(Playback, playback);
    QFETCH(int, reads);
    load(playback, 1);
    cursor = QPoint(300, 300);
    // Reset after load, so only the three calls below count.
    cursorReads = 0;
    for (int i = 0; i < 3; ++i) {
        tick += 260;
        pane->autoHideCursor();
    }
    // Each read is a round trip to the display server; with nothing to hide, none is made.
    QCOMPARE(cursorReads, reads);
    // Playing, the cursor at rest over the pane still goes after the rest period.
    pane->statusChanged(statusOf(Playback::Playing, 1));
    pane->autoHideCursor();
    tick += 5000;
    pane->autoHideCursor();
    QVERIFY(QGuiApplication::overrideCursor());
    pane->destroyWindows();
}

void TestPlayWnd::pointerAwayIsNotRead()
{
    load(Playback::Playing, 1);
    cursor = QPoint(300, 300);
    // First sight of the pointer over the pane.
    pane->autoHideCursor();

    // Over another program's window: nothing of this one to hide, and no round trip.
    mainWindow->setAttribute(Qt::WA_UnderMouse, false);
    cursorReads = 0;
    // 30 steps of 260 ms is 7800 ms, past the rest period, yet the cursor stays because it is
    // never read.
    for (int i = 0; i < 30; ++i) {
        tick += 260;
        pane->autoHideCursor();
    }
    QCOMPARE(cursorReads, 0);
    QVERIFY(!QGuiApplication::overrideCursor());

    // Back at the very same spot: the return counts as a move, so the rest starts again.
    mainWindow->setAttribute(Qt::WA_UnderMouse);
    tick += 260;
    pane->autoHideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
    // A full rest after the return hides it.
    tick += 5000;
    pane->autoHideCursor();
    QVERIFY(QGuiApplication::overrideCursor());

    // Hidden, the cursor is read wherever the pointer is, so that a move gives it back.
    mainWindow->setAttribute(Qt::WA_UnderMouse, false);
    cursor += QPoint(40, 0);
    tick += 260;
    pane->autoHideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
    pane->destroyWindows();
}

void TestPlayWnd::doubleClickTogglesFullScreen_data()
{
    QTest::addColumn<bool>("onVideo");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("command");
    QTest::newRow("pane, windowed") << false << false << ID_FULL_SCREEN;
    QTest::newRow("pane, full screen") << false << true << ID_LEAVE_FULL_SCREEN;
    QTest::newRow("video, windowed") << true << false << ID_FULL_SCREEN;
    QTest::newRow("video, full screen") << true << true << ID_LEAVE_FULL_SCREEN;
}

void TestPlayWnd::doubleClickTogglesFullScreen()
{
    QFETCH(bool, onVideo);
    QFETCH(bool, fullScreen);
    QFETCH(int, command);
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    QVERIFY(openVideo());
    pane->showVideo(true);
    pane->setFullScreen(fullScreen);

    QWidget *target = onVideo ? videoWidget() : pane->widget();
    // A left double-click posts the command that changes the screen mode.
    QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY2(mainWindow->commands.isEmpty(), "commands are posted, never sent");
    QCoreApplication::sendPostedEvents(mainWindow.get(), CommandEvent::kType);
    QCOMPARE(mainWindow->commands, QList<int>{command});

    mainWindow->commands.clear();
    // A right double-click posts nothing.
    QTest::mouseDClick(target, Qt::RightButton, {}, QPoint(20, 20));
    QCoreApplication::sendPostedEvents(mainWindow.get(), CommandEvent::kType);
    QVERIFY(mainWindow->commands.isEmpty());
}

void TestPlayWnd::showTrack(const QString &path, const TrackInfo &info, Playback playback)
{
    // Order matters: the file comes first, so the info can be matched against it, then the status.
    pane->currentFileChanged(path);
    pane->trackInfoChanged(info);
    pane->statusChanged(statusOf(playback, 1));
}

void TestPlayWnd::titleLine_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("albumArtist");
    QTest::addColumn<bool>("tags");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QString>("line");
    // Title and artist are joined by an em dash with a space on each side.
    const QString em = u" \u2014 "_s;
    QTest::newRow("title and artist") << u"Dawn"_s << u"Sonexa Demo"_s << u"Various"_s << true
                                      << false << u"Dawn"_s + em + u"Sonexa Demo"_s;
    // Without a title, the file name from the path stands in.
    QTest::newRow("no title: the file name") << QString() << u"Sonexa Demo"_s << QString() << true
                                             << true << u"01 - Dawn.flac"_s + em + u"Sonexa Demo"_s;
    QTest::newRow("no artist: the title alone")
        << u"Dawn"_s << QString() << QString() << true << true << u"Dawn"_s;
    // The album artist stands in for a missing artist.
    QTest::newRow("album artist for a missing artist")
        << u"Dawn"_s << QString() << u"Various"_s << true << false << u"Dawn"_s + em + u"Various"_s;
    // Tags with neither title nor artist give the file name alone.
    QTest::newRow("other tags only")
        << QString() << QString() << QString() << true << false << u"01 - Dawn.flac"_s;
    // No tags but a cover still name the file.
    QTest::newRow("no tags, a cover")
        << QString() << QString() << QString() << false << true << u"01 - Dawn.flac"_s;
    // With neither tags nor a cover the line is empty.
    QTest::newRow("no tags, no cover")
        << QString() << QString() << QString() << false << false << QString();
}

void TestPlayWnd::titleLine()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, albumArtist);
    QFETCH(bool, tags);
    QFETCH(bool, cover);
    QFETCH(QString, line);
    TrackInfo info = infoFor(u"/music/First Light/01 - Dawn.flac"_s, tags,
                             cover ? solidCover(QSize(4, 4)) : QImage());
    // Fields set here override those infoFor fills in.
    info.title = title;
    info.artist = artist;
    info.albumArtist = albumArtist;
    QCOMPARE(TrackDisplay::titleLine(info), line);
}

void TestPlayWnd::coverFitsCentred_data()
{
    QTest::addColumn<QSize>("paneSize");
    QTest::addColumn<QSize>("coverSize");
    QTest::newRow("square, default pane") << QSize(672, 420) << QSize(500, 500);
    // A cover smaller than the room is scaled up to fit.
    QTest::newRow("wide, scaled up") << QSize(672, 420) << QSize(160, 40);
    QTest::newRow("tall, odd pane") << QSize(673, 421) << QSize(300, 900);
    QTest::newRow("full screen") << QSize(1920, 1080) << QSize(1200, 1200);
    QTest::newRow("minimum pane") << QSize(480, 300) << QSize(2048, 1536);
}

void TestPlayWnd::coverFitsCentred()
{
    QFETCH(QSize, paneSize);
    QFETCH(QSize, coverSize);
    pane->widget()->resize(paneSize);
    showTrack(u"/music/a.flac"_s, infoFor(u"/music/a.flac"_s, true, solidCover(coverSize)),
              Playback::Playing);

    const QImage image = renderPane();
    // The cover's bounding box by its exact colour.
    const QRect cover = areaOf(image, kCoverColor);
    QVERIFY(!cover.isEmpty());
    QVERIFY2(paintedArea(image).contains(cover), "the logo is not drawn over the cover");
    QCOMPARE(areaOf(image, QColor(kLogoColor).rgb()), QRect());
    // Centred, to the pixel a split leaves over, aspect kept, and as large as fits between the
    // link's band above and the title's band of the same height below.
    const int band = 5 + pane->widget()->findChild<Hyperlink *>()->height() + 5;
    // right() is inclusive, so the right margin is width - 1 - right(); both margins may differ by
    // one.
    QVERIFY2(qAbs(cover.left() - (paneSize.width() - 1 - cover.right())) <= 1,
             qPrintable(u"%1 .. %2"_s.arg(cover.left()).arg(cover.right())));
    QVERIFY2(qAbs(cover.top() - (paneSize.height() - 1 - cover.bottom())) <= 1,
             qPrintable(u"%1 .. %2"_s.arg(cover.top()).arg(cover.bottom())));
    // Fits the cover into the pane less both bands. For example, a 500 x 500 cover in 672 x 420
    // with a band of b px comes out (420 - 2b) pixels square.
    const QSize expected = coverSize.scaled(paneSize - QSize(0, 2 * band), Qt::KeepAspectRatio);
    QVERIFY2(qAbs(cover.width() - expected.width()) <= 1 &&
                 qAbs(cover.height() - expected.height()) <= 1,
             qPrintable(u"%1 x %2, expected %3 x %4"_s.arg(cover.width())
                            .arg(cover.height())
                            .arg(expected.width())
                            .arg(expected.height())));
    // The title line lies in the band below, clear of the cover.
    const QRect title =
        silverInk(image, QRect(0, paneSize.height() - band, paneSize.width(), band));
    QVERIFY(title.top() > cover.bottom());
    QVERIFY(!title.isEmpty());
    // The title is centred to within 2 px.
    QVERIFY(qAbs(title.center().x() - paneSize.width() / 2) <= 2);
}

void TestPlayWnd::coverSharpAtDeviceRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("2") << 2.0;
    QTest::newRow("1.5") << 1.5;
}

void TestPlayWnd::coverSharpAtDeviceRatio()
{
    QFETCH(qreal, ratio);
    pane->widget()->resize(672, 420);
    const int band = 5 + pane->widget()->findChild<Hyperlink *>()->height() + 5;
    // A checkerboard of single device pixels, as large as the pane's device pixels hold: any
    // scaling on the way greys it.
    const int side = int((420 - 2 * band) * ratio);
    QImage cover(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            cover.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF0000FF);
    // No tags here, yet the cover still shows.
    showTrack(u"/music/a.flac"_s, infoFor(u"/music/a.flac"_s, false, cover), Playback::Playing);

    const QImage image = renderPane(ratio);
    const QRect drawn = areaOf(image, 0xFF0000FF);
    QVERIFY(!drawn.isEmpty());
    // Drawn one image pixel per device pixel, with no scaling.
    QCOMPARE(drawn.size(), QSize(side, side));
    QImage shown = image.copy(drawn);
    // The copy keeps the render's ratio; setting it to 1 lets it compare as a plain image with
    // cover.
    shown.setDevicePixelRatio(1.0);
    QCOMPARE(shown, cover);
}

void TestPlayWnd::whatThePaneShows_data()
{
    QTest::addColumn<Playback>("playback");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("tags");
    QTest::addColumn<bool>("coverShown");
    QTest::addColumn<bool>("titleShown");
    QTest::newRow("playing, cover and tags") << Playback::Playing << true << true << true << true;
    QTest::newRow("paused, cover and tags") << Playback::Paused << true << true << true << true;
    QTest::newRow("playing, cover, no tags") << Playback::Playing << true << false << true << true;
    QTest::newRow("playing, tags, no cover") << Playback::Playing << false << true << false << true;
    // Stopped shows neither cover nor title; tags without a cover show only the title.
    QTest::newRow("playing, nothing") << Playback::Playing << false << false << false << false;
    QTest::newRow("stopped, cover and tags") << Playback::Stopped << true << true << false << false;
}

void TestPlayWnd::whatThePaneShows()
{
    QFETCH(Playback, playback);
    QFETCH(bool, cover);
    QFETCH(bool, tags);
    QFETCH(bool, coverShown);
    QFETCH(bool, titleShown);
    showTrack(u"/music/a.flac"_s,
              infoFor(u"/music/a.flac"_s, tags, cover ? solidCover({300, 300}) : QImage()),
              playback);

    const QImage image = renderPane();
    // Centred logo rect for the default 672 x 420 pane.
    const QRect logoAt(QPoint((672 - kLogoSize.width()) / 2, (420 - kLogoSize.height()) / 2),
                       kLogoSize);
    QCOMPARE(!areaOf(image, kCoverColor).isEmpty(), coverShown);
    // The logo shows, dark red about 128 at the sample point, exactly when something is painted
    // over its place and no cover is shown.
    QCOMPARE(paintedArea(image).intersects(logoAt) && !coverShown,
             image.pixelColor(logoAt.topLeft() + QPoint(10, 10)).red() > 100);
    // The title line lies in the bottom 40 px.
    QCOMPARE(!silverInk(image, QRect(0, 420 - 40, 672, 40)).isEmpty(), titleShown);
}

void TestPlayWnd::infoFollowsTheCurrentFile()
{
    const QString first = u"/music/1.flac"_s;
    const QString second = u"/music/2.flac"_s;
    showTrack(first, infoFor(first, true, solidCover({300, 300})), Playback::Playing);
    QVERIFY(!areaOf(renderPane(), kCoverColor).isEmpty());
    // The next file plays: the cover of the last one goes at once, and a late result for it
    // is not taken for the new one's.
    pane->currentFileChanged(second);
    // Info for the file before arrives after the change, and is ignored.
    pane->trackInfoChanged(infoFor(first, true, solidCover({300, 300})));
    const QImage image = renderPane();
    QVERIFY(areaOf(image, kCoverColor).isEmpty());
    // No title either while the new file's info is awaited.
    QVERIFY(silverInk(image, QRect(0, 380, 672, 40)).isEmpty());
    // Info for the current file is taken.
    pane->trackInfoChanged(infoFor(second, true, solidCover({300, 300})));
    QVERIFY(!areaOf(renderPane(), kCoverColor).isEmpty());
}

void TestPlayWnd::paneNamesTheTrack_data()
{
    QTest::addColumn<QString>("about"); // the file the info is about; empty: none came
    QTest::addColumn<bool>("tags");
    QTest::addColumn<QString>("name");
    const QString current = u"/music/02 Dusk.flac"_s;
    // Until its info comes, the file name names the pane.
    QTest::newRow("before its info") << QString() << false << u"02 Dusk.flac"_s;
    QTest::newRow("title and artist") << current << true << u"Still Water \u2014 Sonexa Demo"_s;
    QTest::newRow("no tags") << current << false << u"02 Dusk.flac"_s;
    // Info for the file before does not rename the pane.
    QTest::newRow("late info of the file before")
        << u"/music/01 Dawn.flac"_s << true << u"02 Dusk.flac"_s;
}

// Assistive technology reads the pane by what plays in it, whatever the pane shows.
void TestPlayWnd::paneNamesTheTrack()
{
    QFETCH(QString, about);
    QFETCH(bool, tags);
    QFETCH(QString, name);
    // The pane widget's accessible interface.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pane->widget());
    // With no file yet, the name is empty.
    QCOMPARE(face->text(QAccessible::Name), QString());
    showTrack(u"/music/01 Dawn.flac"_s, infoFor(u"/music/01 Dawn.flac"_s, true, QImage()),
              Playback::Playing);
    // The next file begins after the first was fully shown.
    pane->currentFileChanged(u"/music/02 Dusk.flac"_s);
    if (!about.isEmpty())
        pane->trackInfoChanged(infoFor(about, tags, QImage()));
    QCOMPARE(face->text(QAccessible::Name), name);
    // Stopping keeps the name, though a stopped pane shows no title.
    pane->statusChanged(statusOf(Playback::Stopped, 1));
    QCOMPARE(face->text(QAccessible::Name), name);
}

QTEST_MAIN(TestPlayWnd)
#include "tst_playwnd.moc"
