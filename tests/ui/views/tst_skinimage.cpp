/*
 * Checks that loadPngResource finds a named PNG under a root directory and picks a variant that
 * matches the device pixel ratio. A missing file gives no value, while a file that exists but does
 * not decode still gives an image of zero size. initTestCase writes the broken files into a
 * temporary directory that the load_data rows point at, so it must run before them. A last test
 * reads the process's memory mappings to check that no image format plugin was loaded.
 */
#include "support/MappedFiles.h"
#include "ui/views/SkinImage.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSkinImage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void load_data();
    void load();
    void loadsNoImageFormatPlugin();

private:
    // Holds the broken files for the whole run; its path is only usable once initTestCase has
    // checked isValid.
    QTemporaryDir broken;
};

void TestSkinImage::initTestCase()
{
    QVERIFY(broken.isValid());
    QFile garbage(broken.filePath(u"142.png"_s));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x89PNG not really a picture");
    QFile empty(broken.filePath(u"IDB_PLAY.png"_s));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    // A sharp variant that does not decode must not hide the plain one.
    QFile badSharp(broken.filePath(u"IDB_OPEN@2x.png"_s));
    QVERIFY(badSharp.open(QIODevice::WriteOnly));
    badSharp.write("junk");
    // Copied, not saved: QImage::save loads image format plugins, which this test looks for.
    QVERIFY(QFile::copy(u":/skin/IDB_OPEN.png"_s, broken.filePath(u"IDB_OPEN.png"_s)));
}

void TestSkinImage::load_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("imageRatio");
    const QString skin = QString::fromUtf16(kSkinRoot);
    const QString temp = broken.path();
    QTest::newRow("logo") << skin << u"142"_s << 1.0 << true << QSize(316, 155) << 1.0;
    QTest::newRow("logo, scaled screen")
        << skin << u"142"_s << 2.0 << true << QSize(316, 155) << 2.0;
    QTest::newRow("bar background")
        << skin << u"IDB_BAR_BKG"_s << 1.0 << true << QSize(10, 36) << 1.0;
    // A missing name gives no value at all, so size and imageRatio in this row are never compared.
    QTest::newRow("missing") << skin << u"IDB_NONE"_s << 2.0 << false << QSize() << 1.0;
    // A file that exists but does not decode still gives a value: an image whose
    // device-independent size is 0 by 0.
    QTest::newRow("garbage") << temp << u"142"_s << 1.0 << true << QSize(0, 0) << 1.0;
    QTest::newRow("empty file") << temp << u"IDB_PLAY"_s << 1.0 << true << QSize(0, 0) << 1.0;
    // The @2x file exists for ratio 2.0 but is junk, so the plain 36 by 32 image is expected, with
    // ratio 1.0.
    QTest::newRow("broken sharp variant")
        << temp << u"IDB_OPEN"_s << 2.0 << true << QSize(36, 32) << 1.0;
}

void TestSkinImage::load()
{
    QFETCH(QString, root);
    QFETCH(QString, name);
    QFETCH(qreal, ratio);
    QFETCH(bool, exists);
    QFETCH(QSize, size);
    QFETCH(qreal, imageRatio);
    const std::optional<QImage> image = loadPngResource(root, name, ratio);
    QCOMPARE(image.has_value(), exists);
    if (!exists)
        return;
    // Device-independent size is the pixel size divided by the ratio, so the 2.0 logo row and the
    // 1.0 row both expect 316 by 155.
    QCOMPARE(image->deviceIndependentSize().toSize(), size);
    QCOMPARE(image->devicePixelRatio(), imageRatio);
}

// Every image above, good and broken, was read without loading a plugin: PNG is built into Qt,
// and each plugin mapped costs memory and start-up time.
void TestSkinImage::loadsNoImageFormatPlugin()
{
#ifdef Q_OS_LINUX
    QVERIFY(loadPngResource(u":/skin"_s, u"IDB_PLAY"_s).has_value());
    // Proves the probe works: a library that is surely loaded must be found, or the next check
    // would pass without meaning anything.
    QVERIFY(isMapped("libQt6Gui"));
    QVERIFY(!isMapped("/imageformats/"));
#else
    QSKIP("reads /proc/self/maps");
#endif
}

QTEST_MAIN(TestSkinImage)
#include "tst_skinimage.moc"
