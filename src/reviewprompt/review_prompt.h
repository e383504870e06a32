#pragma once

#include "defaults/defaults.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvalen {

class ReviewPromptStore;

// Decides when to ask for a review: photos counted once per launch, the first request at a count,
// the next ones a step later after "Remind Me Later", none after the other two answers. It only
// decides; the presenter shows the request. GUI thread only.
class ReviewPrompt final {
public:
    enum class Source { prompt, menu };

    // The counters' keys in the defaults store.
    struct Key {
        static constexpr const QString& count = Defaults::reviewPromptCount;
        static constexpr const QString& nextAskAt = Defaults::reviewPromptNextAskAt;
        static constexpr const QString& done = Defaults::reviewPromptDone;
        static constexpr const QString& storeRequests = Defaults::reviewPromptStoreRequests;
    };

    static constexpr qint64 defaultFirstAsk = 100;
    static constexpr qint64 defaultStep = 50;
    static constexpr qint64 maxStoreRequests = 3;
    static const QString firstAskEnv;
    static const QString stepEnv;

    static const QString title;
    static const QString writeButton;
    static const QString laterButton;
    static const QString neverButton;
    static const QString menuItem;
    static const QString helpedLine;
    static const QString menuLine;
    static QString websiteLine(const QString& host = websiteHost());
    static QString countLine(qint64 count);

    // The environment is the process's unless given.
    ReviewPrompt(ReviewPromptStore& store, bool isAppStore,
                 std::optional<QHash<QString, QString>> environment = std::nullopt);

    qint64 firstAsk() const { return m_firstAsk; }
    qint64 step() const { return m_step; }
    qint64 count() const;
    qint64 nextAskAt() const;
    bool done() const;
    qint64 storeRequests() const;

    // Counts the photo unless it was counted in this launch; returns whether it counted it.
    bool recordPhoto(const QString& path);
    bool shouldAsk() const;
    void remindLater();
    void wroteReview();
    void dontAskAgain();

    // A decimal integer above 0, spaces and tabs around it allowed; anything else is nothing.
    static std::optional<qint64> positive(const std::optional<QString>& text);
    // The application's version text, "0" when it has none.
    static QString appVersion();
    // The review page; an empty URL when there is no web site.
    static QUrl websiteURL(const QString& version, Source from, const QString& host = websiteHost());
    static QString websiteHost();

private:
    ReviewPromptStore& m_store;
    qint64 m_firstAsk;
    qint64 m_step;
    bool m_isAppStore;
    bool m_askedThisLaunch = false;
    QSet<QString> m_countedThisLaunch;
};

} // namespace corvalen
