#pragma once

#include "values/photo_pair.h"

#include <QList>

#include <optional>

namespace corvalen {

class OcrStore;

// Keeps text recognition on the shown print's back first, then on the backs after it, then on those
// from the start. The waiting list is ordered again only when a move changes that order (an unread
// back lies between the old position and the new one), so a step costs the same in any folder.
class BackReadingOrder {
public:
    // The store must outlive this object.
    explicit BackReadingOrder(OcrStore& ocr);

    // The queue or the store's contents changed: the next follow orders the whole list.
    void invalidate() { m_orderedFrom.reset(); }
    void follow(const QList<PhotoPair>& queue, int index);

private:
    bool hasUnreadBackBetween(const QList<PhotoPair>& queue, int from, int to) const;

    OcrStore& m_ocr;
    // The position the waiting list is in the order of.
    std::optional<int> m_orderedFrom;
};

} // namespace corvalen
