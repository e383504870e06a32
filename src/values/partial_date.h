#pragma once

#include "values/date_fill.h"

#include <QHashFunctions>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace corvalen {

// A year with an optional month and an optional day (a day only with a month). Always valid: the only
// ways to get one are make() and the parsers, which give no value for a broken rule.
class PartialDate {
public:
    static constexpr qint64 minimumYear = 1826;
    static constexpr qint64 maximumYear = 9999;

    // The whole date handed to the metadata tags: missing parts taken from the fill.
    struct Widened {
        qint64 year;
        int month;
        int day;
        friend bool operator==(const Widened&, const Widened&) = default;
    };

    static std::optional<PartialDate> make(qint64 year, std::optional<qint64> month = std::nullopt,
                                           std::optional<qint64> day = std::nullopt);

    // 28 … 31 for months 1 … 12, 0 for any other month number.
    static int daysInMonth(qint64 year, qint64 month);
    static bool isLeapYear(qint64 year);

    // One text: 1987, 1987-06, 1987/6/5, the EXIF form "1987:06:15 10:30:00", the XMP form
    // "1987-06-15T10:30:00". A time after the date is dropped.
    static std::optional<PartialDate> parse(const QString& text);
    // The three fields of the date panel; empty month or day means absent.
    static std::optional<PartialDate> parse(const QString& yearText, const QString& monthText,
                                            const QString& dayText);

    // The application-wide fill, read and written as one unit from any thread.
    static DateFill fill();
    static void setFill(DateFill fill);

    qint64 year() const { return m_year; }
    std::optional<int> month() const { return m_month; }
    std::optional<int> day() const { return m_day; }

    // Uses the shared fill at the moment of the call.
    Widened widened() const;
    Widened widened(DateFill fill) const;

    QString storageString() const;                       // 1987, 1987-06, 1987-06-05
    QString exifDateTime(const QString& clock) const;    // "1987:06:15 " + clock
    QString xmpDateTime(const QString& clock) const;     // "1987-06-15T" + clock
    QString iptcDate() const;                            // 1987-06-15
    QString displayString(const QLocale& locale = QLocale()) const;      // June 5, 1987
    QString shortDisplayString(const QLocale& locale = QLocale()) const; // Jun 5, 1987

    friend bool operator==(const PartialDate&, const PartialDate&) = default;

private:
    PartialDate(qint64 year, std::optional<int> month, std::optional<int> day)
        : m_year(year), m_month(month), m_day(day)
    {
    }

    QString display(const QLocale& locale, QLocale::FormatType format) const;

    qint64 m_year;
    std::optional<int> m_month;
    std::optional<int> m_day;
};

size_t qHash(const PartialDate& date, size_t seed = 0) noexcept;

} // namespace corvalen

template <>
struct std::hash<corvalen::PartialDate> {
    size_t operator()(const corvalen::PartialDate& date) const noexcept { return corvalen::qHash(date); }
};
