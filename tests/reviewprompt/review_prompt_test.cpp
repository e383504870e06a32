/*
 * Checks the rules for when to ask for a review, without any window. The counters live in the
 * store, while the photos already counted and the fact that a request was answered belong to one
 * ReviewPrompt object. A second object on the same store therefore plays the part of a relaunched
 * app. The remaining tests cover reading numbers from saved defaults, the wording of the count and
 * the address of the review page.
 */
#include "memory_review_store.h"
#include "reviewprompt/defaults_review_prompt_store.h"
#include "reviewprompt/review_prompt.h"

#include "defaults/json_defaults_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>


namespace corvalen {
namespace {

using MemoryStore = test::MemoryReviewStore;

using Environment = QHash<QString, QString>;

// Numbers the photos from "from" on, because a policy ignores a path it has already counted. A
// second batch on the same policy has to start where the first ended, as with 99 photos from 0 and
// then one from 99.
void countPhotos(ReviewPrompt& policy, int photos, int from = 0)
{
    for (int i = from; i < from + photos; ++i)
        policy.recordPhoto(QString("/scans/%1_a.jpg").arg(i));
}

TEST(ReviewPrompt, FirstAskIsDueAtTheHundredthPhoto)
{
    MemoryStore store;
    ReviewPrompt policy(store, false, Environment{});
    countPhotos(policy, 99);
    EXPECT_FALSE(policy.shouldAsk());
    countPhotos(policy, 1, 99);
    EXPECT_EQ(policy.count(), 100);
    EXPECT_TRUE(policy.shouldAsk());
}

TEST(ReviewPrompt, APhotoCountsOncePerLaunch)
{
    MemoryStore store;
    ReviewPrompt first(store, false, Environment{});
    EXPECT_TRUE(first.recordPhoto("/scans/1_a.jpg"));
    EXPECT_FALSE(first.recordPhoto("/scans/1_a.jpg"));
    EXPECT_EQ(first.count(), 1);
    // The stored count of 1 carries over but the set of seen paths does not, so the same photo
    // raises it to 2.
    ReviewPrompt relaunched(store, false, Environment{});
    EXPECT_TRUE(relaunched.recordPhoto("/scans/1_a.jpg"));
    EXPECT_EQ(relaunched.count(), 2);
}

// An empty optional leaves the variable unset, which is a different case from setting it to an
// empty string.
struct EnvironmentCase {
    std::optional<QString> at;
    std::optional<QString> step;
    qint64 firstAsk;
    qint64 expectedStep;
};

class ReviewPromptEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ReviewPromptEnvironment, ReadsOnlyPositiveIntegers)
{
    Environment environment;
    if (GetParam().at)
        environment.insert(ReviewPrompt::firstAskEnv, *GetParam().at);
    if (GetParam().step)
        environment.insert(ReviewPrompt::stepEnv, *GetParam().step);
    MemoryStore store;
    ReviewPrompt policy(store, false, environment);
    EXPECT_EQ(policy.firstAsk(), GetParam().firstAsk);
    EXPECT_EQ(policy.step(), GetParam().expectedStep);
}

// Anything that is not a positive qint64 falls back to the defaults, 100 for the first request and
// 50 for the step. Spaces and tabs around the number are dropped, including U+2002 and U+00A0, and
// a leading plus is accepted, but a newline makes the value invalid. The largest qint64 still
// passes, while the twenty-digit number overflows and is refused.
INSTANTIATE_TEST_SUITE_P(Values, ReviewPromptEnvironment, ::testing::Values(
    EnvironmentCase{std::nullopt, std::nullopt, 100, 50},
    EnvironmentCase{QString(" \t5 "), QString("+7"), 5, 7},
    EnvironmentCase{QString("\u20025\u00a0"), std::nullopt, 5, 50},
    EnvironmentCase{QString("0"), QString("-3"), 100, 50},
    EnvironmentCase{QString("abc"), QString(""), 100, 50},
    EnvironmentCase{QString("5\n"), QString("  "), 100, 50},
    EnvironmentCase{QString("5.0"), QString("1e3"), 100, 50},
    EnvironmentCase{QString("+"), QString("99999999999999999999"), 100, 50},
    EnvironmentCase{QString("9223372036854775807"), QString("0x10"), 9223372036854775807LL, 50}));

TEST(ReviewPrompt, RemindLaterAsksAgainAStepAfterTheAnswer)
{
    MemoryStore store;
    ReviewPrompt policy(store, false, Environment{});
    countPhotos(policy, 130);
    ASSERT_TRUE(policy.shouldAsk());
    policy.remindLater();
    // The step counts from the photo total at the time of the answer, not from the first
    // threshold: 130 + 50 = 180, not 150.
    EXPECT_EQ(policy.nextAskAt(), 180);
    // Brings the total to 190, past 180, so only the limit of one request per launch still holds
    // it back. The relaunched policy below has no such limit yet and asks.
    countPhotos(policy, 60, 130);
    EXPECT_FALSE(policy.shouldAsk()) << "one request a launch";

    ReviewPrompt relaunched(store, false, Environment{});
    EXPECT_TRUE(relaunched.shouldAsk());
}

TEST(ReviewPrompt, WritingOrDecliningEndsTheAsking)
{
    for (const bool wrote : {true, false}) {
        MemoryStore store;
        ReviewPrompt policy(store, false, Environment{});
        countPhotos(policy, 100);
        wrote ? policy.wroteReview() : policy.dontAskAgain();
        EXPECT_TRUE(policy.done());
        ReviewPrompt relaunched(store, false, Environment{});
        // The total reaches 600, far beyond any next threshold, so only the stored done flag can
        // keep the policy silent.
        countPhotos(relaunched, 500, 100);
        EXPECT_FALSE(relaunched.shouldAsk());
    }
}

TEST(ReviewPrompt, DoneIsAnyNonZeroValue)
{
    MemoryStore store;
    store.values[ReviewPrompt::Key::count] = 200;
    store.values[ReviewPrompt::Key::done] = 7;
    EXPECT_FALSE(ReviewPrompt(store, false, Environment{}).shouldAsk());
    store.values[ReviewPrompt::Key::done] = 0;
    EXPECT_TRUE(ReviewPrompt(store, false, Environment{}).shouldAsk());
}

// The second constructor argument selects the store edition. With two requests made a third is
// still allowed, and with three no more are. The other edition ignores this counter, as the last
// check shows with the same stored values.
TEST(ReviewPrompt, TheStoreEditionAsksAtMostThreeTimes)
{
    MemoryStore store;
    store.values[ReviewPrompt::Key::count] = 100;
    store.values[ReviewPrompt::Key::storeRequests] = 2;
    EXPECT_TRUE(ReviewPrompt(store, true, Environment{}).shouldAsk());
    store.values[ReviewPrompt::Key::storeRequests] = 3;
    EXPECT_FALSE(ReviewPrompt(store, true, Environment{}).shouldAsk());
    EXPECT_TRUE(ReviewPrompt(store, false, Environment{}).shouldAsk());
}

TEST(DefaultsReviewPromptStore, ReadsAnyStoredNumber)
{
    QTemporaryDir dir;
    JsonDefaultsStore defaults(dir.filePath("defaults.json"));
    DefaultsReviewPromptStore store(defaults);
    defaults.setReal(ReviewPrompt::Key::count, 130.9);
    EXPECT_EQ(store.reviewInt(ReviewPrompt::Key::count), 130);
    // Conversion cuts toward zero; rounding down would give -3 here.
    defaults.setReal(ReviewPrompt::Key::count, -2.7);
    EXPECT_EQ(store.reviewInt(ReviewPrompt::Key::count), -2);
    // Booleans count as numbers, so a done flag saved as true reads as 1 and ends the asking.
    defaults.setBoolean(ReviewPrompt::Key::done, true);
    EXPECT_EQ(store.reviewInt(ReviewPrompt::Key::done), 1);
    // Text is not parsed even when it holds only digits.
    defaults.setString(ReviewPrompt::Key::count, "130");
    EXPECT_EQ(store.reviewInt(ReviewPrompt::Key::count), std::nullopt);
    ReviewPrompt policy(store, false, Environment{});
    EXPECT_EQ(policy.count(), 0) << "a count stored as text is absent";
    store.setReviewInt(42, ReviewPrompt::Key::nextAskAt);
    EXPECT_EQ(defaults.integer(ReviewPrompt::Key::nextAskAt), 42);
}

// Only 1 takes the singular, so zero reads "0 photos".
TEST(ReviewPrompt, CountLineGroupsDigitsTheAmericanWay)
{
    EXPECT_EQ(ReviewPrompt::countLine(1), "You've dated 1 photo with Corvalen.");
    EXPECT_EQ(ReviewPrompt::countLine(0), "You've dated 0 photos with Corvalen.");
    EXPECT_EQ(ReviewPrompt::countLine(1234), "You've dated 1,234 photos with Corvalen.");
}

TEST(ReviewPrompt, TheReviewPageCarriesVersionAndSource)
{
    // Without a host there is no page, and callers get an empty URL to test for.
    EXPECT_TRUE(ReviewPrompt::websiteURL("2.1", ReviewPrompt::Source::menu, "").isEmpty());
    EXPECT_EQ(ReviewPrompt::websiteURL("2.1", ReviewPrompt::Source::menu, "example.org").toString(),
              "https://example.org/corvalen/reviews/?v=2.1&from=menu#write");
    // The ampersand in the version must be escaped as %26, or it would end the value at "2.1 b"
    // and start another parameter named "c".
    const QUrl url = ReviewPrompt::websiteURL("2.1 b&c", ReviewPrompt::Source::prompt, "example.org");
    EXPECT_EQ(url.host(), "example.org");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/corvalen/reviews/");
    EXPECT_EQ(url.fragment(), "write");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("v", QUrl::FullyDecoded), "2.1 b&c");
    EXPECT_EQ(query.queryItemValue("from"), "prompt");
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("?v=2.1%20b%26c&from=prompt#write"));
}

TEST(ReviewPrompt, AppVersionFallsBackToZero)
{
    // The version is global to the process, so it is put back at the end for the tests that
    // follow.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("");
    EXPECT_EQ(ReviewPrompt::appVersion(), "0");
    QCoreApplication::setApplicationVersion("2.1");
    EXPECT_EQ(ReviewPrompt::appVersion(), "2.1");
    QCoreApplication::setApplicationVersion(saved);
}

} // namespace
} // namespace corvalen
