#pragma once

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QtEndian>

#include <utility>

// Settings values written past SettingsStore, as another program or a damaged disk might have
// left them.
namespace RawSettings {

// A value as it stands in the settings file: its kind tag, then its bytes.
inline QByteArray tagged(char kind, const QByteArray &payload)
{
    return QByteArray(1, kind) + payload;
}

// A number's 4 bytes, little-endian, without the tag.
inline QByteArray number(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Empties organisation/application.ini and writes the values; an invalid one is left out.
inline void store(const QString &organisation, const QString &application,
                  const QList<std::pair<QString, QVariant>> &values)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, organisation, application);
    settings.clear();
    for (const auto &[name, value] : values) {
        if (value.isValid())
            settings.setValue(name, value);
    }
}

} // namespace RawSettings
