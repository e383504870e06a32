#pragma once

#include <QHashFunctions>

#include <array>
#include <functional>
#include <optional>

namespace corvalen {

// The clockwise quarter turn that shows a scan upright. Converts from its cases, so
// `PhotoRotation r = PhotoRotation::right;` and `r == PhotoRotation::none` read naturally.
class PhotoRotation {
public:
    // The raw value: clockwise degrees.
    enum Value : int { none = 0, right = 90, upsideDown = 180, left = 270 };

    constexpr PhotoRotation(Value value = none) noexcept : m_value(value) {}

    static const std::array<PhotoRotation, 4> allCases;

    // Exactly 0, 90, 180 or 270.
    static std::optional<PhotoRotation> fromRawValue(qint64 degrees);
    // 0 or 1, 3, 6, 8; the mirrored orientations and anything else give no value.
    static std::optional<PhotoRotation> fromExifOrientation(qint64 orientation);

    constexpr Value value() const noexcept { return m_value; }
    constexpr int rawValue() const noexcept { return m_value; }
    int exifOrientation() const; // 1, 6, 3, 8

    PhotoRotation turnedRight() const; // one quarter clockwise
    PhotoRotation turnedLeft() const;  // one quarter counter-clockwise
    // The turn that takes `other` to this rotation.
    PhotoRotation delta(PhotoRotation other) const;

    friend constexpr bool operator==(PhotoRotation, PhotoRotation) = default;

private:
    Value m_value;
};

inline size_t qHash(PhotoRotation rotation, size_t seed = 0) noexcept
{
    return ::qHash(rotation.rawValue(), seed);
}

} // namespace corvalen

template <>
struct std::hash<corvalen::PhotoRotation> {
    size_t operator()(corvalen::PhotoRotation rotation) const noexcept { return corvalen::qHash(rotation); }
};
