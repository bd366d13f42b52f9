#include "platform/SettingsStore.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Far above what the program stores; a larger file would be read whole into memory.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// Where QSettings keeps the user's INI file for the organisation and the application.
QString iniPath(const QString &organisation, const QString &application)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString name = application.isEmpty() ? organisation : organisation + u'/' + application;
    return folder + u'/' + name + u".ini"_s;
}

// Why the file at path may not be used, or nothing when it is missing or may be. lstat and stat
// never open it, which for a FIFO would wait for a writer.
const char *refusal(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // What cannot be looked at cannot be opened either: QSettings finds nothing there.
    if (::lstat(native.constData(), &info) != 0)
        return nullptr;
    const bool link = S_ISLNK(info.st_mode);
    if (link && ::stat(native.constData(), &info) != 0)
        return "is a link that leads nowhere";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    if (link && info.st_uid != ::geteuid())
        return "is a link to another user's file";
    if (info.st_size > kMaxFileBytes)
        return "is larger than 1 MiB";
    return nullptr;
}

// One warning a file, however often a store opens it.
void warnOnce(const QString &path, const QString &text)
{
    static QMutex mutex;
    static QSet<QString> warned;
    const QMutexLocker locker(&mutex);
    if (!warned.contains(path)) {
        warned.insert(path);
        qCWarning(lcSonexa).noquote() << text;
    }
}

} // namespace

SettingsStore::SettingsStore(const QString &organisation, const QString &application)
    : path(iniPath(organisation, application))
{
    // Named by its path, the file alone is read: neither the organisation's file nor a
    // system-wide one may supply a value.
    if (usable())
        settings.emplace(path, QSettings::IniFormat);
}

std::optional<QByteArray> SettingsStore::readBinary(const QString &name) const
{
    return read(name, Kind::Binary);
}

std::optional<quint32> SettingsStore::readNumber(const QString &name) const
{
    const std::optional<QByteArray> payload = read(name, Kind::Number);
    if (!payload || payload->size() != sizeof(quint32))
        return std::nullopt;
    return qFromLittleEndian<quint32>(payload->constData());
}

std::optional<QString> SettingsStore::readText(const QString &name) const
{
    const std::optional<QByteArray> payload = read(name, Kind::Text);
    if (!payload)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*payload);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool SettingsStore::writeBinary(const QString &name, const QByteArray &value)
{
    return write(name, Kind::Binary, value);
}

bool SettingsStore::writeNumber(const QString &name, quint32 value)
{
    QByteArray payload(sizeof(quint32), Qt::Uninitialized);
    qToLittleEndian(value, payload.data());
    return write(name, Kind::Number, payload);
}

bool SettingsStore::writeText(const QString &name, const QString &value)
{
    return write(name, Kind::Text, value.toUtf8());
}

bool SettingsStore::remove(const QString &name)
{
    // A value changed but not written would be written as the store goes.
    if (!writable())
        return false;
    settings->remove(name);
    return commit();
}

void SettingsStore::sync()
{
    if (settings && usable())
        settings->sync();
}

QString SettingsStore::fileName() const
{
    return path;
}

std::optional<QByteArray> SettingsStore::read(const QString &name, Kind kind) const
{
    if (!settings)
        return std::nullopt;
    const QVariant value = settings->value(name);
    // A hand-written line reads as a string; only our own values are byte arrays.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty() || bytes.front() != static_cast<char>(kind))
        return std::nullopt;
    return bytes.sliced(1);
}

bool SettingsStore::write(const QString &name, Kind kind, const QByteArray &payload)
{
    // A value changed but not written would be written as the store goes.
    if (!writable())
        return false;
    settings->setValue(name, QByteArray(1, static_cast<char>(kind)) + payload);
    return commit();
}

bool SettingsStore::usable()
{
    const char *why = refusal(path);
    if (!why)
        return true;
    settings.reset();
    warnOnce(path, u"Settings file %1 %2: the program runs with its defaults and stores nothing "
                   u"in it"_s.arg(path, QString::fromUtf8(why)));
    return false;
}

bool SettingsStore::writable()
{
    if (!settings || !usable())
        return false;
    // QSettings reads the lock before it writes, and waits for as long as it is held.
    const QString lock = path + u".lock"_s;
    const char *why = refusal(lock);
    if (!why)
        return true;
    warnOnce(lock, u"Settings lock %1 %2: nothing is stored in %3"_s.arg(
                       lock, QString::fromUtf8(why), path));
    return false;
}

bool SettingsStore::commit()
{
    settings->sync();
    // A file that could not be parsed when it was read is still rewritten; only a failed write
    // loses the value.
    if (settings->status() != QSettings::AccessError)
        return true;
    qCDebug(lcSonexa) << "Could not write the settings file" << path;
    return false;
}
