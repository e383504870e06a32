#pragma once

#include <QImage>
#include <QString>

namespace corvalen::HeifDecode {

// Whether the file is HEVC-coded HEIF (HEIC), told from its content.
bool isHeif(const QString& path);

// The primary image, upright (libheif applies the rotation and mirror boxes), at most `maxDimension`
// pixels on its longest side. A null image when the file cannot be decoded.
QImage primary(const QString& path, int maxDimension);

// The primary image's embedded thumbnail when it has one, else the primary image, at most
// `maxDimension` pixels on its longest side.
QImage thumbnail(const QString& path, int maxDimension);

} // namespace corvalen::HeifDecode
