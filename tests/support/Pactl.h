#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <optional>

// Runs pactl on the test sound server; its output, or nothing when it failed.
inline std::optional<QByteArray> pactl(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().trimmed();
}
