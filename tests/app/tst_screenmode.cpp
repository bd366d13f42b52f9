#include "app/ApplicationState.h"
#include "app/ScreenMode.h"
#include "app/Settings.h"
#include "platform/SettingsStore.h"
#include "support/AppStateScope.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <climits>

using namespace Qt::StringLiterals;

class TestScreenMode : public QObject {
    Q_OBJECT

private slots:
    void applyPlacement_data();
    void applyPlacement();
    void placementWithoutPositions_data();
    void placementWithoutPositions();
};

namespace {

constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;

WindowPlacement placement(int showCmd, int left, int top, int right, int bottom)
{
    WindowPlacement p;
    p.showCmd = showCmd;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    return p;
}

// The record stored where windows have no positions: show state, width, height.
QByteArray sizeRecord(int showCmd, int width, int height)
{
    WindowPlacement p;
    p.showCmd = showCmd;
    p.right = width;
    p.bottom = height;
    return p.encodeSize();
}

} // namespace

void TestScreenMode::applyPlacement_data()
{
    QTest::addColumn<WindowPlacement>("stored");
    QTest::addColumn<QRect>("geometry"); // null for the default size, centred
    QTest::addColumn<bool>("maximized");
    QTest::newRow("framed") << placement(kShowNormal, 100, 80, 800, 580) << QRect(100, 80, 700, 500)
                            << false;
    QTest::newRow("maximised") << placement(kShowMaximized, 100, 80, 800, 580)
                               << QRect(100, 80, 700, 500) << true;
    // The show state of a corrupt placement is corrupt too.
    QTest::newRow("INT_MIN corner, maximised")
        << placement(kShowMaximized, INT_MIN, INT_MIN, INT_MIN, INT_MIN) << QRect() << false;
    QTest::newRow("INT_MAX corner")
        << placement(kShowNormal, INT_MAX - 640, INT_MAX - 480, INT_MAX, INT_MAX) << QRect()
        << false;
    QTest::newRow("absurd size") << placement(kShowNormal, 0, 0, 100000, 100000) << QRect()
                                 << false;
    // The offscreen platform has one screen of 800 x 800.
    QTest::newRow("largest size a window can have")
        << placement(kShowNormal, 0, 0, 32767, 32767) << QRect() << false;
    QTest::newRow("a frame's worth larger than the screen")
        << placement(kShowNormal, 0, 30, 850, 650) << QRect(0, 30, 850, 620) << false;
    QTest::newRow("larger than the screen")
        << placement(kShowNormal, 0, 30, 1000, 730) << QRect() << false;
    QTest::newRow("1 x 1") << placement(kShowNormal, 100, 100, 101, 101) << QRect() << false;
    QTest::newRow("smaller than the window can be")
        << placement(kShowNormal, 100, 80, 500, 330) << QRect() << false;
    QTest::newRow("title bar above the screen")
        << placement(kShowNormal, 100, -200, 740, 280) << QRect() << false;
    QTest::newRow("top below the screen")
        << placement(kShowNormal, 100, 790, 740, 1270) << QRect() << false;
    QTest::newRow("mostly off the left, title bar within reach")
        << placement(kShowNormal, -600, 100, 40, 580) << QRect(-600, 100, 640, 480) << false;
}

// A stored placement comes back as it was, and is written back at exit. One that describes no
// window, or none that fits the screens, gives the default size, centred, and is never written.
void TestScreenMode::applyPlacement()
{
    QFETCH(WindowPlacement, stored);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);

    SettingsStore store(u"Brightfold"_s, u"Sonexa"_s);
    QFile::remove(store.fileName());
    const AppStateScope freshState;
    appState.hasPlacement = true;
    appState.placement = stored;
    saveSettings();
    store.sync();
    QCOMPARE(store.readBinary(u"MAIN_WP"_s).has_value(), !geometry.isNull());

    QWidget window;
    ::applyPlacement(window, stored);
    if (geometry.isNull()) {
        const QSize defaultSize(672, 420); // no control bar in this test
        QCOMPARE(window.size(), defaultSize);
        const QRect available = window.screen()->availableGeometry();
        QVERIFY(available.contains(window.geometry()));
    } else {
        QCOMPARE(window.geometry(), geometry);
    }
    if (maximized)
        QTRY_VERIFY(window.isMaximized());
    QCoreApplication::processEvents();
    QCOMPARE(window.isMaximized(), maximized);
}

void TestScreenMode::placementWithoutPositions_data()
{
    QTest::addColumn<QByteArray>("stored"); // MAIN_SIZE; null for none
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("maximized");
    const QSize defaultSize(672, 420); // no control bar in this test
    QTest::newRow("framed") << sizeRecord(kShowNormal, 700, 500) << true << QSize(700, 500)
                            << false;
    QTest::newRow("maximised") << sizeRecord(kShowMaximized, 640, 480) << true << QSize(640, 480)
                               << true;
    // The offscreen platform has one screen of 800 x 800.
    QTest::newRow("larger than the screen")
        << sizeRecord(kShowNormal, 1000, 900) << true << defaultSize << false;
    QTest::newRow("smaller than the window can be")
        << sizeRecord(kShowNormal, 400, 200) << true << defaultSize << false;
    QTest::newRow("no window, maximised")
        << sizeRecord(kShowMaximized, -640, 480) << true << defaultSize << false;
    QTest::newRow("11 bytes") << sizeRecord(kShowNormal, 700, 500).first(11) << false << QSize()
                              << false;
    QTest::newRow("none, beside a placement stored on X")
        << QByteArray() << false << QSize() << false;
}

// Where windows have no positions (Wayland) the size and the show state alone are stored, in a
// value of their own; the placement stored on X is neither read nor changed, and no position is
// applied, not even to centre the window.
void TestScreenMode::placementWithoutPositions()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, loaded);
    QFETCH(QSize, size);
    QFETCH(bool, maximized);

    SettingsStore store(u"Brightfold"_s, u"Sonexa"_s);
    QFile::remove(store.fileName());
    const QByteArray onX = placement(kShowMaximized, 100, 80, 800, 580).encode();
    QVERIFY(store.writeBinary(u"MAIN_WP"_s, onX));
    if (!stored.isNull())
        QVERIFY(store.writeBinary(u"MAIN_SIZE"_s, stored));
    const AppStateScope freshState;
    appState.windowPositions = false;
    loadSettings();
    QCOMPARE(appState.hasPlacement, loaded);

    QWidget window;
    const QPoint unplaced(33, 44);
    window.move(unplaced);
    if (loaded) {
        ::applyPlacement(window, appState.placement);
        QCOMPARE(window.pos(), unplaced);
        QCOMPARE(window.size(), size);
        QCOMPARE(window.isMaximized(), maximized);
    } else {
        window.resize(700, 500);
    }

    // Wherever Qt believes the window to be, only its size and show state are written back.
    appState.placement = capturePlacement(window);
    appState.hasPlacement = true;
    saveSettings();
    store.sync();
    const WindowPlacement back = *WindowPlacement::decodeSize(*store.readBinary(u"MAIN_SIZE"_s));
    QCOMPARE(back.normalRect(), QRect(QPoint(0, 0), window.normalGeometry().size()));
    QCOMPARE(back.showCmd, maximized ? kShowMaximized : kShowNormal);
    QCOMPARE(store.readBinary(u"MAIN_WP"_s), onX);
}

QTEST_MAIN(TestScreenMode)
#include "tst_screenmode.moc"
