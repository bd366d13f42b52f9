#pragma once

#include <QRect>

#include <cstdint>
#include <optional>

class QByteArray;

// The stored placement of the main window: eleven little-endian 32-bit fields, 44 bytes,
// laid out like the record that earlier releases wrote (length, flags, show state, minimised
// and maximised positions, and the normal rectangle of the client area).
struct WindowPlacement {
    static constexpr std::int32_t kSize = 44;

    std::int32_t length = 0;
    std::int32_t flags = 0;
    std::int32_t showCmd = 0;
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // The normal rectangle, when the numbers can describe a window at all: a positive size and
    // every edge within the coordinates a window system can address. Stored values are
    // untrusted, and arithmetic on extreme ones would overflow.
    std::optional<QRect> normalRect() const;

    // The 44 stored bytes; the length field always says 44, whatever `length` holds.
    QByteArray encode() const;
    // The record stored in exactly 44 bytes; any other size is not a placement.
    static std::optional<WindowPlacement> decode(const QByteArray &bytes);

    // Where windows have no positions (Wayland), only the show state and the normal
    // rectangle's size are stored: three little-endian 32-bit fields, 12 bytes. A normal
    // rectangle that describes no window is stored as 0 x 0.
    static constexpr std::int32_t kSizeRecordSize = 12;
    QByteArray encodeSize() const;
    // The record stored in exactly 12 bytes, its normal rectangle at (0, 0); any other size is
    // not one.
    static std::optional<WindowPlacement> decodeSize(const QByteArray &bytes);
};
static_assert(sizeof(WindowPlacement) == WindowPlacement::kSize);
