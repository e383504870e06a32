#pragma once

#include "reviewprompt/review_prompt_store.h"

namespace corvalen {

class DefaultsStore;

// The counters in the application's defaults store. Any stored number counts: a floating-point one is
// cut toward zero and a boolean reads as 0 or 1; text or data read as absent.
class DefaultsReviewPromptStore final : public ReviewPromptStore {
public:
    explicit DefaultsReviewPromptStore(DefaultsStore& store) : m_store(store) {}

    std::optional<qint64> reviewInt(const QString& key) const override;
    void setReviewInt(qint64 value, const QString& key) override;

private:
    DefaultsStore& m_store;
};

} // namespace corvalen
