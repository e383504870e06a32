#pragma once

#include "values/decode_error.h"
#include "values/geo_point.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvalen {

// One place used recently. All fields may change.
struct PlaceHistoryEntry {
    PlaceHistoryEntry(const GeoPoint& point, std::optional<QString> name = std::nullopt,
                      QDateTime lastUsed = QDateTime::currentDateTimeUtc());

    // The stored coordinates through GeoPoint's clamping.
    GeoPoint point() const;

    // {"latitude", "longitude", "name" (only when present), "lastUsed": "2024-05-01T09:30:00Z"}.
    QJsonObject toJson() const;
    // latitude, longitude and lastUsed are required; lastUsed is the internet date-time form with whole
    // seconds ("Z" or an offset), anything else fails.
    static std::optional<PlaceHistoryEntry> fromJson(const QJsonObject& object, DecodeError* error = nullptr);

    friend bool operator==(const PlaceHistoryEntry&, const PlaceHistoryEntry&) = default;

    double latitude;
    double longitude;
    std::optional<QString> name;
    QDateTime lastUsed; // UTC
};

// The internet date-time form in UTC with whole seconds, e.g. 2024-05-01T09:30:00Z.
QString isoDateTimeText(const QDateTime& time);
// Reads that form, also with a numeric offset (+02:00); a fraction of a second or any other form fails.
std::optional<QDateTime> isoDateTimeFromText(const QString& text);

} // namespace corvalen
