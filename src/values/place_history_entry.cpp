/*
 * Carries a place history entry to and from JSON, with its time as UTC text. Encoding and decoding
 * both use the raw coordinates; only point() passes them through GeoPoint again. Decoding stops at
 * the first bad key, in the order latitude, longitude, name, lastUsed.
 */
#include "values/place_history_entry.h"

#include <QRegularExpression>

namespace corvalen {

PlaceHistoryEntry::PlaceHistoryEntry(const GeoPoint& point, std::optional<QString> name, QDateTime lastUsed)
    : latitude(point.latitude())
    , longitude(point.longitude())
    , name(std::move(name))
    , lastUsed(lastUsed.toUTC())
{
}

GeoPoint PlaceHistoryEntry::point() const
{
    return GeoPoint(latitude, longitude);
}

QJsonObject PlaceHistoryEntry::toJson() const
{
    QJsonObject object{{"latitude", latitude}, {"longitude", longitude}, {"lastUsed", isoDateTimeText(lastUsed)}};
    if (name)
        object.insert("name", *name);
    return object;
}

std::optional<PlaceHistoryEntry> PlaceHistoryEntry::fromJson(const QJsonObject& object, DecodeError* error)
{
    const QJsonValue latitude = object.value("latitude");
    if (!latitude.isDouble())
        return decodeFailure<PlaceHistoryEntry>(error, "latitude", "not a number");
    const QJsonValue longitude = object.value("longitude");
    if (!longitude.isDouble())
        return decodeFailure<PlaceHistoryEntry>(error, "longitude", "not a number");
    const QJsonValue name = object.value("name");
    // A missing name and a null one both mean no name; a value of another type fails the entry.
    if (!name.isUndefined() && !name.isNull() && !name.isString())
        return decodeFailure<PlaceHistoryEntry>(error, "name", "not a text");
    const QJsonValue lastUsed = object.value("lastUsed");
    const auto time = lastUsed.isString() ? isoDateTimeFromText(lastUsed.toString()) : std::nullopt;
    if (!time)
        return decodeFailure<PlaceHistoryEntry>(error, "lastUsed", "not a date");
    // The constructor takes coordinates only as a GeoPoint, so a default point stands in until the
    // two assignments below.
    PlaceHistoryEntry entry(GeoPoint(), name.isString() ? std::optional(name.toString()) : std::nullopt, *time);
    // Kept as read; clamping happens when the point is taken.
    entry.latitude = latitude.toDouble();
    entry.longitude = longitude.toDouble();
    return entry;
}

QString isoDateTimeText(const QDateTime& time)
{
    // The quotes make T and Z literal letters. Milliseconds are dropped, so a time that has them
    // does not read back equal.
    return time.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

std::optional<QDateTime> isoDateTimeFromText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:(Z)|([+-])([0-9]{2}):([0-9]{2}))\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The pattern checks only the digits' layout; 2023-02-30 or an hour of 25 matches it and is
    // turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    // Group 7 is the Z, which leaves the offset at 0.
    if (!match.hasCaptured(7)) {
        if (number(9) > 23 || number(10) > 59)
            return std::nullopt;
        // Seconds east of UTC: +02:00 gives 7200, so 09:30:00+02:00 becomes 07:30:00Z.
        offset = (number(9) * 3600 + number(10) * 60) * (match.captured(8) == u"-" ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

} // namespace corvalen
