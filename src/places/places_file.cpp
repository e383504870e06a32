/*
 * Turns the saved places and history into JSON text and back. Decoding works from the outside in:
 * the text must be an object, the version an integer, and then each array goes through its
 * records' decoder. The first failure ends it without a result, so a caller gets a whole file or
 * nothing.
 */
#include "places/places_file.h"

#include "values/json_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace corvalen {
namespace {

// An array member of the file, each element through its record's own decoder.
template <typename Record>
std::optional<QList<Record>> decodeMember(const QJsonObject& root, const QString& key, DecodeError* error)
{
    // A missing key reads as undefined, so it fails here just like a value of another type.
    const QJsonValue member = root.value(key);
    if (!member.isArray())
        return decodeFailure<QList<Record>>(error, key, "not an array");
    return decodeRecords<Record>(member.toArray(), key, error);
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
        return decodeFailure<PlacesFile>(error, QString(), "not a JSON object");
    const QJsonObject root = document.object();

    const QJsonValue version = root.value("version");
    constexpr qint64 notInteger = std::numeric_limits<qint64>::min();
    // toInteger gives back its default for a number with a fraction, so 1.5 is refused while 1.0
    // reads as 1.
    if (!version.isDouble() || version.toInteger(notInteger) == notInteger)
        return decodeFailure<PlacesFile>(error, "version", "not an integer");
    auto places = decodeMember<SavedPlace>(root, "places", error);
    if (!places)
        return std::nullopt;
    auto history = decodeMember<PlaceHistoryEntry>(root, "history", error);
    if (!history)
        return std::nullopt;
    PlacesFile file;
    // The version read is kept, not replaced by currentVersion, so encoding writes the same number
    // back.
    file.version = version.toInteger();
    file.places = std::move(*places);
    file.history = std::move(*history);
    return file;
}

} // namespace corvalen
