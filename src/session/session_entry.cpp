/*
 * Holds one print's typed values in storable form and converts them to and from JSON. Writing
 * leaves out absent values, and reading takes a missing or null member as absent, so the two
 * agree. Reading checks only the members' types: whether a date or time text makes sense is left
 * to whoever parses it.
 */
#include "session/session_entry.h"

#include <cmath>
#include <stdexcept>

namespace corvalen {

namespace {

const QString stateKey = QStringLiteral("state");
const QString dateKey = QStringLiteral("date");
const QString timeKey = QStringLiteral("time");
const QString captionKey = QStringLiteral("caption");
const QString latitudeKey = QStringLiteral("latitude");
const QString longitudeKey = QStringLiteral("longitude");

// An optional member: missing or null is absent; anything else must be of the member's type.
template <typename T>
bool readOptional(const QJsonObject& object, const QString& key, std::optional<T>& into)
{
    const QJsonValue value = object.value(key);
    // The target is left as it was, which is empty for the fresh entry fromJson() fills.
    if (value.isUndefined() || value.isNull())
        return true;
    if constexpr (std::is_same_v<T, QString>) {
        if (!value.isString())
            return false;
        into = value.toString();
    } else {
        if (!value.isDouble())
            return false;
        into = value.toDouble();
    }
    return true;
}

void writeText(QJsonObject& object, const QString& key, const std::optional<QString>& text)
{
    if (text)
        object.insert(key, *text);
}

void writeNumber(QJsonObject& object, const QString& key, std::optional<double> number)
{
    if (!number)
        return;
    // JSON has no infinity or NaN; Qt would write null, which reads back as absent, and the
    // coordinate would be lost silently.
    if (!std::isfinite(*number))
        throw std::runtime_error("The session's " + key.toStdString() + " is not a finite number.");
    object.insert(key, *number);
}

} // namespace

// Replaces all the values at once: an absent argument erases what was stored before. The state is
// left alone, and both coordinates come from one place, so they are set or cleared together.
void SessionEntry::setValues(const std::optional<PartialDate>& date, const std::optional<TimeOfDay>& time,
                             const std::optional<QString>& caption, const std::optional<GeoPoint>& place)
{
    this->date = date ? std::optional(date->storageString()) : std::nullopt;
    this->time = time ? std::optional(time->storageString()) : std::nullopt;
    this->caption = caption;
    latitude = place ? std::optional(place->latitude()) : std::nullopt;
    longitude = place ? std::optional(place->longitude()) : std::nullopt;
}

QJsonObject SessionEntry::toJson() const
{
    QJsonObject object{{stateKey, toRawValue(state)}};
    writeText(object, dateKey, date);
    writeText(object, timeKey, time);
    writeText(object, captionKey, caption);
    writeNumber(object, latitudeKey, latitude);
    writeNumber(object, longitudeKey, longitude);
    return object;
}

std::optional<SessionEntry> SessionEntry::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // toString() gives an empty text for a missing or non-text member, so the test below checks
    // the type as well as the lookup's result.
    const auto state = photoStateFromRawValue(object.value(stateKey).toString());
    if (!object.value(stateKey).isString() || !state)
        return std::nullopt;
    SessionEntry entry;
    entry.state = *state;
    // The chain stops at the first member of a wrong type, and the half-filled entry is then
    // dropped. Unknown members are ignored, so they do not survive a rewrite.
    const bool typed = readOptional(object, dateKey, entry.date) && readOptional(object, timeKey, entry.time)
                       && readOptional(object, captionKey, entry.caption)
                       && readOptional(object, latitudeKey, entry.latitude)
                       && readOptional(object, longitudeKey, entry.longitude);
    if (!typed)
        return std::nullopt;
    return entry;
}

} // namespace corvalen
