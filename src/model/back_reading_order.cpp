#include "model/back_reading_order.h"

#include "imaging/ocr_order.h"
#include "imaging/ocr_store.h"

#include <algorithm>

namespace corvalen {

BackReadingOrder::BackReadingOrder(OcrStore& ocr)
    : m_ocr(ocr)
{
}

void BackReadingOrder::follow(const QList<PhotoPair>& queue, int index)
{
    // Moving from one position to another turns the order round by the prints in between: only
    // their unread backs change places.
    if (!m_orderedFrom || hasUnreadBackBetween(queue, *m_orderedFrom, index))
        m_ocr.prioritize(OcrOrder::backs(queue, index));
    m_orderedFrom = index;
}

bool BackReadingOrder::hasUnreadBackBetween(const QList<PhotoPair>& queue, int from, int to) const
{
    const qsizetype first = std::clamp<qsizetype>(std::min(from, to), 0, queue.size());
    const qsizetype end = std::clamp<qsizetype>(std::max(from, to), 0, queue.size());
    for (qsizetype position = first; position < end; ++position) {
        const auto& back = queue.at(position).back();
        if (back && !m_ocr.text(*back) && m_ocr.reading() != *back)
            return true;
    }
    return false;
}

} // namespace corvalen
