/*
 * Converts saved places and their history to and from JSON text with a version number. Decoding
 * goes from the document to the version, then the places, then the history, and stops at the first
 * problem, which it reports through the optional error. No partly decoded file is returned.
 */
#include "model/places_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace corvalen {
namespace {

// The error pointer may be null. decodeRecords uses the call just for its report, since its own
// return type differs.
std::optional<PlacesFile> fail(DecodeError* error, const QString& key, const QString& description)
{
    if (error)
        *error = {key, description};
    return std::nullopt;
}

// Decodes every element of an array member with the record's own decoder; one bad element fails all.
template <typename Record>
std::optional<QList<Record>> decodeRecords(const QJsonObject& root, const QString& key, DecodeError* error)
{
    // A missing key yields an undefined value, so it is reported as "not an array" as well.
    const QJsonValue member = root.value(key);
    if (!member.isArray()) {
        fail(error, key, "not an array");
        return std::nullopt;
    }
    QList<Record> records;
    for (const QJsonValue& element : member.toArray()) {
        if (!element.isObject()) {
            fail(error, key, "not an object");
            return std::nullopt;
        }
        std::optional<Record> record = Record::fromJson(element.toObject(), error);
        // The record's decoder was given the error pointer itself, so nothing is added here.
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

template <typename Record>
QJsonArray encodeRecords(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

} // namespace

QByteArray PlacesFile::encoded() const
{
    // QJsonObject keeps its keys sorted, so the text comes out with sorted keys.
    const QJsonObject root{
        {"version", version},
        {"places", encodeRecords(places)},
        {"history", encodeRecords(history)},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<PlacesFile> PlacesFile::decode(const QByteArray& data, DecodeError* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(error, QString(), "not a JSON object");
    const QJsonObject root = document.object();

    const QJsonValue version = root.value("version");
    // Serves as the fallback that toInteger returns for a number that is not whole. A version of 2
    // passes, while 2.5 comes back as this value and is refused; so is a missing version, which is
    // not a number at all.
    constexpr qint64 notInteger = std::numeric_limits<qint64>::min();
    if (!version.isDouble() || version.toInteger(notInteger) == notInteger)
        return fail(error, "version", "not an integer");
    auto places = decodeRecords<SavedPlace>(root, "places", error);
    if (!places)
        return std::nullopt;
    auto history = decodeRecords<PlaceHistoryEntry>(root, "history", error);
    if (!history)
        return std::nullopt;
    PlacesFile file;
    // Whichever whole number was read is kept as it is; decoding does not compare it with a
    // supported version.
    file.version = version.toInteger();
    file.places = std::move(*places);
    file.history = std::move(*history);
    return file;
}

} // namespace corvalen
