#pragma once

#include "panels/rail_field.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QHBoxLayout;

namespace corvalen {

class AppModel;
class DateStamp;
class EntrySegment;
class RailFocus;
class RecentChip;
class SymbolButton;

// The date panel of the side rail: the stamp, the year, month and day fields, the optional time row,
// the recent-date chips and the two warnings. The texts live in the model; the panel keeps the last
// text it saw of each field (to tell a typed character from a paste) and whether the time row was
// opened by hand.
class DatePanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString dateWarningText = QStringLiteral("Check the year, month and day.");
    static inline const QString timeWarningText = QStringLiteral("Check the time.");

    DatePanel(AppModel& model, RailFocus& focus, QWidget* parent = nullptr);

    // For tests and the main window: the parts as shown.
    // The time's parts are built when a time is first shown or asked for.
    EntrySegment* segment(RailField field);
    DateStamp* stamp() const { return m_stamp; }
    SymbolButton* addTimeButton() const { return m_addTime; }
    SymbolButton* clearTimeButton();
    QWidget* timeFields();
    QWidget* recentRow() const;
    // Shown over the row's end while chips lie past it.
    QWidget* recentFade() const { return m_recentFade; }
    QList<RecentChip*> chips() const { return m_chips; }
    QWidget* dateWarning() const { return m_dateWarning; }
    QWidget* timeWarning() const { return m_timeWarning; }
    bool isShowingTime() const { return m_showingTime; }

    // The digits kept of a field's new text: ASCII digits only, at most 4 for the year and 2 otherwise.
    static QString digitsFor(RailField field, const QString& text);
    // Where the focus goes after the focused field's text changed from `from` to `to`: nothing when it
    // stays, an empty optional inside when it is released.
    static std::optional<std::optional<RailField>> focusAfter(RailField field, const QString& from,
                                                              const QString& to);

private:
    struct Binding;
    static const QList<Binding>& bindings();

    QWidget* buildSegments();
    QWidget* buildTimeRow();
    void ensureTimeFields();
    static bool isTime(RailField field) { return field == RailField::hour || field == RailField::minute; }
    QWidget* buildWarning(const QString& text);
    void bind(const Binding& binding);
    void textChanged(const Binding& binding);
    void setModelText(RailField field, const QString& text);
    void revealTime();
    void clearTime();
    void rebuildChips();
    void refresh();
    void showFocus();

    AppModel& m_model;
    RailFocus& m_focus;
    bool m_showingTime = false;
    QHash<RailField, QString> m_previous;
    QHash<RailField, EntrySegment*> m_segments;
    DateStamp* m_stamp = nullptr;
    SymbolButton* m_addTime = nullptr;
    SymbolButton* m_clearTime = nullptr;
    QWidget* m_timeFields = nullptr;
    QHBoxLayout* m_timeRow = nullptr;
    QScrollArea* m_recentRow = nullptr;
    QWidget* m_recentFade = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QList<RecentChip*> m_chips;
    QWidget* m_dateWarning = nullptr;
    QWidget* m_timeWarning = nullptr;
};

} // namespace corvalen
