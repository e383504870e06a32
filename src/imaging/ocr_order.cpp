/*
 * Walks the queue once, wrapping by remainder, and leaves out prints without a back: of 5 prints
 * from 3, it visits 3, 4, 0, 1, 2.
 */
#include "imaging/ocr_order.h"

#include <algorithm>

namespace corvalen::OcrOrder {

QStringList backs(const QList<PhotoPair>& queue, qsizetype from)
{
    QStringList result;
    const qsizetype count = queue.size();
    // An empty queue would give the clamp an upper bound of -1 and the remainder a zero divisor.
    if (count == 0)
        return result;
    const qsizetype start = std::clamp<qsizetype>(from, 0, count - 1);
    for (qsizetype i = 0; i < count; ++i) {
        if (const auto& back = queue[(start + i) % count].back())
            result.append(*back);
    }
    return result;
}

} // namespace corvalen::OcrOrder
