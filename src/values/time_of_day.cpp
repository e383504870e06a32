/*
 * Parses and formats an hour and minute. Both parsers read digits with TextScan and finish in
 * make(), which holds the range check that keeps every parsed time valid.
 */
#include "values/time_of_day.h"

#include "values/text_scan.h"

namespace corvalen {

std::optional<TimeOfDay> TimeOfDay::make(qint64 hour, qint64 minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    // The range check above makes the narrowing to int lossless.
    return TimeOfDay(int(hour), int(minute));
}

std::optional<TimeOfDay> TimeOfDay::parse(const QString& hourText, const QString& minuteText)
{
    const auto hour = TextScan::digitRun(TextScan::trimmed(hourText));
    const auto minute = TextScan::digitRun(TextScan::trimmed(minuteText));
    if (!hour || !minute)
        return std::nullopt;
    return make(*hour, *minute);
}

std::optional<TimeOfDay> TimeOfDay::parse(const QString& text)
{
    // Only the ends of the whole text are trimmed, so "10: 30" fails on the blank inside its
    // second piece.
    const auto fields = TextScan::pieces(TextScan::trimmed(text), u":");
    const auto numbers = TextScan::digitRuns(fields);
    // An empty text yields no numbers and fails on the count.
    if (!numbers || numbers->size() < 2 || numbers->size() > 3)
        return std::nullopt;
    // 10:30:45 passes as 10:30, but 10:30:60 fails.
    if (numbers->size() == 3 && numbers->at(2) > 59) // seconds, checked and dropped
        return std::nullopt;
    return make(numbers->at(0), numbers->at(1));
}

QString TimeOfDay::storageString() const
{
    return QString::asprintf("%02d:%02d", m_hour, m_minute);
}

QString TimeOfDay::clock() const
{
    return QString::asprintf("%02d:%02d:00", m_hour, m_minute);
}

size_t qHash(const TimeOfDay& time, size_t seed) noexcept
{
    return qHashMulti(seed, time.hour(), time.minute());
}

} // namespace corvalen
