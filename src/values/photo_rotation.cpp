/*
 * Converts a quarter turn to and from clockwise degrees and Exif orientation numbers. The turning
 * methods work on the degrees and wrap them into 0 to 270 before calling fromRawValue, so the
 * result they dereference always holds a value.
 */
#include "values/photo_rotation.h"

namespace corvalen {

const std::array<PhotoRotation, 4> PhotoRotation::allCases{none, right, upsideDown, left};

std::optional<PhotoRotation> PhotoRotation::fromRawValue(qint64 degrees)
{
    switch (degrees) {
    case none: return PhotoRotation(none);
    case right: return PhotoRotation(right);
    case upsideDown: return PhotoRotation(upsideDown);
    case left: return PhotoRotation(left);
    default: return std::nullopt;
    }
}

std::optional<PhotoRotation> PhotoRotation::fromExifOrientation(qint64 orientation)
{
    switch (orientation) {
    case 0: case 1: return PhotoRotation(none);
    case 3: return PhotoRotation(upsideDown);
    case 6: return PhotoRotation(right);
    case 8: return PhotoRotation(left);
    default: return std::nullopt;
    }
}

int PhotoRotation::exifOrientation() const
{
    switch (m_value) {
    case none: return 1;
    case right: return 6;
    case upsideDown: return 3;
    case left: return 8;
    }
    return 1;
}

PhotoRotation PhotoRotation::turnedRight() const
{
    return *fromRawValue((rawValue() + 90) % 360);
}

PhotoRotation PhotoRotation::turnedLeft() const
{
    // Adding 270 instead of subtracting 90 keeps the sum non-negative for the remainder: right
    // gives 360, then 0.
    return *fromRawValue((rawValue() + 270) % 360);
}

PhotoRotation PhotoRotation::delta(PhotoRotation other) const
{
    // From left to none is 0 - 270 = -270, which wraps to 90.
    const int degrees = rawValue() - other.rawValue();
    return *fromRawValue(degrees < 0 ? degrees + 360 : degrees);
}

} // namespace corvalen
