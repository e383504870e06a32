#pragma once

#include <cstdint>
#include <optional>

namespace corvalen {

// One of the eight ways to turn and mirror an image, the EXIF orientations 1 to 8. A transform maps
// the stored pixels to what a viewer shows. Held as the 2×2 matrix that it applies to pixel
// coordinates (x to the right, y down).
class OrientationTransform {
public:
    OrientationTransform() = default; // the identity, orientation 1

    // 1 … 8; no value for other numbers.
    static std::optional<OrientationTransform> fromExif(int orientation);
    // HEIF transform properties: irot turns anticlockwise by quarter turns; imir mirrors, as libheif
    // reads and writes it, top to bottom for axis 0 and left to right for axis 1.
    static OrientationTransform anticlockwise(int quarterTurns);
    static OrientationTransform mirror(int axis);

    int exif() const;
    bool swapsAxes() const { return m_xx == 0; }
    bool isIdentity() const { return exif() == 1; }

    // First this, then `next`.
    OrientationTransform then(OrientationTransform next) const;
    OrientationTransform inverse() const;

    // Writes the transformed copy of an interleaved image (each pixel `pixelBytes` bytes, rows of
    // `stride` bytes) into `out`, whose rows are `outStride` bytes; out is height × width when the
    // transform swaps axes.
    void apply(const uint8_t* in, int width, int height, int stride, int pixelBytes, uint8_t* out,
               int outStride) const;

    friend bool operator==(const OrientationTransform&, const OrientationTransform&) = default;

private:
    constexpr OrientationTransform(int xx, int xy, int yx, int yy) : m_xx(xx), m_xy(xy), m_yx(yx), m_yy(yy) {}

    // x' = xx·x + xy·y, y' = yx·x + yy·y (then moved back into the image).
    int m_xx = 1, m_xy = 0, m_yx = 0, m_yy = 1;
};

} // namespace corvalen
