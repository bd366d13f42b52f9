#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

class RegularFile;

// The metadata block types that the program reads or walks past.
namespace FlacBlockType {
inline constexpr int StreamInfo = 0;
inline constexpr int Padding = 1;
inline constexpr int VorbisComment = 4;
inline constexpr int Picture = 6;
} // namespace FlacBlockType

// The metadata blocks of a FLAC file (past an ID3v2 tag some taggers put in front), one header
// at a time: a block's body is read by whoever wants it, so a block passed over (a picture of
// megabytes) costs its header alone. The walk ends after the last block, at a header that
// cannot be one (no stream information first, type 127) and past maxBytes of metadata, which
// bounds what garbage read as headers can cost. Not FLAC, or not a regular file: no blocks.
class FlacBlockWalk {
public:
    struct Block {
        int type = 0;
        qint64 offset = 0; // of the body, in the file
        qint64 length = 0; // of the body, as the header says
        // The body reaches past the end of the file: the file is cut short, or the length lies.
        // Nothing after it can be found, so the walk ends with it.
        bool cut = false;
    };

    FlacBlockWalk(const RegularFile &file, qint64 maxBytes);

    std::optional<Block> next();

private:
    // The header at offset; shorter than a header at the end of the file.
    QByteArrayView header(qint64 offset);

    const RegularFile &file;
    qint64 at = -1; // the next header; -1 once the walk has ended
    qint64 end = 0;
    bool first = true;
    // Headers are read through a window, so that a run of small blocks, or garbage read as
    // headers, costs one read a window and not one a block.
    QByteArray window;
    qint64 windowAt = 0;
};
