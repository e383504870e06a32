/*
 * Checks how the panel's starting values are put together from a session entry and the metadata
 * found in the file. Each test passes both to PanelPrefill::resolve and compares the whole result,
 * so a field taken from the wrong source fails the case.
 */
#include "session/panel_prefill.h"

#include <gtest/gtest.h>

namespace corvalen {
namespace {

// The date has no day, so a copied date must keep its gap. The rotation has no counterpart in the
// expected results.
const ExistingMetadata fileSays{PartialDate::make(1960, 3), QString("From the file"), GeoPoint(1, 2),
                                PhotoRotation::right};

TEST(PanelPrefill, WithoutAnEntryTheFileFillsEverythingButTheTime)
{
    EXPECT_EQ(PanelPrefill::resolve(std::nullopt, fileSays),
              (PanelPrefill{fileSays.date, std::nullopt, fileSays.caption, fileSays.place}));
    EXPECT_EQ(PanelPrefill::resolve(std::nullopt, ExistingMetadata()), PanelPrefill());
}

TEST(PanelPrefill, EachFieldComesFromTheEntryWhenItHasAUsableValue)
{
    // The fallback works field by field. Month 13 and hour 25 do not parse: the date then comes
    // from the file, but the time stays empty. An empty caption is a value and wins over the
    // file's. Latitude 95 becomes 90, and a latitude without a longitude is ignored.
    struct Case {
        const char* name;
        SessionEntry entry;
        PanelPrefill expected;
    } cases[] = {
        {"entry values win", {PhotoState::skipped, "1987-06-05", "14:30", "Typed", 40.5, -3.25},
         {PartialDate::make(1987, 6, 5), TimeOfDay::make(14, 30), QString("Typed"), GeoPoint(40.5, -3.25)}},
        {"empty entry falls back to the file", {PhotoState::dated, {}, {}, {}, {}, {}},
         {fileSays.date, std::nullopt, fileSays.caption, fileSays.place}},
        {"unparsable date and time", {PhotoState::dated, "1975-13", "25:00", {}, {}, {}},
         {fileSays.date, std::nullopt, fileSays.caption, fileSays.place}},
        {"empty caption is kept", {PhotoState::dated, {}, {}, "", {}, {}},
         {fileSays.date, std::nullopt, QString(""), fileSays.place}},
        {"latitude is clamped", {PhotoState::dated, {}, {}, {}, 95.0, 10.0},
         {fileSays.date, std::nullopt, fileSays.caption, GeoPoint(90, 10)}},
        {"latitude alone is no place", {PhotoState::dated, {}, {}, {}, 12.0, {}},
         {fileSays.date, std::nullopt, fileSays.caption, fileSays.place}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelPrefill::resolve(c.entry, fileSays), c.expected);
    }
}

} // namespace
} // namespace corvalen
