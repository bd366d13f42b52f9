#include "platform/SettingsStore.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void fileLocation_data();
    void fileLocation();
    void kinds_data();
    void kinds();
    void corruptFile_data();
    void corruptFile();
    void notAPlainFile_data();
    void notAPlainFile();
    void ownFileOnly();
    void syncSeesAnotherWriter();
};

namespace {

enum class Kind { Text, Binary, Number };

const QString kName = u"MAIN_WP"_s;

void writeFile(const QString &path, const QByteArray &contents)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

// The bytes of a file that holds kName as the number value.
QByteArray fileHolding(quint32 value)
{
    SettingsStore source(u"Source"_s, QString::number(value));
    if (!source.writeNumber(kName, value))
        return {};
    QFile file(source.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

mode_t typeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// The contents of a regular file; empty for anything else, which is never opened.
QByteArray contentsOf(const QString &path)
{
    return typeOf(path) == S_IFREG ? readAll(path) : QByteArray();
}

// What the program does with its settings: a store is opened and read as the program starts, a
// value written, and the file read again by a later store; and the warnings it printed.
struct Use {
    std::optional<quint32> read;
    bool written = false;
    std::optional<quint32> readAgain;
    QStringList warnings;
};

QDataStream &operator<<(QDataStream &out, const std::optional<quint32> &value)
{
    return out << value.has_value() << value.value_or(0);
}

QDataStream &operator>>(QDataStream &in, std::optional<quint32> &value)
{
    bool present = false;
    quint32 number = 0;
    in >> present >> number;
    value = present ? std::optional(number) : std::nullopt;
    return in;
}

QStringList childWarnings;

[[noreturn]] void useInChild(const QString &application, int report)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            childWarnings << text;
    });
    Use use;
    {
        SettingsStore store(u"Hostile"_s, application);
        use.read = store.readNumber(kName);
        use.written = store.writeNumber(kName, 45);
    }
    use.readAgain = SettingsStore(u"Hostile"_s, application).readNumber(kName);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << use.read << use.written << use.readAgain << childWarnings;
    const bool sent = ::write(report, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::_exit(sent ? 0 : 1);
}

// The use in a child process, so that one blocked on a FIFO fails the test rather than hanging
// it: none when it has not ended within the patience, and it is killed.
std::optional<Use> useStore(const QString &application)
{
    constexpr int kPatienceMs = 20000;
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        useInChild(application, fds[1]);
    }
    ::close(fds[1]);
    QByteArray bytes;
    pollfd wait{fds[0], POLLIN, 0};
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    while (!ended && clock.elapsed() < kPatienceMs &&
           ::poll(&wait, 1, int(kPatienceMs - clock.elapsed())) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
        ended = n <= 0;
        if (n > 0)
            bytes.append(buffer, n);
    }
    ::close(fds[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Use use;
    QDataStream in(bytes);
    in >> use.read >> use.written >> use.readAgain >> use.warnings;
    return use;
}

enum class Hostile {
    Fifo,
    LinkToFifo,
    Folder,
    LinkToFolder,
    LinkToNothing,
    OverOneMiB,
    OneMiB,
    LinkToOwnFile,
    LinkToStrangersFile,
    LockFifo,
};

// The user nobody, who stands for any other local user.
constexpr uid_t kStranger = 65534;

} // namespace

Q_DECLARE_METATYPE(Hostile)

void TestSettingsStore::fileLocation_data()
{
    QTest::addColumn<QString>("organisation");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("placement") << u"Brightfold"_s << u"Sonexa"_s << u"Brightfold/Sonexa.ini"_s;
    QTest::newRow("hand-off") << u"Sonexa"_s << QString() << u"Sonexa.ini"_s;
}

void TestSettingsStore::fileLocation()
{
    QFETCH(QString, organisation);
    QFETCH(QString, application);
    QFETCH(QString, relativePath);
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!configHome.isEmpty(), "run through tests/isolated");

    SettingsStore store(organisation, application);
    QCOMPARE(store.fileName(), configHome + u'/' + relativePath);
    QVERIFY(store.writeNumber(u"MainFrame_Handle"_s, 1));
    QVERIFY(QFile::exists(store.fileName()));
}

void TestSettingsStore::kinds_data()
{
    QTest::addColumn<Kind>("written");
    QTest::newRow("text") << Kind::Text;
    QTest::newRow("binary") << Kind::Binary;
    QTest::newRow("number") << Kind::Number;
}

// A value reads back through its own kind only, also in a store opened afterwards.
void TestSettingsStore::kinds()
{
    QFETCH(Kind, written);
    const QString application = QString::fromLatin1(QTest::currentDataTag());
    const QString text = u"/music/Ünïcode – 曲.flac"_s;
    // Bytes that INI would otherwise mangle: NUL, newline, '@', '=' and high bytes.
    const QByteArray binary("\0\n@ByteArray(=\xff\x80", 16);
    const quint32 number = 0xfedcba98;
    {
        SettingsStore store(u"Kinds"_s, application);
        switch (written) {
        case Kind::Text:
            QVERIFY(store.writeText(kName, text));
            break;
        case Kind::Binary:
            QVERIFY(store.writeBinary(kName, binary));
            break;
        case Kind::Number:
            QVERIFY(store.writeNumber(kName, number));
            break;
        }
    }
    SettingsStore store(u"Kinds"_s, application);
    QCOMPARE(store.readText(kName), written == Kind::Text ? std::optional(text) : std::nullopt);
    QCOMPARE(store.readBinary(kName),
             written == Kind::Binary ? std::optional(binary) : std::nullopt);
    QCOMPARE(store.readNumber(kName),
             written == Kind::Number ? std::optional(number) : std::nullopt);
}

void TestSettingsStore::corruptFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QByteArray noise;
    for (int i = 0; i < 1024; ++i)
        noise += char((i * 37) & 0xff);
    QTest::newRow("binary noise") << noise;
    QTest::newRow("hand-written text") << "[General]\nMAIN_WP=hello\n"_ba;
    QTest::newRow("hand-written number") << "[General]\nMAIN_WP=42\n"_ba;
    // Plain text whose first character happens to equal a kind tag.
    QTest::newRow("hand-written tag") << "[General]\nMAIN_WP=\\x3xyz\n"_ba;
    QTest::newRow("no kind tag") << "[General]\nMAIN_WP=@ByteArray()\n"_ba;
    QTest::newRow("unknown tag") << "[General]\nMAIN_WP=@ByteArray(\\x7xyz)\n"_ba;
    QTest::newRow("number of 3 bytes") << "[General]\nMAIN_WP=@ByteArray(\\x4\\x1\\x2\\x3)\n"_ba;
    QTest::newRow("number of 5 bytes")
        << "[General]\nMAIN_WP=@ByteArray(\\x4\\x1\\x2\\x3\\x4\\x5)\n"_ba;
    QTest::newRow("text not UTF-8") << "[General]\nMAIN_WP=@ByteArray(\\x1\\xff\\xfe)\n"_ba;
    QTest::newRow("unterminated") << "[General]\nMAIN_WP=@ByteArray(\\x3abc"_ba;
    QTest::newRow("foreign variant") << "[General]\nMAIN_WP=@Variant(\\0\\0\\0\\x7f\\0)\n"_ba;
    QTest::newRow("broken section") << "[Gene\nMAIN_WP\n=\n\\\n"_ba;
}

// Whatever the file holds, nothing reads as a value, and the store still takes new values.
void TestSettingsStore::corruptFile()
{
    QFETCH(QByteArray, contents);
    const QString application = QString::fromLatin1(QTest::currentDataTag());
    const QString path = SettingsStore(u"Corrupt"_s, application).fileName();
    writeFile(path, contents);

    SettingsStore store(u"Corrupt"_s, application);
    QCOMPARE(store.readText(kName), std::nullopt);
    QCOMPARE(store.readBinary(kName), std::nullopt);
    QCOMPARE(store.readNumber(kName), std::nullopt);

    QVERIFY(store.writeNumber(kName, 44));
    QCOMPARE(SettingsStore(u"Corrupt"_s, application).readNumber(kName), 44u);
}

void TestSettingsStore::notAPlainFile_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<std::optional<quint32>>("read");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("warns");
    const std::optional<quint32> none;
    QTest::newRow("a FIFO") << Hostile::Fifo << none << false << true;
    QTest::newRow("a link to a FIFO") << Hostile::LinkToFifo << none << false << true;
    QTest::newRow("a folder") << Hostile::Folder << none << false << true;
    QTest::newRow("a link to a folder") << Hostile::LinkToFolder << none << false << true;
    QTest::newRow("a link to nothing") << Hostile::LinkToNothing << none << false << true;
    QTest::newRow("over 1 MiB") << Hostile::OverOneMiB << none << false << true;
    QTest::newRow("1 MiB") << Hostile::OneMiB << std::optional(44u) << true << false;
    // Written through the link: the file is replaced, the link stays.
    QTest::newRow("a link to a file of the user's")
        << Hostile::LinkToOwnFile << std::optional(44u) << true << false;
    QTest::newRow("a link to another user's file")
        << Hostile::LinkToStrangersFile << none << false << true;
    // Read, but never written: the lock is read before the file is written.
    QTest::newRow("its lock a FIFO") << Hostile::LockFifo << std::optional(44u) << false << true;
}

// The file is read and written only when it is a regular file, or missing; then, behind a link
// only when it is the user's own, and only up to 1 MiB. Anything else is left as it is, with one
// warning however often the program opens it, and the program goes on with its defaults. Nothing
// is ever opened that could block: a FIFO waits for a writer.
void TestSettingsStore::notAPlainFile()
{
    QFETCH(Hostile, hostile);
    QFETCH(std::optional<quint32>, read);
    QFETCH(bool, written);
    QFETCH(bool, warns);
    if (hostile == Hostile::LinkToStrangersFile && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString application = QString::fromLatin1(QTest::currentDataTag());
    const QString path = SettingsStore(u"Hostile"_s, application).fileName();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.filePath(u"target"_s);
    const QByteArray holding44 = fileHolding(44);
    QVERIFY(!holding44.isEmpty());
    // A comment line that pads the file to the size.
    const auto padded = [&](qint64 size) {
        return holding44 + ';' + QByteArray(size - holding44.size() - 2, 'x') + '\n';
    };
    switch (hostile) {
    case Hostile::Fifo:
        QVERIFY(makeFifo(path));
        break;
    case Hostile::LinkToFifo:
        QVERIFY(makeFifo(target));
        QVERIFY(makeLink(target, path));
        break;
    case Hostile::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Hostile::LinkToFolder:
        QVERIFY(QDir().mkdir(target));
        QVERIFY(makeLink(target, path));
        break;
    case Hostile::LinkToNothing:
        QVERIFY(makeLink(target, path));
        break;
    case Hostile::OverOneMiB:
        writeFile(path, padded(1024 * 1024 + 1));
        break;
    case Hostile::OneMiB:
        writeFile(path, padded(1024 * 1024));
        break;
    case Hostile::LinkToOwnFile:
    case Hostile::LinkToStrangersFile:
        writeFile(target, holding44);
        if (hostile == Hostile::LinkToStrangersFile)
            QCOMPARE(::chown(QFile::encodeName(target).constData(), kStranger, kStranger), 0);
        QVERIFY(makeLink(target, path));
        break;
    case Hostile::LockFifo:
        writeFile(path, holding44);
        QVERIFY(makeFifo(path + u".lock"_s));
        break;
    }
    const QByteArray fileBefore = contentsOf(path);
    const QByteArray targetBefore = contentsOf(target);
    const mode_t typeBefore = typeOf(path);
    const mode_t targetTypeBefore = typeOf(target);

    const std::optional<Use> use = useStore(application);
    QVERIFY2(use, "the store blocked");
    QCOMPARE(use->read, read);
    QCOMPARE(use->written, written);
    QCOMPARE(use->readAgain, written ? std::optional(45u) : read);
    // Once, naming what it did not use.
    const QString refused = hostile == Hostile::LockFifo ? path + u".lock"_s : path;
    QCOMPARE(use->warnings.size(), warns ? 1 : 0);
    if (warns)
        QVERIFY2(use->warnings.constFirst().contains(refused + u' '),
                 qPrintable(use->warnings.constFirst()));
    // What stood there still does, and what a link leads to is untouched unless it was written.
    QCOMPARE(typeOf(path), typeBefore);
    QCOMPARE(typeOf(target), targetTypeBefore);
    if (hostile != Hostile::LinkToOwnFile)
        QCOMPARE(contentsOf(target), targetBefore);
    if (!written)
        QCOMPARE(contentsOf(path), fileBefore);
    if (targetTypeBefore == S_IFDIR)
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The organisation's own file and the system's files are other stores, not defaults.
void TestSettingsStore::ownFileOnly()
{
    QVERIFY(SettingsStore(u"Brightfold"_s).writeNumber(kName, 1));
    QCOMPARE(SettingsStore(u"Brightfold"_s, u"Sonexa"_s).readNumber(kName), std::nullopt);
}

void TestSettingsStore::syncSeesAnotherWriter()
{
    QByteArray written;
    {
        SettingsStore elsewhere(u"Elsewhere"_s);
        QVERIFY(elsewhere.writeNumber(u"MainFrame_Handle"_s, 4242));
        QFile file(elsewhere.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        written = file.readAll();
    }
    SettingsStore store(u"Sync"_s);
    QCOMPARE(store.readNumber(u"MainFrame_Handle"_s), std::nullopt);

    // Another process replaces the file behind this store's back.
    writeFile(store.fileName(), written);
    store.sync();
    QCOMPARE(store.readNumber(u"MainFrame_Handle"_s), 4242u);
}

QTEST_APPLESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
