#include "platform/LocalFileName.h"

#include <QDir>
#include <QStringDecoder>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// An escaped byte: U+DC80 to U+DCFF, not the low half of a surrogate pair.
bool isEscapeAt(const QString &path, qsizetype i)
{
    const char16_t c = path[i].unicode();
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF &&
           (i == 0 || !path[i - 1].isHighSurrogate());
}

// The length of the well-formed UTF-8 sequence at the start of bytes, as RFC 3629 allows it (no
// overlong forms, no surrogates, nothing past U+10FFFF); 0 when there is none.
qsizetype sequenceLength(QByteArrayView bytes)
{
    const auto at = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0u; };
    const uchar lead = uchar(bytes[0]);
    const auto continues = [&](qsizetype i, uint low, uint high) {
        return at(i) >= low && at(i) <= high;
    };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uint low = lead == 0xE0 ? 0xA0 : 0x80;
        const uint high = lead == 0xED ? 0x9F : 0xBF;
        return continues(1, low, high) && continues(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uint low = lead == 0xF0 ? 0x90 : 0x80;
        const uint high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(1, low, high) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4
                                                                                               : 0;
    }
    return 0;
}

// UTF-8 that is well-formed, read as it is: QString::fromUtf8() would drop a leading U+FEFF.
QString fromWellFormedUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

} // namespace

QByteArray LocalFileName::encode(const QString &path)
{
    if (isUtf8(path))
        return path.toUtf8();
    QByteArray name;
    name.reserve(path.size() * 3);
    qsizetype from = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isEscapeAt(path, i))
            continue;
        name += QStringView(path).sliced(from, i - from).toUtf8();
        if (i < path.size())
            name += char(path[i].unicode() - kEscapeBase);
        from = i + 1;
    }
    return name;
}

QString LocalFileName::decode(QByteArrayView name)
{
    QString path;
    qsizetype from = 0;
    qsizetype at = 0;
    while (at < name.size()) {
        const qsizetype length = sequenceLength(name.sliced(at));
        if (length > 0) {
            at += length;
            continue;
        }
        path += fromWellFormedUtf8(name.sliced(from, at - from));
        path += QChar(char16_t(kEscapeBase + uchar(name[at])));
        from = ++at;
    }
    return path + fromWellFormedUtf8(name.sliced(from));
}

bool LocalFileName::isUtf8(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isEscapeAt(path, i))
            return false;
    }
    return true;
}

QString LocalFileName::absolute(const QString &path)
{
    if (!QDir::isRelativePath(path))
        return path;
    // The working folder's own bytes: QDir::currentPath() and QFileInfo replace those that are
    // not UTF-8.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return (folder ? decode(folder.get()) : QDir::currentPath()) + u'/' + path;
}

QUrl LocalFileName::toUrl(const QString &path)
{
    if (isUtf8(path))
        return QUrl::fromLocalFile(path);
    // QUrl::fromLocalFile() would encode each escape as the UTF-8 of U+DC00 + b, another name.
    return QUrl::fromEncoded("file://" + encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString LocalFileName::fromUrl(const QUrl &url)
{
    // RFC 8089: "localhost" is this machine, as no host is. A query or a fragment is no part of
    // a file's name.
    const QString host = url.host();
    if (!url.isLocalFile() || !(host.isEmpty() || host == u"localhost") || url.hasQuery() ||
        url.hasFragment())
        return {};
    const QString path =
        decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // A NUL would end the name where the system reads it, and "..", "." or "//" would name a
    // file by a path that no listing gives. A folder's URL may end in a slash.
    const QString clean = QDir::cleanPath(path);
    if (path.contains(QChar::Null) || !QDir::isAbsolutePath(path) ||
        (path != clean && path != clean + u'/'))
        return {};
    return path;
}
