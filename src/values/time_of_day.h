#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

namespace corvalen {

// An hour and a minute that the user entered for a print. Always valid (make() and the parsers).
class TimeOfDay {
public:
    static std::optional<TimeOfDay> make(qint64 hour, qint64 minute);

    // The hour and minute fields of the date panel; both are required.
    static std::optional<TimeOfDay> parse(const QString& hourText, const QString& minuteText);
    // One text: 10:30, 7:5, or with seconds 0 … 59 that are dropped (10:30:45).
    static std::optional<TimeOfDay> parse(const QString& text);

    int hour() const { return m_hour; }
    int minute() const { return m_minute; }

    QString storageString() const; // 07:05
    QString clock() const;         // 07:05:00, the clock text of an entered time

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;

private:
    TimeOfDay(int hour, int minute) : m_hour(hour), m_minute(minute) {}

    int m_hour;
    int m_minute;
};

size_t qHash(const TimeOfDay& time, size_t seed = 0) noexcept;

} // namespace corvalen

template <>
struct std::hash<corvalen::TimeOfDay> {
    size_t operator()(const corvalen::TimeOfDay& time) const noexcept { return corvalen::qHash(time); }
};
