#pragma once

#include <QString>
#include <QStringList>

// Real FLAC files for tests, synthesised with sox.
class FlacFixture {
public:
    // Writes a stereo sine tone of the given length to path; false (with a test warning
    // naming the reason) when sox fails.
    static bool write(const QString &path, double seconds, int frequencyHz = 440,
                      int rateHz = 44100);
    // 440 Hz, then 660 Hz, then silence: where the pitch changes tells what part is heard.
    static bool writeTwoTones(const QString &path, double lowSeconds, double highSeconds,
                              double silenceSeconds = 0);
    // Runs metaflac with the arguments on path (--set-tag=..., --import-picture-from=...);
    // false (with a test warning) when it fails.
    static bool tag(const QString &path, const QStringList &metaflacArguments);
};
