/*
 * Exercises the clickable label made by createPoweredByLink and createHyperlink: where a click
 * sends it, and how it sizes, colours and places itself in a parent. init gives each test a fresh
 * 400 by 300 PaneStandIn parent and an https URL handler aimed at UrlCatcher, so QDesktopServices
 * opens land in catcher.opened instead of a browser. cleanup removes the handler and resets the
 * parent. Links are made with that parent and are never deleted on their own. The pane counts
 * double-clicks so the tests can check that clicks on the link do not travel up to it.
 */
#include "ui/widgets/Hyperlink.h"

#include <QDesktopServices>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the browser: records every address the program asks to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public slots:
    // Invoked by name through QDesktopServices::setUrlHandler, so it must stay a slot named open
    // that takes a const QUrl reference.
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

// Stands in for the video pane, where a double-click switches the screen mode.
class PaneStandIn : public QWidget {
public:
    // Expected to stay 0 in every test; click uses it to check that a double-click on the link is
    // not passed up.
    int doubleClicks = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override { ++doubleClicks; }
};

} // namespace

class TestHyperlink : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void click_data();
    void click();
    void linkWithoutTargetOpensNothing();
    void sizedToItsText_data();
    void sizedToItsText();
    void silverOnTransparentGround();
    void negativeCoordinatesCountFromFarEdges_data();
    void negativeCoordinatesCountFromFarEdges();

private:
    // Recreated in init for each row, so children and double-click counts do not carry over
    // between rows.
    std::unique_ptr<PaneStandIn> parent;
    UrlCatcher catcher;
};

void TestHyperlink::init()
{
    parent = std::make_unique<PaneStandIn>();
    parent->resize(400, 300);
    catcher.opened.clear();
    // Only the https scheme is redirected; a link to any other scheme would go to the desktop's
    // real handler.
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
}

void TestHyperlink::cleanup()
{
    QDesktopServices::unsetUrlHandler(u"https"_s);
    parent.reset();
}

void TestHyperlink::click_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("releaseInside");
    QTest::addColumn<int>("opens");
    QTest::newRow("left click") << Qt::LeftButton << false << true << 1;
    // Pressed inside but released at (20, 20) on the pane, outside the link at (100, 100); the
    // expected 0 means opening waits for a release over the link.
    QTest::newRow("released outside") << Qt::LeftButton << false << false << 0;
    QTest::newRow("right click") << Qt::RightButton << false << true << 0;
    // Its first click opens the site; the second neither opens it again nor reaches the pane.
    QTest::newRow("double click") << Qt::LeftButton << true << true << 1;
}

// The mouse goes through the window system's path, which turns a quick second press into a
// double-click.
void TestHyperlink::click()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, doubleClick);
    QFETCH(bool, releaseInside);
    QFETCH(int, opens);
    Hyperlink *link = createPoweredByLink(QFont(), parent.get());
    link->move(100, 100);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent.get()));

    QWindow *window = parent->windowHandle();
    const QPoint inside = link->geometry().center();
    if (doubleClick) {
        // Sent to the QWindow rather than the widget, so Qt's own double-click detection runs.
        QTest::mouseDClick(window, button, {}, inside);
    } else {
        QTest::mousePress(window, button, {}, inside);
        QTest::mouseRelease(window, button, {}, releaseInside ? inside : QPoint(20, 20));
    }
    QCOMPARE(catcher.opened.size(), opens);
    if (opens > 0)
        QCOMPARE(catcher.opened.first(), QUrl(u"https://brightfold.example/"_s));
    QCOMPARE(parent->doubleClicks, 0);
}

void TestHyperlink::linkWithoutTargetOpensNothing()
{
    // The first two arguments are the size and the last two the position, as the
    // negative-coordinate test below shows, so this link is 0 by 0 at (0, 0).
    Hyperlink *link = createHyperlink(0, 0, parent.get(), 0, 0);
    QVERIFY(!link->openHyperlink());
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QVERIFY(catcher.opened.isEmpty());
}

void TestHyperlink::sizedToItsText_data()
{
    QTest::addColumn<QFont>("font");
    QFont underlined = QFont();
    underlined.setUnderline(true);
    QFont large = QFont();
    large.setPixelSize(30);
    QTest::newRow("application font") << QFont();
    QTest::newRow("underlined") << underlined;
    QTest::newRow("30 px") << large;
}

void TestHyperlink::sizedToItsText()
{
    QFETCH(QFont, font);
    Hyperlink *link = createPoweredByLink(font, parent.get());
    QCOMPARE(link->text(), u"Powered by Brightfold"_s);
    QCOMPARE(link->font(), font);
    // With no position given, the factory leaves the link at the parent's origin.
    QCOMPARE(link->pos(), QPoint(0, 0));
    // What the label itself needs to show the whole text, no more.
    QCOMPARE(link->size(), link->sizeHint());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->focusPolicy(), Qt::NoFocus);
}

void TestHyperlink::silverOnTransparentGround()
{
    parent->setAutoFillBackground(true);
    parent->setPalette(QPalette(Qt::black));
    Hyperlink *link = createPoweredByLink(QFont(), parent.get());
    // grab paints the parent with its children over the link's rectangle; converting to RGB32
    // drops alpha, so the black ground is what lies under the text.
    const QImage shot =
        parent->grab(link->geometry()).toImage().convertToFormat(QImage::Format_RGB32);

    int brightest = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Every pixel, anti-aliased edges included, must be grey, which rules out coloured
            // text or colour fringes.
            QVERIFY2(c.red() == c.green() && c.green() == c.blue(), "text is grey on black");
            brightest = qMax(brightest, c.red());
        }
    }
    // The brightest pixel must be exactly 192 in each channel: the colour of fully covered glyph
    // pixels over black.
    QCOMPARE(brightest, 192);
    // The ground shows through where there is no text.
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::black));
}

void TestHyperlink::negativeCoordinatesCountFromFarEdges_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("requested");
    QTest::addColumn<QRect>("expected");
    // A negative coordinate puts the link's far edge that far from the parent's far edge: x = 400
    // - 50 - 10 = 340 and y = 300 - 20 - 10 = 270. The x-only row gives 400 - 50 - 1 = 349, and
    // the y-only row gives 300 - 20 - 30 = 250.
    QTest::newRow("both negative") << QSize(50, 20) << QPoint(-10, -10) << QRect(340, 270, 50, 20);
    QTest::newRow("x only") << QSize(50, 20) << QPoint(-1, 7) << QRect(349, 7, 50, 20);
    QTest::newRow("y only") << QSize(50, 20) << QPoint(12, -30) << QRect(12, 250, 50, 20);
    QTest::newRow("positive") << QSize(50, 20) << QPoint(3, 4) << QRect(3, 4, 50, 20);
}

void TestHyperlink::negativeCoordinatesCountFromFarEdges()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, requested);
    QFETCH(QRect, expected);
    const Hyperlink *link =
        createHyperlink(size.width(), size.height(), parent.get(), requested.x(), requested.y());
    QCOMPARE(link->geometry(), expected);
}

QTEST_MAIN(TestHyperlink)
#include "tst_hyperlink.moc"
