#include "app/HandOffChannel.h"

#include "app/HandOffMessage.h"
#include "platform/LocalFileName.h"
#include "platform/Log.h"
#include "platform/PrivateFolder.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <limits>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kHandleValue = u"MainFrame_Handle";
constexpr auto kInstanceLock = u"sonexa-instance.lock";
constexpr std::chrono::milliseconds kAnswerTimeout = std::chrono::seconds(3);
// How often a copy that is not published tries the instance lock again.
constexpr std::chrono::milliseconds kClaimRetry = std::chrono::seconds(1);
// A ping followed by the longest open request.
constexpr qsizetype kMaxRequestBytes =
    HandOffMessage::kIdBytes + HandOffMessage::kOpenHeaderBytes + HandOffChannel::kMaxPathBytes;
// Deep enough for a large selection opened at once.
constexpr int kListenBacklog = 1024;

SettingsStore handOffStore()
{
    return SettingsStore(u"Sonexa"_s);
}

QString socketPath(const QString &folder, quint32 handle)
{
    return QDir(folder).filePath(u"sonexa-%1"_s.arg(handle));
}

// A per-user lock in the private folder. Only a holder that no longer runs makes it stale,
// however long it has been held.
std::unique_ptr<QLockFile> lockIn(const QString &folder, const QString &name)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(name));
    lock->setStaleLockTime(0);
    return lock;
}

// The process id that the instance lock names: the copy that holds it, or the last one that did.
std::optional<quint32> lockHolder(const QString &folder)
{
    qint64 pid = 0;
    if (!lockIn(folder, QString::fromUtf16(kInstanceLock))->getLockInfo(&pid, nullptr, nullptr) ||
        pid <= 0 || pid > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(pid);
}

// The socket's path only proves who created it, not who listens now: the peer must run as this
// user before it is told anything.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    const int fd = int(socket.socketDescriptor());
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))
        return false;
    return peer.uid == ::geteuid();
}

// What one connection has sent so far. A new copy pings once, then asks once to open.
struct Connection {
    QByteArray buffer;
    bool answered = false;
};

void drop(QLocalSocket *socket, const char *why)
{
    qCDebug(lcSonexa) << "Hand-off connection dropped:" << why;
    socket->abort();
}

// Answers the ping and drops a connection that sends anything malformed; returns the path once
// the open request is complete. Reads only what has arrived, so it never waits.
std::optional<QString> serveRequests(QLocalSocket *socket, Connection &connection)
{
    for (;;) {
        connection.buffer += socket->read(kMaxRequestBytes - connection.buffer.size());
        const HandOffMessage request = HandOffMessage::parse(connection.buffer);
        switch (request.kind) {
        case HandOffMessage::Incomplete:
            return std::nullopt;
        case HandOffMessage::Malformed:
            drop(socket, "malformed request");
            return std::nullopt;
        case HandOffMessage::Ping:
            if (connection.answered) {
                drop(socket, "second ping");
                return std::nullopt;
            }
            connection.answered = true;
            connection.buffer.remove(0, request.size);
            socket->write(HandOffMessage::ping());
            break;
        case HandOffMessage::Open:
            // Closed before the path is handed on, so a nested event loop in the receiver
            // cannot read this connection again.
            socket->disconnectFromServer();
            return request.path;
        }
    }
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(deadline.remainingTime());
}

// True when the channel of the copy with this handle answers the ping with the ping.
bool pingRunningCopy(QLocalSocket &socket, const QString &folder, quint32 handle)
{
    const QString path = socketPath(folder, handle);
    const QDeadlineTimer deadline(kAnswerTimeout);
    socket.connectToServer(path);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    if (!peerIsThisUser(socket)) {
        qCDebug(lcSonexa) << "Hand-off refused: another user listens on" << path;
        return false;
    }
    socket.write(HandOffMessage::ping());
    socket.flush();
    QByteArray answer;
    while (answer.size() < HandOffMessage::kIdBytes) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
        answer += socket.read(HandOffMessage::kIdBytes - answer.size());
    }
    return HandOffMessage::isPing(answer);
}

bool sendOpenRequest(QLocalSocket &socket, const QByteArray &name)
{
    socket.write(HandOffMessage::open(name));
    socket.flush();
    const QDeadlineTimer deadline(kAnswerTimeout);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(deadline)))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace

HandOffChannel::HandOffChannel(std::chrono::milliseconds staleAfter,
                               std::chrono::milliseconds openAfterPing, QObject *parent)
    : QObject(parent)
    , connectionTimeout(staleAfter)
    , openTimeout(openAfterPing)
{
    server.setSocketOptions(QLocalServer::UserAccessOption);
    // Copies beyond those served wait in the kernel's queue rather than as sockets of ours: Qt
    // keeps only a couple accepted ahead. A queue as deep as a large selection lets them wait
    // asleep; once it is full, a new copy's connect is retried until its own deadline.
    server.setMaxPendingConnections(1);
    server.setListenBacklogSize(kListenBacklog);
    connect(&server, &QLocalServer::newConnection, this, &HandOffChannel::acceptConnections);
    claimRetry.setInterval(kClaimRetry);
    connect(&claimRetry, &QTimer::timeout, this, &HandOffChannel::registerMainWindow);
}

HandOffChannel::~HandOffChannel()
{
    // The server deletes the connections still open as it goes, and each would make room for
    // the next in a channel that is half gone.
    const QList<QLocalSocket *> connections = server.findChildren<QLocalSocket *>();
    for (QLocalSocket *socket : connections)
        socket->disconnect(this);
}

bool HandOffChannel::registerMainWindow()
{
    const quint32 handle = quint32(QCoreApplication::applicationPid());
    const QString folder = privateFolder();
    if (folder.isEmpty()) {
        qCDebug(lcSonexa) << "Hand-off channel not available: no private folder for its socket";
        return false;
    }
    std::unique_ptr<QLockFile> lock = lockIn(folder, QString::fromUtf16(kInstanceLock));
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError && !claimRetry.isActive()) {
            qCDebug(lcSonexa) << "Hand-off channel not published while another copy runs";
            claimRetry.start();
        }
        return false;
    }
    claimRetry.stop();
    const QString path = socketPath(folder, handle);
    // A copy that crashed with this process id left its socket behind.
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
        qCDebug(lcSonexa) << "Hand-off channel not available:" << server.errorString();
        return false;
    }
    instanceLock = std::move(lock);
    // Later copies find this one by the lock, also when the settings cannot be written.
    if (!handOffStore().writeNumber(QString::fromUtf16(kHandleValue), handle))
        qCDebug(lcSonexa) << "Hand-off handle not stored in the settings";
    return true;
}

bool HandOffChannel::handOffToRunningInstance(const QString &path)
{
    // Empty when there is no private folder: a bare name would make QLocalSocket look in /tmp.
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return false;
    const std::optional<quint32> holder = lockHolder(folder);
    if (!holder)
        return false;
    // The running copy has a working folder of its own.
    const QByteArray name = LocalFileName::encode(LocalFileName::absolute(path));
    if (name.isEmpty() || name.size() > qsizetype(kMaxPathBytes))
        return false;
    QLocalSocket socket;
    if (!pingRunningCopy(socket, folder, *holder))
        return false;
    return sendOpenRequest(socket, name);
}

std::unique_ptr<QLockFile> HandOffChannel::claimStart(std::chrono::milliseconds wait)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return nullptr;
    std::unique_ptr<QLockFile> lock = lockIn(folder, u"sonexa.lock"_s);
    if (!lock->tryLock(int(wait.count()))) {
        qCDebug(lcSonexa) << "Starting without the start lock:" << lock->error();
        return nullptr;
    }
    return lock;
}

void HandOffChannel::acceptConnections()
{
    while (openConnections < kMaxConnections) {
        QLocalSocket *socket = server.nextPendingConnection();
        if (!socket)
            return;
        watchConnection(socket);
    }
}

void HandOffChannel::watchConnection(QLocalSocket *socket)
{
    ++openConnections;
    // What one request can use; more is never read before the connection is dropped.
    socket->setReadBufferSize(kMaxRequestBytes);
    auto connection = std::make_shared<Connection>();
    // Each step of a request (the ping, then the open) gets its own time: a copy answered late by
    // a busy program must still have the time to send its path, or it would count as handed over
    // while it is dropped.
    auto *stale = new QTimer(socket);
    stale->setSingleShot(true);
    stale->setInterval(connectionTimeout);
    const auto serve = [this, socket, connection, stale] {
        const bool answered = connection->answered;
        if (const std::optional<QString> path = serveRequests(socket, *connection))
            takeRequest(*path);
        else if (connection->answered != answered)
            stale->start(openTimeout);
    };
    // Every way a connection ends (served, dropped, closed by the other side) passes here once,
    // and makes room for a copy that waits.
    const auto end = [this, socket] {
        --openConnections;
        socket->deleteLater();
        acceptConnections();
    };
    connect(socket, &QLocalSocket::readyRead, this, serve);
    connect(socket, &QLocalSocket::disconnected, this, end);
    connect(stale, &QTimer::timeout, socket, [socket] {
        // A request that has just arrived, unread yet, is still served (and ends the connection).
        socket->waitForReadyRead(0);
        if (socket->state() == QLocalSocket::ConnectedState)
            drop(socket, "no complete request");
    });
    stale->start();
    // While the socket waited in the server's queue, its bytes or its close were signalled to
    // nobody.
    if (socket->state() != QLocalSocket::ConnectedState)
        end();
    else if (socket->bytesAvailable() > 0)
        serve();
}

void HandOffChannel::takeRequest(const QString &path)
{
    if (pendingPath)
        qCDebug(lcSonexa) << "Hand-off request dropped for a later one:" << *pendingPath;
    pendingPath = path;
    scheduleDelivery();
}

// Handed on from the event loop, never from inside a delivery: the receiver's own loop must
// not run the next one within it.
void HandOffChannel::scheduleDelivery()
{
    if (delivering || deliveryScheduled || !pendingPath)
        return;
    deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &HandOffChannel::deliverRequest, Qt::QueuedConnection);
}

void HandOffChannel::deliverRequest()
{
    deliveryScheduled = false;
    if (!pendingPath)
        return;
    const QString path = *std::exchange(pendingPath, std::nullopt);
    qCDebug(lcSonexa) << "Hand-off request handed on:" << path;
    delivering = true;
    emit openRequested(path);
    delivering = false;
    scheduleDelivery();
}
