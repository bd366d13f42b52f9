/*
 * Runs a private pulseaudio whose home, config and runtime directories all lie in a temporary
 * directory, reachable only through its own socket. start waits for that socket, pactl reaches it
 * through PULSE_SERVER, and stop removes it so that a later start waits for a fresh one.
 */
#include "support/OwnServer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

OwnServer::OwnServer()
{
    // Owner-only, the mode the XDG base directory rules require of a runtime directory.
    QDir(dir.path()).mkpath(u"runtime"_s);
    QFile::setPermissions(dir.filePath(u"runtime"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::optional<QString> OwnServer::pactl(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PULSE_SERVER"_s, u"unix:"_s + socket());
    tool.setProcessEnvironment(env);
    tool.start(u"pactl"_s, arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

bool OwnServer::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, dir.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"runtime"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, dir.path());
    server.setProcessEnvironment(env);
    server.start(u"pulseaudio"_s,
                 {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--disallow-exit"_s,
                  u"--load=module-null-sink sink_name=own"_s,
                  u"--load=module-native-protocol-unix auth-anonymous=1 socket="_s + socket()});
    // A started process is not enough: clients can connect only once the socket file exists.
    return server.waitForStarted(10000) &&
           QTest::qWaitFor([this] { return QFile::exists(socket()); }, 10000);
}

void OwnServer::stop()
{
    server.kill();
    server.waitForFinished(10000);
    QFile::remove(socket());
}

bool OwnServer::freeze(bool frozen)
{
    // processId is 0 when the server is not running, so nothing is signalled then.
    const qint64 pid = server.processId();
    return pid > 0 && ::kill(pid_t(pid), frozen ? SIGSTOP : SIGCONT) == 0;
}
