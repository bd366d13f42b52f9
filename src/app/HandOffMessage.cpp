/*
 * Encodes and decodes the little-endian messages of the hand-off channel. parse reads only the
 * front of a buffer and reports how many bytes that message takes, so the caller removes that many
 * and parses again. A default-constructed result is Incomplete and is returned while bytes are
 * still missing.
 */
#include "app/HandOffMessage.h"

#include "app/HandOffChannel.h"
#include "platform/LocalFileName.h"

#include <QtEndian>

namespace {

QByteArray encodeNumber(quint32 value)
{
    QByteArray bytes(HandOffMessage::kIdBytes, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

quint32 decodeNumber(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

HandOffMessage malformed()
{
    return {HandOffMessage::Malformed, 0, {}};
}

HandOffMessage parseOpen(const QByteArray &buffer)
{
    if (buffer.size() < HandOffMessage::kOpenHeaderBytes)
        return {};
    const quint32 count = decodeNumber(buffer, HandOffMessage::kIdBytes);
    // The count is checked before the path has arrived, so a bad header is refused without
    // buffering more.
    if (count == 0 || count > HandOffChannel::kMaxPathBytes)
        return malformed();
    // For example, a count of 10 needs 8 + 10 = 18 bytes; with 15 buffered, the result is
    // Incomplete.
    if (buffer.size() < HandOffMessage::kOpenHeaderBytes + qsizetype(count))
        return {};
    // The name's bytes as the file system holds them, also those that are not UTF-8.
    const QString path =
        LocalFileName::decode(buffer.sliced(HandOffMessage::kOpenHeaderBytes, count));
    if (path.contains(QChar::Null))
        return malformed();
    return {HandOffMessage::Open, HandOffMessage::kOpenHeaderBytes + qsizetype(count), path};
}

} // namespace

HandOffMessage HandOffMessage::parse(const QByteArray &buffer)
{
    if (buffer.size() < kIdBytes)
        return {};
    switch (decodeNumber(buffer, 0)) {
    case HandOffChannel::kPing:
        return {Ping, kIdBytes, {}};
    case HandOffChannel::kOpen:
        return parseOpen(buffer);
    default:
        return malformed();
    }
}

QByteArray HandOffMessage::ping()
{
    return encodeNumber(HandOffChannel::kPing);
}

QByteArray HandOffMessage::open(const QByteArray &name)
{
    return encodeNumber(HandOffChannel::kOpen) + encodeNumber(quint32(name.size())) + name;
}

bool HandOffMessage::isPing(const QByteArray &bytes)
{
    // Anything but exactly four bytes is not the ping.
    return bytes.size() == kIdBytes && decodeNumber(bytes, 0) == HandOffChannel::kPing;
}
