#pragma once

#include "values/decode_error.h"
#include "values/partial_date.h"
#include "values/time_of_day.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace corvalen {

// One of the user's last dates, with the time entered with it, offered again in the date panel.
struct RecentDate {
    static constexpr int maximum = 3;

    PartialDate date;
    std::optional<TimeOfDay> time;

    // The new list: the entry first, equal entries dropped, at most `maximum` entries.
    static QList<RecentDate> inserting(const RecentDate& entry, const QList<RecentDate>& list);

    // {"date": "1987-06", "time": "10:30"}; "time" only when there is one.
    QJsonObject toJson() const;
    // A "date" that is not a date fails ("date", "not a date"); an unreadable "time" gives no time.
    static std::optional<RecentDate> fromJson(const QJsonObject& object, DecodeError* error = nullptr);

    // The stored list: one bad entry fails the whole list.
    static QJsonArray toJson(const QList<RecentDate>& list);
    static std::optional<QList<RecentDate>> fromJson(const QJsonArray& array, DecodeError* error = nullptr);

    friend bool operator==(const RecentDate&, const RecentDate&) = default;
};

} // namespace corvalen
