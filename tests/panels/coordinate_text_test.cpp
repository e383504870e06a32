/*
 * Checks how field text becomes a number and how blanks are trimmed from its ends. Reading accepts
 * the text only as a whole and does not trim first, so " 40" gives nothing.
 */
#include "panels/coordinate_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace corvalen {
namespace {

TEST(CoordinateText, ReadsTheWholeTextAsANumberInTheCLocaleOrNothing)
{
    // The application's locale may write decimals with a comma; the fields read C numbers regardless.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = before ? before : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    for (const Case& c : {
             Case{"40.5", 40.5}, Case{"-3.7", -3.7}, Case{"+12", 12}, Case{"95", 95}, Case{"1e2", 100},
             Case{"0x1p3", 8}, Case{".5", 0.5}, Case{"5.", 5}, Case{"INF", INFINITY}, Case{"-Infinity", -INFINITY},
             Case{"1e-310", 1e-310}, // subnormal, but not zero: it reads
             Case{"", std::nullopt}, Case{" 40", std::nullopt}, Case{"\t40", std::nullopt}, Case{"\n40", std::nullopt},
             Case{"40 ", std::nullopt}, Case{"-", std::nullopt}, Case{"4,5", std::nullopt}, Case{"40.5°", std::nullopt},
             Case{"1e400", std::nullopt}, Case{"-1e400", std::nullopt}, Case{"1e-400", std::nullopt},
             Case{"abc", std::nullopt}, Case{"٤٠", std::nullopt},
         }) {
        const auto read = CoordinateText::read(QString::fromUtf8(c.text));
        // Whether there is a value is compared first: 1e400 overflows and 1e-400 shrinks to zero,
        // so both give nothing, while a written INF is a value.
        ASSERT_EQ(read.has_value(), c.value.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(*read, *c.value) << c.text;
        }
    }
    // NaN never equals itself, so it cannot go through the table's comparison.
    const auto nan = CoordinateText::read("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_TRUE(CoordinateText::read("NaN"));
    // The literal is split so that the second 0 is not taken into the octal escape, and the length
    // is given because the NUL would otherwise end the string.
    EXPECT_FALSE(CoordinateText::read(QString::fromUtf8("4\0" "0", 3))) << "a NUL inside ends the number early";
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CoordinateText, TrimsTabsAndSpaceSeparatorsButNotLineBreaks)
{
    EXPECT_EQ(CoordinateText::trimBlanks(QString::fromUtf8(" \t\u00a0Home\u2003 ")), "Home");
    EXPECT_EQ(CoordinateText::trimBlanks("\nHome\n"), "\nHome\n");
    EXPECT_EQ(CoordinateText::trimBlanks(" \t "), "");
}

} // namespace
} // namespace corvalen
