/*
 * Keeps the typed texts, caption and place, and turns them into dates, times and a session entry
 * on request. Every write to a field passes through its setter and so through assign, which
 * signals real changes only. Parsing happens on each call from the current texts, so no parsed
 * value can go stale. Map clicks pass through a click gate first and reach setPlace only once they
 * have settled or been flushed.
 */
#include "model/entry_fields.h"

namespace corvalen {

EntryFields::EntryFields(QObject* parent)
    : QObject(parent)
{
}

template <typename T, typename Signal>
void EntryFields::assign(T& member, const T& value, Signal changed)
{
    if (member == value)
        return;
    // The member is stored before the signal goes out, so a slot that reads the field back sees
    // the new value.
    member = value;
    Q_EMIT(this->*changed)();
}

void EntryFields::setYearText(const QString& text) { assign(m_yearText, text, &EntryFields::yearTextChanged); }
void EntryFields::setMonthText(const QString& text) { assign(m_monthText, text, &EntryFields::monthTextChanged); }
void EntryFields::setDayText(const QString& text) { assign(m_dayText, text, &EntryFields::dayTextChanged); }
void EntryFields::setHourText(const QString& text) { assign(m_hourText, text, &EntryFields::hourTextChanged); }
void EntryFields::setMinuteText(const QString& text) { assign(m_minuteText, text, &EntryFields::minuteTextChanged); }
void EntryFields::setCaption(const QString& text) { assign(m_caption, text, &EntryFields::captionChanged); }
void EntryFields::setPlace(const std::optional<GeoPoint>& place) { assign(m_place, place, &EntryFields::placeChanged); }

// Each part has its own setter, so going from 1987-06 to 1987-07 signals the month alone. With
// several parts changing, a slot on yearTextChanged still sees the old month and day.
void EntryFields::setDate(const std::optional<PartialDate>& date)
{
    if (!date) {
        setYearText({});
        setMonthText({});
        setDayText({});
        return;
    }
    // Zero-padded to four digits: the year 987 becomes "0987". An unknown month or day becomes an
    // empty text.
    setYearText(QString::asprintf("%04lld", static_cast<long long>(date->year())));
    setMonthText(date->month() ? QString::asprintf("%02d", *date->month()) : QString());
    setDayText(date->day() ? QString::asprintf("%02d", *date->day()) : QString());
}

void EntryFields::setTime(const std::optional<TimeOfDay>& time)
{
    setHourText(time ? QString::asprintf("%02d", time->hour()) : QString());
    setMinuteText(time ? QString::asprintf("%02d", time->minute()) : QString());
}

void EntryFields::clear()
{
    setDate(std::nullopt);
    setTime(std::nullopt);
    setCaption({});
    setPlace(std::nullopt);
}

std::optional<PartialDate> EntryFields::enteredDate() const
{
    return PartialDate::parse(m_yearText, m_monthText, m_dayText);
}

std::optional<TimeOfDay> EntryFields::enteredTime() const
{
    return TimeOfDay::parse(m_hourText, m_minuteText);
}

// Looks at the raw texts, so an hour typed without a minute counts, whether or not enteredTime can
// make a time of it.
bool EntryFields::hasTimeText() const
{
    return !m_hourText.isEmpty() || !m_minuteText.isEmpty();
}

std::optional<QString> EntryFields::typedCaption() const
{
    return m_caption.isEmpty() ? std::nullopt : std::optional(m_caption);
}

void EntryFields::storeInto(SessionEntry& entry) const
{
    entry.setValues(enteredDate(), enteredTime(), typedCaption(), m_place);
}

void EntryFields::clickMap(const GeoPoint& point, int clickCount)
{
    const auto token = m_mapClicks.click(point, ClickGate<GeoPoint>::uptime(), clickCount);
    // Without a token there is nothing to wait for, so no timer is started and the place stays as
    // it is.
    if (!token)
        return;
    m_mapClicks.settleLater(this, *token, [this](const GeoPoint& settled) { setPlace(settled); });
}

void EntryFields::flushMapClick()
{
    if (const auto pending = m_mapClicks.flush())
        setPlace(*pending);
}

void EntryFields::cancelMapClick() { m_mapClicks.cancel(); }

} // namespace corvalen
