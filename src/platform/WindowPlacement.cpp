/*
 * Converts the window placement record to and from its two stored byte forms and checks whether
 * its normal rectangle can describe a window. The 44-byte form walks kFields, a table of member
 * pointers in stored order, so encode and decode share one field order. The 12-byte form holds
 * only showCmd, width and height. Every field is written and read as little-endian 32-bit, so the
 * bytes are the same on any host.
 */
#include "platform/WindowPlacement.h"

#include <QByteArray>
#include <QtEndian>

#include <array>

namespace {

// The fields in their stored order, four bytes each.
constexpr std::array kFields = {
    &WindowPlacement::length, &WindowPlacement::flags,  &WindowPlacement::showCmd,
    &WindowPlacement::minX,   &WindowPlacement::minY,   &WindowPlacement::maxX,
    &WindowPlacement::maxY,   &WindowPlacement::left,   &WindowPlacement::top,
    &WindowPlacement::right,  &WindowPlacement::bottom,
};
// A field added to the table or the struct without changing kSize stops the build here.
static_assert(kFields.size() * sizeof(std::int32_t) == WindowPlacement::kSize);

// X11 addresses 16-bit coordinates and sizes; no screen reaches beyond them.
constexpr std::int32_t kMaxCoordinate = 32767;

bool isCoordinate(std::int32_t value)
{
    // Accepts -32768 through 32767.
    return value >= -kMaxCoordinate - 1 && value <= kMaxCoordinate;
}

} // namespace

std::optional<QRect> WindowPlacement::normalRect() const
{
    // With every edge in the 16-bit range, the sizes below cannot overflow.
    if (!isCoordinate(left) || !isCoordinate(top) || !isCoordinate(right) || !isCoordinate(bottom))
        return std::nullopt;
    // Example: left 100 and right 900 give width 800; edges at -32768 and 32767 give 65535, which
    // fits in 32 bits but is refused below.
    const std::int32_t width = right - left;
    const std::int32_t height = bottom - top;
    if (width <= 0 || height <= 0 || width > kMaxCoordinate || height > kMaxCoordinate)
        return std::nullopt;
    return QRect(left, top, width, height);
}

QByteArray WindowPlacement::encode() const
{
    WindowPlacement stored = *this;
    // A copy, so that length can be forced to 44 without changing this record.
    stored.length = kSize;
    QByteArray bytes(kSize, Qt::Uninitialized);
    char *out = bytes.data();
    for (const auto field : kFields) {
        qToLittleEndian<std::int32_t>(stored.*field, out);
        out += sizeof(std::int32_t);
    }
    return bytes;
}

QByteArray WindowPlacement::encodeSize() const
{
    // A refused normal rectangle becomes QRect(), whose size is 0 x 0.
    const QSize size = normalRect().value_or(QRect()).size();
    QByteArray bytes(kSizeRecordSize, Qt::Uninitialized);
    char *out = bytes.data();
    for (const std::int32_t field :
         {showCmd, std::int32_t(size.width()), std::int32_t(size.height())}) {
        qToLittleEndian<std::int32_t>(field, out);
        out += sizeof(std::int32_t);
    }
    return bytes;
}

std::optional<WindowPlacement> WindowPlacement::decodeSize(const QByteArray &bytes)
{
    if (bytes.size() != kSizeRecordSize)
        return std::nullopt;
    const char *in = bytes.constData();
    const auto field = [&in] {
        const auto value = qFromLittleEndian<std::int32_t>(in);
        in += sizeof(std::int32_t);
        return value;
    };
    WindowPlacement placement;
    placement.showCmd = field();
    // Width and height land in right and bottom while left and top stay 0, so normalRect gives (0,
    // 0, width, height).
    placement.right = field();
    placement.bottom = field();
    return placement;
}

std::optional<WindowPlacement> WindowPlacement::decode(const QByteArray &bytes)
{
    if (bytes.size() != kSize)
        return std::nullopt;
    WindowPlacement placement;
    const char *in = bytes.constData();
    for (const auto field : kFields) {
        placement.*field = qFromLittleEndian<std::int32_t>(in);
        in += sizeof(std::int32_t);
    }
    return placement;
}
