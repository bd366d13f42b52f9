#pragma once

#include <QString>

// A sink of the sound server as the user chooses it: the name the server knows it by, which is
// what is kept, and the description the user reads.
struct SinkInfo {
    // Longer names go to no server: it would take them for a broken request.
    static constexpr qsizetype kMaxNameBytes = 512;
    // The server's name for its default sink. A stream moved there by it follows the default
    // from then on, as one that never named a sink does.
    static constexpr char kServerDefault[] = "@DEFAULT_SINK@";

    QString name;
    QString description;

    bool operator==(const SinkInfo &) const = default;

    // Whether the name can name a sink at all: not empty, not too long, and free of control
    // characters (a NUL would end it early, and name another sink).
    static bool usableName(const QString &name)
    {
        if (name.isEmpty() || name.toUtf8().size() > kMaxNameBytes)
            return false;
        for (const QChar c : name) {
            if (c.category() == QChar::Other_Control)
                return false;
        }
        return true;
    }
};
