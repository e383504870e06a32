/*
 * Builds saved places and carries them to and from JSON, with the id as upper-case text. The
 * public constructors take their coordinates from a GeoPoint, while fromJson uses the private
 * constructor to keep the numbers it read. Both paths end in that private constructor.
 */
#include "values/saved_place.h"

namespace corvalen {

SavedPlace::SavedPlace(const QString& name, double latitude, double longitude, const QUuid& id)
    : SavedPlace(name, GeoPoint(latitude, longitude), id)
{
}

SavedPlace::SavedPlace(const QString& name, const GeoPoint& point, const QUuid& id)
    : SavedPlace(Unclamped{}, id, name, point.latitude(), point.longitude())
{
}

// The empty tag type keeps this overload apart from the public ones; the numbers are stored
// exactly as given.
SavedPlace::SavedPlace(Unclamped, const QUuid& id, const QString& name, double latitude, double longitude)
    : name(name), latitude(latitude), longitude(longitude), m_id(id)
{
}

GeoPoint SavedPlace::point() const
{
    return GeoPoint(latitude, longitude);
}

QJsonObject SavedPlace::toJson() const
{
    // Writes the fields rather than point(), so numbers read without clamping are written back
    // unchanged.
    return {{"id", uuidText(m_id)}, {"name", name}, {"latitude", latitude}, {"longitude", longitude}};
}

std::optional<SavedPlace> SavedPlace::fromJson(const QJsonObject& object, DecodeError* error)
{
    const QJsonValue id = object.value("id");
    if (!id.isString())
        return decodeFailure<SavedPlace>(error, "id", "not a text");
    const auto uuid = uuidFromText(id.toString());
    if (!uuid)
        return decodeFailure<SavedPlace>(error, "id", "not a UUID");
    const QJsonValue name = object.value("name");
    if (!name.isString())
        return decodeFailure<SavedPlace>(error, "name", "not a text");
    const QJsonValue latitude = object.value("latitude");
    if (!latitude.isDouble())
        return decodeFailure<SavedPlace>(error, "latitude", "not a number");
    const QJsonValue longitude = object.value("longitude");
    if (!longitude.isDouble())
        return decodeFailure<SavedPlace>(error, "longitude", "not a number");
    return SavedPlace(Unclamped{}, *uuid, name.toString(), latitude.toDouble(), longitude.toDouble());
}

QString uuidText(const QUuid& id)
{
    // QUuid writes lower-case digits, hence the conversion.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // QUuid::fromString also takes the form in braces, which has 38 characters; the length check
    // keeps that out.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString gives the null UUID for bad text; a text of all zeros is the one genuine null.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace corvalen
