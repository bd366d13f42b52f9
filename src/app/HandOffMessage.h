#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The bytes of one message between a new copy and the running one, laid out as HandOffChannel
// says: the ping, which the running copy sends back, and the open request.
struct HandOffMessage {
    enum Kind { Incomplete, Ping, Open, Malformed };

    static constexpr qsizetype kIdBytes = sizeof(quint32);
    // The id and the byte count before an open request's path.
    static constexpr qsizetype kOpenHeaderBytes = 2 * kIdBytes;

    // The message at the front of buffer; Incomplete while part of it has yet to arrive.
    // Malformed: an unknown id, a path of no bytes or of more than HandOffChannel::kMaxPathBytes,
    // or one that holds a NUL.
    static HandOffMessage parse(const QByteArray &buffer);
    static QByteArray ping();
    static QByteArray open(const QByteArray &name);
    // Whether the 4 bytes are the ping.
    static bool isPing(const QByteArray &bytes);

    Kind kind = Incomplete;
    // The bytes it takes at the front of the buffer.
    qsizetype size = 0;
    QString path;
};
