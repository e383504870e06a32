/*
 * Checks the place types and their JSON forms, along with the UUID text they use. Coordinates are
 * clamped when a value is constructed, but kept as found when read from JSON and clamped only when
 * point() is taken. Readers are strict: a missing key, wrong type or malformed id or time rejects
 * the whole entry, and SavedPlace also reports which key failed.
 */
#include "values/place_history_entry.h"
#include "values/place_search_result.h"
#include "values/saved_place.h"

#include <QJsonDocument>

#include <gmock/gmock.h>

using namespace corvalen;

namespace {

// Text that does not parse gives an empty object, so a typing error in a test's JSON shows up as
// missing keys.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

const QUuid sampleId("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}");

// The text has no zone and is parsed as local time. setTimeSpec relabels the same clock reading as
// UTC without converting it, so 09:30 stays 09:30 on any machine.
QDateTime utc(const char* text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace

TEST(SavedPlaceTest, ConstructionClampsLikeAPoint)
{
    const SavedPlace place("Tower", 95, -200, sampleId);
    EXPECT_EQ(place.id(), sampleId);
    EXPECT_EQ(place.latitude, 90);
    EXPECT_EQ(place.longitude, -180);
    // Not a number becomes 0, as it does in GeoPoint.
    EXPECT_EQ(SavedPlace("x", qQNaN(), 10).latitude, 0);
    EXPECT_EQ(SavedPlace("x", GeoPoint(1, 2)).point(), GeoPoint(1, 2));
    EXPECT_NE(SavedPlace("x", 1, 2).id(), SavedPlace("x", 1, 2).id()); // a new random id each time
}

TEST(SavedPlaceTest, CodedForm)
{
    const SavedPlace place("Eiffel Tower", 48.85837, 2.29448, sampleId);
    EXPECT_EQ(place.toJson(),
              object(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Eiffel Tower",
                         "latitude": 48.85837, "longitude": 2.29448})"));
    // Goes through real JSON text, so the test also covers whether the doubles survive being
    // written and read.
    const QByteArray data = QJsonDocument(place.toJson()).toJson();
    EXPECT_EQ(SavedPlace::fromJson(QJsonDocument::fromJson(data).object()), place);
}

TEST(SavedPlaceTest, ReadingKeepsNumbersUnclampedUntilThePointIsTaken)
{
    const auto place = SavedPlace::fromJson(
        object(R"({"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "name": "Far", "latitude": 120, "longitude": -500})"));
    ASSERT_TRUE(place);
    // The id is in lower case in the text and still matches.
    EXPECT_EQ(place->id(), sampleId);
    EXPECT_EQ(place->latitude, 120);
    EXPECT_EQ(place->longitude, -500);
    // Only here do 120 and -500 become 90 and -180; the fields keep the stored numbers.
    EXPECT_EQ(place->point(), GeoPoint(90, -180));
}

TEST(SavedPlaceTest, ReadingFailures)
{
    struct Case {
        const char* json;
        const char* key;
    };
    // Ids need hyphens and no braces, narrower than what QUuid itself reads. Numbers must be JSON
    // numbers, so "1" in quotes fails. Each case has one fault, so the reported key is
    // unambiguous.
    const Case cases[] = {
        {R"({"name": "A", "latitude": 1, "longitude": 2})", "id"},
        {R"({"id": "not-a-uuid", "name": "A", "latitude": 1, "longitude": 2})", "id"},
        {R"({"id": "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "name": "A", "latitude": 1, "longitude": 2})", "id"},
        {R"({"id": "E621E1F8C36C495A93FC0C247A3E6E5F", "name": "A", "latitude": 1, "longitude": 2})", "id"},
        {R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "latitude": 1, "longitude": 2})", "name"},
        {R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": 5, "latitude": 1, "longitude": 2})", "name"},
        {R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "A", "longitude": 2})", "latitude"},
        {R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "A", "latitude": "1", "longitude": 2})", "latitude"},
        {R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "A", "latitude": 1})", "longitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Fresh for each case, so a key from the case before cannot satisfy the check.
        DecodeError error;
        EXPECT_FALSE(SavedPlace::fromJson(object(c.json), &error));
        EXPECT_EQ(error.key, c.key);
    }
    // An all-zero id and an empty name are well formed and accepted; only shape and type are
    // checked.
    EXPECT_TRUE(SavedPlace::fromJson(
        object(R"({"id": "00000000-0000-0000-0000-000000000000", "name": "", "latitude": 0, "longitude": 0})")));
}

TEST(UuidTextTest, UpperCaseWithoutBraces)
{
    EXPECT_EQ(uuidText(sampleId), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(uuidFromText("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), sampleId);
    // One digit short, and below a G, which is not a hex digit.
    EXPECT_FALSE(uuidFromText("E621E1F8-C36C-495A-93FC-0C247A3E6E5"));
    EXPECT_FALSE(uuidFromText("E621E1F8-C36C-495A-93FC-0C247A3E6E5G"));
}

TEST(PlaceHistoryEntryTest, CodedFormAndRoundTrip)
{
    const PlaceHistoryEntry named(GeoPoint(48.85661, 2.35222), QString("Paris"), utc("2024-05-01T09:30:00"));
    EXPECT_EQ(named.toJson(), object(R"({"latitude": 48.85661, "longitude": 2.35222, "name": "Paris",
                                         "lastUsed": "2024-05-01T09:30:00Z"})"));
    const PlaceHistoryEntry unnamed(GeoPoint(1, 2), std::nullopt, utc("2024-05-01T09:30:00"));
    // A missing name leaves the key out instead of writing null.
    EXPECT_FALSE(unnamed.toJson().contains("name"));
    for (const PlaceHistoryEntry& entry : {named, unnamed}) {
        const QByteArray data = QJsonDocument(entry.toJson()).toJson();
        EXPECT_EQ(PlaceHistoryEntry::fromJson(QJsonDocument::fromJson(data).object()), entry);
    }
}

TEST(PlaceHistoryEntryTest, DefaultsAndPoint)
{
    // Taken before and after construction to bracket the default time, as the entry reads the real
    // clock.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const PlaceHistoryEntry entry(GeoPoint(10, 20));
    EXPECT_FALSE(entry.name);
    EXPECT_GE(entry.lastUsed, before);
    EXPECT_LE(entry.lastUsed, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(entry.lastUsed.timeSpec(), Qt::UTC);
    PlaceHistoryEntry changed = entry;
    // The fields can be written directly without clamping, so 100 stays until point() turns it
    // into 90.
    changed.latitude = 100;
    EXPECT_EQ(changed.point(), GeoPoint(90, 20));
    EXPECT_NE(changed, entry);
}

TEST(PlaceHistoryEntryTest, Reading)
{
    struct Case {
        const char* json;
        std::optional<PlaceHistoryEntry> result;
    };
    const PlaceHistoryEntry base(GeoPoint(1, 2), std::nullopt, utc("2024-05-01T09:30:00"));
    PlaceHistoryEntry outOfRange = base;
    // Assigned afterwards, because the GeoPoint in the constructor would have clamped it to 90.
    outOfRange.latitude = 120;
    // A null name equals a missing one, but a number is refused. Times with an offset are
    // converted to UTC: 11:30+02:00 and 08:00-01:30 are both 09:30Z. Fractions of a second, a
    // missing zone, a space for the T, an impossible day and a trailing line break all fail, and
    // so does 1714555800, the same moment in Unix seconds.
    const Case cases[] = {
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01T09:30:00Z"})", base},
        {R"({"latitude": 1, "longitude": 2, "name": null, "lastUsed": "2024-05-01T09:30:00Z"})", base},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01T11:30:00+02:00"})", base},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01T08:00:00-01:30"})", base},
        {R"({"latitude": 120, "longitude": 2, "lastUsed": "2024-05-01T09:30:00Z"})", outOfRange},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01T09:30:00.5Z"})", std::nullopt},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01T09:30:00"})", std::nullopt},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01 09:30:00Z"})", std::nullopt},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-02-30T09:30:00Z"})", std::nullopt},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01T09:30:00Z\n"})", std::nullopt},
        {R"({"latitude": 1, "longitude": 2, "lastUsed": 1714555800})", std::nullopt},
        {R"({"latitude": 1, "longitude": 2})", std::nullopt},
        {R"({"longitude": 2, "lastUsed": "2024-05-01T09:30:00Z"})", std::nullopt},
        {R"({"latitude": 1, "lastUsed": "2024-05-01T09:30:00Z"})", std::nullopt},
        {R"({"latitude": 1, "longitude": 2, "name": 3, "lastUsed": "2024-05-01T09:30:00Z"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PlaceHistoryEntry::fromJson(object(c.json)), c.result);
    }
}

TEST(PlaceSearchResultTest, EqualityCoversEveryField)
{
    // The id is passed in so that equality can hold; without one each result gets its own, as the
    // last check shows.
    const PlaceSearchResult result("Paris", QString("France"), GeoPoint(48.8566, 2.3522), sampleId);
    EXPECT_EQ(result, PlaceSearchResult("Paris", QString("France"), GeoPoint(48.8566, 2.3522), sampleId));
    EXPECT_NE(result, PlaceSearchResult("Paris", std::nullopt, GeoPoint(48.8566, 2.3522), sampleId));
    EXPECT_NE(PlaceSearchResult("Paris", std::nullopt, GeoPoint()).id,
              PlaceSearchResult("Paris", std::nullopt, GeoPoint()).id);
}
