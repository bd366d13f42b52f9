#pragma once

#include <QString>

// One file of the folder playlist.
struct PlayListEntry {
    QString path;
};
