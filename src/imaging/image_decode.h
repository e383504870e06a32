#pragma once

#include <QImage>
#include <QString>

namespace corvalen::ImageDecode {

// The file's image decoded from the full picture, upright by its orientation, at most `maxDimension`
// pixels on its longest side (never enlarged). A null image when the file cannot be read as an image.
QImage fromFullImage(const QString& path, int maxDimension);

// fromFullImage through Qt's reader alone (the road for every format but HEIF and clean JPEGs), the
// full image held before it is scaled.
QImage throughQtReader(const QString& path, int maxDimension);

// Like fromFullImage, but from the file's embedded thumbnail when it has one (EXIF or TIFF previews of
// JPEG and TIFF files, HEIF thumbnail items).
QImage preferringEmbedded(const QString& path, int maxDimension);

} // namespace corvalen::ImageDecode
