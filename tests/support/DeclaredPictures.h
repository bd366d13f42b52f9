#pragma once

#include <QByteArray>
#include <QtGlobal>

// Small pictures whose headers declare a size they do not hold: what a decoder allocates comes
// from the header alone.
namespace DeclaredPictures {

// A PNG whose header declares side x side RGBA pixels of 8 bits, with a few bytes of image data.
QByteArray png(quint32 side);

// A 16 x 16 JPEG whose frame header is made to declare side x side pixels; libjpeg decodes what
// the data holds and fills the rest. A progressive decoder keeps the coefficients of the whole
// frame, whatever size it is asked for; a baseline one decodes a few rows at a time.
QByteArray jpeg(quint16 side, bool progressive);

} // namespace DeclaredPictures
