#include "playback/tags/CoverImage.h"
#include "support/MappedFiles.h"

#include <QTest>

// Covers are decoded on a worker of a playing program: only what a cover needs is loaded.
class TestCoverImage : public QObject {
    Q_OBJECT

private slots:
    void loadsNoImageFormatPlugin_data();
    void loadsNoImageFormatPlugin();
    void formatIsTold_data();
    void formatIsTold();
};

namespace {

// Two by two red pixels.
const QByteArray
    kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
         "\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
         "\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49"
         "\x45\x4e\x44\xae\x42\x60\x82",
         73);
// One red pixel.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00"
                      "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      35);

} // namespace

void TestCoverImage::loadsNoImageFormatPlugin_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("png") << kPng << QSize(2, 2);
    // A file without an embedded picture.
    QTest::newRow("no picture") << QByteArray() << QSize(0, 0);
}

void TestCoverImage::loadsNoImageFormatPlugin()
{
#ifdef Q_OS_LINUX
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QCOMPARE(decodeCover(bytes, 100).size(), size);
    QVERIFY(isMapped("libQt6Gui"));
    QVERIFY(!isMapped("/imageformats/"));
#else
    QSKIP("reads /proc/self/maps");
#endif
}

void TestCoverImage::formatIsTold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << kPng << QSize(2, 2) << QByteArray("png");
    // Not known by its first bytes: Qt finds it out.
    QTest::newRow("gif") << kGif << QSize(1, 1) << QByteArray("gif");
}

// The format names the cached copy of an embedded cover.
void TestCoverImage::formatIsTold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QByteArray, format);
    QByteArray told;
    const QImage cover = decodeCover(bytes, 100, &told);
    QCOMPARE(cover.size(), size);
    QCOMPARE(cover.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(told, format);
}

QTEST_GUILESS_MAIN(TestCoverImage)
#include "tst_coverimage.moc"
