#pragma once

#include <QImage>
#include <QSize>

namespace corvalen::HugePageImage {

// An uninitialised image whose pixels the kernel may back with transparent huge pages: decoding a
// large scan into it costs a few dozen page faults instead of tens of thousands, which is a good part
// of a full decode's time. Small images are ordinary ones. A null image when memory runs out.
QImage allocate(QSize size, QImage::Format format);

} // namespace corvalen::HugePageImage
