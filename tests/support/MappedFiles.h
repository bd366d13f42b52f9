#pragma once

#include <QByteArray>
#include <QFile>

// Whether a file whose path contains part is mapped into this process: a library or plugin
// that has been loaded. Reads /proc/self/maps, so Linux only; false elsewhere.
inline bool isMapped(const char *part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}
