#include "values/orientation_transform.h"

#include <array>
#include <cstring>

namespace corvalen {

namespace {

struct Matrix {
    int xx, xy, yx, yy;
};

// Indexed by EXIF orientation − 1.
constexpr std::array<Matrix, 8> exifMatrices{{
    {1, 0, 0, 1},   // 1 normal
    {-1, 0, 0, 1},  // 2 mirrored left to right
    {-1, 0, 0, -1}, // 3 turned half way
    {1, 0, 0, -1},  // 4 mirrored top to bottom
    {0, 1, 1, 0},   // 5 a quarter clockwise, then mirrored left to right (transpose)
    {0, -1, 1, 0},  // 6 a quarter clockwise
    {0, -1, -1, 0}, // 7 a quarter clockwise, then mirrored top to bottom
    {0, 1, -1, 0},  // 8 a quarter anticlockwise
}};

} // namespace

std::optional<OrientationTransform> OrientationTransform::fromExif(int orientation)
{
    if (orientation < 1 || orientation > 8)
        return std::nullopt;
    const Matrix& m = exifMatrices[size_t(orientation - 1)];
    return OrientationTransform(m.xx, m.xy, m.yx, m.yy);
}

OrientationTransform OrientationTransform::anticlockwise(int quarterTurns)
{
    static constexpr std::array<int, 4> exifByTurns{1, 8, 3, 6};
    return *fromExif(exifByTurns[size_t(((quarterTurns % 4) + 4) % 4)]);
}

OrientationTransform OrientationTransform::mirror(int axis)
{
    return *fromExif(axis == 0 ? 4 : 2);
}

int OrientationTransform::exif() const
{
    for (size_t i = 0; i < exifMatrices.size(); ++i) {
        const Matrix& m = exifMatrices[i];
        if (m.xx == m_xx && m.xy == m_xy && m.yx == m_yx && m.yy == m_yy)
            return int(i + 1);
    }
    return 1;
}

OrientationTransform OrientationTransform::then(OrientationTransform next) const
{
    // next · this
    return OrientationTransform(next.m_xx * m_xx + next.m_xy * m_yx, next.m_xx * m_xy + next.m_xy * m_yy,
                                next.m_yx * m_xx + next.m_yy * m_yx, next.m_yx * m_xy + next.m_yy * m_yy);
}

OrientationTransform OrientationTransform::inverse() const
{
    // The matrices are orthogonal: the inverse is the transpose.
    return OrientationTransform(m_xx, m_yx, m_xy, m_yy);
}

void OrientationTransform::apply(const uint8_t* in, int width, int height, int stride, int pixelBytes,
                                 uint8_t* out, int outStride) const
{
    const int outWidth = swapsAxes() ? height : width;
    const int outHeight = swapsAxes() ? width : height;
    // A coordinate that the matrix negates is counted from the far edge.
    const auto place = [](int a, int b, int ca, int cb, int extent) {
        const int v = a * ca + b * cb;
        return ca + cb < 0 ? extent - 1 + v : v;
    };
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = in + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            const int ox = place(x, y, m_xx, m_xy, outWidth);
            const int oy = place(x, y, m_yx, m_yy, outHeight);
            std::memcpy(out + size_t(oy) * size_t(outStride) + size_t(ox) * size_t(pixelBytes),
                        row + size_t(x) * size_t(pixelBytes), size_t(pixelBytes));
        }
    }
}

} // namespace corvalen
