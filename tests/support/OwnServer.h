#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A sound server of the test's own, with one null sink named "own", which it can take away and
// bring back, and change as it likes without touching the tests beside it.
class OwnServer {
public:
    OwnServer();
    ~OwnServer() { stop(); }
    Q_DISABLE_COPY_MOVE(OwnServer)

    QString socket() const { return dir.filePath(QStringLiteral("runtime/native")); }
    // Runs pactl against it; its output, none when it failed.
    std::optional<QString> pactl(const QStringList &arguments) const;
    bool start();
    void stop();
    // Stops the server's process where it is (SIGSTOP), or lets it go on (SIGCONT): a server
    // that takes connections and answers nothing.
    bool freeze(bool frozen);

private:
    QTemporaryDir dir;
    QProcess server;
};
