#include "support/FlacFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

bool run(const QString &program, const QStringList &arguments, const QString &path)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed for %s: %s", qPrintable(program), qPrintable(path),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

bool FlacFixture::write(const QString &path, double seconds, int frequencyHz, int rateHz)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return run(u"sox"_s,
               {u"-n"_s, u"-r"_s, QString::number(rateHz), u"-c"_s, u"2"_s, u"-b"_s, u"16"_s, path,
                u"synth"_s, QString::number(seconds), u"sine"_s, QString::number(frequencyHz),
                u"vol"_s, u"0.2"_s},
               path);
}

bool FlacFixture::writeTwoTones(const QString &path, double lowSeconds, double highSeconds,
                                double silenceSeconds)
{
    const QTemporaryDir parts;
    const QString low = parts.filePath(u"low.wav"_s);
    const QString high = parts.filePath(u"high.wav"_s);
    if (!write(low, lowSeconds, 440) || !write(high, highSeconds, 660))
        return false;
    return run(u"sox"_s, {low, high, path, u"pad"_s, u"0"_s, QString::number(silenceSeconds)},
               path);
}

bool FlacFixture::tag(const QString &path, const QStringList &metaflacArguments)
{
    return run(u"metaflac"_s, metaflacArguments + QStringList{path}, path);
}
