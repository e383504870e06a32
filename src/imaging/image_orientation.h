#pragma once

#include <QImage>

namespace corvalen::ImageOrientation {

// The image shown upright for an EXIF orientation (1 … 8, mirrored ones included), the way Qt turns
// JPEG and TIFF files; any other number leaves it as it is.
QImage applied(const QImage& image, int exifOrientation);

// The image turned clockwise by that many quarter turns (any integer), pixels moved and not resampled.
QImage turnedClockwise(const QImage& image, int quarterTurns);

} // namespace corvalen::ImageOrientation
