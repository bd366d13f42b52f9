/*
 * Checks RegularFile against the kinds of path a folder listing can hand it. Only plain files and
 * links to them count as readable, and nothing that could block or is not a file is opened. Reads
 * are clamped to the size seen at open, and whole-file reads stop at a byte limit. Every slot
 * shares one temporary folder: kinds_data creates its files there, and writeDigits rewrites a
 * ten-byte file before each read test. The last slot creates names from raw bytes, lists them
 * through FolderListing, and expects each listed name to open again.
 */
#include "platform/FolderListing.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestRegularFile : public QObject {
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void unreadableFile();
    void reads_data();
    void reads();
    void changedWhileOpen_data();
    void changedWhileOpen();
    void readAllUpToTheLimit_data();
    void readAllUpToTheLimit();
    void listedNamesOpen_data();
    void listedNamesOpen();

private:
    // Lives as long as the test object, so the files that kinds_data creates are still there when
    // kinds runs, and every slot writes into the same folder.
    QTemporaryDir dir;
};

void TestRegularFile::kinds_data()
{
    QVERIFY(dir.isValid());
    const QString d = dir.path() + u'/';
    // Opened for writing only to create an empty regular file; the expectation for this row does
    // not depend on the file's size.
    QFile(d + u"plain.flac"_s).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(d + u"plain.flac"_s, d + u"link.flac"_s));
    // The target gone.flac is never created, so this link leads nowhere.
    QVERIFY(QFile::link(d + u"gone.flac"_s, d + u"dangling.flac"_s));
    QVERIFY(::mkfifo(QFile::encodeName(d + u"pipe.flac"_s).constData(), 0600) == 0);

    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("readable");
    QTest::newRow("regular file") << d + u"plain.flac"_s << true;
    QTest::newRow("link to a file") << d + u"link.flac"_s << true;
    QTest::newRow("dangling link") << d + u"dangling.flac"_s << false;
    // Opening a FIFO for reading would wait for a writer for ever.
    QTest::newRow("fifo") << d + u"pipe.flac"_s << false;
    QTest::newRow("directory") << dir.path() << false;
    // A character device can be opened but is not a regular file, so this row expects it to be
    // refused.
    QTest::newRow("device") << u"/dev/null"_s << false;
    QTest::newRow("missing") << d + u"missing.flac"_s << false;
    QTest::newRow("empty path") << QString() << false;
    // The system would be given the path up to the NUL, a file that is readable.
    QTest::newRow("NUL in the path") << d + u"plain.flac"_s + QChar::Null + u".wav"_s << false;
}

void TestRegularFile::kinds()
{
    QFETCH(QString, path);
    QFETCH(bool, readable);
    // The static check and the constructor must agree on every row, so a path that passes one must
    // pass the other.
    QCOMPARE(RegularFile::isReadable(path), readable);
    QCOMPARE(RegularFile(path).isOpen(), readable);
}

void TestRegularFile::unreadableFile()
{
    // Permission bits do not stop root, so the expectation below holds only for other users.
    if (::geteuid() == 0)
        QSKIP("root reads files whatever their permissions");
    const QString path = dir.filePath(u"locked.flac"_s);
    QFile(path).open(QIODevice::WriteOnly);
    // Only the owner's write bit is left, so opening the file for reading is denied.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QVERIFY(!RegularFile::isReadable(path));
}

namespace {

const QByteArray kDigits = "0123456789";

QString writeDigits(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"digits.flac"_s);
    QFile file(path);
    // An empty path signals failure, and each caller verifies the result is not empty before using
    // it.
    if (!file.open(QIODevice::WriteOnly) || file.write(kDigits) != kDigits.size())
        return {};
    return path;
}

} // namespace

void TestRegularFile::reads_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("whole") << 0LL << 10LL << kDigits;
    QTest::newRow("middle") << 3LL << 4LL << QByteArray("3456");
    // Offset 8 of the ten-byte file leaves two bytes, so the read is cut to 8 and 9 rather than
    // failing.
    QTest::newRow("across the end") << 8LL << 10LL << QByteArray("89");
    QTest::newRow("at the end") << 10LL << 1LL << QByteArray();
    QTest::newRow("beyond the end") << 20LL << 5LL << QByteArray();
    // A negative offset, like a negative length below, gives empty bytes rather than an error.
    QTest::newRow("before the start") << -1LL << 5LL << QByteArray();
    QTest::newRow("nothing") << 0LL << 0LL << QByteArray();
    QTest::newRow("less than nothing") << 0LL << -1LL << QByteArray();
    // Never a buffer of that size: the file's own size bounds it.
    QTest::newRow("huge length") << 2LL << (qint64(1) << 62) << QByteArray("23456789");
}

void TestRegularFile::reads()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(QByteArray, bytes);
    const QString path = writeDigits(dir);
    QVERIFY(!path.isEmpty());
    const RegularFile file(path);
    QVERIFY(file.isOpen());
    // The reported size is the ten bytes written, which bounds every read in the data rows.
    QCOMPARE(file.size(), kDigits.size());
    QCOMPARE(file.read(offset, length), bytes);
}

void TestRegularFile::changedWhileOpen_data()
{
    QTest::addColumn<qint64>("resizeTo");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("shrunk") << 4LL << QByteArray("0123");
    QTest::newRow("emptied") << 0LL << QByteArray();
    // The size seen at open bounds what is read.
    QTest::newRow("grown") << 4096LL << kDigits;
}

void TestRegularFile::changedWhileOpen()
{
    QFETCH(qint64, resizeTo);
    QFETCH(QByteArray, bytes);
    const QString path = writeDigits(dir);
    QVERIFY(!path.isEmpty());
    const RegularFile file(path);
    QVERIFY(file.isOpen());
    // The file is resized through its path after it was opened, while the same RegularFile keeps
    // it open.
    QVERIFY(QFile::resize(path, resizeTo));
    // Asks for far more than any case holds: shrunk to 4 yields 0123, emptied yields nothing, and
    // grown to 4096 still yields only the ten digits.
    QCOMPARE(file.read(0, 4096), bytes);
}

void TestRegularFile::readAllUpToTheLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<std::optional<QByteArray>>("bytes");
    QTest::newRow("at the limit") << u"digits.flac"_s << 10LL << std::optional(kDigits);
    QTest::newRow("under it") << u"digits.flac"_s << 100LL << std::optional(kDigits);
    // Nine allowed bytes against a ten-byte file give no value at all, not the first nine bytes.
    QTest::newRow("a byte over") << u"digits.flac"_s << 9LL << std::optional<QByteArray>();
    // The folder exists but is not a regular file, so nothing is returned despite the generous
    // limit.
    QTest::newRow("a folder") << u"."_s << 100LL << std::optional<QByteArray>();
}

void TestRegularFile::readAllUpToTheLimit()
{
    QFETCH(QString, name);
    QFETCH(qint64, maxBytes);
    QFETCH(std::optional<QByteArray>, bytes);
    QVERIFY(!writeDigits(dir).isEmpty());
    QCOMPARE(RegularFile::readAll(dir.filePath(name), maxBytes), bytes);
}

void TestRegularFile::listedNamesOpen_data()
{
    // Files' names as the file system holds them: bytes, UTF-8 or not.
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::newRow("UTF-8") << QList<QByteArray>{"\xc3\xa9t\xc3\xa9 \xe2\x99\xab.flac"};
    QTest::newRow("Latin-1") << QList<QByteArray>{"Caf\xe9.flac"};
    QTest::newRow("a sequence cut short") << QList<QByteArray>{"ab\xe2\x82.flac"};
    QTest::newRow("an encoded surrogate") << QList<QByteArray>{"\xed\xb3\xa9.flac"};
    QTest::newRow("a leading byte order mark") << QList<QByteArray>{"\xef\xbb\xbf.flac"};
    // Beside the name its bytes would be replaced by, U+FFFD: each opens itself.
    QTest::newRow("Latin-1 beside U+FFFD")
        << QList<QByteArray>{"Caf\xe9.flac", "Caf\xef\xbf\xbd.flac"};
}

void TestRegularFile::listedNamesOpen()
{
    QFETCH(QList<QByteArray>, names);
    // A fresh folder for each row, so the listing holds exactly the names created here.
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QByteArray &name : names) {
        // The path is built as bytes, so each name reaches the file system unchanged, without
        // passing through QString.
        const QByteArray path = QFile::encodeName(folder.path()) + '/' + name;
        // O_EXCL makes creation fail if two names of one row were the same file, so each row
        // really holds that many distinct files.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    QStringList listed =
        FolderListing::readableFiles(folder.path(), [](const QString &) { return true; });
    // One listed entry is expected for each created file, with none dropped because of its
    // encoding.
    QCOMPARE(listed.size(), names.size());
    // If two distinct byte names decoded to the same string, removing duplicates would shrink the
    // list and fail the next comparison.
    listed.removeDuplicates();
    QCOMPARE(listed.size(), names.size());
    for (const QString &name : listed) {
        const QString path = folder.path() + u'/' + name;
        // Each decoded name must turn back into bytes that open that very file, so a name that
        // does not survive the round trip fails here.
        QVERIFY2(RegularFile::isReadable(path), qPrintable(path));
    }
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
