#pragma once

#include "playback/PlayListEntry.h"

#include <QList>
#include <QStringList>

#include <functional>

// The playlist: the supported files of the opened file's folder, sorted by path, with the
// opened file marked current. Indexes are -1 for "no entry".
class PlayListData {
public:
    PlayListData() = default;
    virtual ~PlayListData() = default;

    // Lists the folder of the given file; returns the number of entries. A listing that is
    // given up half way (cancelled turns true) leaves the list empty.
    int scanFolder(const QString &path, const std::function<bool()> &cancelled = {});
    // The given file alone, current: the list while its folder is being listed.
    void holdOnly(const QString &path);
    bool isSupported(const QString &path) const;
    // True for a file the playlist of its folder lists: an absolute path of a regular file this
    // process can read, also behind a link, that is no dot-file and has a supported extension.
    static bool isListable(const QString &path);
    int count() const;
    int currentIndex() const;
    void setCurrent(int index);
    QString pathAt(int index) const;
    bool removeAt(int index);

private:
    // A name the playlist lists, when it is a readable file.
    bool isEntryName(const QString &path);
    void sortEntries();

    QList<PlayListEntry> entries;
    int current = -1;
    // Filled on first use.
    mutable QStringList extensions;
};

// Folds A-Z only: the same in every locale, so name tests do not depend on the user's.
QString asciiLower(QStringView text);
// The text after the last path separator, or the whole path when there is none.
QString fileNameOf(const QString &path);
// Appends the ";"-separated pieces of text to tokens; returns how many tokens there are then.
int splitList(const QString &text, QStringList &tokens);
