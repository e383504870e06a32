#include "values/scan_clock.h"

#include "values/text_scan.h"

#include <QStringView>

#include <algorithm>
#include <optional>

namespace corvalen::ScanClock {

namespace {

constexpr qint64 lastSecondOfDay = 86399;

// A whole number with an optional sign.
std::optional<qint64> signedNumber(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    const auto magnitude = TextScan::digitRun(text);
    if (!magnitude)
        return std::nullopt;
    return negative ? -*magnitude : *magnitude;
}

// Seconds of the day of a clock text; no value when it is not a clock or cannot be summed in 64 bits.
std::optional<qint64> secondsOfClock(const QString& clock)
{
    const auto fields = TextScan::pieces(clock, u":");
    if (fields.size() != 3)
        return std::nullopt;
    const auto hours = signedNumber(fields[0]);
    const auto minutes = signedNumber(fields[1]);
    const auto seconds = signedNumber(fields[2]);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    qint64 total = 0;
    if (__builtin_mul_overflow(*hours, qint64(3600), &total))
        return std::nullopt;
    qint64 minuteSeconds = 0;
    if (__builtin_mul_overflow(*minutes, qint64(60), &minuteSeconds)
        || __builtin_add_overflow(total, minuteSeconds, &total)
        || __builtin_add_overflow(total, *seconds, &total))
        return std::nullopt;
    return total;
}

} // namespace

int slot(qint64 index)
{
    return int(std::clamp<qint64>(index, 0, slotsPerDay - 1));
}

QString clock(qint64 index)
{
    const int minutes = slot(index);
    return QString::asprintf("%02d:%02d:00", minutes / 60, minutes % 60);
}

QString shifted(const QString& clock, qint64 seconds)
{
    const qint64 start = secondsOfClock(clock).value_or(0);
    const qint64 shift = std::clamp<qint64>(seconds, 0, 59);
    // start may lie anywhere in 64 bits; clamp before adding so the sum cannot overflow.
    const qint64 total = std::clamp<qint64>(std::clamp<qint64>(start, -60, lastSecondOfDay) + shift, 0,
                                            lastSecondOfDay);
    return QString::asprintf("%02d:%02d:%02d", int(total / 3600), int(total % 3600 / 60), int(total % 60));
}

QString backClock(const QString& frontClock)
{
    return shifted(frontClock, 1);
}

} // namespace corvalen::ScanClock
