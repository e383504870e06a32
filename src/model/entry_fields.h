#pragma once

#include "model/click_gate.h"
#include "session/session_entry.h"
#include "values/geo_point.h"
#include "values/partial_date.h"
#include "values/time_of_day.h"

#include <QObject>
#include <QString>

#include <optional>

namespace corvalen {

// The values typed for the shown print: the date and time fields, the caption and the place, with
// the map click that may still become the place. A change signal fires only when its value changed.
class EntryFields final : public QObject {
    Q_OBJECT

public:
    explicit EntryFields(QObject* parent = nullptr);

    const QString& yearText() const { return m_yearText; }
    const QString& monthText() const { return m_monthText; }
    const QString& dayText() const { return m_dayText; }
    const QString& hourText() const { return m_hourText; }
    const QString& minuteText() const { return m_minuteText; }
    const QString& caption() const { return m_caption; }
    const std::optional<GeoPoint>& place() const { return m_place; }

    void setYearText(const QString& text);
    void setMonthText(const QString& text);
    void setDayText(const QString& text);
    void setHourText(const QString& text);
    void setMinuteText(const QString& text);
    void setCaption(const QString& text);
    void setPlace(const std::optional<GeoPoint>& place);
    void setDate(const std::optional<PartialDate>& date);
    void setTime(const std::optional<TimeOfDay>& time);
    // Every field empty and no place.
    void clear();

    std::optional<PartialDate> enteredDate() const;
    std::optional<TimeOfDay> enteredTime() const;
    bool hasTimeText() const;
    // The caption as typed, none when empty.
    std::optional<QString> typedCaption() const;
    // Puts the typed values into a print's entry; its state stays.
    void storeInto(SessionEntry& entry) const;

    // A single click sets the place one double-click interval later; a double click sets nothing.
    void clickMap(const GeoPoint& point, int clickCount);
    // A click still pending becomes the place at once.
    void flushMapClick();
    void cancelMapClick();

Q_SIGNALS:
    void yearTextChanged();
    void monthTextChanged();
    void dayTextChanged();
    void hourTextChanged();
    void minuteTextChanged();
    void captionChanged();
    void placeChanged();

private:
    template <typename T, typename Signal>
    void assign(T& member, const T& value, Signal changed);

    QString m_yearText;
    QString m_monthText;
    QString m_dayText;
    QString m_hourText;
    QString m_minuteText;
    QString m_caption;
    std::optional<GeoPoint> m_place;
    ClickGate<GeoPoint> m_mapClicks;
};

} // namespace corvalen
