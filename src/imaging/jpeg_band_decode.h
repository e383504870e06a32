#pragma once

#include <QImage>
#include <QString>

namespace corvalen::JpegBandDecode {

// A JPEG decoded with libjpeg-turbo a band of rows at a time, each band shrunk by area averaging on a
// second thread while the next one decodes, so the full-size image is never held; a large one in two
// pieces of rows decoded at once, on threads of their own. Upright by its EXIF orientation, with its
// colour profile, at most `maxDimension` pixels on its longest side, the same size and nearly the same
// pixels as Qt's reader followed by a smooth scale. A null image for anything this road does not take
// as a clean decode: not a JPEG, CMYK, damaged or truncated data (libjpeg's least warning counts); the
// caller then decodes the file another way.
QImage fitted(const QString& path, int maxDimension);

} // namespace corvalen::JpegBandDecode
