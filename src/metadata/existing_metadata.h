#pragma once

#include "values/geo_point.h"
#include "values/partial_date.h"
#include "values/photo_rotation.h"

#include <QString>

#include <optional>

namespace corvalen {

// What a file already says, for filling the panels.
struct ExistingMetadata {
    std::optional<PartialDate> date;
    std::optional<QString> caption;
    std::optional<GeoPoint> place;
    std::optional<PhotoRotation> rotation;

    friend bool operator==(const ExistingMetadata&, const ExistingMetadata&) = default;
};

} // namespace corvalen
