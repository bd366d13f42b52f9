#pragma once

#include <QLocalServer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QLocalSocket;
class QLockFile;
class QString;

// The channel through which a second copy of the program hands its file to the running one.
// The running copy holds the per-user instance lock, which names its process id, listens on a
// local socket named after that id, in a folder that only its own user can enter
// (privateFolder), and publishes the id as `MainFrame_Handle` in the settings too. A new copy
// hands its file to the copy that the lock names, whatever the settings hold: it checks that the
// listener runs as the same user, pings it, expects the ping back, and sends the file's path; the
// running copy then emits openRequested.
//
// A burst of copies (a file manager opening a selection with the program) comes down to one
// file, the last: requests are handed on one at a time, and those that complete while the
// receiver still handles one (a message box it shows runs its own loop) are coalesced into the
// last complete one, which follows once the receiver returns. At most kMaxConnections are served
// at once; further copies wait in the listen queue until one ends, so a flood costs a bounded
// number of descriptors and bytes and no copy is turned away.
class HandOffChannel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandOffChannel)

public:
    // Messages are little-endian 32-bit ids; the open request is followed by a little-endian
    // 32-bit byte count and the path's bytes as the file system holds them: UTF-8, but for a
    // name that is not.
    static constexpr quint32 kPing = 0x81F7;
    static constexpr quint32 kOpen = 0x81F8;
    static constexpr quint32 kMaxPathBytes = 4096;
    static constexpr int kMaxConnections = 64;

    // A connection that has not sent its ping within staleAfter, or its open request within
    // openAfterPing of the ping's answer, is dropped. A copy that was answered is a copy of this
    // program, which sends its path straight after the answer: only a loaded machine holds it
    // up, and dropping it then would lose a file it takes for handed over, so it gets longer.
    explicit HandOffChannel(std::chrono::milliseconds staleAfter = std::chrono::seconds(5),
                            std::chrono::milliseconds openAfterPing = std::chrono::seconds(30),
                            QObject *parent = nullptr);
    ~HandOffChannel() override;

    // Listens and publishes this copy for later ones, when it takes the per-user instance lock
    // (beside the socket), which it then holds for as long as it runs: of the copies that run,
    // the first is the one published, and a later one (started without a file) never takes its
    // place. A copy that finds the lock held by one that runs is not published; it tries again
    // every second and takes the place of the holder once that has gone, however it ended. A
    // lock left by a copy that died is taken over at once. When the channel cannot listen, that
    // is traced and nothing is published, so later copies start normally. True once published,
    // also when the settings could not take the handle.
    bool registerMainWindow();

    // In a new copy: hands the path, made absolute, to the copy that holds the instance lock.
    // False when no copy holds it or the holder has gone, the listener runs as another user (it
    // is told nothing), it does not answer the ping within 3 s, or the path cannot be sent; this
    // copy then starts normally.
    static bool handOffToRunningInstance(const QString &path);

    // Makes the start of copies with a file atomic: the caller holds the returned per-user lock
    // (a lock file next to the socket) from before handOffToRunningInstance until
    // registerMainWindow has published it, so of copies started at the same instant one runs and
    // the others hand their files to it. A lock left by a copy that died is taken over. Null when
    // there is no private folder, or when the lock stays taken for `wait` (a copy hung while
    // starting): the start then goes on unguarded.
    static std::unique_ptr<QLockFile>
    claimStart(std::chrono::milliseconds wait = std::chrono::seconds(30));

signals:
    // Never emitted again before the receiver has returned.
    void openRequested(const QString &path);

private:
    void acceptConnections();
    void watchConnection(QLocalSocket *socket);
    void takeRequest(const QString &path);
    void scheduleDelivery();
    void deliverRequest();

    std::unique_ptr<QLockFile> instanceLock;
    QTimer claimRetry;
    QLocalServer server;
    std::chrono::milliseconds connectionTimeout;
    std::chrono::milliseconds openTimeout;
    int openConnections = 0;
    std::optional<QString> pendingPath;
    bool delivering = false;
    bool deliveryScheduled = false;
};
