#include "app/HandOffChannel.h"
#include "platform/LocalFileName.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <future>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestHandOffChannel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void handsOverAbsolutePath_data();
    void handsOverAbsolutePath();
    void targetIsTheLockHolder_data();
    void targetIsTheLockHolder();
    void noRunningCopy_data();
    void noRunningCopy();
    void wrongAnswer_data();
    void wrongAnswer();
    void twoAtOnce();
    void lastWinsWhileBusy_data();
    void lastWinsWhileBusy();
    void servesUpToTheLimit();
    void floodStaysResponsive();
    void badClients_data();
    void badClients();
    void slowStepsAreServed();
    void listenFailurePublishesNothing();
    void publishedCopyHoldsTheLock_data();
    void publishedCopyHoldsTheLock();
    void socketFolder_data();
    void socketFolder();
    void strangerGetsNothing();

private:
    QTemporaryDir dir;
    QByteArray runtimeDir;
    QByteArray tempDir;
};

namespace {

const QString kHandle = u"MainFrame_Handle"_s;

SettingsStore handOffStore()
{
    return SettingsStore(u"Sonexa"_s);
}

quint32 ownHandle()
{
    return quint32(QCoreApplication::applicationPid());
}

QString socketPathOf(quint32 handle)
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/sonexa-"_s + QString::number(handle);
}

// The client blocks, so it runs on a thread of its own while this thread's loop serves it.
class HandOff {
public:
    explicit HandOff(const QString &path)
        : result(std::async(std::launch::async,
                            [path] { return HandOffChannel::handOffToRunningInstance(path); }))
    {
        clock.start();
    }
    bool finished() const { return result.wait_for(0s) == std::future_status::ready; }
    bool succeeded() { return result.get(); }
    qint64 elapsed() const { return clock.elapsed(); }

private:
    std::future<bool> result;
    QElapsedTimer clock;
};

// A new copy hands the path over, and the channel that opened watches hands it on, once.
void handOverTo(const QSignalSpy &opened, const QString &path)
{
    HandOff client(path);
    QTRY_VERIFY(client.finished());
    QVERIFY(client.succeeded());
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), path);
}

// What a copy that crashed leaves behind: a socket file that nobody listens on.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// The user nobody, who stands for any other local user.
constexpr uid_t kStranger = 65534;

struct stat statOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_mode = 0;
    return info;
}

bool makeFolder(const QString &path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), mode) == 0 && ::chmod(name.constData(), mode) == 0;
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

// Another user listening on a socket: a child process that binds the path, becomes kStranger,
// listens, answers a ping as the running copy would, and reports what it received.
class Stranger {
public:
    explicit Stranger(const QString &path)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            serve(name.constData(), fds[1]);
        }
        ::close(fds[1]);
        report = fds[0];
        char ready = 0;
        listening = child > 0 && ::read(report, &ready, 1) == 1 && ready == 'L';
    }
    ~Stranger()
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (report >= 0)
            ::close(report);
    }
    Q_DISABLE_COPY_MOVE(Stranger)

    bool listening = false;

    // Waits for the connection to end: "C" and the bytes received once a client connected.
    QByteArray outcome()
    {
        QByteArray all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(report, buffer, sizeof(buffer))) > 0)
            all.append(buffer, n);
        return all;
    }

private:
    // Runs in the forked child: system calls only, and a deadline in case nobody comes.
    [[noreturn]] static void serve(const char *path, int report)
    {
        ::alarm(20);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path, sizeof(address.sun_path));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            ::chown(path, kStranger, kStranger) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(kStranger) != 0 || ::setuid(kStranger) != 0 || ::listen(fd, 1) != 0)
            ::_exit(1);
        (void)!::write(report, "L", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            ::_exit(1);
        char received[8192] = {'C'};
        size_t size = 1;
        bool answered = false;
        const char ping[] = "\xf7\x81\0\0";
        ssize_t n;
        while (size < sizeof(received) &&
               (n = ::read(peer, received + size, sizeof(received) - size)) > 0) {
            size += size_t(n);
            if (!answered && size >= 5 && std::memcmp(received + 1, ping, 4) == 0) {
                (void)!::write(peer, ping, 4);
                answered = true;
            }
        }
        (void)!::write(report, received, size);
        ::_exit(0);
    }

    pid_t child = -1;
    int report = -1;
};

QString instanceLockPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/sonexa-instance.lock"_s;
}

// The instance lock as a copy with this process id leaves it: for a new copy, that copy is the
// one to hand the file to.
bool plantLockHolder(quint32 handle)
{
    QFile lock(instanceLockPath());
    return lock.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           lock.write(QByteArray::number(handle) + "\nsonexa\n\n") > 0;
}

std::optional<quint32> publishedHandle()
{
    SettingsStore store = handOffStore();
    store.sync();
    return store.readNumber(kHandle);
}

// Another copy of the program, in a process of its own (tests/support/handoff_copy).
class OtherCopy {
public:
    OtherCopy() { process.start(QStringLiteral(HANDOFF_COPY), QStringList()); }
    ~OtherCopy()
    {
        process.kill();
        process.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(OtherCopy)

    // Whether its channel published it as it registered; none when it never said.
    std::optional<bool> published()
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(kPatienceMs))
                return std::nullopt;
        }
        return process.readLine() == "published\n";
    }
    bool received(const QString &path)
    {
        output += process.readAllStandardOutput();
        return output.contains("opened " + path.toUtf8() + '\n');
    }
    // Ends it as a program ends, or as a crash does.
    bool close()
    {
        process.closeWriteChannel();
        return process.waitForFinished(kPatienceMs) && process.exitCode() == 0;
    }
    bool kill()
    {
        process.kill();
        return process.waitForFinished(kPatienceMs);
    }
    quint32 handle() const { return quint32(process.processId()); }

private:
    static constexpr int kPatienceMs = 30000;
    QProcess process;
    QByteArray output;
};

// A new copy spoken by hand on this thread, step by step.
class RawCopy {
public:
    explicit RawCopy(quint32 handle) { socket.connectToServer(socketPathOf(handle)); }

    bool connected() { return socket.waitForConnected(1000); }
    void ping() { socket.write("\xf7\x81\0\0"_ba); }
    bool answered() const { return socket.bytesAvailable() >= 4; }
    void open(const QString &path)
    {
        const QByteArray utf8 = path.toUtf8();
        QByteArray count(4, Qt::Uninitialized);
        qToLittleEndian(quint32(utf8.size()), count.data());
        socket.write("\xf8\x81\0\0"_ba + count + utf8);
    }
    // The running copy closes the connection once it has read the whole request.
    bool served() const { return socket.state() == QLocalSocket::UnconnectedState; }

    QLocalSocket socket;
};

qint64 threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Hands the path over and returns once the running copy has read the request.
bool handOverAndWait(const QString &path)
{
    RawCopy copy(ownHandle());
    if (!copy.connected())
        return false;
    copy.ping();
    if (!QTest::qWaitFor([&] { return copy.answered(); }, 5000))
        return false;
    copy.open(path);
    return QTest::qWaitFor([&] { return copy.served(); }, 5000);
}

} // namespace

void TestHandOffChannel::initTestCase()
{
    runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    tempDir = qgetenv("TMPDIR");
}

void TestHandOffChannel::init()
{
    QVERIFY(dir.isValid());
}

void TestHandOffChannel::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", runtimeDir);
    qputenv("TMPDIR", tempDir);
    qunsetenv("XDG_CACHE_HOME");
    QFile::remove(instanceLockPath());
    // Where a case made the settings file a folder.
    QDir().rmdir(handOffStore().fileName());
}

void TestHandOffChannel::handsOverAbsolutePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("handed");
    const QString name = u"Ünïcode – 曲.flac"_s;
    QTest::newRow("relative") << name << dir.filePath(name);
    const QString longest = dir.path() + u'/';
    const QString filler(qsizetype(HandOffChannel::kMaxPathBytes) - longest.toUtf8().size(), u'a');
    QTest::newRow("4096 bytes") << longest + filler << longest + filler;
    // The new copy then opens the file itself.
    QTest::newRow("4097 bytes") << longest + filler + u'a' << QString();
    // Written in Latin-1: the running copy gets the very bytes, not U+FFFD for the \xe9.
    const QString latin1 = LocalFileName::decode("Caf\xe9.flac");
    QTest::newRow("not UTF-8") << latin1 << dir.filePath(latin1);
}

void TestHandOffChannel::handsOverAbsolutePath()
{
    QFETCH(QString, path);
    QFETCH(QString, handed);
    HandOffChannel channel;
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    QVERIFY(channel.registerMainWindow());
    QCOMPARE(handOffStore().readNumber(kHandle), ownHandle());
    QVERIFY(QDir::setCurrent(dir.path()));

    HandOff client(path);
    QTRY_VERIFY(client.finished());
    QCOMPARE(client.succeeded(), !handed.isEmpty());
    if (handed.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(opened.count(), 0);
        return;
    }
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), handed);
}

enum class Ending { Runs, Closes, IsKilled };
enum class Handle { Missing, OfAnotherKind, Zero, WithoutListener, StaleSocket, StoreUnusable };

void TestHandOffChannel::targetIsTheLockHolder_data()
{
    QTest::addColumn<Handle>("handle");
    QTest::newRow("no handle") << Handle::Missing;
    QTest::newRow("handle stored as text") << Handle::OfAnotherKind;
    QTest::newRow("handle 0") << Handle::Zero;
    // Stored by a copy that has closed since.
    QTest::newRow("handle without a socket") << Handle::WithoutListener;
    // Stored by a copy that crashed since.
    QTest::newRow("handle with a stale socket") << Handle::StaleSocket;
    // The settings file is a folder: nothing is stored, nothing read.
    QTest::newRow("settings not usable") << Handle::StoreUnusable;
}

// Another copy runs and holds the instance lock, but the stored handle does not lead to it: the
// file reaches it all the same, and this copy does not play beside it.
void TestHandOffChannel::targetIsTheLockHolder()
{
    QFETCH(Handle, handle);
    SettingsStore store = handOffStore();
    if (handle == Handle::StoreUnusable) {
        QFile::remove(store.fileName());
        QVERIFY(QDir().mkpath(store.fileName()));
    }
    OtherCopy holder;
    QCOMPARE(holder.published(), std::optional(true));
    const quint32 gone = holder.handle() + 1;
    switch (handle) {
    case Handle::Missing:
        QVERIFY(QFile::remove(store.fileName()));
        break;
    case Handle::OfAnotherKind:
        QVERIFY(store.writeText(kHandle, QString::number(holder.handle())));
        break;
    case Handle::Zero:
        QVERIFY(store.writeNumber(kHandle, 0));
        break;
    case Handle::WithoutListener:
        QVERIFY(store.writeNumber(kHandle, gone));
        break;
    case Handle::StaleSocket:
        QVERIFY(leaveStaleSocket(socketPathOf(gone)));
        QVERIFY(store.writeNumber(kHandle, gone));
        break;
    case Handle::StoreUnusable:
        QCOMPARE(publishedHandle(), std::nullopt);
        break;
    }

    const QString song = dir.filePath(u"song.flac"_s);
    HandOff client(song);
    QTRY_VERIFY(client.finished());
    QVERIFY(client.succeeded());
    QTRY_VERIFY(holder.received(song));
    QFile::remove(socketPathOf(gone));
}

void TestHandOffChannel::noRunningCopy_data()
{
    QTest::addColumn<std::optional<Ending>>("ending");
    QTest::newRow("none ran") << std::optional<Ending>();
    QTest::newRow("the one that ran closed") << std::optional(Ending::Closes);
    // Its lock and its socket stay behind.
    QTest::newRow("the one that ran was killed") << std::optional(Ending::IsKilled);
}

// No copy runs: the new copy says so at once, whatever an earlier one left, and takes the place
// itself, so that the next copy's file reaches it.
void TestHandOffChannel::noRunningCopy()
{
    QFETCH(std::optional<Ending>, ending);
    if (ending) {
        OtherCopy earlier;
        QCOMPARE(earlier.published(), std::optional(true));
        QVERIFY(*ending == Ending::Closes ? earlier.close() : earlier.kill());
    }

    HandOff client(dir.filePath(u"song.flac"_s));
    QTRY_VERIFY_WITH_TIMEOUT(client.finished(), 5000);
    QVERIFY(!client.succeeded());
    QCOMPARE_LT(client.elapsed(), 1000);

    HandOffChannel channel;
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    QVERIFY(channel.registerMainWindow());
    handOverTo(opened, dir.filePath(u"next.flac"_s));
}

void TestHandOffChannel::wrongAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("waitsForIt");
    QTest::newRow("silence") << QByteArray() << true;
    QTest::newRow("half the ping") << "\xf7\x81"_ba << true;
    QTest::newRow("zero") << QByteArray(4, '\0') << false;
    QTest::newRow("open request") << "\xf8\x81\0\0"_ba << false;
    QTest::newRow("ping big-endian") << "\0\0\x81\xf7"_ba << false;
}

// Something else listens where the lock's holder would.
void TestHandOffChannel::wrongAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, waitsForIt);
    const quint32 impostor = ownHandle() + 2;
    QLocalServer server;
    QVERIFY(server.listen(socketPathOf(impostor)));
    QByteArray received;
    QList<QLocalSocket *> peers;
    connect(&server, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *peer = server.nextPendingConnection();
        peers << peer;
        connect(peer, &QLocalSocket::readyRead, this, [&received, peer, answer] {
            received += peer->readAll();
            peer->write(answer);
        });
    });
    QVERIFY(plantLockHolder(impostor));

    HandOff client(dir.filePath(u"song.flac"_s));
    QTRY_VERIFY_WITH_TIMEOUT(client.finished(), 6000);
    QVERIFY(!client.succeeded());
    if (waitsForIt) {
        QCOMPARE_GE(client.elapsed(), 2900);
        QCOMPARE_LT(client.elapsed(), 4500);
    } else {
        QCOMPARE_LT(client.elapsed(), 1000);
    }
    // Only the ping was sent.
    QTRY_COMPARE(received, "\xf7\x81\0\0"_ba);
}

void TestHandOffChannel::twoAtOnce()
{
    HandOffChannel channel;
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    QVERIFY(channel.registerMainWindow());
    const QString first = dir.filePath(u"first.flac"_s);
    const QString second = dir.filePath(u"second.flac"_s);

    HandOff one(first);
    HandOff two(second);
    QTRY_VERIFY(one.finished() && two.finished());
    QVERIFY(one.succeeded());
    QVERIFY(two.succeeded());
    // Both are handed on in turn, or, when the second completes before the first was handed
    // on, the second alone.
    QTRY_VERIFY(!opened.isEmpty());
    QStringList paths;
    for (const QList<QVariant> &arguments : opened)
        paths << arguments.at(0).toString();
    QCOMPARE_LE(paths.size(), 2);
    QCOMPARE(paths.removeDuplicates(), 0);
    for (const QString &path : paths)
        QVERIFY(path == first || path == second);
}

void TestHandOffChannel::lastWinsWhileBusy_data()
{
    QTest::addColumn<int>("meanwhile");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

// Requests that complete while the receiver still handles one (in the program, inside the loop
// of its message box) come down to the last of them, handed on once the receiver returns.
void TestHandOffChannel::lastWinsWhileBusy()
{
    QFETCH(int, meanwhile);
    HandOffChannel channel;
    QVERIFY(channel.registerMainWindow());
    QStringList handed;
    int depth = 0;
    int deepest = 0;
    QStringList sent;
    connect(&channel, &HandOffChannel::openRequested, this, [&](const QString &path) {
        deepest = std::max(deepest, ++depth);
        handed << path;
        if (handed.size() == 1) {
            for (int i = 1; i <= meanwhile; ++i) {
                sent << dir.filePath(u"meanwhile-%1.flac"_s.arg(i));
                QVERIFY(handOverAndWait(sent.last()));
            }
        }
        --depth;
    });

    const QString first = dir.filePath(u"first.flac"_s);
    QVERIFY(handOverAndWait(first));
    QTRY_COMPARE(handed.size(), 2);
    QCOMPARE(handed, QStringList({first, sent.last()}));
    QCOMPARE(deepest, 1);
    QCoreApplication::processEvents();
    QCOMPARE(handed.size(), 2);
}

// Copies beyond the limit wait their turn instead of costing a connection each: they are served,
// not turned away, once one of those served ends.
void TestHandOffChannel::servesUpToTheLimit()
{
    HandOffChannel channel;
    QVERIFY(channel.registerMainWindow());
    std::vector<std::unique_ptr<RawCopy>> served;
    for (int i = 0; i < HandOffChannel::kMaxConnections; ++i) {
        served.push_back(std::make_unique<RawCopy>(ownHandle()));
        QVERIFY(served.back()->connected());
        served.back()->ping();
    }
    QTRY_VERIFY(
        std::all_of(served.begin(), served.end(), [](auto &copy) { return copy->answered(); }));

    RawCopy waiting(ownHandle());
    QVERIFY(waiting.connected()); // by the kernel, in the listen queue
    waiting.ping();
    QTest::qWait(300);
    QVERIFY(!waiting.answered());
    QCOMPARE(waiting.socket.state(), QLocalSocket::ConnectedState);

    served.front()->socket.abort();
    QTRY_VERIFY(waiting.answered());
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    const QString path = dir.filePath(u"waited.flac"_s);
    waiting.open(path);
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), path);
}

// A thousand copies at once, while the receiver is busy for the whole flood: the loop keeps
// turning, and the flood is coalesced instead of handed on request by request.
void TestHandOffChannel::floodStaysResponsive()
{
    constexpr int kCopies = 1000;
    HandOffChannel channel;
    QVERIFY(channel.registerMainWindow());
    std::vector<std::unique_ptr<HandOff>> copies;
    const auto allFinished = [&] {
        return std::all_of(copies.begin(), copies.end(),
                           [](auto &copy) { return copy->finished(); });
    };
    // Between two ticks of a 10 ms timer: the time that passed, and the time this thread
    // worked, which a busy machine's other threads do not stretch.
    qint64 longestStall = 0;
    qint64 longestWork = 0;
    QElapsedTimer sinceTick;
    qint64 workAtTick = 0;
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, this, [&] {
        longestStall = std::max(longestStall, sinceTick.restart());
        const qint64 work = threadCpuMs();
        longestWork = std::max(longestWork, work - std::exchange(workAtTick, work));
    });
    QStringList handed;
    connect(&channel, &HandOffChannel::openRequested, this, [&](const QString &path) {
        handed << path;
        if (handed.size() > 1)
            return;
        // Starting the threads is the test's own work, so the clock starts after it.
        for (int i = 0; i < kCopies; ++i)
            copies.push_back(std::make_unique<HandOff>(dir.filePath(u"%1.flac"_s.arg(i))));
        sinceTick.start();
        workAtTick = threadCpuMs();
        tick.start();
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 60000);
        tick.stop();
    });

    QVERIFY(handOverAndWait(dir.filePath(u"first.flac"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(!copies.empty() && allFinished() && !tick.isActive(), 60000);
    const auto succeeded =
        std::count_if(copies.begin(), copies.end(), [](auto &copy) { return copy->succeeded(); });
    qInfo("%d of %d copies handed over; longest stall %lld ms, of which %lld ms work",
          int(succeeded), kCopies, longestStall, longestWork);
    QVERIFY(succeeded > 0);
    QCOMPARE_LT(longestWork, 100);
    // About 35 ms on an idle machine, 150 ms beside stress-ng; copies spinning on a full listen
    // queue once starved the loop for over a second.
    QCOMPARE_LT(longestStall, 1000);
    // What the busy receiver missed comes in one request. A copy that has finished may still
    // have its request unread, but only on one of the connections served at once, and each of
    // those is one request at most.
    QTRY_VERIFY(handed.size() >= 2);
    QCOMPARE_LE(handed.size(), 2 + HandOffChannel::kMaxConnections);
}

void TestHandOffChannel::badClients_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("droppedAtOnce");
    QTest::newRow("unknown id") << "hello, world"_ba << true;
    QTest::newRow("empty path") << "\xf8\x81\0\0\0\0\0\0"_ba << true;
    QTest::newRow("4097-byte count") << "\xf8\x81\0\0\x01\x10\0\0"_ba << true;
    QTest::newRow("huge count") << "\xf8\x81\0\0\xff\xff\xff\xff"_ba << true;
    QTest::newRow("NUL in path") << "\xf8\x81\0\0\x03\0\0\0a\0b"_ba << true;
    QTest::newRow("NUL in path not UTF-8") << "\xf8\x81\0\0\x03\0\0\0\xff\0\xfe"_ba << true;
    QTest::newRow("second ping") << "\xf7\x81\0\0\xf7\x81\0\0"_ba << true;
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("half an id") << "\xf7\x81"_ba << false;
    QTest::newRow("ping only") << "\xf7\x81\0\0"_ba << false;
    QTest::newRow("half a header") << "\xf8\x81\0\0\x0a\0"_ba << false;
    QTest::newRow("half a path") << "\xf8\x81\0\0\x0a\0\0\0abc"_ba << false;
}

// A bad connection is dropped, at once or when it goes stale, and never keeps the channel
// from serving a good copy meanwhile.
void TestHandOffChannel::badClients()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, droppedAtOnce);
    constexpr auto staleAfter = 2000ms;
    HandOffChannel channel(staleAfter, staleAfter);
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    QVERIFY(channel.registerMainWindow());

    QLocalSocket bad;
    bad.connectToServer(socketPathOf(ownHandle()));
    QVERIFY(bad.waitForConnected(1000));
    QElapsedTimer clock;
    clock.start();
    bad.write(bytes);
    QVERIFY(bad.flush() || bytes.isEmpty());
    if (droppedAtOnce) {
        QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState, 1000);
    }

    handOverTo(opened, dir.filePath(u"good.flac"_s));
    if (QTest::currentTestFailed())
        return;
    if (!droppedAtOnce)
        QCOMPARE(bad.state(), QLocalSocket::ConnectedState);

    QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState, 4000);
    if (!droppedAtOnce)
        QCOMPARE_GE(clock.elapsed(), staleAfter.count() - 100);
    QCOMPARE(opened.count(), 1);
}

// A copy whose ping is answered late still has the whole time to send its path, and longer for
// it than for the ping: dropped after it wrote, it would count as handed over while nothing
// opens.
void TestHandOffChannel::slowStepsAreServed()
{
    constexpr auto staleAfter = 4000ms;
    constexpr auto openAfterPing = 8000ms;
    HandOffChannel channel(staleAfter, openAfterPing);
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    QVERIFY(channel.registerMainWindow());

    QLocalSocket slow;
    slow.connectToServer(socketPathOf(ownHandle()));
    QVERIFY(slow.waitForConnected(1000));
    QTest::qWait(3000);
    slow.write("\xf7\x81\0\0"_ba);
    QTRY_COMPARE(slow.bytesAvailable(), 4);
    // Longer than the first step may take: storing the path can wait for the settings' lock.
    QTest::qWait(5000);
    QCOMPARE(slow.state(), QLocalSocket::ConnectedState);

    const QByteArray path = dir.filePath(u"slow.flac"_s).toUtf8();
    slow.write("\xf8\x81\0\0"_ba + QByteArray(1, char(path.size())) + QByteArray(3, '\0') + path);
    QVERIFY(slow.flush());
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), QString::fromUtf8(path));
}

// Another socket of this name cannot be removed, so the channel cannot listen.
void TestHandOffChannel::listenFailurePublishesNothing()
{
    const QString path = socketPathOf(ownHandle());
    QVERIFY(QDir().mkdir(path));
    QVERIFY(handOffStore().writeNumber(kHandle, 7));
    HandOffChannel channel;
    QVERIFY(!channel.registerMainWindow());
    SettingsStore store = handOffStore();
    store.sync();
    QCOMPARE(store.readNumber(kHandle), 7u);
    QVERIFY(QDir().rmdir(path));
}

void TestHandOffChannel::publishedCopyHoldsTheLock_data()
{
    QTest::addColumn<bool>("otherFirst");
    QTest::addColumn<Ending>("ending");
    // Otherwise it ends while this one runs.
    QTest::addColumn<bool>("endsBeforeThisStarts");
    QTest::newRow("a later copy runs") << false << Ending::Runs << false;
    QTest::newRow("a later copy closed") << false << Ending::Closes << false;
    QTest::newRow("an earlier copy runs") << true << Ending::Runs << false;
    QTest::newRow("an earlier copy closed") << true << Ending::Closes << true;
    QTest::newRow("an earlier copy killed") << true << Ending::IsKilled << true;
    QTest::newRow("an earlier copy closes later") << true << Ending::Closes << false;
    QTest::newRow("an earlier copy killed later") << true << Ending::IsKilled << false;
}

// Of the copies that run, the one published is the one that holds the instance lock, for as
// long as it runs: a later copy, such as one started without a file, never takes its place, so
// a new copy's file reaches the first one also after the later one has closed. Once the holder
// has gone, however it ended, a copy that starts or still runs takes its place.
void TestHandOffChannel::publishedCopyHoldsTheLock()
{
    QFETCH(bool, otherFirst);
    QFETCH(Ending, ending);
    QFETCH(bool, endsBeforeThisStarts);
    HandOffChannel channel;
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    const auto end = [&](OtherCopy &other) {
        return ending == Ending::Closes ? other.close() : other.kill();
    };
    bool registered = false;
    if (!otherFirst)
        registered = channel.registerMainWindow();
    OtherCopy other;
    QCOMPARE(other.published(), std::optional(otherFirst));
    if (ending != Ending::Runs && endsBeforeThisStarts)
        QVERIFY(end(other));
    if (otherFirst)
        registered = channel.registerMainWindow();
    QCOMPARE(registered, !otherFirst || endsBeforeThisStarts);
    if (ending != Ending::Runs && !endsBeforeThisStarts)
        QVERIFY(end(other));

    const bool otherIsTarget = otherFirst && ending == Ending::Runs;
    QTRY_COMPARE(publishedHandle(), std::optional(otherIsTarget ? other.handle() : ownHandle()));
    const QString song = dir.filePath(u"song.flac"_s);
    HandOff client(song);
    QTRY_VERIFY(client.finished());
    QVERIFY(client.succeeded());
    if (otherIsTarget) {
        QTRY_VERIFY(other.received(song));
        QCOMPARE(opened.count(), 0);
    } else {
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), song);
    }
}

enum class Runtime { Unset, OfAStranger, OpenToAll, Link, Private };
// What stands where the program makes a folder of its own, in the cache and in the temporary
// folder.
enum class Planted { Nothing, OpenToAll, OfAStranger, Link };
enum class Socket { InRuntime, InOwnFolder, InTempFolder, Nowhere };

void TestHandOffChannel::socketFolder_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addColumn<Planted>("ownFolder");
    QTest::addColumn<Planted>("tempFolder");
    QTest::addColumn<Socket>("socket");
    using enum Planted;
    QTest::newRow("runtime unset") << Runtime::Unset << Nothing << Nothing << Socket::InOwnFolder;
    QTest::newRow("runtime of a stranger")
        << Runtime::OfAStranger << Nothing << Nothing << Socket::InOwnFolder;
    QTest::newRow("runtime mode 0755")
        << Runtime::OpenToAll << Nothing << Nothing << Socket::InOwnFolder;
    QTest::newRow("runtime a link") << Runtime::Link << Nothing << Nothing << Socket::InOwnFolder;
    QTest::newRow("runtime private") << Runtime::Private << Nothing << Nothing << Socket::InRuntime;
    // The program's own folder is made private again.
    QTest::newRow("runtime and own folder mode 0755")
        << Runtime::OpenToAll << OpenToAll << Nothing << Socket::InOwnFolder;
    QTest::newRow("own folder a link") << Runtime::Unset << Link << Nothing << Socket::InTempFolder;
    QTest::newRow("own folder of a stranger")
        << Runtime::OpenToAll << OfAStranger << Nothing << Socket::InTempFolder;
    QTest::newRow("own and temporary folders mode 0755")
        << Runtime::OpenToAll << OpenToAll << OpenToAll << Socket::InOwnFolder;
    QTest::newRow("own and temporary folders links")
        << Runtime::OpenToAll << Link << Link << Socket::Nowhere;
}

// The socket and the start lock live only in a folder that no other user can enter, and both
// copies find it. Where no such folder exists the program makes one; it never follows a link to
// one, nor takes one of another user's.
void TestHandOffChannel::socketFolder()
{
    QFETCH(Runtime, runtime);
    QFETCH(Planted, ownFolder);
    QFETCH(Planted, tempFolder);
    QFETCH(Socket, socket);
    if ((runtime == Runtime::OfAStranger || ownFolder == Planted::OfAStranger) && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString runtimePath = scratch.filePath(u"runtime"_s);
    const QString linked = scratch.filePath(u"linked"_s);
    const QString cache = scratch.filePath(u"cache"_s);
    const QString temp = scratch.filePath(u"tmp"_s);
    const QString own = cache + u"/sonexa-runtime"_s;
    const QString ownTemp = temp + u"/sonexa-"_s + QString::number(::geteuid());
    QVERIFY(makeFolder(linked, 0700));
    QVERIFY(makeFolder(cache, 0700));
    QVERIFY(makeFolder(temp, 0700));
    switch (runtime) {
    case Runtime::Unset:
        break;
    case Runtime::OfAStranger:
        QVERIFY(makeFolder(runtimePath, 0700));
        QCOMPARE(::chown(QFile::encodeName(runtimePath).constData(), kStranger, kStranger), 0);
        break;
    case Runtime::OpenToAll:
        QVERIFY(makeFolder(runtimePath, 0755));
        break;
    case Runtime::Link:
        QVERIFY(makeLink(linked, runtimePath));
        break;
    case Runtime::Private:
        QVERIFY(makeFolder(runtimePath, 0700));
        break;
    }
    for (const auto &[path, planted] :
         {std::pair(own, ownFolder), std::pair(ownTemp, tempFolder)}) {
        switch (planted) {
        case Planted::Nothing:
            break;
        case Planted::OpenToAll:
            QVERIFY(makeFolder(path, 0755));
            break;
        case Planted::OfAStranger:
            QVERIFY(makeFolder(path, 0700));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kStranger, kStranger), 0);
            break;
        case Planted::Link:
            QVERIFY(makeLink(linked, path));
            break;
        }
    }
    if (runtime == Runtime::Unset)
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimePath));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("TMPDIR", QFile::encodeName(temp));

    HandOffChannel channel;
    QSignalSpy opened(&channel, &HandOffChannel::openRequested);
    QCOMPARE(channel.registerMainWindow(), socket != Socket::Nowhere);
    QCOMPARE(HandOffChannel::claimStart(0ms) != nullptr, socket != Socket::Nowhere);
    const QString name = u"/sonexa-"_s + QString::number(ownHandle());
    const QString expected = socket == Socket::InRuntime      ? runtimePath + name
                             : socket == Socket::InOwnFolder  ? own + name
                             : socket == Socket::InTempFolder ? ownTemp + name
                                                              : QString();
    for (const QString &folder : {u"/tmp"_s, temp, runtimePath, linked, own, ownTemp}) {
        if (folder + name != expected)
            QVERIFY2(!QFileInfo::exists(folder + name), qPrintable(folder + name));
    }
    // Nothing was made through a link.
    QCOMPARE(QDir(linked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
    if (socket == Socket::Nowhere) {
        QVERIFY(!HandOffChannel::handOffToRunningInstance(dir.filePath(u"song.flac"_s)));
        return;
    }
    QVERIFY(S_ISSOCK(statOf(expected).st_mode));
    const struct stat folder = statOf(QFileInfo(expected).path());
    QVERIFY(S_ISDIR(folder.st_mode));
    QCOMPARE(folder.st_uid, ::geteuid());
    QCOMPARE(folder.st_mode & 0777, 0700u);

    handOverTo(opened, dir.filePath(u"song.flac"_s));
}

// Another user listens where the lock's holder would, as one could when the socket lived in /tmp:
// it is told nothing, not even the ping, and this copy starts normally.
void TestHandOffChannel::strangerGetsNothing()
{
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    const quint32 handle = ownHandle() + 3;
    Stranger stranger(socketPathOf(handle));
    QVERIFY(stranger.listening);
    QVERIFY(plantLockHolder(handle));

    HandOff client(dir.filePath(u"song.flac"_s));
    QTRY_VERIFY(client.finished());
    QVERIFY(!client.succeeded());
    QCOMPARE_LT(client.elapsed(), 1000);
    // It connected, and saw no byte before the connection ended.
    QCOMPARE(stranger.outcome(), "C"_ba);
    QFile::remove(socketPathOf(handle));
}

QTEST_GUILESS_MAIN(TestHandOffChannel)
#include "tst_handoffchannel.moc"
