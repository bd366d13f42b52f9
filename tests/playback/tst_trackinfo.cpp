/*
 * Tests the FLAC tag reader against fixtures made with FlacFixture and metaflac in a fresh
 * temporary folder for each case. It covers tags and length, the order in which embedded and
 * folder pictures become the cover, the cache of embedded covers, and malformed or hostile input.
 * Hand-built blocks from FlacBlocks and pictures with huge declared sizes from DeclaredPictures
 * are spliced into the files for the bad cases. Reads that might hang go through readWithin, and
 * badInput measures the process's peak resident memory from /proc around the read. Covers are
 * solid colours, so one pixel tells which picture was picked.
 */
#include "playback/tags/FlacMetadata.h"
#include "playback/tags/TrackInfoReader.h"
#include "support/DeclaredPictures.h"
#include "support/FlacBlocks.h"
#include "support/FlacFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace FlacBlocks;

namespace {

// Passed as the second argument of every readTrackInfo call here.
constexpr int kMaxSide = 2048;
// Each pair of these colours differs by more than 8 steps in at least one channel, so a sampled
// pixel shows which picture it came from, even after JPEG shifts it.
const QColor kFront(200, 30, 40);
const QColor kOther(30, 160, 60);
const QColor kFolder(40, 60, 210);
const QColor kSecondFolder(220, 200, 20);

bool nearColor(const QColor &a, const QColor &b)
{
    // JPEG shifts a solid colour by a few steps.
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 &&
           qAbs(a.blue() - b.blue()) <= 8;
}

// Encodes an image of one colour into bytes of the given Qt image format, a 64 × 48 PNG by
// default.
QByteArray solidImage(const QColor &color, const char *format = "PNG", QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
qint64 memoryKiB(QByteArrayView field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // Reads until readLine returns an empty array at the end. A line such as "VmRSS:   12345 kB"
    // yields 12345.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // Requiring ':' right after the name keeps a field from matching a longer name that begins
        // with it.
        if (line.startsWith(field) && line.at(field.size()) == ':')
            return line.sliced(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Sets the peak resident size (VmHWM) back to the resident size of now, so that a case's peak
// is its own and not that of whatever ran before it.
bool resetPeakMemory()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Reads on a thread of its own, so that a read that hangs fails the test instead of stopping it.
std::optional<TrackInfo> readWithin(const QString &path, int seconds)
{
    TrackInfo info;
    // The thread writes into info by reference, and the wait joins it before info is returned.
    std::unique_ptr<QThread> reader(
        QThread::create([&info, path] { info = readTrackInfo(path, kMaxSide); }));
    reader->start();
    if (!reader->wait(QDeadlineTimer(seconds * 1000))) {
        // Left to finish on its own; the test has failed.
        reader.release();
        return std::nullopt;
    }
    return info;
}

} // namespace

class TestTrackInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsTags();
    void lengthFromTheHeaderAlone_data();
    void lengthFromTheHeaderAlone();
    void coverOrder_data();
    void coverOrder();
    void coverThatDoesNotDecodeIsPassedOver_data();
    void coverThatDoesNotDecodeIsPassedOver();
    void embeddedCoverCachedOncePerAlbum();
    void badInput_data();
    void badInput();

private:
    QString makeFile(const QString &name, const QStringList &metaflacArguments = {});
    QString importPicture(int type, const QColor &color);

    // Kept in an optional so that init can put a new empty folder in its place for each case,
    // removing the previous one.
    std::optional<QTemporaryDir> dir;
};

void TestTrackInfo::initTestCase()
{
    // Test mode moves the standard cache location away from the user's own, and the cover cache is
    // written there.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTrackInfo::init()
{
    dir.emplace();
    QVERIFY(dir->isValid());
    // Each case starts with an empty cover cache, so that a cover cached by an earlier case cannot
    // be found.
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
}

QString TestTrackInfo::makeFile(const QString &name, const QStringList &metaflacArguments)
{
    const QString path = dir->filePath(name);
    // Writes a one-second fixture. An empty path tells the caller that writing or tagging failed.
    if (!FlacFixture::write(path, 1))
        return {};
    if (!metaflacArguments.isEmpty() && !FlacFixture::tag(path, metaflacArguments))
        return {};
    return path;
}

// The argument that embeds a solid picture of that type (3: front cover, 0: other).
QString TestTrackInfo::importPicture(int type, const QColor &color)
{
    // The colour's hex name without its '#' names the image, so each colour has its own file.
    const QString image = dir->filePath(u"picture-%1.png"_s.arg(color.name().mid(1)));
    writeFile(image, solidImage(color));
    // The empty fields between the type and the file are left for metaflac to fill in from the
    // image.
    return u"--import-picture-from=%1||||%2"_s.arg(type).arg(image);
}

void TestTrackInfo::readsTags()
{
    // TITLE is set three times and only the first is expected back. The lowercase album key is
    // still read as the album, and "3/5" yields track 3.
    const QString path = makeFile(
        u"tagged.flac"_s, {u"--set-tag=TITLE=Still Water"_s, u"--set-tag=ARTIST=Sonexa Demo"_s,
                           u"--set-tag=ALBUMARTIST=Various"_s, u"--set-tag=album=First Light"_s,
                           u"--set-tag=TRACKNUMBER=3/5"_s, u"--set-tag=DISCNUMBER=2"_s,
                           u"--set-tag=DATE=2024-05-01"_s, u"--set-tag=GENRE=Ambient"_s,
                           u"--set-tag=TITLE=Second title"_s, u"--set-tag=TITLE=Ü – 日本"_s});
    QVERIFY(!path.isEmpty());
    const TrackInfo info = readTrackInfo(path, kMaxSide);
    QCOMPARE(info.path, path);
    QCOMPARE(info.title, u"Still Water"_s);
    QCOMPARE(info.artist, u"Sonexa Demo"_s);
    QCOMPARE(info.albumArtist, u"Various"_s);
    QCOMPARE(info.album, u"First Light"_s);
    QCOMPARE(info.trackNumber, 3);
    QCOMPARE(info.discNumber, 2);
    QCOMPARE(info.date, u"2024-05-01"_s);
    QCOMPARE(info.genre, u"Ambient"_s);
    // The fixture is one second long.
    QCOMPARE(info.lengthMs, 1000);
    QVERIFY(info.hasTags);
    QVERIFY(info.cover.isNull());
    QVERIFY(info.coverPath.isEmpty());

    // sox's own comment is no tag of ours; UTF-8 comes through as written.
    const QString plain = makeFile(u"plain.flac"_s);
    QVERIFY(!readTrackInfo(plain, kMaxSide).hasTags);
    const QString unicode = makeFile(u"unicode.flac"_s, {u"--set-tag=TITLE=Ü – 日本"_s});
    QCOMPARE(readTrackInfo(unicode, kMaxSide).title, u"Ü – 日本"_s);
}

void TestTrackInfo::lengthFromTheHeaderAlone_data()
{
    // What is done to a 1 s FLAC file, and the length then read.
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("lengthMs");
    QTest::newRow("none") << QString() << 1000LL;
    QTest::newRow("tags and a picture") << u"tags"_s << 1000LL;
    // Zeroed total samples mean an unknown length, which reads as 0.
    QTest::newRow("total samples unknown") << u"unknown"_s << 0LL;
    QTest::newRow("cut inside the stream information") << u"cut"_s << 0LL;
    QTest::newRow("not FLAC") << u"text"_s << 0LL;
    // A FIFO in the file's place, with nothing writing to it.
    QTest::newRow("a FIFO") << u"fifo"_s << 0LL;
    QTest::newRow("gone") << u"gone"_s << 0LL;
}

// The length read from the stream information alone, as a resumed file is sought before it
// plays, is the one the whole metadata gives.
void TestTrackInfo::lengthFromTheHeaderAlone()
{
    QFETCH(QString, change);
    QFETCH(qint64, lengthMs);
    const QString path =
        change == u"tags"
            ? makeFile(u"a.flac"_s, {u"--set-tag=TITLE=A"_s, importPicture(3, kFront)})
            : makeFile(u"a.flac"_s);
    QVERIFY(!path.isEmpty());
    QFile file(path);
    if (change == u"unknown") {
        // The 36-bit total sample count ends the stream information's eighteenth byte.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Offset 8 skips the 4-byte fLaC marker and the first block's 4-byte header. Byte 13 of
        // the stream information holds the top 4 bits of the sample count in its low nibble.
        QVERIFY(file.seek(8 + 13));
        // Keeps the high nibble, which belongs to the field before the count, and clears the low
        // one along with the next four bytes.
        const char top = char(file.peek(1).at(0) & 0xf0);
        QVERIFY(file.write(QByteArray(1, top) + QByteArray(4, '\0')) == 5);
    } else if (change == u"cut") {
        // Ends the file 20 bytes into the 34-byte stream information.
        QVERIFY(file.resize(8 + 20));
    } else if (change == u"text") {
        QVERIFY(file.remove() &&
                writeFile(path, "not a FLAC file at all, but long enough to read"));
    } else if (change == u"fifo") {
        QVERIFY(file.remove());
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (change == u"gone") {
        QVERIFY(file.remove());
    }
    file.close();
    // The header-only read and the full metadata read must agree on every row.
    QCOMPARE(FlacMetadata::readLengthMs(path), lengthMs);
    QCOMPARE(FlacMetadata::read(path).info.lengthMs, lengthMs);
}

void TestTrackInfo::coverOrder_data()
{
    QTest::addColumn<QList<int>>("embedded"); // picture types, in the file's order
    QTest::addColumn<QStringList>("folderFiles");
    QTest::addColumn<QColor>("expected");      // invalid: no cover
    QTest::addColumn<QString>("expectedFile"); // the folder's file, or empty: the cache

    const QColor none;
    // Embedded pictures come before the folder's files. A front cover (type 3) wins over a picture
    // of another type (0), whatever their order in the file.
    QTest::newRow("front cover after another picture")
        << QList<int>{0, 3} << QStringList{u"cover.png"_s} << kFront << QString();
    // An embedded picture of type 4 still beats the folder's cover.png.
    QTest::newRow("another picture before the folder's")
        << QList<int>{4} << QStringList{u"cover.png"_s} << kOther << QString();
    QTest::newRow("folder's cover")
        << QList<int>{} << QStringList{u"cover.png"_s} << kFolder << u"cover.png"_s;
    // Among folder files, cover comes before folder and folder before front. The first file
    // listed, coloured kFolder, must win.
    QTest::newRow("cover before folder")
        << QList<int>{} << QStringList{u"cover.jpg"_s, u"folder.png"_s} << kFolder
        << u"cover.jpg"_s;
    QTest::newRow("folder before front")
        << QList<int>{} << QStringList{u"folder.jpeg"_s, u"front.png"_s} << kFolder
        << u"folder.jpeg"_s;
    QTest::newRow("any case") << QList<int>{} << QStringList{u"FrOnT.JPG"_s} << kFolder
                              << u"FrOnT.JPG"_s;
    // A .gif name is not looked at, and neither are covers.jpg or back.png. The gif is written as
    // BMP data.
    QTest::newRow("other names and types")
        << QList<int>{} << QStringList{u"cover.gif"_s, u"covers.jpg"_s, u"back.png"_s} << none
        << QString();
    QTest::newRow("nothing") << QList<int>{} << QStringList{} << none << QString();
}

void TestTrackInfo::coverOrder()
{
    QFETCH(QList<int>, embedded);
    QFETCH(QStringList, folderFiles);
    QFETCH(QColor, expected);
    QFETCH(QString, expectedFile);

    QStringList arguments{u"--set-tag=ALBUM=Order"_s};
    for (int type : embedded)
        arguments << importPicture(type, type == 3 ? kFront : kOther);
    const QString path = makeFile(u"track.flac"_s, arguments);
    QVERIFY(!path.isEmpty());
    // The first file listed has the folder's colour, the others another.
    for (const QString &name : folderFiles) {
        // The format follows the extension, except that a .gif name gets BMP bytes.
        const char *format = name.endsWith(u"png"_s, Qt::CaseInsensitive)   ? "PNG"
                             : name.endsWith(u"gif"_s, Qt::CaseInsensitive) ? "BMP"
                                                                            : "JPEG";
        // Only the first file listed gets kFolder, so the expected colour shows which file was
        // chosen.
        const QColor color = name == folderFiles.first() ? kFolder : kSecondFolder;
        QVERIFY(writeFile(dir->filePath(name), solidImage(color, format)));
    }

    const TrackInfo info = readTrackInfo(path, kMaxSide);
    if (!expected.isValid()) {
        QVERIFY(info.cover.isNull());
        QVERIFY(info.coverPath.isEmpty());
        return;
    }
    QVERIFY(!info.cover.isNull());
    QVERIFY2(nearColor(info.cover.pixelColor(10, 10), expected),
             qPrintable(info.cover.pixelColor(10, 10).name()));
    // An embedded cover is handed out as a file in the cache rather than one in the album's
    // folder.
    if (expectedFile.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QVERIFY2(info.coverPath.startsWith(cache + u'/'), qPrintable(info.coverPath));
    } else {
        QCOMPARE(info.coverPath, dir->filePath(expectedFile));
    }
    // Whoever is handed the path finds the same picture there.
    const QImage onDisk(info.coverPath);
    QVERIFY(!onDisk.isNull());
    QVERIFY(nearColor(onDisk.pixelColor(10, 10), expected));
}

void TestTrackInfo::coverThatDoesNotDecodeIsPassedOver_data()
{
    // What each of the folder's cover files holds, and the one that shows (empty: none).
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("contents"); // "garbage", "oversized", "bomb" or "good"
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("garbage cover.jpg before folder.png")
        << QStringList{u"cover.jpg"_s, u"folder.png"_s} << QStringList{u"garbage"_s, u"good"_s}
        << u"folder.png"_s;
    QTest::newRow("cover.jpg over the size limit before folder.png")
        << QStringList{u"cover.jpg"_s, u"folder.png"_s} << QStringList{u"oversized"_s, u"good"_s}
        << u"folder.png"_s;
    QTest::newRow("30000 x 30000 cover.jpg before front.png")
        << QStringList{u"cover.jpg"_s, u"front.png"_s} << QStringList{u"bomb"_s, u"good"_s}
        << u"front.png"_s;
    // front.png and folder.jpg both decode, and folder.jpg is expected, so folder ranks above
    // front. The garbage cover.jpeg between them is skipped.
    QTest::newRow("the best of two that decode")
        << QStringList{u"front.png"_s, u"cover.jpeg"_s, u"folder.jpg"_s}
        << QStringList{u"good"_s, u"garbage"_s, u"good"_s} << u"folder.jpg"_s;
    QTest::newRow("none decodes") << QStringList{u"cover.png"_s, u"folder.jpg"_s}
                                  << QStringList{u"garbage"_s, u"oversized"_s} << QString();
}

void TestTrackInfo::coverThatDoesNotDecodeIsPassedOver()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, contents);
    QFETCH(QString, expectedFile);
    const QString path = makeFile(u"track.flac"_s);
    QVERIFY(!path.isEmpty());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString file = dir->filePath(names[i]);
        const QString &content = contents[i];
        // Only names ending in png get PNG bytes; the rest get JPEG.
        const char *format = names[i].endsWith(u"png"_s) ? "PNG" : "JPEG";
        if (content == u"garbage") {
            QVERIFY(writeFile(file, "\xff\xd8\xff but nothing a decoder could use"));
        } else if (content == u"oversized") {
            // A picture that would decode, made longer than a cover is read.
            QVERIFY(writeFile(file, solidImage(kSecondFolder, format)));
            QVERIFY(QFile::resize(file, FlacMetadata::kMaxPictureBytes + 1));
        } else if (content == u"bomb") {
            // The same declared 30000 × 30000 progressive JPEG that badInput uses for its bombs.
            QVERIFY(writeFile(file, DeclaredPictures::jpeg(30000, true)));
        } else {
            // The expected file gets kFolder and any other good file kSecondFolder, so the final
            // colour check shows the right file was decoded.
            QVERIFY(writeFile(
                file, solidImage(file.endsWith(expectedFile) ? kFolder : kSecondFolder, format)));
        }
    }
    // A minute is allowed for the read; past it the case fails instead of hanging.
    const std::optional<TrackInfo> info = readWithin(path, 60);
    QVERIFY2(info, "the read did not end");
    if (expectedFile.isEmpty()) {
        QVERIFY(info->cover.isNull());
        QVERIFY(info->coverPath.isEmpty());
        return;
    }
    QCOMPARE(info->coverPath, dir->filePath(expectedFile));
    QVERIFY(nearColor(info->cover.pixelColor(10, 10), kFolder));
}

void TestTrackInfo::embeddedCoverCachedOncePerAlbum()
{
    const QString picture = importPicture(3, kFront);
    const QString first = makeFile(u"1.flac"_s, {u"--set-tag=ALBUM=One"_s, picture});
    const QString second = makeFile(u"2.flac"_s, {u"--set-tag=ALBUM=One"_s, picture});
    const QString otherAlbum = makeFile(u"3.flac"_s, {u"--set-tag=ALBUM=Two"_s, picture});
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !otherAlbum.isEmpty());

    // The first read writes the cover into the cache, and its modification time is noted.
    const QString cached = readTrackInfo(first, kMaxSide).coverPath;
    QVERIFY(QFileInfo(cached).isFile());
    const QDateTime written = QFileInfo(cached).lastModified();
    // Another track of the same album gets the same path, and the cached file is not written
    // again.
    QCOMPARE(readTrackInfo(second, kMaxSide).coverPath, cached);
    QCOMPARE(QFileInfo(cached).lastModified(), written);
    // The same picture under another album name gets a cache file of its own.
    const QString other = readTrackInfo(otherAlbum, kMaxSide).coverPath;
    QVERIFY(QFileInfo(other).isFile());
    QVERIFY(other != cached);
    // A cache that cannot be written costs the path, not the cover.
    QDir(QFileInfo(cached).absolutePath()).removeRecursively();
    QVERIFY(writeFile(QFileInfo(cached).absolutePath(), "a file where the folder should be"));
    const TrackInfo unwritable = readTrackInfo(first, kMaxSide);
    QVERIFY(!unwritable.cover.isNull());
    QVERIFY(unwritable.coverPath.isEmpty());
}

// Each kind of damage that badInput applies, either to a file tagged TITLE=Kept or to its folder.
enum class Bad {
    PictureBeyondFile,
    PictureDataBeyondBlock,
    SixtyMegabytePicture,
    PictureOver16MB,
    UndecodablePicture,
    EmbeddedJpegBomb,
    FolderJpegBomb,
    EmbeddedPngBomb,
    FolderPngBomb,
    FolderProgressiveJpeg6000,
    HugeComment,
    SixteenMegabyteTitle,
    TitleCutInsideACharacter,
    NulInsideTitle,
    PaddingBlocksBeforeComments,
    InvalidUtf8,
    CoverIsDirectory,
    CoverIsFifo,
    UnreadableFolder,
    FileVanished,
    CutInsidePicture,
};

void TestTrackInfo::badInput_data()
{
    QTest::addColumn<Bad>("bad");
    QTest::addColumn<QString>("title"); // what of the tags must still come through
    // An empty expected title means nothing of the tags is expected back, not even Kept.
    QTest::newRow("picture block longer than the file") << Bad::PictureBeyondFile << QString();
    QTest::newRow("picture data longer than its block") << Bad::PictureDataBeyondBlock << u"Kept"_s;
    QTest::newRow("60 MB picture") << Bad::SixtyMegabytePicture << QString();
    QTest::newRow("picture over 16 MB") << Bad::PictureOver16MB << u"Kept"_s;
    QTest::newRow("picture Qt cannot decode") << Bad::UndecodablePicture << u"Kept"_s;
    QTest::newRow("embedded 30000 x 30000 progressive JPEG") << Bad::EmbeddedJpegBomb << u"Kept"_s;
    QTest::newRow("30000 x 30000 progressive cover.jpg") << Bad::FolderJpegBomb << u"Kept"_s;
    QTest::newRow("embedded 65000 x 65000 PNG") << Bad::EmbeddedPngBomb << u"Kept"_s;
    QTest::newRow("65000 x 65000 cover.png") << Bad::FolderPngBomb << u"Kept"_s;
    // Within the pixels a cover may have, past the coefficients a decoder may hold.
    QTest::newRow("6000 x 6000 progressive cover.jpg")
        << Bad::FolderProgressiveJpeg6000 << u"Kept"_s;
    QTest::newRow("1 MB comment") << Bad::HugeComment << u"Kept"_s;
    // The first title of the file: cut where it is read, at a character's start.
    QTest::newRow("16 MB title") << Bad::SixteenMegabyteTitle
                                 << QString(FlacMetadata::kMaxTagBytes, u'x');
    // With a limit of 8 bytes, for instance, "x" and three é take 7 bytes and the eighth byte
    // starts a fourth é. That partial é is dropped, leaving "x" and 8/2 − 1 é.
    QTest::newRow("title cut inside a character")
        << Bad::TitleCutInsideACharacter
        << u"x"_s + QString(FlacMetadata::kMaxTagBytes / 2 - 1, u'\u00e9');
    QTest::newRow("NUL inside the title") << Bad::NulInsideTitle << u"Before"_s;
    QTest::newRow("2,000 padding blocks before the comments")
        << Bad::PaddingBlocksBeforeComments << u"Kept"_s;
    // Each invalid byte becomes U+FFFD: \xC3 followed by '(' starts no complete character, and
    // \xFF is never valid UTF-8.
    QTest::newRow("invalid UTF-8") << Bad::InvalidUtf8 << u"Caf\uFFFD( \uFFFD ok"_s;
    QTest::newRow("cover.jpg is a directory") << Bad::CoverIsDirectory << u"Kept"_s;
    QTest::newRow("cover.jpg is a FIFO") << Bad::CoverIsFifo << u"Kept"_s;
    QTest::newRow("folder cannot be listed") << Bad::UnreadableFolder << u"Kept"_s;
    QTest::newRow("file vanished") << Bad::FileVanished << QString();
    QTest::newRow("file cut inside a picture") << Bad::CutInsidePicture << QString();
}

void TestTrackInfo::badInput()
{
    QFETCH(Bad, bad);
    QFETCH(QString, title);
    // Every case starts from a file whose own title is Kept.
    const QString path = makeFile(u"bad.flac"_s, {u"--set-tag=TITLE=Kept"_s});
    QVERIFY(!path.isEmpty());
    const QByteArray png = solidImage(kFront);
    switch (bad) {
    case Bad::PictureBeyondFile:
        // Type 6 is a FLAC PICTURE block. This one declares 10,000,000 bytes, far more than the
        // file holds.
        QVERIFY(insertBlock(path, 6, 10'000'000, pictureBody(3, png, png.size())));
        break;
    case Bad::PictureDataBeyondBlock: {
        // The picture claims 60,000,000 bytes of data, but the block is only as long as its body.
        const QByteArray body = pictureBody(3, png, 60'000'000);
        QVERIFY(insertBlock(path, 6, body.size(), body));
        break;
    }
    case Bad::SixtyMegabytePicture: {
        // The header's 24 bits say as much as they can; the picture says 60 MB, and has them.
        const QByteArray body = pictureBody(3, png, 60'000'000);
        // 0xFFFFFF, or 16,777,215, is the most a 24-bit block length can say, well short of
        // 60,000,000.
        QVERIFY(insertBlock(path, 6, 0xFFFFFF, body, 60'000'000 - png.size()));
        break;
    }
    case Bad::PictureOver16MB: {
        // A picture that would decode, padded past the limit: left unread, so no cover.
        constexpr quint32 kData = 16'500'000;
        const QByteArray body = pictureBody(3, png, kData);
        // The declared length is the body's fields before the picture data plus the 16,500,000
        // data bytes. The padding makes the data really that long.
        QVERIFY(insertBlock(path, 6, body.size() - png.size() + kData, body, kData - png.size()));
        break;
    }
    case Bad::UndecodablePicture: {
        const QByteArray body = pictureBody(3, "\x89PNG\r\n\x1a\n then nothing that decodes", 37);
        QVERIFY(insertBlock(path, 6, body.size(), body));
        break;
    }
    case Bad::EmbeddedJpegBomb:
    case Bad::EmbeddedPngBomb: {
        const QByteArray picture = bad == Bad::EmbeddedJpegBomb
                                       ? DeclaredPictures::jpeg(30000, true)
                                       : DeclaredPictures::png(65000);
        // The bombs are small files that only declare huge dimensions; under 1000 bytes shows that
        // nothing that large is actually stored.
        QVERIFY(picture.size() > 0 && picture.size() < 1000);
        const QByteArray body = pictureBody(3, picture, picture.size());
        QVERIFY(insertBlock(path, 6, body.size(), body));
        break;
    }
    case Bad::FolderJpegBomb:
        QVERIFY(writeFile(dir->filePath(u"cover.jpg"_s), DeclaredPictures::jpeg(30000, true)));
        break;
    case Bad::FolderPngBomb:
        QVERIFY(writeFile(dir->filePath(u"cover.png"_s), DeclaredPictures::png(65000)));
        break;
    case Bad::FolderProgressiveJpeg6000:
        QVERIFY(writeFile(dir->filePath(u"cover.jpg"_s), DeclaredPictures::jpeg(6000, true)));
        break;
    case Bad::SixteenMegabyteTitle:
    case Bad::TitleCutInsideACharacter:
    case Bad::NulInsideTitle: {
        // Before the file's own comments, so that its title is the first.
        const QByteArray planted =
            bad == Bad::SixteenMegabyteTitle ? QByteArray(16'000'000, 'x')
            : bad == Bad::NulInsideTitle
                ? QByteArray("Before\0after", 12)
                : "x" + QString(FlacMetadata::kMaxTagBytes, u'\u00e9').toUtf8();
        // The NUL row stores 12 bytes, so "after" follows the NUL inside the value. The 16 MB row
        // is 16,000,000 'x'.
        const QByteArray body = commentBody({"TITLE=" + planted});
        // Type 4 is the FLAC Vorbis comment block.
        QVERIFY(insertBlock(path, 4, body.size(), body));
        break;
    }
    case Bad::PaddingBlocksBeforeComments: {
        // 2,000 empty PADDING blocks in a row, then the file's own blocks.
        QByteArray more;
        // 1,999 headers here plus the block that insertBlock adds make 2,000.
        for (int i = 1; i < 2000; ++i)
            more += QByteArray("\x01\x00\x00\x00", 4);
        QVERIFY(insertBlock(path, 1, 0, more));
        break;
    }
    case Bad::HugeComment: {
        // metaflac refuses to write these two, so the block is made by hand.
        const QByteArray body = commentBody({"COMMENT=" + QByteArray(1 << 20, 'x')});
        // 1 << 20 gives a comment value of 1,048,576 bytes.
        QVERIFY(insertBlock(path, 4, body.size(), body));
        break;
    }
    case Bad::InvalidUtf8: {
        // The Kept title is removed first, so the only title left is the invalid one.
        QVERIFY(FlacFixture::tag(path, {u"--remove-tag=TITLE"_s}));
        const QByteArray body = commentBody({"TITLE=Caf\xC3( \xFF ok"});
        QVERIFY(insertBlock(path, 4, body.size(), body));
        break;
    }
    case Bad::CoverIsDirectory:
        QVERIFY(QDir(dir->path()).mkdir(u"cover.jpg"_s));
        break;
    case Bad::CoverIsFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(dir->filePath(u"cover.jpg"_s)).constData(), 0644), 0);
        break;
    case Bad::UnreadableFolder:
        if (::geteuid() == 0)
            QSKIP("root lists any folder");
        QVERIFY(writeFile(dir->filePath(u"cover.png"_s), solidImage(kFolder)));
        // The owner may enter the folder but not list it, so cover.png exists yet cannot be found
        // by listing.
        QVERIFY(QFile::setPermissions(dir->path(), QFile::ExeOwner));
        break;
    case Bad::FileVanished:
        QVERIFY(QFile::remove(path));
        break;
    case Bad::CutInsidePicture: {
        const QByteArray body = pictureBody(3, png, png.size());
        QVERIFY(insertBlock(path, 6, body.size(), body));
        // 42 is the marker, its block header and the 34-byte stream information, and 4 more is the
        // new block's header. The cut then falls halfway through the picture body.
        QVERIFY(QFile::resize(path, 42 + 4 + body.size() / 2));
        break;
    }
    }

    QVERIFY(resetPeakMemory());
    const qint64 startKiB = memoryKiB("VmRSS");
    const std::optional<TrackInfo> info = readWithin(path, 60);
    const qint64 peakKiB = memoryKiB("VmHWM");
    // Whole MiB between the resident size before the read and the peak during it. For example,
    // 50,000 KiB then 83,000 KiB gives 32 MiB, which fails the limit below.
    const qint64 grownMiB = (peakKiB - startKiB) / 1024;
    // Permissions are restored before any check can end the case, so that the temporary folder can
    // still be listed and removed.
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(info, "the read did not end");
    // No case may produce a cover, whether its picture was refused, failed to decode or could not
    // be found.
    QVERIFY(info->cover.isNull());
    QVERIFY(info->coverPath.isEmpty());
    QCOMPARE(info->title, title);
    // Sizes that could not be read would make any growth look small.
    QVERIFY(startKiB > 0 && peakKiB >= startKiB);
#ifndef __SANITIZE_ADDRESS__
    // Reading a 16 MB block whole, with its copy, would pass this; AddressSanitizer's
    // quarantine keeps freed blocks, so there the peak says nothing.
    QVERIFY2(grownMiB < 32, qPrintable(u"peak memory grew by %1 MiB"_s.arg(grownMiB)));
#else
    Q_UNUSED(grownMiB);
#endif
}

QTEST_GUILESS_MAIN(TestTrackInfo)
#include "tst_trackinfo.moc"
