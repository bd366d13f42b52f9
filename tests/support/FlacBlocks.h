#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Metadata blocks made by hand, for the shapes no tagger writes: lengths that lie, fields that
// are huge or broken, long runs of blocks.
namespace FlacBlocks {

void appendBigEndian(QByteArray &out, quint32 value);

// A PICTURE block's body up to and with the start of its data; the data's length field says
// dataLength, whatever follows.
QByteArray pictureBody(quint32 type, const QByteArray &data, quint32 dataLength);

// A VORBIS_COMMENT block's body with the fields as given, bytes unchecked.
QByteArray commentBody(const QList<QByteArray> &fields);

// Rewrites a FLAC file made by sox with one more metadata block right after the stream
// information: its header says headerLength, whatever its body holds; zeros follow the body,
// written in pieces so that the test itself stays small.
bool insertBlock(const QString &path, int type, quint32 headerLength, const QByteArray &body,
                 qint64 zeros = 0);

} // namespace FlacBlocks
