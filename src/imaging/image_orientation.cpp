/*
 * Each of the eight orientations comes from at most one mirroring followed by one clockwise turn,
 * so a single turning routine serves them all.
 */
#include "imaging/image_orientation.h"

#include <QTransform>

namespace corvalen::ImageOrientation {

QImage turnedClockwise(const QImage& image, int quarterTurns)
{
    // C++ remainders keep the sign, hence the second reduction: -1 gives -1, then 3, and 5 gives
    // 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0)
        return image;
    if (turns == 2)
        return image.mirrored(true, true);
    return image.transformed(QTransform().rotate(turns * 90));
}

QImage applied(const QImage& image, int exifOrientation)
{
    switch (exifOrientation) {
    case 2: return image.mirrored(true, false);
    case 3: return turnedClockwise(image, 2);
    case 4: return image.mirrored(false, true);
    // Mirroring has to come first: the top-left pixel goes to the bottom left, then back to the
    // top left. Turning first would give case 7.
    case 5: return turnedClockwise(image.mirrored(false, true), 1);
    case 6: return turnedClockwise(image, 1);
    case 7: return turnedClockwise(image.mirrored(true, false), 1);
    case 8: return turnedClockwise(image, 3);
    default: return image;
    }
}

} // namespace corvalen::ImageOrientation
