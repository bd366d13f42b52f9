/*
 * Checks WindowPlacement's two stored forms: the full 44-byte record with its fixed byte layout,
 * and a 12-byte record holding only show state and size. A fixture with negative and extreme
 * values is encoded, compared byte for byte and decoded again, and any other length must decode to
 * nothing. normalRect turns the four edges into a QRect and yields nothing when the numbers
 * describe no window. The tests compare an absent rectangle as a null QRect through value_or.
 */
#include "platform/WindowPlacement.h"

#include <QByteArray>
#include <QTest>

#include <climits>

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void encodeLayout();
    void roundTrip();
    void wrongSize_data();
    void wrongSize();
    void normalRect_data();
    void normalRect();
    void sizeRecord_data();
    void sizeRecord();
};

namespace {

// Every field holds a different value, several of them negative, so a swapped or misplaced field
// shows up in the encoding and in the round trip.
WindowPlacement maximisedOnSecondScreen()
{
    WindowPlacement p;
    p.flags = 2;
    p.showCmd = 3;
    p.minX = -1;
    p.minY = -1;
    p.maxX = -32000;
    p.maxY = 7;
    p.left = -1280;
    p.top = 40;
    p.right = 0x12345678;
    p.bottom = 700;
    return p;
}

// A placement with the show state and the normal rectangle's edges: left, top, right, bottom.
WindowPlacement withEdges(int showCmd, const QList<int> &edges)
{
    // Only the show state and the edges are set; every other field keeps its default.
    WindowPlacement p;
    p.showCmd = showCmd;
    p.left = edges[0];
    p.top = edges[1];
    p.right = edges[2];
    p.bottom = edges[3];
    return p;
}

} // namespace

void TestWindowPlacement::encodeLayout()
{
    // The length field says 44 even when the record in memory was never filled in.
    const QByteArray expected = QByteArray::fromHex("2c000000"
                                                    "02000000"
                                                    "03000000"
                                                    "ffffffff"
                                                    "ffffffff"
                                                    "0083ffff"
                                                    "07000000"
                                                    "00fbffff"
                                                    "28000000"
                                                    "78563412"
                                                    "bc020000");
    // The comparison covers every byte, so changing the order, width or byte order of any field
    // breaks this test.
    QCOMPARE(maximisedOnSecondScreen().encode(), expected);
}

void TestWindowPlacement::roundTrip()
{
    const WindowPlacement original = maximisedOnSecondScreen();
    // Every field is compared below, the length included, so decode must accept exactly what
    // encode wrote.
    const std::optional<WindowPlacement> decoded = WindowPlacement::decode(original.encode());
    QVERIFY(decoded);
    QCOMPARE(decoded->length, 44);
    QCOMPARE(decoded->flags, original.flags);
    QCOMPARE(decoded->showCmd, original.showCmd);
    QCOMPARE(decoded->minX, original.minX);
    QCOMPARE(decoded->minY, original.minY);
    QCOMPARE(decoded->maxX, original.maxX);
    QCOMPARE(decoded->maxY, original.maxY);
    QCOMPARE(decoded->left, original.left);
    QCOMPARE(decoded->top, original.top);
    QCOMPARE(decoded->right, original.right);
    QCOMPARE(decoded->bottom, original.bottom);
}

void TestWindowPlacement::wrongSize_data()
{
    // Built from a real encoding, so that only the length is wrong in each row.
    const QByteArray stored = maximisedOnSecondScreen().encode();
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("43 bytes") << stored.first(43);
    QTest::newRow("45 bytes") << stored + '\0';
    QTest::newRow("twice") << stored + stored;
}

void TestWindowPlacement::wrongSize()
{
    QFETCH(QByteArray, bytes);
    // decode gives no value for any length but 44: empty, one byte short, one byte over, or a
    // doubled record.
    QVERIFY(!WindowPlacement::decode(bytes));
}

void TestWindowPlacement::normalRect_data()
{
    QTest::addColumn<QList<int>>("edges"); // left, top, right, bottom
    QTest::addColumn<QRect>("rect");       // null when the numbers describe no window
    // Width and height are right minus left and bottom minus top: 800 - 100 = 700 and 580 - 80 =
    // 500.
    QTest::newRow("framed") << QList{100, 80, 800, 580} << QRect(100, 80, 700, 500);
    QTest::newRow("left of the primary screen")
        << QList{-1280, 40, -200, 700} << QRect(-1280, 40, 1080, 660);
    // Edges as low as -32768 still give a window: -32000 - (-32768) = 768 on both axes.
    QTest::newRow("outermost 16-bit corner")
        << QList{-32768, -32768, -32000, -32000} << QRect(-32768, -32768, 768, 768);
    QTest::newRow("INT_MIN corner")
        << QList{INT_MIN, INT_MIN, INT_MIN + 640, INT_MIN + 480} << QRect();
    QTest::newRow("INT_MIN right and bottom") << QList{0, 0, INT_MIN, INT_MIN} << QRect();
    QTest::newRow("INT_MAX corner")
        << QList{INT_MAX - 640, INT_MAX - 480, INT_MAX, INT_MAX} << QRect();
    QTest::newRow("INT_MIN to INT_MAX") << QList{INT_MIN, INT_MIN, INT_MAX, INT_MAX} << QRect();
    // Right to the left of left, or equal edges in the next row, leave no positive size and so no
    // rectangle.
    QTest::newRow("negative size") << QList{500, 400, 100, 80} << QRect();
    QTest::newRow("zero size") << QList{100, 80, 100, 80} << QRect();
    QTest::newRow("absurd size") << QList{0, 0, 100000, 100000} << QRect();
    // The width here is 40000, and the test expects no rectangle, while the 16-bit corner row
    // above is accepted.
    QTest::newRow("wider than 16 bits") << QList{-20000, 0, 20000, 600} << QRect();
}

void TestWindowPlacement::normalRect()
{
    QFETCH(QList<int>, edges);
    QFETCH(QRect, rect);
    // Show state 0 is used throughout, and value_or turns an absent rectangle into the null QRect
    // that the data expects.
    QCOMPARE(withEdges(0, edges).normalRect().value_or(QRect()), rect);
}

void TestWindowPlacement::sizeRecord_data()
{
    QTest::addColumn<int>("showCmd");
    QTest::addColumn<QList<int>>("edges");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QRect>("read"); // null when the record describes no window
    // Whatever position a placement held, none is stored: it comes back at the origin.
    QTest::newRow("framed") << 1 << QList{100, 80, 800, 580}
                            << QByteArray::fromHex("01000000bc020000f4010000")
                            << QRect(0, 0, 700, 500);
    // The position -1280, 40 is dropped; only the 1080 by 660 size is kept, and it is read back at
    // 0, 0.
    QTest::newRow("maximised, left of the primary screen")
        << 3 << QList{-1280, 40, -200, 700} << QByteArray::fromHex("030000003804000094020000")
        << QRect(0, 0, 1080, 660);
    // Edges that describe no window still encode to a 12-byte record, which decodes with its show
    // state but no rectangle.
    QTest::newRow("no window") << 1 << QList{INT_MIN, INT_MIN, INT_MAX, INT_MAX}
                               << QByteArray::fromHex("010000000000000000000000") << QRect();
}

// The placement where windows have no positions: the show state and the size.
void TestWindowPlacement::sizeRecord()
{
    QFETCH(int, showCmd);
    QFETCH(QList<int>, edges);
    QFETCH(QByteArray, bytes);
    QFETCH(QRect, read);
    const WindowPlacement p = withEdges(showCmd, edges);
    QCOMPARE(p.encodeSize(), bytes);
    const std::optional<WindowPlacement> decoded = WindowPlacement::decodeSize(bytes);
    QVERIFY(decoded);
    // The show state survives the short form unchanged.
    QCOMPARE(decoded->showCmd, p.showCmd);
    QCOMPARE(decoded->normalRect().value_or(QRect()), read);
    // Only exactly 12 bytes are a record.
    QVERIFY(!WindowPlacement::decodeSize(bytes.first(11)));
    QVERIFY(!WindowPlacement::decodeSize(bytes + '\0'));
    // The 44-byte full record is not mistaken for a size record.
    QVERIFY(!WindowPlacement::decodeSize(p.encode()));
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
