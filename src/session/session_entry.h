#pragma once

#include "values/geo_point.h"
#include "values/partial_date.h"
#include "values/photo_state.h"
#include "values/time_of_day.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvalen {

// What the session file keeps for one print: its state and the values typed for it, which are not
// necessarily written into its files yet.
struct SessionEntry {
    PhotoState state = PhotoState::untouched;
    std::optional<QString> date;    // PartialDate storage text: 1987, 1987-06, 1987-06-05
    std::optional<QString> time;    // TimeOfDay storage text: 07:05
    std::optional<QString> caption; // as typed
    std::optional<double> latitude;
    std::optional<double> longitude;

    // The values of a print in their stored forms: the texts' storage forms, the place as two numbers.
    void setValues(const std::optional<PartialDate>& date, const std::optional<TimeOfDay>& time,
                   const std::optional<QString>& caption, const std::optional<GeoPoint>& place);

    // Absent values are left out. Throws std::runtime_error for a coordinate JSON cannot hold.
    QJsonObject toJson() const;
    // Strict: "state" must be one of the three texts and every present member of its type.
    static std::optional<SessionEntry> fromJson(const QJsonValue& value);

    friend bool operator==(const SessionEntry&, const SessionEntry&) = default;
};

} // namespace corvalen
