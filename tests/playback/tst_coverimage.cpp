#include "playback/tags/CoverImage.h"
#include "support/DeclaredPictures.h"
#include "support/MappedFiles.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

// Covers are decoded on a worker of a playing program: only what a cover needs is loaded.
class TestCoverImage : public QObject {
    Q_OBJECT

private slots:
    void loadsNoImageFormatPlugin_data();
    void loadsNoImageFormatPlugin();
    void formatIsTold_data();
    void formatIsTold();
    void declaredSizeIsMeasured_data();
    void declaredSizeIsMeasured();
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

void TestCoverImage::declaredSizeIsMeasured_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");
    using DeclaredPictures::jpeg;
    QTest::newRow("3000 x 3000 progressive JPEG") << jpeg(3000, true) << true;
    QTest::newRow("6000 x 6000 baseline JPEG") << jpeg(6000, false) << true;
    QTest::newRow("6000 x 6000 progressive JPEG") << jpeg(6000, true) << false;
    QTest::newRow("30000 x 30000 progressive JPEG") << jpeg(30000, true) << false;
    QTest::newRow("65000 x 65000 PNG") << DeclaredPictures::png(65000) << false;
    // libjpeg passes over stray bytes before a marker; a frame header not found is taken to be
    // the costliest there is.
    QByteArray stray = jpeg(3000, true);
    stray.insert(stray.indexOf("\xff\xc2"), '\0');
    QTest::newRow("3000 x 3000 progressive JPEG, stray bytes before its frame") << stray << false;
    // Decoded whole, 8 bytes a pixel, before it is scaled.
    QImage deep(3000, 3000, QImage::Format_RGBA64);
    deep.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(deep.save(&buffer, "PNG"));
    QTest::newRow("3000 x 3000 PNG of 16 bits a channel") << png << false;
}

// A picture is measured before it is decoded: past what a decoder of its format would hold, it
// is refused, and a large one that decodes in little memory is not.
void TestCoverImage::declaredSizeIsMeasured()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    QVERIFY(!bytes.isEmpty());
    const QImage cover = decodeCover(bytes, 100);
    QCOMPARE(!cover.isNull(), decodes);
    if (decodes)
        QCOMPARE(cover.size(), QSize(100, 100));
}

QTEST_GUILESS_MAIN(TestCoverImage)
#include "tst_coverimage.moc"
