#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// The fields of a VORBIS_COMMENT block: a vendor string, a count, then each field "NAME=value"
// behind its little-endian length. A length that reaches past the bytes given ends the list, so
// a block read in part gives the fields it holds whole.
namespace VorbisComments {

// Longer names are passed over unread, and so is a field without a name.
inline constexpr qsizetype kMaxNameBytes = 32;

// Told each field in the block's order, with its name in upper case (names are ASCII and
// compared without regard to case) and its value's raw bytes.
using Take = std::function<void(const QByteArray &name, QByteArrayView value)>;

void forEachField(const QByteArray &block, const Take &take);

} // namespace VorbisComments
