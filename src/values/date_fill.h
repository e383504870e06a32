#pragma once

#include <QtGlobal>

namespace corvalen {

// The month and day written for the parts of a partial date that are missing. Each part out of its
// range falls back to its default by itself; the day is cut to the month's length only when widening.
class DateFill {
public:
    static constexpr int defaultMonth = 6;
    static constexpr int defaultDay = 15;

    constexpr DateFill(qint64 month = defaultMonth, qint64 day = defaultDay) noexcept
        : m_month(month >= 1 && month <= 12 ? int(month) : defaultMonth)
        , m_day(day >= 1 && day <= 31 ? int(day) : defaultDay)
    {
    }

    constexpr int month() const noexcept { return m_month; }
    constexpr int day() const noexcept { return m_day; }

    friend constexpr bool operator==(const DateFill&, const DateFill&) = default;

private:
    int m_month;
    int m_day;
};

} // namespace corvalen
