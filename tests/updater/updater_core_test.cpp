/*
 * Checks the updater's rules as plain input and output: how version strings become numbers and
 * compare, which feed records are accepted, and when an update is offered. The system and offer
 * tests expect the same numeric comparison as the version tests, so 14.6 meets 14.6.0 and a skip
 * of 2.0 covers 2.0.0. The last test changes environment variables, which the whole process
 * shares, and has to clear them again.
 */
#include "updater/updater_core.h"
#include "updater/updater_environment.h"

#include <QJsonDocument>
#include <gmock/gmock.h>

namespace corvalen {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(UpdaterCoreTest, VersionComponentsDropEmptyPiecesTrimSpacesAndReadTheRestAsZero)
{
    EXPECT_THAT(UpdaterCore::components(""), IsEmpty());
    EXPECT_THAT(UpdaterCore::components("1..2"), ElementsAre(1, 2));
    // Spaces, tabs and the no-break space around a number are trimmed, and a sign is read as part
    // of it.
    EXPECT_THAT(UpdaterCore::components(" 1 .\t2\u00a0. +3.-4"), ElementsAre(1, 2, 3, -4));
    // The pieces are "2", "0-beta", "beta2" and "1\n". The last three all read as zero, because a
    // piece counts as a number as a whole or not at all, and a line break isn't trimmed.
    EXPECT_THAT(UpdaterCore::components("2.0-beta.beta2.1\n"), ElementsAre(2, 0, 0, 0));
    // The second number is one above the qint64 maximum and reads as zero instead of wrapping. The
    // piece holding just a space isn't empty, so it stays in the list as a zero.
    EXPECT_THAT(UpdaterCore::components("9223372036854775807.9223372036854775808. .+-1"), ElementsAre(9223372036854775807, 0, 0, 0));
}

TEST(UpdaterCoreTest, CompareOrdersVersionsByTheirNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Missing components count as zero, which makes 1 equal to 1.0.0 and puts 1.-1 below 1.
    for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"1", "1.0.0", 0}, Case{"1.0", "1", 0}, Case{"2.0-beta", "2.0", 0},
                          Case{"beta2", "0", 0}, Case{"1.2.1", "1.2", 1}, Case{"1.2", "1.2.1", -1}, Case{" ", "0", 0},
                          Case{"0.9", "1", -1}, Case{"1.-1", "1", -1}}) {
        EXPECT_EQ(UpdaterCore::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(UpdaterCore::isNewer(c.a, c.b), c.expected == 1) << c.a << " vs " << c.b;
    }
}

TEST(UpdaterCoreTest, DecodesTheFeedRecordAndRefusesBrokenOnes)
{
    const auto full = UpdaterCore::decodeManifest(R"({"version": "2.1", "url": "https://example.com/Corvalen-2.1.tar.xz",
        "sizeBytes": 10485760, "minSystemVersion": "12", "notes": "Faster.", "publishedAt": "2026-01-02", "extra": [1]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, "2.1");
    EXPECT_EQ(full->url, QUrl("https://example.com/Corvalen-2.1.tar.xz"));
    EXPECT_EQ(full->sizeBytes, 10485760);
    EXPECT_EQ(full->minSystemVersion, "12");
    EXPECT_EQ(full->notes, "Faster.");
    EXPECT_EQ(full->publishedAt, "2026-01-02");
    // The round trip fails if toJson loses a field. The unknown "extra" key is ignored on reading
    // and plays no part here.
    EXPECT_EQ(UpdaterCore::decodeManifest(QJsonDocument(full->toJson()).toJson()), full);

    // A version of one space is accepted and compares as 0, while the empty string below is
    // refused. Absent optional fields are left out of the JSON, not written as null.
    const auto spaces = UpdaterCore::decodeManifest(R"({"version": " ", "url": "https://e.com/a"})");
    ASSERT_TRUE(spaces);
    EXPECT_EQ(UpdaterCore::compare(spaces->version, "0"), 0);
    EXPECT_EQ(QJsonDocument(spaces->toJson()).toJson(QJsonDocument::Compact),
              R"({"url":"https://e.com/a","version":" "})");

    // A wrong type in an optional field, such as a size given as text or as 1.5, refuses the whole
    // record.
    for (const char* body : {R"({"version": "", "url": "https://e.com/a"})", R"({"version": "2"})",
                             R"({"version": "2", "url": "https://e.com/a", "sizeBytes": "10"})",
                             R"({"version": 2, "url": "https://e.com/a"})", R"({"version": "2", "url": "http://[bad"})",
                             R"({"version": "2", "url": "https://e.com/a", "sizeBytes": 1.5})",
                             R"({"version": "2", "url": "https://e.com/a", "notes": 3})", R"(["version"])", "not json", ""})
        EXPECT_FALSE(UpdaterCore::decodeManifest(body)) << body;
}

TEST(UpdaterCoreTest, SystemRuleTakesAnEmptyMinimumAsNone)
{
    EXPECT_TRUE(UpdaterCore::osSatisfies(std::nullopt, "12"));
    EXPECT_TRUE(UpdaterCore::osSatisfies(QString(""), "12"));
    EXPECT_FALSE(UpdaterCore::osSatisfies(QString("15"), "14.6.1"));
    EXPECT_TRUE(UpdaterCore::osSatisfies(QString("14.6"), "14.6.0"));
    EXPECT_TRUE(UpdaterCore::osSatisfies(QString("11"), "12"));
}

TEST(UpdaterCoreTest, OfferRuleNeedsANewerRunnableVersionAndHonoursTheSkipOnlyWhenAutomatic)
{
    struct Case {
        const char* version;
        std::optional<QString> minSystem;
        const char* local;
        std::optional<QString> skipped;
        bool manual;
        bool offered;
    };
    // The system version is 12 throughout, so a minimum of 13 blocks the offer even for a manual
    // check. A skip of 2.0 hides 2.0.0 from automatic checks but not from manual ones, and 2.0.1
    // is offered again.
    const Case cases[] = {
        {"2.0", {}, "1.9", {}, false, true},
        {"1.9", {}, "1.9", {}, true, false},
        {"1.8", {}, "1.9", {}, true, false},
        {"2.0", QString("13"), "1.9", {}, true, false},
        {"2.0.0", {}, "1.9", QString("2.0"), false, false},
        {"2.0.0", {}, "1.9", QString("2.0"), true, true},
        {"2.0.1", {}, "1.9", QString("2.0"), false, true},
        {"0.0.1", {}, "0", {}, false, true},
    };
    for (const Case& c : cases) {
        UpdateManifest manifest{c.version, QUrl("https://e.com/a"), {}, c.minSystem, {}, {}};
        EXPECT_EQ(UpdaterCore::shouldOffer(manifest, c.local, c.skipped, "12", c.manual), c.offered)
            << c.version << " over " << c.local << (c.manual ? " manual" : " automatic");
    }
}

TEST(UpdaterCoreTest, EnvironmentSwitchesCountOnlyWhenExactlyOne)
{
    const QUrl builtIn("https://example.com/downloads/corvalen-appcast.json");
    qputenv("CORVALEN_UPDATE_FEED", "http://127.0.0.1:9/feed.json");
    EXPECT_EQ(UpdaterEnvironment::appcastURL(builtIn), QUrl("http://127.0.0.1:9/feed.json"));
    // An unusable address falls back to the built-in feed, just as an unset variable does.
    qputenv("CORVALEN_UPDATE_FEED", "not a url");
    EXPECT_EQ(UpdaterEnvironment::appcastURL(builtIn), builtIn);
    qunsetenv("CORVALEN_UPDATE_FEED");
    EXPECT_EQ(UpdaterEnvironment::appcastURL(builtIn), builtIn);

    for (const char* value : {"1", "true", "01", " 1", ""}) {
        qputenv("CORVALEN_UPDATE_DEV", value);
        qputenv("CORVALEN_UPDATE_DEV_SWAP", value);
        qputenv("CORVALEN_UPDATE_AUTOINSTALL", value);
        const bool on = QByteArray(value) == "1";
        EXPECT_EQ(UpdaterEnvironment::devOverride(), on) << value;
        EXPECT_EQ(UpdaterEnvironment::devSwap(), on) << value;
        EXPECT_EQ(UpdaterEnvironment::autoInstall(), on) << value;
    }
    // Without this, the last value of the loop would stay set for later tests in the same process.
    qunsetenv("CORVALEN_UPDATE_DEV");
    qunsetenv("CORVALEN_UPDATE_DEV_SWAP");
    qunsetenv("CORVALEN_UPDATE_AUTOINSTALL");
    EXPECT_FALSE(UpdaterEnvironment::devOverride());
}

} // namespace
} // namespace corvalen
