#pragma once

#include "values/decode_error.h"
#include "values/geo_point.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvalen {

// A place the user saved under a name. The id is fixed; name and coordinates may change.
class SavedPlace {
public:
    // The coordinates are made finite and clamped as by GeoPoint before they are stored.
    SavedPlace(const QString& name, double latitude, double longitude, const QUuid& id = QUuid::createUuid());
    SavedPlace(const QString& name, const GeoPoint& point, const QUuid& id = QUuid::createUuid());

    const QUuid& id() const { return m_id; }
    // The stored coordinates through GeoPoint's clamping.
    GeoPoint point() const;

    // {"id": "E621E1F8-…", "name", "latitude", "longitude"}.
    QJsonObject toJson() const;
    // All four keys are required; the numbers are kept as read, without clamping.
    static std::optional<SavedPlace> fromJson(const QJsonObject& object, DecodeError* error = nullptr);

    friend bool operator==(const SavedPlace&, const SavedPlace&) = default;

    QString name;
    double latitude;
    double longitude;

private:
    struct Unclamped {};
    SavedPlace(Unclamped, const QUuid& id, const QString& name, double latitude, double longitude);

    QUuid m_id;
};

// The upper-case standard form without braces: E621E1F8-C36C-495A-93FC-0C247A3E6E5F.
QString uuidText(const QUuid& id);
// The standard form of 36 characters, either case; no value for anything else.
std::optional<QUuid> uuidFromText(const QString& text);

} // namespace corvalen
