/*
 * Checks how PhotoMetadata::plan turns a MetadataWrite or a MetadataSnapshot into a TagPlan
 * holding one edit per tag, with no file involved. An edit sets a value, clears the tag or leaves
 * it alone, and leave is the default. A plan from a write leaves alone what the write doesn't
 * mention, while a plan from a snapshot clears the text tags the snapshot lacks. Incomplete dates
 * are completed from the static fill in PartialDate, so the date tests set that fill before they
 * plan.
 */
#include "metadata/photo_metadata.h"

#include <gtest/gtest.h>

namespace corvalen {
namespace {

using PhotoMetadata::TagPlan;
using Text = MetadataEdit<QString>;

// Leaves caption, place and rotation at their defaults, which plan to nothing, so the date tests
// see only what the date causes.
MetadataWrite dated(std::optional<PartialDate> date, QString clock = QStringLiteral("00:00:00"))
{
    MetadataWrite write;
    write.date = date;
    write.clock = clock;
    return write;
}

TEST(MetadataEdit, ValueAndTouchesFile)
{
    EXPECT_EQ(Text::set("a").value(), QString("a"));
    EXPECT_TRUE(Text::set("a").touchesFile());
    EXPECT_TRUE(Text::clear().touchesFile());
    EXPECT_FALSE(Text::leave().touchesFile());
    // A clear holds no value yet touches the file, so an empty value() alone doesn't mean there is
    // nothing to write.
    EXPECT_FALSE(Text::clear().value());
    EXPECT_EQ(Text(), Text::leave());
    EXPECT_NE(Text::set("a"), Text::set("b"));
}

TEST(TagPlanOfWrite, NothingToWriteIsEmpty)
{
    const TagPlan plan = PhotoMetadata::plan(MetadataWrite());
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_FALSE(plan.needsXMPPass());
    EXPECT_EQ(plan, TagPlan());
}

TEST(TagPlanOfWrite, DateSetsFiveTagsAndClearsTheTimeDetails)
{
    // A bare year takes its month and day from the fill: 1987 with 6/15 becomes 1987:06:15.
    PartialDate::setFill(DateFill(6, 15));
    const TagPlan plan = PhotoMetadata::plan(dated(PartialDate::make(1987), "00:01:00"));
    EXPECT_EQ(plan.exifDateTimeOriginal, Text::set("1987:06:15 00:01:00"));
    EXPECT_EQ(plan.iptcDateCreated, Text::set("1987-06-15"));
    EXPECT_EQ(plan.xmpPhotoshopDateCreated, Text::set("1987-06-15T00:01:00"));
    EXPECT_EQ(plan.xmpExifDateTimeOriginal, Text::set("1987-06-15T00:01:00"));
    EXPECT_EQ(plan.xmpCreateDate, Text::set("1987-06-15T00:01:00"));
    // Sub-seconds, offset and IPTC time would still describe the old moment beside the new date,
    // so a date write clears them.
    EXPECT_EQ(plan.exifSubSecTimeOriginal, Text::clear());
    EXPECT_EQ(plan.exifOffsetTimeOriginal, Text::clear());
    EXPECT_EQ(plan.iptcTimeCreated, Text::clear());
    // Nothing else is touched.
    EXPECT_EQ(plan.iptcCaptionAbstract, Text::leave());
    EXPECT_EQ(plan.tiffImageDescription, Text::leave());
    EXPECT_EQ(plan.xmpDescription, Text::leave());
    EXPECT_EQ(plan.gps, MetadataEdit<GeoPoint>::leave());
    EXPECT_FALSE(plan.removeGPSDictionary);
    EXPECT_EQ(plan.orientation, MetadataEdit<int>::leave());
    EXPECT_TRUE(plan.needsXMPPass());
}

TEST(TagPlanOfWrite, DateUsesTheFillAtPlanningTime)
{
    // 31 February doesn't exist, so the day is cut to the month's length: the 29th, as 1988 is a
    // leap year.
    PartialDate::setFill(DateFill(2, 31));
    const TagPlan plan = PhotoMetadata::plan(dated(PartialDate::make(1988), "10:30:00"));
    // The plan already holds finished strings, so resetting the shared fill here can't change
    // them, and later tests get the default back.
    PartialDate::setFill(DateFill());
    EXPECT_EQ(plan.exifDateTimeOriginal, Text::set("1988:02:29 10:30:00"));
    EXPECT_EQ(plan.iptcDateCreated, Text::set("1988-02-29"));
}

TEST(TagPlanOfWrite, CaptionGoesToAllThreeCaptionTags)
{
    // Pairs the caption handed in with the edit expected in all three tags. Surrounding white
    // space is trimmed first, so a caption with nothing left is a clear, not an empty string.
    struct Case {
        Text caption;
        Text planned;
    };
    const Case cases[] = {
        {Text::set("  Oma and Opa\n"), Text::set("Oma and Opa")},
        {Text::set("   \n"), Text::clear()},
        {Text::set(""), Text::clear()},
        {Text::clear(), Text::clear()},
        {Text::leave(), Text::leave()},
    };
    for (const Case& c : cases) {
        MetadataWrite write;
        write.caption = c.caption;
        const TagPlan plan = PhotoMetadata::plan(write);
        EXPECT_EQ(plan.iptcCaptionAbstract, c.planned);
        EXPECT_EQ(plan.tiffImageDescription, c.planned);
        EXPECT_EQ(plan.xmpDescription, c.planned);
        // One of the three caption tags is XMP, so any caption edit that touches the file needs
        // the XMP pass.
        EXPECT_EQ(plan.needsXMPPass(), c.planned.touchesFile());
    }
}

TEST(TagPlanOfWrite, PlaceSetOrClearedOrLeft)
{
    MetadataWrite write;
    write.place = MetadataEdit<GeoPoint>::set(GeoPoint(-33.9, 151.2));
    TagPlan plan = PhotoMetadata::plan(write);
    EXPECT_EQ(plan.gps, MetadataEdit<GeoPoint>::set(GeoPoint(-33.9, 151.2)));
    EXPECT_FALSE(plan.removeGPSDictionary);

    write.place = MetadataEdit<GeoPoint>::clear();
    plan = PhotoMetadata::plan(write);
    // Clearing a place removes the whole GPS group, so the point itself needs no edit of its own.
    EXPECT_EQ(plan.gps, MetadataEdit<GeoPoint>::leave());
    EXPECT_TRUE(plan.removeGPSDictionary);
    EXPECT_FALSE(plan.isEmpty());
    EXPECT_FALSE(plan.needsXMPPass());
}

TEST(TagPlanOfWrite, RotationBecomesTheExifOrientation)
{
    // An upright print is written as 1 rather than left out, so a rotation in the write replaces
    // whatever orientation the file had.
    const std::pair<PhotoRotation, int> cases[] = {
        {PhotoRotation::none, 1}, {PhotoRotation::right, 6}, {PhotoRotation::upsideDown, 3}, {PhotoRotation::left, 8}};
    for (const auto& [rotation, orientation] : cases) {
        MetadataWrite write;
        write.rotation = rotation;
        EXPECT_EQ(PhotoMetadata::plan(write).orientation, MetadataEdit<int>::set(orientation));
    }
}

TEST(TagPlanOfSnapshot, PutsBackEveryTagAndClearsTheMissingOnes)
{
    MetadataSnapshot snapshot;
    snapshot.exifDateTimeOriginal = "2001:02:03 04:05:06";
    // An empty caption that was present differs from a missing one: it is put back as empty, where
    // a write would turn it into a clear.
    snapshot.iptcCaptionAbstract = "";
    snapshot.xmpDescription = "desc";
    snapshot.orientation = 6;
    snapshot.gps = GeoPoint(1, 2);
    snapshot.gpsDictionaryPresent = true;
    const TagPlan plan = PhotoMetadata::plan(snapshot);
    EXPECT_EQ(plan.exifDateTimeOriginal, Text::set("2001:02:03 04:05:06"));
    EXPECT_EQ(plan.iptcCaptionAbstract, Text::set(""));
    EXPECT_EQ(plan.xmpDescription, Text::set("desc"));
    for (const Text* cleared : {&plan.exifSubSecTimeOriginal, &plan.exifOffsetTimeOriginal, &plan.iptcDateCreated,
                                &plan.iptcTimeCreated, &plan.tiffImageDescription, &plan.xmpPhotoshopDateCreated,
                                &plan.xmpExifDateTimeOriginal, &plan.xmpCreateDate})
        EXPECT_EQ(*cleared, Text::clear());
    EXPECT_EQ(plan.gps, MetadataEdit<GeoPoint>::set(GeoPoint(1, 2)));
    EXPECT_FALSE(plan.removeGPSDictionary);
    EXPECT_EQ(plan.orientation, MetadataEdit<int>::set(6));
}

TEST(TagPlanOfSnapshot, GpsGroupWithoutPointIsKeptAndNoGroupIsRemoved)
{
    // The file had a GPS group without coordinates. Only the point is cleared, because removing
    // the group would lose its other entries.
    MetadataSnapshot groupOnly;
    groupOnly.gpsDictionaryPresent = true;
    TagPlan plan = PhotoMetadata::plan(groupOnly);
    EXPECT_EQ(plan.gps, MetadataEdit<GeoPoint>::clear());
    EXPECT_FALSE(plan.removeGPSDictionary);

    plan = PhotoMetadata::plan(MetadataSnapshot());
    EXPECT_EQ(plan.gps, MetadataEdit<GeoPoint>::leave());
    EXPECT_TRUE(plan.removeGPSDictionary);
    EXPECT_EQ(plan.orientation, MetadataEdit<int>::clear());
    EXPECT_FALSE(plan.isEmpty());
}

TEST(TagPlan, OnlyXmpClearsStillNeedTheXmpPass)
{
    TagPlan plan;
    plan.xmpCreateDate = Text::clear();
    EXPECT_FALSE(plan.isEmpty());
    EXPECT_TRUE(plan.needsXMPPass());
    // The XMP edits sit at fixed positions: index 2 is the create date, and index 0 belongs to a
    // tag this plan leaves alone.
    const auto edits = plan.xmpEdits();
    EXPECT_EQ(edits[0], Text::leave());
    EXPECT_EQ(edits[2], Text::clear());
}

} // namespace
} // namespace corvalen
