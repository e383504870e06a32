/*
 * Keeps the short list of recent dates and carries it to and from JSON. The list forms go through
 * encodeRecords and decodeRecords, the single entry through its own toJson and fromJson.
 */
#include "values/recent_date.h"

#include "values/json_records.h"

namespace corvalen {

QList<RecentDate> RecentDate::inserting(const RecentDate& entry, const QList<RecentDate>& list)
{
    QList<RecentDate> result{entry};
    for (const RecentDate& old : list) {
        // Checked before each append, so the size never passes maximum. With A, B, C stored,
        // inserting B gives B, A, C and inserting D gives D, A, B.
        if (result.size() == maximum)
            break;
        // Equality covers the time too, so one date with two different times takes two places.
        if (!(old == entry))
            result.append(old);
    }
    return result;
}

QJsonObject RecentDate::toJson() const
{
    QJsonObject object{{"date", date.storageString()}};
    if (time)
        object.insert("time", time->storageString());
    return object;
}

std::optional<RecentDate> RecentDate::fromJson(const QJsonObject& object, DecodeError* error)
{
    const QJsonValue dateValue = object.value("date");
    if (!dateValue.isString())
        return decodeFailure<RecentDate>(error, "date", dateValue.isUndefined() ? "missing" : "not a text");
    const auto date = PartialDate::parse(dateValue.toString());
    if (!date)
        return decodeFailure<RecentDate>(error, "date", "not a date");
    const QJsonValue timeValue = object.value("time");
    if (!timeValue.isUndefined() && !timeValue.isNull() && !timeValue.isString())
        return decodeFailure<RecentDate>(error, "time", "not a text");
    return RecentDate{*date, timeValue.isString() ? TimeOfDay::parse(timeValue.toString()) : std::nullopt};
}

QJsonArray RecentDate::toJson(const QList<RecentDate>& list)
{
    return encodeRecords(list);
}

std::optional<QList<RecentDate>> RecentDate::fromJson(const QJsonArray& array, DecodeError* error)
{
    return decodeRecords<RecentDate>(array, QString(), error);
}

} // namespace corvalen
