/*
 * Pins the stored texts of three enums: a shared helper walks an enum's case array next to the
 * expected texts and checks the conversion in both directions.
 */
#include "values/photo_state.h"
#include "values/print_side.h"
#include "values/write_mode.h"

#include <QSet>

#include <gmock/gmock.h>

using namespace corvalen;

namespace {

// The size check comes first and is an ASSERT, because the loop indexes raw by N and would run
// past a shorter list. Matching is exact: upper case, a trailing space and the empty text give no
// value. The closing set check fails if the array holds a case twice.
template <typename Enum, std::size_t N>
void expectRoundTrips(const std::array<Enum, N>& cases, const QStringList& raw,
                      std::optional<Enum> (*fromRaw)(const QString&))
{
    ASSERT_EQ(qsizetype(N), raw.size());
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(toRawValue(cases[i]), raw[i]);
        EXPECT_EQ(fromRaw(raw[i]), cases[i]);
        EXPECT_FALSE(fromRaw(raw[i].toUpper()));
        EXPECT_FALSE(fromRaw(raw[i] + " "));
    }
    EXPECT_FALSE(fromRaw(""));
    EXPECT_EQ(QSet<Enum>(cases.begin(), cases.end()).size(), qsizetype(N));
}

} // namespace

TEST(RawValueTest, CasesInDeclarationOrderWithTheirTexts)
{
    expectRoundTrips(allPrintSides, {"front", "back"}, printSideFromRawValue);
    expectRoundTrips(allPhotoStates, {"untouched", "dated", "skipped"}, photoStateFromRawValue);
    expectRoundTrips(allWriteModes, {"inPlace", "copyToFolder"}, writeModeFromRawValue);
    EXPECT_FALSE(writeModeFromRawValue("inplace"));
    EXPECT_FALSE(photoStateFromRawValue("Dated"));
}
