/*
 * Converts an update manifest from JSON to typed fields and back. Reading is all or nothing: a
 * field of the wrong type rejects the whole object, while an optional one that is missing or null
 * stays empty. Keys it does not look up are ignored. Writing leaves empty fields out, so they read
 * back as absent.
 */
#include "updater/update_manifest.h"

#include <QJsonValue>

#include <cmath>

namespace corvalen {

namespace {

// A JSON number that is a whole signed 64-bit value; JSON numbers are doubles, so the exact range
// is what a double can hold without rounding.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 9.2e18 lies just below 2^63, about 9.223e18, so the cast below cannot overflow. 1048576
    // passes, 1.5 fails the truncation test.
    if (std::trunc(number) != number || std::abs(number) > 9.2e18)
        return std::nullopt;
    return qint64(number);
}

// Absent when the key is missing or null; false when present with the wrong type.
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    // `out` is left untouched, so an absent key keeps the empty optional.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

std::optional<UpdateManifest> UpdateManifest::fromJson(const QJsonObject& object)
{
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (!version.isString() || !url.isString())
        return std::nullopt;
    UpdateManifest manifest;
    manifest.version = version.toString();
    // In strict mode a malformed address becomes an invalid URL instead of being corrected, and
    // the next test rejects it.
    manifest.url = QUrl(url.toString(), QUrl::StrictMode);
    if (!manifest.url.isValid() || manifest.url.isEmpty())
        return std::nullopt;
    const QJsonValue size = object.value(QStringLiteral("sizeBytes"));
    // A missing or null size is accepted, but a text such as "12" rejects the manifest.
    if (!size.isUndefined() && !size.isNull()) {
        manifest.sizeBytes = wholeNumber(size);
        if (!manifest.sizeBytes)
            return std::nullopt;
    }
    if (!optionalText(object, QStringLiteral("minSystemVersion"), manifest.minSystemVersion)
        || !optionalText(object, QStringLiteral("notes"), manifest.notes)
        || !optionalText(object, QStringLiteral("publishedAt"), manifest.publishedAt))
        return std::nullopt;
    return manifest;
}

QJsonObject UpdateManifest::toJson() const
{
    QJsonObject object{{QStringLiteral("version"), version}, {QStringLiteral("url"), url.toString()}};
    // The tests ask whether a value is present, so a size of 0 or an empty text is still written.
    if (sizeBytes)
        object.insert(QStringLiteral("sizeBytes"), *sizeBytes);
    if (minSystemVersion)
        object.insert(QStringLiteral("minSystemVersion"), *minSystemVersion);
    if (notes)
        object.insert(QStringLiteral("notes"), *notes);
    if (publishedAt)
        object.insert(QStringLiteral("publishedAt"), *publishedAt);
    return object;
}

} // namespace corvalen
