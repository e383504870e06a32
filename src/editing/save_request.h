#pragma once

#include "metadata/metadata_edit.h"
#include "values/geo_point.h"
#include "values/partial_date.h"
#include "values/photo_pair.h"
#include "values/photo_rotation.h"
#include "values/photo_state.h"
#include "values/time_of_day.h"

#include <QString>

#include <optional>

namespace corvalen {

// Everything one save writes for one print.
struct SaveRequest {
    // The slot from which a missing time is derived defaults to the queue position.
    SaveRequest(qint64 queueIndex, PhotoPair pair, std::optional<qint64> slotIndex = std::nullopt)
        : queueIndex(queueIndex), slotIndex(slotIndex.value_or(queueIndex)), pair(std::move(pair))
    {
    }

    qint64 queueIndex;
    qint64 slotIndex;
    PhotoPair pair;
    std::optional<PartialDate> date;   // absent leaves the date tags as they are
    std::optional<TimeOfDay> time;
    MetadataEdit<GeoPoint> place;
    MetadataEdit<QString> caption;
    std::optional<PhotoRotation> rotation;     // of the front
    std::optional<PhotoRotation> backRotation; // of the back
    // The print's state before the save, which an undo of it gives back.
    PhotoState stateBefore = PhotoState::untouched;

    // Writes nothing: no date, no rotations, place and caption left alone. The time is not looked at.
    bool isEmpty() const;

    friend bool operator==(const SaveRequest&, const SaveRequest&) = default;
};

} // namespace corvalen
