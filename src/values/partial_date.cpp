/*
 * Builds, parses and writes dates whose month or day may be missing. Both parsers turn text into
 * numbers and pass them to make, which holds the range rules; the constructor checks nothing
 * itself. Stored and displayed forms write just the parts present, while the EXIF, XMP and IPTC
 * forms go through widened, which fills gaps from a shared setting. Changing that setting
 * therefore changes later tag text for a partial date, but not its stored or displayed text.
 */
#include "values/partial_date.h"

#include "values/text_scan.h"

#include <algorithm>
#include <atomic>

namespace corvalen {

namespace {

// One atomic pair, so a reader never sees the month of one fill with the day of another.
std::atomic<DateFill> sharedFill{DateFill()};
// Stops the build on a platform where reading the pair would need a lock.
static_assert(std::atomic<DateFill>::is_always_lock_free);

// Only ever clears ok, so one flag can gather several fields. Empty text gives no value and leaves
// ok alone; text that is not a number gives no value and clears it.
std::optional<qint64> optionalField(QStringView text, bool* ok)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto value = TextScan::digitRun(text);
    *ok = *ok && value.has_value();
    return value;
}

size_t hashOptional(std::optional<int> value, size_t seed)
{
    // The leading 1 or 0 keeps a missing part distinct from a present one.
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace

std::optional<PartialDate> PartialDate::make(qint64 year, std::optional<qint64> month, std::optional<qint64> day)
{
    if (year < minimumYear || year > maximumYear)
        return std::nullopt;
    if (month && (*month < 1 || *month > 12))
        return std::nullopt;
    // Must come before the day check, which reads *month.
    if (day && !month)
        return std::nullopt;
    // The 29th of February passes for 1988 but not for 1987, which has 28 days in that month.
    if (day && (*day < 1 || *day > daysInMonth(year, *month)))
        return std::nullopt;
    return PartialDate(year, month ? std::optional<int>(int(*month)) : std::nullopt,
                       day ? std::optional<int>(int(*day)) : std::nullopt);
}

int PartialDate::daysInMonth(qint64 year, qint64 month)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return isLeapYear(year) ? 29 : 28;
    default:
        return 0;
    }
}

bool PartialDate::isLeapYear(qint64 year)
{
    // So 2000 is a leap year and 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::optional<PartialDate> PartialDate::parse(const QString& text)
{
    // For "1987:06:15 10:30:00" the cut at the space leaves "1987:06:15"; for the XMP form the cut
    // at T does the same work. The rest is split at any of the three separators into 1987, 6 and
    // 15.
    const QStringView trimmed = TextScan::trimmed(text);
    const auto words = TextScan::pieces(trimmed, u" ");
    const QStringView date = words.isEmpty() ? QStringView() : words.first();
    const auto beforeTime = TextScan::pieces(date, u"T");
    const QStringView kept = beforeTime.isEmpty() ? date : beforeTime.first();
    const auto fields = TextScan::pieces(kept, u"-:/");
    const auto numbers = TextScan::digitRuns(fields);
    if (!numbers || numbers->isEmpty() || numbers->size() > 3)
        return std::nullopt;
    const auto part = [&numbers](qsizetype i) -> std::optional<qint64> {
        return i < numbers->size() ? std::optional(numbers->at(i)) : std::nullopt;
    };
    // The year must come first: "06/15/1987" would offer 6 as the year, which is below the
    // minimum.
    return make(numbers->at(0), part(1), part(2));
}

std::optional<PartialDate> PartialDate::parse(const QString& yearText, const QString& monthText,
                                              const QString& dayText)
{
    const auto year = TextScan::digitRun(TextScan::trimmed(yearText));
    // The year is required, so an empty year field fails, unlike an empty month or day. A day
    // without a month gets through here and is refused by make.
    bool ok = year.has_value();
    const auto month = optionalField(TextScan::trimmed(monthText), &ok);
    const auto day = optionalField(TextScan::trimmed(dayText), &ok);
    if (!ok)
        return std::nullopt;
    return make(*year, month, day);
}

DateFill PartialDate::fill()
{
    return sharedFill.load();
}

void PartialDate::setFill(DateFill fill)
{
    sharedFill.store(fill);
}

PartialDate::Widened PartialDate::widened() const
{
    // Loads the fill once, so month and day come from the same setting even if another thread
    // replaces it.
    return widened(fill());
}

PartialDate::Widened PartialDate::widened(DateFill fill) const
{
    const int month = m_month.value_or(fill.month());
    // Only a filled-in day is cut: a fill of month 2, day 31 gives 28 for 1987 and 29 for 1988.
    const int day = m_day ? *m_day : std::min(fill.day(), daysInMonth(m_year, month));
    return {m_year, month, day};
}

QString PartialDate::storageString() const
{
    // Fixed widths make text order match date order, with 1987 ahead of 1987-06.
    QString text = QString::asprintf("%04lld", static_cast<long long>(m_year));
    if (m_month)
        text += QString::asprintf("-%02d", *m_month);
    if (m_day)
        text += QString::asprintf("-%02d", *m_day);
    return text;
}

QString PartialDate::exifDateTime(const QString& clock) const
{
    // The clock text is appended unchecked, so the caller must supply it in the form the tag
    // needs.
    const Widened w = widened();
    return QString::asprintf("%04lld:%02d:%02d ", static_cast<long long>(w.year), w.month, w.day) + clock;
}

QString PartialDate::xmpDateTime(const QString& clock) const
{
    const Widened w = widened();
    return QString::asprintf("%04lld-%02d-%02dT", static_cast<long long>(w.year), w.month, w.day) + clock;
}

QString PartialDate::iptcDate() const
{
    const Widened w = widened();
    return QString::asprintf("%04lld-%02d-%02d", static_cast<long long>(w.year), w.month, w.day);
}

QString PartialDate::displayString(const QLocale& locale) const
{
    return display(locale, QLocale::LongFormat);
}

QString PartialDate::shortDisplayString(const QLocale& locale) const
{
    return display(locale, QLocale::ShortFormat);
}

QString PartialDate::display(const QLocale& locale, QLocale::FormatType format) const
{
    if (!m_month)
        return QString::asprintf("%04lld", static_cast<long long>(m_year));
    // The locale supplies the month's name alone; the order of month, day and year is fixed.
    // Without a name the number stands in, as in "6 1987".
    QString monthName = locale.monthName(*m_month, format);
    if (monthName.isEmpty())
        monthName = QString::number(*m_month);
    if (!m_day)
        return monthName + u' ' + QString::number(m_year);
    return monthName + u' ' + QString::number(*m_day) + QStringLiteral(", ") + QString::number(m_year);
}

size_t qHash(const PartialDate& date, size_t seed) noexcept
{
    seed = qHashMulti(seed, date.year());
    seed = hashOptional(date.month(), seed);
    return hashOptional(date.day(), seed);
}

} // namespace corvalen
