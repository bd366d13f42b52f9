/*
 * Tests a readable-file check on kinds of paths and on permissions, and checks that a folder
 * listing's names open their files whatever bytes the names hold. The rows of kinds_data name
 * files it first makes in the test's temporary folder. listedNamesOpen makes files from raw bytes,
 * lists the folder, and requires each listed name to be distinct and readable.
 */
#include "platform/FolderListing.h"
#include "platform/ReadableFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestReadableFile : public QObject {
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void unreadableFile();
    void listedNamesOpen_data();
    void listedNamesOpen();

private:
    // Lives as long as the test object, so the files made in kinds_data are still there when kinds
    // runs each row.
    QTemporaryDir dir;
};

void TestReadableFile::kinds_data()
{
    QVERIFY(dir.isValid());
    const QString d = dir.path() + u'/';
    // An empty file is enough, since the rows differ in the kind of entry, not in its content.
    QFile(d + u"plain.flac"_s).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(d + u"plain.flac"_s, d + u"link.flac"_s));
    // The target is never made, so the link leads nowhere.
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
    QTest::newRow("device") << u"/dev/null"_s << false;
    QTest::newRow("missing") << d + u"missing.flac"_s << false;
    QTest::newRow("empty path") << QString() << false;
    // The system would be given the path up to the NUL, a file that is readable.
    QTest::newRow("NUL in the path") << d + u"plain.flac"_s + QChar::Null + u".wav"_s << false;
}

void TestReadableFile::kinds()
{
    QFETCH(QString, path);
    QFETCH(bool, readable);
    QCOMPARE(isReadableFile(path), readable);
}

void TestReadableFile::unreadableFile()
{
    if (::geteuid() == 0)
        QSKIP("root reads files whatever their permissions");
    const QString path = dir.filePath(u"locked.flac"_s);
    QFile(path).open(QIODevice::WriteOnly);
    // With only the owner's write bit left, the file exists and is regular, so only the permission
    // can make it unreadable.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QVERIFY(!isReadableFile(path));
}

void TestReadableFile::listedNamesOpen_data()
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

void TestReadableFile::listedNamesOpen()
{
    QFETCH(QList<QByteArray>, names);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QByteArray &name : names) {
        const QByteArray path = QFile::encodeName(folder.path()) + '/' + name;
        // Names go to open(2) as bytes, so non-UTF-8 names reach the disk unchanged; O_EXCL fails
        // if a name already exists, so each name makes its own file.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    QStringList listed =
        FolderListing::readableFiles(folder.path(), [](const QString &) { return true; });
    QCOMPARE(listed.size(), names.size());
    // Two names read as the same text, such as both as U+FFFD, would leave fewer entries than
    // names here.
    listed.removeDuplicates();
    QCOMPARE(listed.size(), names.size());
    for (const QString &name : listed) {
        const QString path = folder.path() + u'/' + name;
        // QVERIFY2 prints the path that failed.
        QVERIFY2(isReadableFile(path), qPrintable(path));
    }
}

QTEST_GUILESS_MAIN(TestReadableFile)
#include "tst_readablefile.moc"
