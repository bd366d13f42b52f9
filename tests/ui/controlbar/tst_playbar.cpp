/*
 * Tests the control bar, PlayBar, by building it inside a shown host widget over one of three
 * skins: the shipped one, a skin of plain colours written to a temporary folder, or the shipped
 * skin less one image. RecordingControl keeps the seeks and volumes the sliders ask for,
 * RecordingWindow keeps the commands and layout requests posted to the main window, and pixels
 * grabbed from the bar show which image lies where. init points InputClock at the test's tick and
 * cursor fields, so a test drives auto-hide by setting them before calling the bar. cleanup undoes
 * that before the host and the folder go.
 */
#include "platform/CommandEvent.h"
#include "platform/CommandIds.h"
#include "platform/InputClock.h"
#include "playback/PlaybackControl.h"
#include "support/RecordingWindow.h"
#include "ui/controlbar/BarSlider.h"
#include "ui/controlbar/PlayBar.h"
#include "ui/controlbar/SkinButton.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using namespace BarControl;

namespace {

// Records what the sliders ask of the player.
class RecordingControl : public PlaybackControl {
public:
    // Seeks and volumes are kept in the order they were asked; init clears both before each test.
    void seekTo(qint64 ms) override { seeks << ms; }
    void setVolume(int percent) override { volumes << percent; }

    QList<qint64> seeks;
    QList<int> volumes;
};

// Collects the regions the watched widget is asked to paint.
class PaintRecorder : public QObject {
public:
    // The union of every paint region since a test last reset it.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets each paint go through, so watching never changes what is drawn.
        return false;
    }
};

// Plain colours at the skin's sizes, so a pixel tells which image lies where.
const QColor kBackground(40, 40, 40);
// Every button shares one colour, and each slider part has its own, so firstColumn can tell the
// track, the played part and the knobs apart in a grab.
const QColor kButton(0, 200, 0);
const QColor kTrack(0, 0, 255);
const QColor kPlayed(0, 255, 0);
const QColor kTimeKnob(255, 0, 0);
const QColor kVolumeTrack(0, 0, 128);
const QColor kVolumeKnob(255, 255, 0);
// The focus mark: the bar's text colour.
const QColor kFocusMark(200, 200, 200);

// QVERIFY here returns only from this helper; the test is still marked failed.
void writeImage(const QString &folder, const QString &name, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(folder + u'/' + name + u".png"_s));
}

// The background's 36-pixel height sets the bar's height. Each time-track image is 4 px wide,
// while the volume bar has its full 68-pixel width.
void writePlainSkin(const QString &folder)
{
    for (const char16_t *name :
         {u"IDB_OPEN", u"IDB_PLAY", u"IDB_PAUSE", u"IDB_STOP", u"IDB_PREV", u"IDB_NEXT"})
        writeImage(folder, QString::fromUtf16(name), {36, 32}, kButton);
    writeImage(folder, u"IDB_MUTE"_s, {28, 24}, kButton);
    writeImage(folder, u"IDB_FULLSCREEN1"_s, {32, 26}, kButton);
    writeImage(folder, u"IDB_FULLSCREEN2"_s, {32, 26}, kButton);
    writeImage(folder, u"IDB_TIME_BKG"_s, {4, 12}, kTrack);
    writeImage(folder, u"IDB_TIME_FORG"_s, {4, 12}, kPlayed);
    writeImage(folder, u"IDB_TIME_BALL"_s, {12, 12}, kTimeKnob);
    writeImage(folder, u"IDB_VOLUME_BAR"_s, {68, 12}, kVolumeTrack);
    writeImage(folder, u"IDB_VOLUME_BALL"_s, {16, 12}, kVolumeKnob);
    writeImage(folder, u"IDB_BAR_BKG"_s, {10, 36}, kBackground);
}

// The first column of the row at y, from x on, whose pixel has the colour; -1 if none.
int firstColumn(const QImage &image, int y, int x, const QColor &colour)
{
    // Compares exact colours, so antialiased or blended pixels never match.
    for (; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == colour)
            return x;
    }
    return -1;
}

int centreRow(const QRect &rect)
{
    // Halving truncates: a 12-pixel rect at y 16 gives row 22.
    return rect.y() + rect.height() / 2;
}

// The bar control that has the keyboard focus, by its id; 0 for none or another widget.
int focusedControl()
{
    // Focus on the host, on another widget or on nothing gives 0.
    QWidget *focus = QApplication::focusWidget();
    if (const auto *button = dynamic_cast<SkinButton *>(focus))
        return button->controlId();
    if (const auto *slider = qobject_cast<BarSlider *>(focus))
        return slider->controlId();
    return 0;
}

} // namespace

// Lets PlaybackState serve as a QTest data column.
Q_DECLARE_METATYPE(PlaybackState)

class TestPlayBar : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before each test function and cleanup after it, once for each row of its
    // data.
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void windowLifecycle();
    void plainBackgroundWithoutItsImage_data();
    void plainBackgroundWithoutItsImage();
    void buttonSets_data();
    void buttonSets();
    void sliderPress_data();
    void sliderPress();
    void timeDragOutOfWindow();
    void knobPositions_data();
    void knobPositions();
    void timeTextReadsOnDarkSkin();
    void formatTime_data();
    void formatTime();
    void buttonCommands_data();
    void buttonCommands();
    void pressShiftsImage();
    void autoHide_data();
    void autoHide();
    void hiddenBarComesBack();
    void timeBurstDuringResize();
    void repaintsOnlyWhatChanged_data();
    void repaintsOnlyWhatChanged();
    void sliderValues_data();
    void sliderValues();
    void tabWalk_data();
    void tabWalk();
    void focusMarkOnlyFromTheKeyboard_data();
    void focusMarkOnlyFromTheKeyboard();
    void focusStaysInPlace_data();
    void focusStaysInPlace();

private:
    // A bar over the given skin, inside a shown host window, width pixels wide.
    std::unique_ptr<PlayBar> makeBar(const QString &root, int width);
    // Copies every file in the shipped skin resource except those named `name` plus a dot or an @.
    QString skinWithout(const QString &name);
    QString plainSkin();

    // The folder is made again for each test. The host parents each bar's window, while control
    // and mainWindow last the whole run, so init empties them.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QWidget> host;
    RecordingControl control;
    RecordingWindow mainWindow;
    // Read through the InputClock source set in init, at the moment the bar asks.
    quint32 tick = 0;
    QPoint cursor;
};

void TestPlayBar::init()
{
    folder = std::make_unique<QTemporaryDir>();
    host = std::make_unique<QWidget>();
    // 2200 px leaves room for the widest bar tested, 1366 px, at y 200.
    host->setGeometry(0, 0, 2200, 400);
    host->show();
    control.seeks.clear();
    control.volumes.clear();
    // Drops events that an earlier test's bar posted but that were never delivered, so they cannot
    // be counted here.
    QCoreApplication::removePostedEvents(&mainWindow);
    mainWindow.commands.clear();
    mainWindow.layoutRequests = 0;
    InputClock::setSource([this] { return tick; }, [this] { return cursor; });
}

void TestPlayBar::cleanup()
{
    InputClock::setSource({}, {});
    // The test's own bar is already gone by now, as a local of the test function; the host goes
    // before the folder holding its skin.
    host.reset();
    folder.reset();
}

std::unique_ptr<PlayBar> TestPlayBar::makeBar(const QString &root, int width)
{
    auto bar = std::make_unique<PlayBar>(root);
    // The window is parented to the host, and commands and layout requests are posted to
    // mainWindow.
    bar->create(host.get(), &mainWindow);
    bar->createFont();
    // The bar is barHeight() tall, so the geometry comes after create, which loads the skin.
    bar->window()->setGeometry(0, 200, width, bar->barHeight());
    bar->setControl(&control);
    return bar;
}

// The shipped skin less one image.
QString TestPlayBar::skinWithout(const QString &name)
{
    const QString root = folder->filePath(u"skin"_s);
    QDir().mkpath(root);
    const QStringList files = QDir(u":/skin"_s).entryList(QDir::Files);
    for (const QString &file : files) {
        // Leaves out both IDB_BAR_BKG.png and any @-suffixed variant of the same image.
        if (!file.startsWith(name + u'.') && !file.startsWith(name + u'@'))
            QFile::copy(u":/skin/"_s + file, root + u'/' + file);
    }
    return root;
}

QString TestPlayBar::plainSkin()
{
    // A subfolder of its own, so it never mixes with the copy skinWithout makes.
    const QString root = folder->filePath(u"plain"_s);
    QDir().mkpath(root);
    writePlainSkin(root);
    return root;
}

void TestPlayBar::layout_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("buttonY");
    QTest::addColumn<int>("timeY");
    QTest::addColumn<int>("volumeY");
    QTest::addColumn<int>("muteY");
    QTest::addColumn<int>("fullScreenY");
    // With the 36-px background, the buttons sit at (36 - 32) / 2 = 2 and the time slider at (36 -
    // 12) / 2 + 4 = 16. The volume slider is at 12 + 3 = 15, Mute at (36 - 24) / 2 + 3 = 9 and
    // Full Screen at (36 - 26) / 2 = 5. Without it, on 27 px, the same sums give 11, 10, 4 and 0.
    for (int width : {480, 640, 1366}) {
        QTest::addRow("skin, %d wide", width) << true << width << 36 << 2 << 16 << 15 << 9 << 5;
        // Centred on 27 pixels; (27 - 32) / 2 truncates toward zero.
        QTest::addRow("no background, %d wide", width)
            << false << width << 27 << -2 << 11 << 10 << 4 << 0;
    }
}

void TestPlayBar::layout()
{
    QFETCH(bool, background);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, buttonY);
    QFETCH(int, timeY);
    QFETCH(int, volumeY);
    QFETCH(int, muteY);
    QFETCH(int, fullScreenY);
    auto bar = makeBar(background ? u":/skin"_s : skinWithout(u"IDB_BAR_BKG"_s), width);
    QCOMPARE(bar->barHeight(), height);

    const QSize button(36, 32);
    QCOMPARE(bar->controlRect(Open), QRect(QPoint(1, buttonY), button));
    // Buttons that replace each other share one rect: Open and Stop, Play and Pause, Full Screen
    // and Leave Full Screen.
    QCOMPARE(bar->controlRect(Stop), bar->controlRect(Open));
    QCOMPARE(bar->controlRect(Play), QRect(QPoint(38, buttonY), button));
    QCOMPARE(bar->controlRect(Pause), bar->controlRect(Play));
    QCOMPARE(bar->controlRect(Previous), QRect(QPoint(75, buttonY), button));
    QCOMPARE(bar->controlRect(Next), QRect(QPoint(112, buttonY), button));
    // The time slider starts 1 px after Next (112 + 36 + 1) and leaves 281 px, so it is 359 px
    // wide on a 640-px bar.
    QCOMPARE(bar->controlRect(TimeSlider), QRect(149, timeY, width - 281, 12));
    QCOMPARE(bar->controlRect(VolumeSlider), QRect(width - 131, volumeY, 68, 12));
    QCOMPARE(bar->controlRect(Mute), QRect(width - 62, muteY, 28, 24));
    QCOMPARE(bar->controlRect(FullScreen), QRect(width - 33, fullScreenY, 32, 26));
    QCOMPARE(bar->controlRect(LeaveFullScreen), bar->controlRect(FullScreen));
}

void TestPlayBar::windowLifecycle()
{
    PlayBar bar(plainSkin());
    // No height before create, since no skin is measured yet.
    QCOMPARE(bar.barHeight(), 0);
    bar.create(host.get(), &mainWindow);
    QWidget *window = bar.window();
    // A second create keeps the existing window rather than making another.
    bar.create(host.get(), &mainWindow);
    QCOMPARE(bar.window(), window);
    // The bar's own window never takes focus; only its controls do, and only by Tab.
    QCOMPARE(window->focusPolicy(), Qt::NoFocus);
    bar.createFont();
    // Assistive technology reads each control by the words of its tooltip; the sliders, which
    // have none, by their own.
    const std::pair<int, QString> tips[] = {
        {Open, u"Open"_s},
        {Play, u"Play"_s},
        {Pause, u"Pause"_s},
        {Stop, u"Stop"_s},
        {Previous, u"Prev"_s},
        {Next, u"Next"_s},
        {Mute, u"Mute On/Off"_s},
        {FullScreen, u"Full Screen"_s},
        {LeaveFullScreen, u"Leave Full Screen"_s},
    };
    for (const auto &[id, text] : tips) {
        QCOMPARE(bar.button(id)->toolTip(), text);
        QCOMPARE(bar.button(id)->focusPolicy(), Qt::TabFocus);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(bar.button(id));
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), text);
    }
    for (const auto &[id, text] : {std::pair{TimeSlider, u"Time"_s}, {VolumeSlider, u"Volume"_s}}) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(bar.slider(id));
        QCOMPARE(face->role(), QAccessible::Slider);
        QCOMPARE(face->text(QAccessible::Name), text);
        QVERIFY(face->valueInterface());
        QCOMPARE(bar.slider(id)->focusPolicy(), Qt::TabFocus);
    }
    // destroyWindows returns the bar to its state before create: no height, no window, no buttons.
    bar.destroyWindows();
    QCOMPARE(bar.barHeight(), 0);
    QVERIFY(!bar.window());
    QVERIFY(!bar.button(Open));

    // An image that does not decode measures 0 x 0; the bar keeps its plain height.
    const QString broken = skinWithout(u"IDB_BAR_BKG"_s);
    QFile bytes(broken + u"/IDB_BAR_BKG.png"_s);
    QVERIFY(bytes.open(QIODevice::WriteOnly));
    bytes.write("not a picture");
    bytes.close();
    auto undecodable = makeBar(broken, 640);
    // 27 is the same plain height as the no-background rows of layout.
    QCOMPARE(undecodable->barHeight(), 27);
}

void TestPlayBar::plainBackgroundWithoutItsImage_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    // Begins like a PNG, so a file is present but cannot be decoded.
    QTest::newRow("does not decode") << QByteArray("\x89PNG\r\n\x1a\n and then nothing");
}

// Without its background picture the bar is the plain colour everywhere: behind the buttons
// and in the strips of the sliders, which are restored from the background kept offscreen.
void TestPlayBar::plainBackgroundWithoutItsImage()
{
    QFETCH(QByteArray, bytes);
    const QString root = plainSkin();
    // plainSkin writes a background image; this row's case replaces it with nothing or with broken
    // bytes.
    QVERIFY(QFile::remove(root + u"/IDB_BAR_BKG.png"_s));
    if (!bytes.isEmpty()) {
        QFile broken(root + u"/IDB_BAR_BKG.png"_s);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(bytes);
    }
    // A see-through button shows what lies behind it.
    writeImage(root, u"IDB_MUTE"_s, {28, 24}, Qt::transparent);
    auto bar = makeBar(root, 640);
    // Progress makes the time slider draw its played part and knob, so their strips are painted.
    bar->updateProgress(15000, 60000);
    QCoreApplication::processEvents();

    const QImage shot = bar->window()->grab().toImage();
    // Differs from kBackground (40, 40, 40), so matching it proves the image was not drawn.
    const QColor plain(28, 28, 28);
    const QRect time = bar->controlRect(TimeSlider);
    const QRect volume = bar->controlRect(VolumeSlider);
    const QRect mute = bar->controlRect(Mute);
    QCOMPARE(bar->barHeight(), 27);
    // Row 26 is the last of the 27-px bar: below the time slider at rows 11 to 22, and below the
    // volume slider at rows 10 to 21.
    QCOMPARE(shot.pixelColor(time.center().x(), 26), plain);   // below the time slider
    QCOMPARE(shot.pixelColor(volume.center().x(), 0), plain);  // above the volume slider
    QCOMPARE(shot.pixelColor(volume.center().x(), 26), plain); // below it
    // Mute is fully transparent here, so its centre shows the ground behind it.
    QCOMPARE(shot.pixelColor(mute.center()), plain);
    QCOMPARE(shot.pixelColor(0, 0), plain); // the bar's own ground
}

void TestPlayBar::buttonSets_data()
{
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<bool>("playEnabled");
    QTest::addColumn<bool>("skipEnabled");
    // Only Open/Stop and Play/Pause change with the state. Previous and Next stay shown, enabled
    // with two or more files in any state. Play is shown but disabled with no file.
    const QList<int> idle{Open, Play};
    const QList<int> playing{Stop, Pause};
    const QList<int> paused{Stop, Play};
    const auto idleState = PlaybackState::Idle;
    const auto playingState = PlaybackState::Playing;
    const auto pausedState = PlaybackState::Paused;
    QTest::newRow("idle, empty") << idleState << 0 << false << idle << false << false;
    QTest::newRow("idle, one file") << idleState << 1 << false << idle << true << false;
    QTest::newRow("idle, many") << idleState << 3 << true << idle << true << true;
    QTest::newRow("playing, empty") << playingState << 0 << false << playing << false << false;
    QTest::newRow("playing, one file") << playingState << 1 << false << playing << false << false;
    QTest::newRow("playing, many") << playingState << 3 << true << playing << false << true;
    QTest::newRow("paused, empty") << pausedState << 0 << false << paused << false << false;
    QTest::newRow("paused, one file") << pausedState << 1 << true << paused << true << false;
    QTest::newRow("paused, many") << pausedState << 3 << false << paused << true << true;
}

void TestPlayBar::buttonSets()
{
    QFETCH(PlaybackState, state);
    QFETCH(int, files);
    QFETCH(bool, fullScreen);
    QFETCH(QList<int>, shown);
    QFETCH(bool, playEnabled);
    QFETCH(bool, skipEnabled);
    auto bar = makeBar(plainSkin(), 640);
    bar->setFullScreen(fullScreen);
    // What the controller announces for a folder of that many files, the first one current.
    bar->statusChanged(PlaybackStatus{state, files >= 1, files >= 2});

    for (int id : {Open, Play, Pause, Stop}) {
        const bool on = shown.contains(id);
        // isVisibleTo the bar's window, so the answer does not depend on whether the host is on
        // screen.
        QCOMPARE(bar->button(id)->isVisibleTo(bar->window()), on);
        // A shown button is enabled, except that Play also needs playEnabled; a hidden one is
        // disabled.
        QCOMPARE(bar->button(id)->isEnabled(), id == Play ? on && playEnabled : on);
    }
    for (int id : {Previous, Next}) {
        QVERIFY(bar->button(id)->isVisibleTo(bar->window()));
        QCOMPARE(bar->button(id)->isEnabled(), skipEnabled);
    }
    QCOMPARE(bar->button(FullScreen)->isVisibleTo(bar->window()), !fullScreen);
    QCOMPARE(bar->button(FullScreen)->isEnabled(), !fullScreen);
    QCOMPARE(bar->button(LeaveFullScreen)->isVisibleTo(bar->window()), fullScreen);
    QCOMPARE(bar->button(LeaveFullScreen)->isEnabled(), fullScreen);
}

void TestPlayBar::sliderPress_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("expected");
    // The 68-pixel volume track with its 16-pixel knob travels 52 pixels from L + 8.
    QTest::newRow("volume L-1") << VolumeSlider << -1 << -1; // the free column: nothing
    // Offsets 0 to 8 land at or before the knob's centre at its leftmost, so they give 0.
    QTest::newRow("volume L") << VolumeSlider << 0 << 0;
    QTest::newRow("volume L+8") << VolumeSlider << 8 << 0;
    // One pixel into the 52-px travel is 100 / 52 = 1.92, which comes out as 2: rounded, not
    // truncated.
    QTest::newRow("volume L+9") << VolumeSlider << 9 << 2;
    // 26 px of 52 gives 50; 60 reaches the full travel and 67, the last column, stays at 100.
    QTest::newRow("volume L+34") << VolumeSlider << 34 << 50;
    QTest::newRow("volume L+60") << VolumeSlider << 60 << 100;
    QTest::newRow("volume L+67") << VolumeSlider << 67 << 100;
    // The 359-pixel time track with its 12-pixel knob travels 347 pixels from L + 6; the
    // media is 60 s long.
    QTest::newRow("time L") << TimeSlider << 0 << 0;
    QTest::newRow("time L+6") << TimeSlider << 6 << 0;
    // 87 px of 347 is 87 * 60000 / 347 = 15043.2, giving 15043.
    QTest::newRow("time L+93") << TimeSlider << 93 << 15043;
    QTest::newRow("time L+353") << TimeSlider << 353 << 60000;
    QTest::newRow("time L+358") << TimeSlider << 358 << 60000;
    // Column 359 lies just past the 359-px track (columns 0 to 358), so no seek is asked.
    QTest::newRow("time L+359") << TimeSlider << 359 << -1;
}

void TestPlayBar::sliderPress()
{
    QFETCH(int, slider);
    QFETCH(int, offset);
    QFETCH(int, expected);
    auto bar = makeBar(u":/skin"_s, 640);
    bar->updateProgress(0, 60000);
    const QRect rect = bar->controlRect(slider);
    QCOMPARE(rect.width(), slider == TimeSlider ? 359 : 68);

    // Two rows into the 12-px track, within the slider's rect.
    QTest::mousePress(bar->window(), Qt::LeftButton, {}, QPoint(rect.x() + offset, rect.y() + 2));
    if (slider == TimeSlider) {
        QCOMPARE(control.seeks, expected < 0 ? QList<qint64>{} : QList<qint64>{qint64(expected)});
        QVERIFY(control.volumes.isEmpty());
    } else {
        QCOMPARE(control.volumes, expected < 0 ? QList<int>{} : QList<int>{expected});
        QVERIFY(control.seeks.isEmpty());
    }
    // Released only after the check, so the press alone must have asked for the seek or volume.
    QTest::mouseRelease(bar->window(), Qt::LeftButton, {}, QPoint(rect.x() + offset, rect.y() + 2));
}

void TestPlayBar::timeDragOutOfWindow()
{
    auto bar = makeBar(u":/skin"_s, 640);
    QWidget *window = bar->window();
    const QRect rect = bar->controlRect(TimeSlider);
    const int y = centreRow(rect);

    // Stopped: nothing is shown as the length, so a drag seeks to 0.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(rect.x() + 200, y));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(rect.x() + 200, y));
    QCOMPARE(control.seeks, QList<qint64>{0});
    bar->updateProgress(0, 60000);

    // The press at +100 asks a seek. The drag past the window's left edge clamps to 0, and the
    // move right of the track and below the bar clamps to 60000. The release adds nothing, so four
    // seeks in all.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(rect.x() + 100, y));
    QTest::mouseMove(window, QPoint(-40, y));
    QTest::mouseMove(window, QPoint(700, y + 50));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(700, y + 50));
    QCOMPARE(control.seeks.size(), 4);
    QCOMPARE(control.seeks.at(2), 0);
    QCOMPARE(control.seeks.at(3), 60000);
}

void TestPlayBar::knobPositions_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("knobOffset");
    // The knob stands at volume * 52 / 100: 50 gives 26 and 100 the full 52. Muted puts it at 0
    // whatever the volume.
    QTest::newRow("volume 0") << VolumeSlider << 0 << false << 0LL << 0LL << 0;
    QTest::newRow("volume 50") << VolumeSlider << 50 << false << 0LL << 0LL << 26;
    QTest::newRow("volume 100") << VolumeSlider << 100 << false << 0LL << 0LL << 52;
    QTest::newRow("muted at 80") << VolumeSlider << 80 << true << 0LL << 0LL << 0;
    QTest::newRow("no length") << TimeSlider << 100 << false << 5000LL << 0LL << 0;
    // 347 / 4 = 86.75, truncated.
    QTest::newRow("a quarter") << TimeSlider << 100 << false << 15000LL << 60000LL << 86;
    // A time past the length is held at the track's end, 347.
    QTest::newRow("beyond the end") << TimeSlider << 100 << false << 70000LL << 60000LL << 347;
}

void TestPlayBar::knobPositions()
{
    QFETCH(int, slider);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(qint64, time);
    QFETCH(qint64, length);
    QFETCH(int, knobOffset);
    auto bar = makeBar(plainSkin(), 640);
    bar->volumeChanged(volume, muted);
    bar->updateProgress(time, length);
    QCoreApplication::processEvents();

    const QImage shot = bar->window()->grab().toImage();
    const QRect rect = bar->controlRect(slider);
    const QColor knob = slider == TimeSlider ? kTimeKnob : kVolumeKnob;
    // The first knob-coloured pixel in the track's middle row marks the knob's left edge.
    QCOMPARE(firstColumn(shot, centreRow(rect), rect.x(), knob), rect.x() + knobOffset);
    if (slider == TimeSlider) {
        // Played part left of the knob, the plain track right of it.
        const int played = firstColumn(shot, centreRow(rect), rect.x(), kPlayed);
        // At offset 0 the knob covers the track's left end, so no played colour shows at all.
        QCOMPARE(played, knobOffset == 0 ? -1 : rect.x());
        // The track's last column shows the knob only when the knob has reached the end.
        QCOMPARE(shot.pixelColor(rect.x() + rect.width() - 1, centreRow(rect)),
                 knobOffset == 347 ? kTimeKnob : kTrack);
    }
}

void TestPlayBar::timeTextReadsOnDarkSkin()
{
    auto bar = makeBar(u":/skin"_s, 640);
    bar->updateProgress(12000, 205000);
    const QImage shot = bar->window()->grab().toImage();
    const QRect slider = bar->controlRect(TimeSlider);
    int brightest = 0;
    int leftmost = -1;
    int rightmost = -1;
    // Only the band above the slider, over its columns, where the time text is drawn.
    for (int y = 0; y < slider.y(); ++y) {
        for (int x = slider.x(); x < slider.x() + slider.width(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            brightest = std::max(brightest, grey);
            // Grey above 120 counts as text against the dark shipped skin; the brightest pixel
            // must reach 170.
            if (grey > 120) {
                leftmost = leftmost < 0 ? x : std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    QVERIFY2(brightest >= 170, qPrintable(u"brightest text pixel %1"_s.arg(brightest)));
    // Right-aligned with the slider's end, about as wide as "00:03:25 / 00:00:12".
    QVERIFY(rightmost >= slider.x() + slider.width() - 4);
    QVERIFY(leftmost > slider.x() + slider.width() - 160);
    QVERIFY(leftmost < slider.x() + slider.width() - 60);
}

void TestPlayBar::formatTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0LL << u"00:00:00"_s;
    // Times are truncated to whole seconds.
    QTest::newRow("just under a second") << 999LL << u"00:00:00"_s;
    QTest::newRow("1 h 2 min 5 s") << 3725000LL << u"01:02:05"_s;
    // Hours neither wrap at 24 nor stop at two digits.
    QTest::newRow("100 h") << 360000000LL << u"100:00:00"_s;
}

void TestPlayBar::formatTime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    // The global formatTime, not this test slot of the same name.
    QCOMPARE(::formatTime(ms), text);
}

void TestPlayBar::buttonCommands_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("command");
    QTest::newRow("Open") << Open << CommandId::ID_OPEN;
    QTest::newRow("Play") << Play << CommandId::ID_PLAY;
    QTest::newRow("Pause") << Pause << CommandId::ID_PAUSE;
    QTest::newRow("Stop") << Stop << CommandId::ID_STOP;
    QTest::newRow("Previous") << Previous << CommandId::ID_PREVIOUS;
    QTest::newRow("Next") << Next << CommandId::ID_NEXT;
    QTest::newRow("Mute") << Mute << CommandId::ID_MUTE;
    QTest::newRow("Full Screen") << FullScreen << CommandId::ID_FULL_SCREEN;
    // Both full-screen buttons post the same command.
    QTest::newRow("Leave Full Screen") << LeaveFullScreen << CommandId::ID_FULL_SCREEN;
}

void TestPlayBar::buttonCommands()
{
    QFETCH(int, id);
    QFETCH(int, command);
    auto bar = makeBar(u":/skin"_s, 640);
    SkinButton *button = bar->button(id);
    button->raise(); // from under the button that shares its place
    button->show();
    // Forced shown and enabled, so every button can be clicked whatever the bar's state.
    button->setEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(mainWindow.commands.isEmpty()); // posted, not sent
    QCoreApplication::processEvents();
    // Exactly one command per click.
    QCOMPARE(mainWindow.commands, QList<int>{command});
}

void TestPlayBar::pressShiftsImage()
{
    auto bar = makeBar(plainSkin(), 640);
    SkinButton *button = bar->button(Next);
    QTest::mousePress(button, Qt::LeftButton);
    QImage shot = button->grab().toImage();
    // A pressed button draws its image 1 px right and down: (0, 0) shows the background and (1, 1)
    // the image. On release, (0, 0) is the image again.
    QCOMPARE(shot.pixelColor(0, 0), kBackground);
    QCOMPARE(shot.pixelColor(1, 1), kButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    shot = button->grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), kButton);
}

void TestPlayBar::autoHide_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<bool>("hidden");
    // From tick 1000, 5000 ms still keeps the bar and 5001 ms hides it.
    QTest::newRow("still 5000 ms") << 1000u << QPoint(0, 0) << 5000u << false;
    QTest::newRow("still 5001 ms") << 1000u << QPoint(0, 0) << 5001u << true;
    // Moves under 5 px on both axes count as staying still, even (-3, -4), which is 5 px on the
    // diagonal. 5 px along one axis counts as a move and restarts the wait.
    QTest::newRow("4 px across") << 1000u << QPoint(4, 0) << 5001u << true;
    QTest::newRow("4 px up") << 1000u << QPoint(-3, -4) << 5001u << true;
    QTest::newRow("5 px across") << 1000u << QPoint(5, 0) << 5001u << false;
    QTest::newRow("5 px up") << 1000u << QPoint(0, -5) << 5001u << false;
    // 0xFFFFF000 + 5001 wraps past 2^32 to 905, and the bar must still measure 5001 ms.
    QTest::newRow("across the tick wrap") << 0xFFFFF000u << QPoint(0, 0) << 5001u << true;
}

void TestPlayBar::autoHide()
{
    QFETCH(quint32, start);
    QFETCH(QPoint, move);
    QFETCH(quint32, elapsed);
    QFETCH(bool, hidden);
    auto bar = makeBar(plainSkin(), 640);
    // 100 px above the bar, so the cursor rests outside it.
    const QPoint away = bar->window()->mapToGlobal(QPoint(300, -100));
    tick = start;
    cursor = away;
    bar->startAutoHide();
    // Tick and cursor are set before each call, because the bar reads them through InputClock when
    // it is called.
    tick = start + elapsed;
    cursor = away + move;
    bar->autoHide();
    QCOMPARE(bar->window()->isHidden(), hidden);
    QCoreApplication::processEvents();
    // Hiding posts exactly one layout request to the main window, which arrives only once events
    // are processed.
    QCOMPARE(mainWindow.layoutRequests, hidden ? 1 : 0);
}

void TestPlayBar::hiddenBarComesBack()
{
    auto bar = makeBar(plainSkin(), 640);
    QWidget *window = bar->window();
    const QPoint away = window->mapToGlobal(QPoint(300, -100));
    const QPoint onBar = window->mapToGlobal(QPoint(300, 10));
    tick = 1000;
    cursor = onBar;
    bar->startAutoHide();
    tick = 60000;
    bar->autoHide(); // resting on the bar keeps it
    QVERIFY(!window->isHidden());

    cursor = away;
    bar->autoHide(); // a move: the count starts here
    // 5000 ms after the move the bar stays; one more millisecond hides it.
    tick += 5000;
    bar->autoHide();
    QVERIFY(!window->isHidden());
    tick += 1;
    bar->autoHide();
    QVERIFY(window->isHidden());
    QCoreApplication::processEvents();
    QCOMPARE(mainWindow.layoutRequests, 1);
    cursor = onBar + QPoint(40, 0); // inside the hidden bar's strip
    bar->autoHide();
    QVERIFY(window->isHidden());
    // A move of 4 px on each axis does not bring the hidden bar back. 5 px across does, and posts
    // a second layout request.
    cursor = away + QPoint(4, 4);
    bar->autoHide();
    QVERIFY(window->isHidden());
    cursor = away + QPoint(5, 0);
    bar->autoHide();
    QVERIFY(!window->isHidden());
    QCoreApplication::processEvents();
    QCOMPARE(mainWindow.layoutRequests, 2);

    bar->reset(); // off until armed again
    tick += 100000;
    cursor = away;
    bar->autoHide();
    QVERIFY(!window->isHidden());
}

void TestPlayBar::timeBurstDuringResize()
{
    auto bar = makeBar(plainSkin(), 640);
    QWidget *window = bar->window();
    // Time events come from the engine through the controller, queued on the GUI thread,
    // with the bar resized between them.
    const int widths[] = {800, 600, 1000, 720};
    // Forty progress updates of i * 7000 ms, with a resize queued after every tenth. The last
    // update (280000 ms) comes before the last resize to 720.
    for (int i = 1; i <= 40; ++i) {
        // Queued calls run in the order posted, once the event loop turns in QTRY_COMPARE.
        QMetaObject::invokeMethod(
            window, [&bar, i] { bar->updateProgress(i * 7000, 600000); }, Qt::QueuedConnection);
        if (i % 10 == 0) {
            QMetaObject::invokeMethod(
                window, [window, width = widths[i / 10 - 1]] { window->resize(width, 36); },
                Qt::QueuedConnection);
        }
    }
    QTRY_COMPARE(window->width(), 720);
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();

    // A bar made at the final width and shown the final position draws the same pixels.
    QWidget otherHost;
    otherHost.resize(720, 36);
    otherHost.show();
    PlayBar reference(plainSkin());
    // A reference bar with no main window, drawn once at its final size and position.
    reference.create(&otherHost, nullptr);
    reference.createFont();
    reference.window()->setGeometry(0, 0, 720, 36);
    reference.updateProgress(280000, 600000);
    // A whole-image compare, so any knob or text left over from an earlier width or time would
    // show.
    QCOMPARE(shot, reference.window()->grab().toImage());

    const QRect rect = bar->controlRect(TimeSlider);
    // At 720 px the track is 439 px wide and the knob travels 427: 280000 * 427 / 600000 = 199.3,
    // truncated to 199.
    const int travel = rect.width() - 12;
    QCOMPARE(firstColumn(shot, centreRow(rect), rect.x(), kTimeKnob),
             rect.x() + int(280000LL * travel / 600000));
}

// What a change repaints, as flags.
enum Repainted { Nothing = 0, TimeText = 1, TimeTrack = 2, VolumeStrip = 4 };

void TestPlayBar::repaintsOnlyWhatChanged_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("repainted");
    // From 00:15 of a minute at volume 50; the knob travels 347 pixels, about 173 ms each, and
    // 52 for the volume.
    QTest::newRow("the same again") << 15000LL << 60000LL << 50 << false << int(Nothing);
    // 15040 * 347 / 60000 = 86.98, truncated to 86 as for 15000, and the text still reads second
    // 15.
    QTest::newRow("within the pixel and the second")
        << 15040LL << 60000LL << 50 << false << int(Nothing);
    // 15200 gives 87.9, so the knob moves to 87 while the text stays at 15 s.
    QTest::newRow("knob moves a pixel") << 15200LL << 60000LL << 50 << false << int(TimeTrack);
    QTest::newRow("text and knob")
        << 30000LL << 60000LL << 50 << false << int(TimeText | TimeTrack);
    QTest::newRow("longer file, knob moves")
        << 15000LL << 120000LL << 50 << false << int(TimeText | TimeTrack);
    // 51 * 52 / 100 = 26.5, the same 26 px as 50; 60 gives 31 and moves the knob.
    QTest::newRow("volume within a pixel") << 15000LL << 60000LL << 51 << false << int(Nothing);
    QTest::newRow("volume knob moves") << 15000LL << 60000LL << 60 << false << int(VolumeStrip);
    QTest::newRow("muted") << 15000LL << 60000LL << 50 << true << int(VolumeStrip);
    QTest::newRow("everything") << 45000LL << 60000LL << 90 << false
                                << int(TimeText | TimeTrack | VolumeStrip);
}

void TestPlayBar::repaintsOnlyWhatChanged()
{
    QFETCH(qint64, time);
    QFETCH(qint64, length);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(int, repainted);
    auto bar = makeBar(plainSkin(), 640);
    QWidget *window = bar->window();
    // Until the host is exposed, update requests need not produce paints at all.
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    bar->updateProgress(15000, 60000);
    bar->volumeChanged(50, false);
    PaintRecorder recorder;
    window->installEventFilter(&recorder);
    // Everything asked for so far has been painted once a last request has.
    const QRect marker(0, 0, 1, 1);
    window->update(marker);
    QTRY_VERIFY(recorder.painted.contains(marker));

    // Reset after the set-up, so only what the changes below cause is counted.
    recorder.painted = {};
    bar->updateProgress(time, length);
    bar->volumeChanged(volume, muted);
    window->update(marker);
    QTRY_VERIFY(recorder.painted.contains(marker));

    const QRect slider = bar->controlRect(TimeSlider);
    const QRect volumeSlider = bar->controlRect(VolumeSlider);
    QRegion expected = marker;
    // The text band covers the slider's columns above its top. The track band runs from its top to
    // the bar's bottom. The volume strip covers its columns over the bar's full height.
    if (repainted & TimeText)
        expected += QRect(slider.x(), 0, slider.width(), slider.y());
    if (repainted & TimeTrack)
        expected += QRect(slider.x(), slider.y(), slider.width(), bar->barHeight() - slider.y());
    if (repainted & VolumeStrip)
        expected += QRect(volumeSlider.x(), 0, volumeSlider.width(), bar->barHeight());
    // Exact equality: anything painted beyond these bands fails.
    QCOMPARE(recorder.painted, expected);
}

void TestPlayBar::sliderValues_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<QVariant>("set");
    QTest::addColumn<qint64>("asked"); // the seek in ms or the volume; -1: nothing asked
    // The time in whole seconds, as its text shows it, and seeks in milliseconds.
    QTest::newRow("time, set within") << TimeSlider << 15400LL << 61500LL << 50 << false << 15 << 61
                                      << 5 << QVariant(30) << 30000LL;
    QTest::newRow("time, fraction rounded") << TimeSlider << 15400LL << 61500LL << 50 << false << 15
                                            << 61 << 5 << QVariant(12.6) << 13000LL;
    // Past the end is held at the maximum in whole seconds, 61000, not 61500.
    QTest::newRow("time, set past the end") << TimeSlider << 15400LL << 61500LL << 50 << false << 15
                                            << 61 << 5 << QVariant(1e12) << 61000LL;
    QTest::newRow("time, set below 0")
        << TimeSlider << 15400LL << 61500LL << 50 << false << 15 << 61 << 5 << QVariant(-7) << 0LL;
    // With no length the maximum is 0, so any value seeks to 0.
    QTest::newRow("time, no length")
        << TimeSlider << 0LL << 0LL << 50 << false << 0 << 0 << 5 << QVariant(10) << 0LL;
    QTest::newRow("time, not a number") << TimeSlider << 15400LL << 61500LL << 50 << false << 15
                                        << 61 << 5 << QVariant(u"soon"_s) << -1LL;
    QTest::newRow("volume, set within")
        << VolumeSlider << 0LL << 0LL << 40 << false << 40 << 100 << 10 << QVariant(35) << 35LL;
    // The volume steps by 10 and is held within 0 to 100; an infinite value asks nothing.
    QTest::newRow("volume, set above 100")
        << VolumeSlider << 0LL << 0LL << 40 << false << 40 << 100 << 10 << QVariant(250) << 100LL;
    QTest::newRow("volume, set below 0")
        << VolumeSlider << 0LL << 0LL << 40 << false << 40 << 100 << 10 << QVariant(-1) << 0LL;
    // Muted, the slider stands at 0 as its knob does; a volume set ends the mute.
    QTest::newRow("volume, muted")
        << VolumeSlider << 0LL << 0LL << 80 << true << 0 << 100 << 10 << QVariant(60) << 60LL;
    QTest::newRow("volume, infinite")
        << VolumeSlider << 0LL << 0LL << 40 << false << 40 << 100 << 10
        << QVariant(std::numeric_limits<double>::infinity()) << -1LL;
}

// What assistive technology reads of a slider and what setting its value asks of the player.
void TestPlayBar::sliderValues()
{
    QFETCH(int, slider);
    QFETCH(qint64, time);
    QFETCH(qint64, length);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(int, current);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(QVariant, set);
    QFETCH(qint64, asked);
    auto bar = makeBar(u":/skin"_s, 640);
    bar->updateProgress(time, length);
    bar->volumeChanged(volume, muted);
    QAccessibleValueInterface *value =
        QAccessible::queryAccessibleInterface(bar->slider(slider))->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), current);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), maximum);
    QCOMPARE(value->minimumStepSize().toInt(), step);

    // Goes through the slider's accessible value interface, as assistive technology would.
    value->setCurrentValue(set);
    const QList<qint64> expected = asked < 0 ? QList<qint64>{} : QList<qint64>{asked};
    if (slider == TimeSlider) {
        QCOMPARE(control.seeks, expected);
        QVERIFY(control.volumes.isEmpty());
    } else {
        // Volumes are ints; widening them lets one expected list serve both sliders.
        QCOMPARE(QList<qint64>(control.volumes.cbegin(), control.volumes.cend()), expected);
        QVERIFY(control.seeks.isEmpty());
    }
}

void TestPlayBar::tabWalk_data()
{
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QList<int>>("walk");
    QTest::newRow("idle, a folder")
        << PlaybackState::Idle << 3 << false
        << QList<int>{Open, Play, Previous, Next, TimeSlider, VolumeSlider, Mute, FullScreen};
    // Play is shown but disabled and Previous and Next are disabled, so Tab passes them all.
    QTest::newRow("idle, nothing to play")
        << PlaybackState::Idle << 0 << false
        << QList<int>{Open, TimeSlider, VolumeSlider, Mute, FullScreen};
    QTest::newRow("playing one file")
        << PlaybackState::Playing << 1 << false
        << QList<int>{Stop, Pause, TimeSlider, VolumeSlider, Mute, FullScreen};
    QTest::newRow("paused in full screen")
        << PlaybackState::Paused << 3 << true
        << QList<int>{Stop, Play, Previous, Next, TimeSlider, VolumeSlider, Mute, LeaveFullScreen};
}

// Tab walks the shown and enabled controls left to right and comes round again; Shift+Tab walks
// them back.
void TestPlayBar::tabWalk()
{
    QFETCH(PlaybackState, state);
    QFETCH(int, files);
    QFETCH(bool, fullScreen);
    QFETCH(QList<int>, walk);
    auto bar = makeBar(plainSkin(), 640);
    bar->setFullScreen(fullScreen);
    bar->statusChanged(PlaybackStatus{state, files >= 1, files >= 2});
    // Activated and unfocused first, so the first Tab lands on the first control in the walk.
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();

    QList<int> forward;
    // One Tab more than there are controls, so the last one wraps to the first.
    for (qsizetype i = 0; i <= walk.size(); ++i) {
        QTest::keyClick(host->windowHandle(), Qt::Key_Tab);
        forward << focusedControl();
    }
    QCOMPARE(forward, walk + QList<int>{walk.first()});
    QList<int> back;
    // Starting from the first control, Shift+Tab reaches the last, then walks back to the first.
    for (qsizetype i = 0; i < walk.size(); ++i) {
        QTest::keyClick(host->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        back << focusedControl();
    }
    QList<int> reversed(walk.crbegin(), walk.crend());
    QCOMPARE(back, reversed);
}

void TestPlayBar::focusMarkOnlyFromTheKeyboard_data()
{
    QTest::addColumn<bool>("byTab");
    QTest::newRow("by Tab") << true;
    QTest::newRow("by the window's activation") << false;
}

// A control shows the focus mark, and Return presses a button, only once the focus came by Tab:
// a window gives its first control the focus when it is activated, and that changes nothing.
void TestPlayBar::focusMarkOnlyFromTheKeyboard()
{
    QFETCH(bool, byTab);
    auto bar = makeBar(plainSkin(), 640);
    bar->statusChanged(PlaybackStatus{PlaybackState::Idle, true, true});
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    // Activating the window gives Open the focus on its own.
    QTRY_COMPARE(focusedControl(), int(Open));
    if (byTab) {
        // Open, then Play, Previous and Next: Idle with both flags set shows and enables all four.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(host->windowHandle(), Qt::Key_Tab);
    } else {
        // The same focus reason as the window's activation gives, which must not light the mark.
        bar->button(Next)->setFocus(Qt::ActiveWindowFocusReason);
    }
    QCOMPARE(focusedControl(), int(Next));
    SkinButton *next = bar->button(Next);
    const int middle = next->height() / 2;
    // The mark shows on the left edge at mid-height and on the top edge at mid-width.
    QCOMPARE(next->grab().toImage().pixelColor(0, middle), byTab ? kFocusMark : kButton);
    QCOMPARE(next->grab().toImage().pixelColor(next->width() / 2, 0), byTab ? kFocusMark : kButton);

    // Return and keypad Enter press the button once each, so two ID_NEXT commands are posted.
    QTest::keyClick(host->windowHandle(), Qt::Key_Return);
    QTest::keyClick(host->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    const QList<int> pressed{CommandId::ID_NEXT, CommandId::ID_NEXT};
    QCOMPARE(mainWindow.commands, byTab ? pressed : QList<int>{});

    // On a slider the mark goes round its track; the button it left shows none.
    if (byTab)
        QTest::keyClick(host->windowHandle(), Qt::Key_Tab);
    else
        bar->slider(TimeSlider)->setFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(focusedControl(), int(TimeSlider));
    const QRect track = bar->controlRect(TimeSlider);
    const QImage shot = bar->window()->grab().toImage();
    // Nothing plays: the knob stands at the left end.
    QCOMPARE(shot.pixelColor(track.x(), centreRow(track)), byTab ? kFocusMark : kTimeKnob);
    QCOMPARE(shot.pixelColor(track.x() + track.width() - 1, centreRow(track)),
             byTab ? kFocusMark : kTrack);
    // Next, having lost the focus, shows its plain colour again at its left edge.
    QCOMPARE(shot.pixelColor(bar->controlRect(Next).topLeft() + QPoint(0, middle)), kButton);
}

void TestPlayBar::focusStaysInPlace_data()
{
    QTest::addColumn<PlaybackState>("before");
    QTest::addColumn<int>("focused");
    QTest::addColumn<PlaybackState>("after");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("focusedAfter");
    QTest::newRow("Pause becomes Play")
        << PlaybackState::Playing << int(Pause) << PlaybackState::Paused << false << int(Play);
    QTest::newRow("Play becomes Pause")
        << PlaybackState::Paused << int(Play) << PlaybackState::Playing << false << int(Pause);
    QTest::newRow("Stop becomes Open")
        << PlaybackState::Playing << int(Stop) << PlaybackState::Idle << false << int(Open);
    QTest::newRow("Full Screen becomes Leave Full Screen")
        << PlaybackState::Playing << int(FullScreen) << PlaybackState::Playing << true
        << int(LeaveFullScreen);
    QTest::newRow("Next stays") << PlaybackState::Playing << int(Next) << PlaybackState::Paused
                                << false << int(Next);
}

// A button that goes while it has the focus hands it, with its mark, to the one in its place.
void TestPlayBar::focusStaysInPlace()
{
    QFETCH(PlaybackState, before);
    QFETCH(int, focused);
    QFETCH(PlaybackState, after);
    QFETCH(bool, fullScreen);
    QFETCH(int, focusedAfter);
    auto bar = makeBar(plainSkin(), 640);
    bar->statusChanged(PlaybackStatus{before, true, true});
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // Twelve Tabs are more than the bar has controls, so the loop ends even if `focused` is never
    // reached.
    for (int i = 0; i < 12 && focusedControl() != focused; ++i)
        QTest::keyClick(host->windowHandle(), Qt::Key_Tab);
    QCOMPARE(focusedControl(), focused);

    // The full-screen change and the new state both apply before the check; the button that went
    // hands its focus to the one in its rect.
    bar->setFullScreen(fullScreen);
    bar->statusChanged(PlaybackStatus{after, true, true});
    QCOMPARE(focusedControl(), focusedAfter);
    SkinButton *now = bar->button(focusedAfter);
    // The focus mark came by Tab, and it stays with the focus on the replacing button.
    QCOMPARE(now->grab().toImage().pixelColor(0, now->height() / 2), kFocusMark);
}

QTEST_MAIN(TestPlayBar)
#include "tst_playbar.moc"
