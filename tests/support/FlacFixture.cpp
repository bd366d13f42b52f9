#include "support/FlacFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The program's standard output, or nothing (with a warning) when it fails.
std::optional<QByteArray> output(const QString &program, const QStringList &arguments,
                                 const QString &path)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed for %s: %s", qPrintable(program), qPrintable(path),
                 process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

bool run(const QString &program, const QStringList &arguments, const QString &path)
{
    return output(program, arguments, path).has_value();
}

} // namespace

bool FlacFixture::write(const QString &path, double seconds, int frequencyHz, int rateHz, int bits)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return run(u"sox"_s,
               {u"-n"_s, u"-r"_s, QString::number(rateHz), u"-c"_s, u"2"_s, u"-b"_s,
                QString::number(bits), path, u"synth"_s, QString::number(seconds), u"sine"_s,
                QString::number(frequencyHz), u"vol"_s, u"0.2"_s},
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

bool FlacFixture::writeNoise(const QString &path, qint64 frames, int rateHz, int bits,
                             int blockFrames)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QTemporaryDir parts;
    const QString wave = parts.filePath(u"noise.wav"_s);
    // One generator per channel: with one for both, the channels would be the same.
    const QString effects = u"synth %1s whitenoise whitenoise vol 0.35 "
                            "synth %1s sine mix 30-18000 sine mix 18000-30"_s.arg(frames);
    // The rate is the generator's own: given for the output only, it would generate at 48 kHz
    // and resample, to another length.
    const QStringList files{u"-r"_s, QString::number(rateHz), u"-c"_s, u"2"_s, u"-n"_s,
                            u"-b"_s, QString::number(bits),   wave};
    if (!run(u"sox"_s, files + effects.split(u' '), path))
        return false;
    return run(
        u"flac"_s,
        {u"--silent"_s, u"--force"_s, u"--blocksize=%1"_s.arg(blockFrames), u"-o"_s, path, wave},
        path);
}

std::optional<QByteArray> FlacFixture::decode(const QString &path, int bits)
{
    // sox writes a 24-bit sample to 32 bits as the sample times 256, and dithers only when it
    // takes bits away.
    return output(u"sox"_s,
                  {path, u"-t"_s, u"raw"_s, u"-e"_s, u"signed"_s, u"-L"_s, u"-b"_s,
                   bits == 16 ? u"16"_s : u"32"_s, u"-"_s},
                  path);
}

bool FlacFixture::tag(const QString &path, const QStringList &metaflacArguments)
{
    return run(u"metaflac"_s, metaflacArguments + QStringList{path}, path);
}
