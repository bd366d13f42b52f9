#include "app/ScreenMode.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <climits>

class TestScreenMode : public QObject {
    Q_OBJECT

private slots:
    void applyPlacement_data();
    void applyPlacement();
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
}

// A stored placement comes back as it was; one whose numbers describe no window is ignored.
void TestScreenMode::applyPlacement()
{
    QFETCH(WindowPlacement, stored);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);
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

QTEST_MAIN(TestScreenMode)
#include "tst_screenmode.moc"
