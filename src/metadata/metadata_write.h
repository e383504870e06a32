#pragma once

#include "metadata/metadata_edit.h"
#include "values/geo_point.h"
#include "values/partial_date.h"
#include "values/photo_rotation.h"

#include <QString>

#include <optional>

namespace corvalen {

// What one save writes into one file.
struct MetadataWrite {
    // Absent: the date and time tags stay as they are (and the clock is not used).
    std::optional<PartialDate> date;
    // The clock text HH:MM:SS that follows the date in the date tags.
    QString clock = QStringLiteral("00:00:00");
    MetadataEdit<QString> caption;
    MetadataEdit<GeoPoint> place;
    // Absent: the orientation stays as it is.
    std::optional<PhotoRotation> rotation;

    friend bool operator==(const MetadataWrite&, const MetadataWrite&) = default;
};

} // namespace corvalen
