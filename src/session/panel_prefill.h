#pragma once

#include "metadata/existing_metadata.h"
#include "session/session_entry.h"
#include "values/geo_point.h"
#include "values/partial_date.h"
#include "values/time_of_day.h"

#include <QString>

#include <optional>

namespace corvalen {

// What the date, time, caption and place panels show when a print is loaded.
struct PanelPrefill {
    std::optional<PartialDate> date;
    std::optional<TimeOfDay> time;
    std::optional<QString> caption;
    std::optional<GeoPoint> place;

    // The session entry's values where it has them, field by field, else what the front file says.
    // The time comes only from the entry; the entry's state plays no part.
    static PanelPrefill resolve(const std::optional<SessionEntry>& entry, const ExistingMetadata& file);

    friend bool operator==(const PanelPrefill&, const PanelPrefill&) = default;
};

} // namespace corvalen
