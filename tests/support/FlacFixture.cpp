#include "support/FlacFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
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

bool FlacFixture::tag(const QString &path, const QStringList &metaflacArguments)
{
    return run(u"metaflac"_s, metaflacArguments + QStringList{path}, path);
}
