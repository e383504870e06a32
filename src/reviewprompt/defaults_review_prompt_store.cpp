/*
 * Reads a counter by the type it was stored with, because QVariant's own conversion would also
 * turn text such as "12" into a number.
 */
#include "reviewprompt/defaults_review_prompt_store.h"

#include "defaults/defaults_store.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace corvalen {

std::optional<qint64> DefaultsReviewPromptStore::reviewInt(const QString& key) const
{
    const QVariant value = m_store.object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        // Not-a-number fails both comparisons below, so the negated test refuses it too. The upper
        // bound is 2^63, one past the largest qint64, hence the strict less-than.
        const double number = std::trunc(value.toDouble());
        // Beyond the integer range (or not a number) there is no integer to read.
        if (!(number >= -9.2233720368547758e18 && number < 9.2233720368547758e18))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    default:
        return std::nullopt;
    }
}

void DefaultsReviewPromptStore::setReviewInt(qint64 value, const QString& key)
{
    m_store.setInteger(key, value);
}

} // namespace corvalen
