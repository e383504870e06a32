#include "values/recent_date.h"

namespace corvalen {

QList<RecentDate> RecentDate::inserting(const RecentDate& entry, const QList<RecentDate>& list)
{
    QList<RecentDate> result{entry};
    for (const RecentDate& old : list) {
        if (result.size() == maximum)
            break;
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
    QJsonArray array;
    for (const RecentDate& entry : list)
        array.append(entry.toJson());
    return array;
}

std::optional<QList<RecentDate>> RecentDate::fromJson(const QJsonArray& array, DecodeError* error)
{
    QList<RecentDate> list;
    for (const QJsonValue& value : array) {
        if (!value.isObject()) {
            if (error)
                *error = {QString(), "not an object"};
            return std::nullopt;
        }
        const auto entry = fromJson(value.toObject(), error);
        if (!entry)
            return std::nullopt;
        list.append(*entry);
    }
    return list;
}

} // namespace corvalen
