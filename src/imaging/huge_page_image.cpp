/*
 * Gives large images 2 MiB-aligned pixel memory that the QImage frees through a callback; those
 * under 16 MiB use Qt's own allocation.
 */
#include "imaging/huge_page_image.h"

#include <sys/mman.h>

#include <cstdlib>

namespace corvalen::HugePageImage {

namespace {

constexpr size_t hugePage = size_t(2) << 20;
constexpr size_t worthwhile = size_t(16) << 20;

void release(void* pixels)
{
    std::free(pixels);
}

} // namespace

QImage allocate(QSize size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth <= 0)
        return {};
    // Rows are padded to 32 bits: 5 pixels of 24 bits take 16 bytes.
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    if (bytes < worthwhile)
        return QImage(size, format);
    // The size must be a multiple of the alignment: 17 MiB becomes 18.
    const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* pixels = std::aligned_alloc(hugePage, rounded);
    if (!pixels)
        return {};
    // Only a hint: ordinary pages work too.
    madvise(pixels, rounded, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(pixels), size.width(), size.height(), bytesPerLine, format, release, pixels);
}

} // namespace corvalen::HugePageImage
