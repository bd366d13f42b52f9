#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a cover picture, scaled down so that neither side exceeds maxSide (its aspect kept);
// the image format Qt recognised ("png", "jpeg"...) is stored in format. A null image when the
// bytes do not decode, or when the size they declare is past what a cover may be, in pixels or
// in what its decoder would hold (64 MiB): they are measured before anything is decoded. Safe on
// any thread.
QImage decodeCover(const QByteArray &bytes, int maxSide, QByteArray *format = nullptr);
