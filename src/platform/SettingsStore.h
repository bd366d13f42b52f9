#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <optional>

// A per-user store of named values, kept in an INI file in the user's config folder
// (organisation/application.ini). INI keeps only text, so every value is stored as bytes that
// begin with a one-byte kind tag; a value of another kind, a malformed value or one written by
// hand reads as absent, never as a wrong value.
//
// The file is used only when it is missing, or a regular file of at most 1 MiB, and through a
// link only to a file of this user's own: a write replaces the file the link leads to. Anything
// else (a FIFO, which would block the read, a device, a folder, a link to nothing or to another
// user's file, a file too large to read at once) is left as it is: the store reads as empty and
// takes no values, and a warning names the file once per run. A write also leaves the file as it
// is while its lock beside it is no regular file. Checked before every read and write of the
// file, without opening anything.
class SettingsStore {
    Q_DISABLE_COPY_MOVE(SettingsStore)

public:
    // A store named by the organisation alone is organisation.ini.
    explicit SettingsStore(const QString &organisation, const QString &application = QString());

    std::optional<QByteArray> readBinary(const QString &name) const;
    std::optional<quint32> readNumber(const QString &name) const;
    std::optional<QString> readText(const QString &name) const;

    // Each write reaches the file before it returns, so another process sees it at once;
    // false when the file could not be written.
    bool writeBinary(const QString &name, const QByteArray &value);
    bool writeNumber(const QString &name, quint32 value);
    bool writeText(const QString &name, const QString &value);
    // Takes the value out of the file, also one of another kind; false when the file could not
    // be written.
    bool remove(const QString &name);

    // Picks up what other processes wrote since this store read the file.
    void sync();
    QString fileName() const;

private:
    // The registry's value type numbers, so a stored value says what it was written as.
    enum class Kind : char { Text = 1, Binary = 3, Number = 4 };

    std::optional<QByteArray> read(const QString &name, Kind kind) const;
    bool write(const QString &name, Kind kind, const QByteArray &payload);
    // False, with the file left alone from then on, when it may not be used (any more).
    bool usable();
    // Also false while the lock beside the file may not be used.
    bool writable();
    bool commit();

    QString path;
    // None while the file may not be used.
    std::optional<QSettings> settings;
};
