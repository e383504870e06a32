/*
 * Decides when to ask for a review, and supplies the wording and web address for it. Photos raise
 * a stored count, and asking becomes due once it reaches a stored threshold, unless a stored flag
 * says the matter is done. The paths already counted and the fact of having asked live only in
 * this object. After asking, the caller must report the answer through one of the three answer
 * methods, or shouldAsk stays true.
 */
#include "reviewprompt/review_prompt.h"

#include "reviewprompt/review_prompt_store.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcessEnvironment>
#include <QUrlQuery>

#ifndef CORVALEN_WEBSITE_HOST
#define CORVALEN_WEBSITE_HOST ""
#endif

namespace corvalen {


const QString ReviewPrompt::firstAskEnv = QStringLiteral("CORVALEN_REVIEW_PROMPT_AT");
const QString ReviewPrompt::stepEnv = QStringLiteral("CORVALEN_REVIEW_PROMPT_STEP");

const QString ReviewPrompt::title = QStringLiteral("Would you write a review?");
const QString ReviewPrompt::writeButton = QStringLiteral("Write a Review");
const QString ReviewPrompt::laterButton = QStringLiteral("Remind Me Later");
const QString ReviewPrompt::neverButton = QStringLiteral("Don't Ask Again");
const QString ReviewPrompt::menuItem = QStringLiteral("Write a Review\u2026");
const QString ReviewPrompt::helpedLine =
    QStringLiteral("If it has helped you, a short review helps other people find it.");
const QString ReviewPrompt::menuLine = QStringLiteral("You can also find Write a Review in the Help menu.");

namespace {

QHash<QString, QString> processEnvironment()
{
    QHash<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

std::optional<QString> lookUp(const QHash<QString, QString>& environment, const QString& name)
{
    const auto found = environment.constFind(name);
    if (found == environment.constEnd())
        return std::nullopt;
    return *found;
}

// Spaces and tabs, not line breaks: a value ending in a line break is not a number.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The end is one past the last character kept, so text of blanks alone shrinks to an empty string.
QString trimmedOfBlanks(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

} // namespace

ReviewPrompt::ReviewPrompt(ReviewPromptStore& store, bool isAppStore,
                           std::optional<QHash<QString, QString>> environment)
    : m_store(store)
    , m_isAppStore(isAppStore)
{
    // A given environment replaces the process's one entirely; the two are not merged, so an empty
    // map gives both defaults.
    const QHash<QString, QString> values = environment ? *environment : processEnvironment();
    // A missing, malformed or non-positive value falls back to the default silently.
    m_firstAsk = positive(lookUp(values, firstAskEnv)).value_or(defaultFirstAsk);
    m_step = positive(lookUp(values, stepEnv)).value_or(defaultStep);
}

qint64 ReviewPrompt::count() const { return m_store.reviewInt(Key::count).value_or(0); }
// The first threshold applies until remindLater stores one; from then on the stored value wins,
// whatever the environment says.
qint64 ReviewPrompt::nextAskAt() const { return m_store.reviewInt(Key::nextAskAt).value_or(m_firstAsk); }
bool ReviewPrompt::done() const { return m_store.reviewInt(Key::done).value_or(0) != 0; }
qint64 ReviewPrompt::storeRequests() const { return m_store.reviewInt(Key::storeRequests).value_or(0); }

bool ReviewPrompt::recordPhoto(const QString& path)
{
    // A path counts once in this object's life, so opening the same photo again leaves the count
    // alone. The set is not stored, so a new object counts the path afresh.
    if (m_countedThisLaunch.contains(path))
        return false;
    m_countedThisLaunch.insert(path);
    m_store.setReviewInt(count() + 1, Key::count);
    return true;
}

bool ReviewPrompt::shouldAsk() const
{
    // Reaching the threshold is enough: with 20 set, a count of 20 asks and 19 does not.
    if (done() || m_askedThisLaunch || count() < nextAskAt())
        return false;
    // The cap on store requests holds only for the app store build.
    return !m_isAppStore || storeRequests() < maxStoreRequests;
}

void ReviewPrompt::remindLater()
{
    // The step runs from the present count, not from the old threshold: at 23 photos with a step
    // of 50, the next ask is due at 73.
    m_store.setReviewInt(count() + m_step, Key::nextAskAt);
    m_askedThisLaunch = true;
}

void ReviewPrompt::wroteReview()
{
    // Nothing in this class clears the flag again, so this ends the asking for later launches too.
    m_store.setReviewInt(1, Key::done);
    m_askedThisLaunch = true;
}

void ReviewPrompt::dontAskAgain()
{
    // Stored just as a written review is, so the two answers can't be told apart afterwards.
    m_store.setReviewInt(1, Key::done);
    m_askedThisLaunch = true;
}

std::optional<qint64> ReviewPrompt::positive(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString number = trimmedOfBlanks(*text);
    if (number.isEmpty())
        return std::nullopt;
    // A leading sign is let through to the conversion: +5 gives 5, while -5 passes the digit test
    // and is refused as not positive. A sign alone is no number.
    const qsizetype digitsFrom = (number.front() == u'+' || number.front() == u'-') ? 1 : 0;
    if (digitsFrom == number.size())
        return std::nullopt;
    // Only ASCII digits pass, so 1e3, 0x10, 1,000 and digits followed by a line break are all
    // refused.
    for (qsizetype i = digitsFrom; i < number.size(); ++i) {
        if (number.at(i) < u'0' || number.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = number.toLongLong(&ok); // fails outside the 64-bit range
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

QString ReviewPrompt::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // Gives the address a version to carry even when the application has set none.
    return version.isEmpty() ? QStringLiteral("0") : version;
}

QString ReviewPrompt::websiteHost()
{
    return QStringLiteral(CORVALEN_WEBSITE_HOST);
}

QUrl ReviewPrompt::websiteURL(const QString& version, Source from, const QString& host)
{
    // Without a host there is no page to name, so the caller gets an empty URL to test for.
    if (host.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/corvalen/reviews/"));
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves a plus sign as it is, and many servers read that
    // as a space: 1.0+5 is sent as 1.0%2B5.
    query.addQueryItem(QStringLiteral("v"), QString::fromLatin1(QUrl::toPercentEncoding(version)));
    query.addQueryItem(QStringLiteral("from"),
                       from == Source::prompt ? QStringLiteral("prompt") : QStringLiteral("menu"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setFragment(QStringLiteral("write"));
    return url;
}

QString ReviewPrompt::websiteLine(const QString& host)
{
    return QStringLiteral("Write a Review opens a short form on ") + host + QStringLiteral(".");
}

QString ReviewPrompt::countLine(qint64 count)
{
    // The locale is fixed to match the English sentence, so 1234 reads 1,234 whatever the system's
    // setting.
    const QString number = QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
    return QStringLiteral("You've dated ") + number + (count == 1 ? QStringLiteral(" photo") : QStringLiteral(" photos"))
           + QStringLiteral(" with Corvalen.");
}

} // namespace corvalen
