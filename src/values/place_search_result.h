/*
 * Holds the name, optional subtitle and point of one search hit, together with an id that is
 * freshly created unless the caller passes one.
 */
#pragma once

#include "values/geo_point.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace corvalen {

// One hit of the place search; never stored.
struct PlaceSearchResult {
    PlaceSearchResult(QString name, std::optional<QString> subtitle, const GeoPoint& point,
                      const QUuid& id = QUuid::createUuid())
        : id(id), name(std::move(name)), subtitle(std::move(subtitle)), point(point)
    {
    }

    // The id takes part, so two hits with equal contents but separately created ids differ.
    friend bool operator==(const PlaceSearchResult&, const PlaceSearchResult&) = default;

    QUuid id;
    QString name;
    std::optional<QString> subtitle;
    GeoPoint point;
};

} // namespace corvalen
