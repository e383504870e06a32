#pragma once

#include <QString>

#include <optional>

namespace corvalen {

// Where the review prompt keeps its counters.
class ReviewPromptStore {
public:
    virtual ~ReviewPromptStore() = default;
    virtual std::optional<qint64> reviewInt(const QString& key) const = 0;
    virtual void setReviewInt(qint64 value, const QString& key) = 0;
};

} // namespace corvalen
