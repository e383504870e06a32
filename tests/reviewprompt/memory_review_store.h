/*
 * Backs the review prompt tests with a plain public map, so a test can preset or inspect a counter
 * directly; a key nobody has written reads as nullopt, not zero.
 */
#pragma once

#include "reviewprompt/review_prompt_store.h"

#include <map>

namespace corvalen::test {

// The review prompt's counters in memory.
class MemoryReviewStore final : public ReviewPromptStore {
public:
    std::optional<qint64> reviewInt(const QString& key) const override
    {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<qint64>(found->second);
    }
    void setReviewInt(qint64 value, const QString& key) override { values[key] = value; }

    std::map<QString, qint64> values;
};

} // namespace corvalen::test
