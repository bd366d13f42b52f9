/*
 * Checks that the cover cache refuses a covers folder that someone else has planted. Each row
 * first lets cachedCoverPath write the cover into an empty cache, then rebuilds the covers folder,
 * plants one thing and asks again. The expected outcome is either no path at all, or the expected
 * path naming a regular file of the current user that holds exactly the picture. In every row, the
 * file a link points to and the folder around it stay as they were.
 */
#include "playback/tags/CoverCache.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kPicture("\x89PNG\r\n\x1a\n stands in for a cover: the cache does not decode it");
// Its content after the second call shows whether anything was written through a link.
const QByteArray kVictim("what a planted link points to, and must keep");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

enum class Plant {
    LinkAtTheFile,
    CoversIsALink,
    WrongContent,
    CoversWritableByOthers,
    FileOfAnotherUser,
};

// The folder of cached covers may be planted by someone else, as when the cache is, or lies in,
// a shared folder: nothing is written through a link, and no path is handed out that names
// anything but the picture, in a file of the user's own.
class TestCoverCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void plantedCacheIsNotTrusted_data();
    void plantedCacheIsNotTrusted();

private:
    // The same album and picture are used every time, so each call must resolve to the same cache
    // file.
    QString cachedPath() const
    {
        return cachedCoverPath(u"/music/album"_s, u"Album"_s, kPicture, "png");
    }

    // Optional so that init can replace them with fresh folders before each row; emplace destroys
    // the previous ones.
    std::optional<QTemporaryDir> cacheHome;
    std::optional<QTemporaryDir> elsewhere;
};

void TestCoverCache::init()
{
    cacheHome.emplace();
    elsewhere.emplace();
    QVERIFY(cacheHome->isValid() && elsewhere->isValid());
    // Points the cache location at the fresh folder, so no row sees another row's files.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome->path()));
}

void TestCoverCache::plantedCacheIsNotTrusted_data()
{
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<bool>("cached"); // whether a path comes back at all
    QTest::newRow("link at the cache file's name") << Plant::LinkAtTheFile << true;
    QTest::newRow("covers is a link to another folder") << Plant::CoversIsALink << false;
    QTest::newRow("cache file of the right size, other content") << Plant::WrongContent << true;
    QTest::newRow("covers writable by others") << Plant::CoversWritableByOthers << false;
    QTest::newRow("cache file of another user") << Plant::FileOfAnotherUser << true;
}

void TestCoverCache::plantedCacheIsNotTrusted()
{
    QFETCH(Plant, plant);
    QFETCH(bool, cached);

    // Where the cover goes when nothing is planted: found with a first write, then cleared.
    const QString expected = cachedPath();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(contentOf(expected), kPicture);
    const QString covers = QFileInfo(expected).absolutePath();
    // Cleared and made again, so each plant starts from an empty covers folder with the default
    // mode.
    QVERIFY(QDir(covers).removeRecursively());
    QVERIFY(QDir().mkdir(covers));

    const QString victim = elsewhere->filePath(u"victim"_s);
    QVERIFY(writeFile(victim, kVictim));
    switch (plant) {
    case Plant::LinkAtTheFile:
        QVERIFY(QFile::link(victim, expected));
        break;
    case Plant::CoversIsALink:
        QVERIFY(QDir(covers).removeRecursively());
        QVERIFY(QFile::link(elsewhere->path(), covers));
        break;
    case Plant::WrongContent: {
        QByteArray other = kPicture;
        // The file has the same size as the picture but a different last byte, so a check by size
        // alone would accept it.
        other[other.size() - 1] = '?';
        QVERIFY(writeFile(expected, other));
        break;
    }
    case Plant::CoversWritableByOthers:
        // Gives every user write permission on the folder that holds the cache file.
        QCOMPARE(::chmod(QFile::encodeName(covers).constData(), 0777), 0);
        break;
    case Plant::FileOfAnotherUser:
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QVERIFY(writeFile(expected, kPicture));
        // 65534 is the nobody user; without it this row cannot be set up.
        if (::chown(QFile::encodeName(expected).constData(), 65534, 65534) != 0)
            QSKIP("user 65534 (nobody) is not there to be given the file");
        break;
    }

    const QString path = cachedPath();
    QCOMPARE(contentOf(victim), kVictim);
    // The folder a link leads to must hold only the victim, so no cover was created there either.
    QCOMPARE(QDir(elsewhere->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"victim"_s});
    if (!cached) {
        QVERIFY2(path.isEmpty(), qPrintable(path));
        return;
    }
    QCOMPARE(path, expected);
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    // The file is owned by the current user and is not a link, so the planted file or link was
    // replaced rather than used.
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(contentOf(path), kPicture);
}

QTEST_GUILESS_MAIN(TestCoverCache)
#include "tst_covercache.moc"
