#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QUrl;

// File names as the file system holds them (bytes) and as the program holds them (QString),
// without loss either way. Qt decodes names as UTF-8 and turns each byte that is not UTF-8 into
// U+FFFD, for good: such a name could never be opened again, and two names could become one.
// Here such a byte b becomes the unpaired surrogate U+DC00 + b instead, which no UTF-8 name can
// give, and turns back into b on the way out. A name that is UTF-8 reads as Qt reads it, but
// for a leading U+FEFF, which Qt drops and which is kept here.
class LocalFileName {
public:
    static QByteArray encode(const QString &path);
    static QString decode(QByteArrayView name);
    // True when the path holds no byte that is not UTF-8: Qt's own file functions reach it.
    static bool isUtf8(const QString &path);
    // The path taken against the working folder when it is relative, and otherwise as it is:
    // nothing is cleaned.
    static QString absolute(const QString &path);
    // The URL of a local file's absolute path, with the bytes of a name that is not UTF-8.
    static QUrl toUrl(const QString &path);
    // The path of a local file's URL (file:///path or file://localhost/path), its
    // percent-encoded bytes kept: QUrl::toLocalFile() replaces those that are not UTF-8. Empty
    // for a URL of another kind or host, with a query or a fragment, and for a path that is not
    // absolute and clean or that holds a NUL.
    static QString fromUrl(const QUrl &url);
};
