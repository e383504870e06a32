#include "imaging/row_split.h"

#include <algorithm>
#include <cstdint>

namespace corvalen {

RowSplit::RowSplit(int sourceRows, int targetRows)
    : m_sourceRows(sourceRows), m_targetRows(targetRows), m_firstEnd(sourceRows)
{
}

int RowSplit::claim(int row, int wanted)
{
    const std::lock_guard lock(m_mutex);
    const int granted = std::clamp(m_firstEnd - row, 0, wanted);
    m_claimed = std::max(m_claimed, row + granted);
    return granted;
}

int RowSplit::firstEnd()
{
    const std::lock_guard lock(m_mutex);
    return m_firstEnd;
}

// Taking over at row p while the first decoder has claimed the rows above q, both end together when
// the first decodes p - q more rows as the second decodes the last S - p: when p = (S + q) / 2, which
// is past q, so that the first decoder has never claimed rows past where it is to stop.
RowSplit::Offer RowSplit::offer(int row)
{
    const std::lock_guard lock(m_mutex);
    if (m_decision.answer != Offer::Answer::skipOn)
        return m_decision;
    const int64_t source = m_sourceRows, target = m_targetRows;
    const int64_t targetRow = (row * target + source - 1) / source; // its first source row is at or below `row`
    if (targetRow >= target) {
        m_decision = {Offer::Answer::giveUp};
        return m_decision;
    }
    if (2 * int64_t(row) < source + m_claimed)
        return {Offer::Answer::skipOn, 0, int((source + m_claimed + 1) / 2)};
    m_firstEnd = int((targetRow * source - 1) / target + 1); // past the last source row of the row above
    m_decision = {Offer::Answer::takeOver, int(targetRow), int(targetRow * source / target)};
    return m_decision;
}

} // namespace corvalen
