#pragma once

#include "values/decode_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace corvalen {

// A list of coded records as a JSON array of their objects.
template <typename Record>
QJsonArray encodeRecords(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

// Each element through the record's own decoder; an element that is not an object, or that does not
// decode, fails the whole list. `key` names the array in the error.
template <typename Record>
std::optional<QList<Record>> decodeRecords(const QJsonArray& array, const QString& key, DecodeError* error)
{
    QList<Record> records;
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return decodeFailure<QList<Record>>(error, key, "not an object");
        std::optional<Record> record = Record::fromJson(element.toObject(), error);
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

} // namespace corvalen
