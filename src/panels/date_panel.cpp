/*
 * Builds the date panel and keeps it in step with the model in both directions. A typed edit goes
 * out through setModelText; the change signal comes back to textChanged, which shows the text,
 * refreshes the dependent parts, strips what is not a digit and moves the focus. refresh works out
 * the stamp, the chips' selection, the time row and the warnings from the model and m_showingTime.
 * The hour and minute fields are made late, so code that needs them calls ensureTimeFields first
 * or tests m_timeFields. A field's segment must be in m_segments before bind runs for it.
 */
#include "panels/date_panel.h"

#include "model/app_model.h"
#include "panels/date_stamp.h"
#include "panels/entry_segment.h"
#include "panels/rail_focus.h"
#include "panels/recent_chip.h"
#include "theme/card_field_background.h"
#include "theme/panel_header.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvalen {

// One of the five texts: the field it belongs to and the model's getter and change signal. Writes go
// through setModelText (a call through a setter's member pointer trips the address sanitizer here).
struct DatePanel::Binding {
    RailField field;
    const QString& (AppModel::*get)() const;
    void (AppModel::*changed)();
};

const QList<DatePanel::Binding>& DatePanel::bindings()
{
    static const QList<Binding> all{
        {RailField::year, &AppModel::yearText, &AppModel::yearTextChanged},
        {RailField::month, &AppModel::monthText, &AppModel::monthTextChanged},
        {RailField::day, &AppModel::dayText, &AppModel::dayTextChanged},
        {RailField::hour, &AppModel::hourText, &AppModel::hourTextChanged},
        {RailField::minute, &AppModel::minuteText, &AppModel::minuteTextChanged},
    };
    return all;
}

namespace {
constexpr int rowHeight = 30;

// Lets mouse events through, for a SymbolButton that serves as a plain picture. Returning the
// widget lets the call wrap a `new` inside addWidget.
QWidget* passive(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

// Over the row's trailing edge while more chips lie past it: they fade out instead of being cut.
class TrailingFade : public QWidget {
public:
    static constexpr int width = 28;

    // The scroll area itself is the parent, not its content, so the fade stays at the edge while
    // the chips scroll beneath it.
    explicit TrailingFade(QScrollArea* row) : QWidget(row), m_row(row)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QScrollBar* bar = row->horizontalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, &TrailingFade::follow);
        connect(bar, &QScrollBar::valueChanged, this, &TrailingFade::follow);
        // A resize moves the trailing edge without necessarily changing the scroll range, so the
        // bar's signals alone could leave the fade in its old place.
        row->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_row && event->type() == QEvent::Resize)
            follow();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor clear = Theme::rail.current(this);
        clear.setAlphaF(0);
        // QWidget:: is needed because the constant `width` of this class hides the function.
        QLinearGradient fade(0, 0, QWidget::width(), 0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, Theme::rail.current(this));
        painter.fillRect(rect(), fade);
    }

private:
    void follow()
    {
        const QScrollBar* bar = m_row->horizontalScrollBar();
        setGeometry(m_row->width() - width, 0, width, m_row->height());
        // With nothing to scroll, value and maximum are both 0 and the fade hides, as it does once
        // the row is scrolled to its end.
        setVisible(bar->value() < bar->maximum());
        raise();
    }

    QScrollArea* m_row;
};
} // namespace

DatePanel::DatePanel(AppModel& model, RailFocus& focus, QWidget* parent)
    : QWidget(parent), m_model(model), m_focus(focus)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(new PanelHeader(QStringLiteral("Date")));
    stack->addWidget(m_stamp = new DateStamp);
    stack->addWidget(buildSegments());
    stack->addWidget(buildTimeRow());

    m_recentRow = new QScrollArea;
    m_recentRow->setFrameShape(QFrame::NoFrame);
    m_recentRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recentRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recentRow->setWidgetResizable(true);
    m_recentRow->setFixedHeight(rowHeight);
    m_recentRow->viewport()->setAutoFillBackground(false);
    auto* chips = new QWidget;
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(0, 1, 0, 1);
    m_chipRow->setSpacing(6);
    // This stretch stays last: rebuildChips inserts the chips before it, which keeps them at the
    // left.
    m_chipRow->addStretch(1);
    m_recentRow->setWidget(chips);
    chips->setAutoFillBackground(false); // setWidget turns it on; the rail paints behind
    m_recentRow->setFocusPolicy(Qt::NoFocus); // a Tab stop with nothing to show for it
    m_recentFade = new TrailingFade(m_recentRow);
    stack->addWidget(m_recentRow);

    stack->addWidget(m_dateWarning = buildWarning(dateWarningText));
    stack->addWidget(m_timeWarning = buildWarning(timeWarningText));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    for (const Binding& binding : bindings())
        if (!isTime(binding.field))
            bind(binding);
    // Until a time is first shown its fields do not exist; a time the model sets brings them.
    for (auto changed : {&AppModel::hourTextChanged, &AppModel::minuteTextChanged})
        connect(&m_model, changed, this, [this] {
            if (m_timeFields || !m_model.hasTimeText())
                return;
            ensureTimeFields();
            // bind has just stored the current texts as the previous ones, so these calls strip
            // and refresh but see no growth and leave the focus alone.
            for (const Binding& binding : bindings())
                if (isTime(binding.field))
                    textChanged(binding);
        });
    connect(&m_focus, &RailFocus::fieldChanged, this, &DatePanel::showFocus);
    connect(&m_model, &AppModel::recentDatesChanged, this, &DatePanel::rebuildChips);
    connect(&m_model, &AppModel::panelSerialChanged, this, [this] {
        // Opening the row by hand counts for the current print alone; a time the next one has
        // shows the row through hasTimeText.
        m_showingTime = false;
        // The new print's values are set after the signal.
        QMetaObject::invokeMethod(this, &DatePanel::refresh, Qt::QueuedConnection);
    });
    rebuildChips();
    showFocus();
}

QWidget* DatePanel::recentRow() const
{
    return m_recentRow;
}

QWidget* DatePanel::buildSegments()
{
    struct Shape {
        RailField field;
        const char* title;
        const char* placeholder;
        int width;
    };
    const QFont font = Theme::systemFont(17);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const Shape shapes[] = {{RailField::year, "Year", "YYYY", 78},
                            {RailField::month, "Month", "MM", 56},
                            {RailField::day, "Day", "DD", 56}};
    for (const Shape& shape : shapes) {
        if (shape.field != RailField::year) {
            auto* slash = new ThemeText(QStringLiteral("/"), Theme::font(Theme::TextStyle::title3),
                                        Theme::Foreground::quaternary);
            slash->setContentsMargins(0, 5, 0, 0);
            layout->addWidget(slash, 0, Qt::AlignTop);
        }
        auto* segment = new EntrySegment(QString::fromLatin1(shape.placeholder), font, shape.width, 7);
        segment->setTitle(QString::fromLatin1(shape.title));
        m_segments.insert(shape.field, segment);
        layout->addWidget(segment, 0, Qt::AlignTop);
    }
    layout->addStretch(1);
    return row;
}

QWidget* DatePanel::buildTimeRow()
{
    auto* row = new QWidget;
    // The same height whether the button or the fields are showing, so the parts below do not move
    // when they swap.
    row->setFixedHeight(rowHeight);
    m_timeRow = new QHBoxLayout(row);
    m_timeRow->setContentsMargins(0, 0, 0, 0);
    m_timeRow->setSpacing(6);

    m_addTime = new SymbolButton(QStringLiteral("clock"), 10, Theme::Foreground::secondary);
    m_addTime->setLabel(QStringLiteral("Add a time"), Theme::font(Theme::TextStyle::caption), 4);
    m_addTime->setToolTip(
        QStringLiteral("Stamp a time you know. Without one, the photo keeps its place in the folder order."));
    m_addTime->setCursor(Qt::PointingHandCursor);
    connect(m_addTime, &QAbstractButton::clicked, this, &DatePanel::revealTime);
    m_timeRow->addWidget(m_addTime, 0, Qt::AlignVCenter);
    // The button is item 0 and this stretch item 1; ensureTimeFields inserts the fields at 1,
    // between the two.
    m_timeRow->addStretch(1);
    return row;
}

// Most prints get no time: the first frame need not build, measure and load the fonts of these fields.
void DatePanel::ensureTimeFields()
{
    if (m_timeFields)
        return;
    m_timeFields = new QWidget;
    // segment, clearTimeButton and timeFields may build the fields while no time is wanted, so
    // they start hidden and refresh decides when they show.
    m_timeFields->setVisible(false);
    auto* fields = new QHBoxLayout(m_timeFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    fields->addWidget(new ThemeText(QStringLiteral("Time"), Theme::font(Theme::TextStyle::caption2),
                                    Theme::Foreground::secondary), 0, Qt::AlignVCenter);
    const QFont font = Theme::monospacedFont(Theme::TextStyle::body);
    auto* hour = new EntrySegment(QStringLiteral("HH"), font, 40, 4);
    hour->editor()->setAccessibleName(QStringLiteral("Hour, 24-hour clock"));
    auto* minute = new EntrySegment(QStringLiteral("MM"), font, 40, 4);
    minute->editor()->setAccessibleName(QStringLiteral("Minute"));
    m_segments.insert(RailField::hour, hour);
    m_segments.insert(RailField::minute, minute);
    fields->addWidget(hour, 0, Qt::AlignVCenter);
    fields->addWidget(new ThemeText(QStringLiteral(":"), Theme::font(Theme::TextStyle::callout),
                                    Theme::Foreground::quaternary), 0, Qt::AlignVCenter);
    fields->addWidget(minute, 0, Qt::AlignVCenter);
    m_clearTime = new SymbolButton(QStringLiteral("xmark.circle.fill"), 11, Theme::Foreground::tertiary);
    m_clearTime->setToolTip(QStringLiteral("Take the time off this photo"));
    m_clearTime->setAccessibleName(m_clearTime->toolTip());
    connect(m_clearTime, &QAbstractButton::clicked, this, &DatePanel::clearTime);
    fields->addWidget(m_clearTime, 0, Qt::AlignVCenter);
    m_timeRow->insertWidget(1, m_timeFields, 0, Qt::AlignVCenter);
    for (const Binding& binding : bindings())
        if (isTime(binding.field))
            bind(binding);
    showFocus();
}

// Asking for the hour or minute builds the time fields. A field that has no segment in this panel
// gives a null pointer.
EntrySegment* DatePanel::segment(RailField field)
{
    if (isTime(field))
        ensureTimeFields();
    return m_segments.value(field);
}

SymbolButton* DatePanel::clearTimeButton()
{
    ensureTimeFields();
    return m_clearTime;
}

QWidget* DatePanel::timeFields()
{
    ensureTimeFields();
    return m_timeFields;
}

QWidget* DatePanel::buildWarning(const QString& text)
{
    auto* warning = new QWidget;
    auto* layout = new QHBoxLayout(warning);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QFont font = Theme::font(Theme::TextStyle::caption);
    layout->addWidget(passive(new SymbolButton(QStringLiteral("exclamationmark.circle"), font.pixelSize(),
                                               Theme::warning)), 0, Qt::AlignVCenter);
    layout->addWidget(new ThemeText(text, font, Theme::warning), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    warning->setAccessibleName(text);
    return warning;
}

// The text is stored and shown before the signals are connected, so the first typed character is
// compared with what was there, not with an empty string.
void DatePanel::bind(const Binding& binding)
{
    EntrySegment* segment = m_segments.value(binding.field);
    m_previous.insert(binding.field, (m_model.*binding.get)());
    segment->showText((m_model.*binding.get)());
    m_focus.tie(segment->editor(), binding.field);
    const Binding* bound = &binding; // the table is static
    // textEdited fires for the user's edits and not for text set by code, so what is shown from
    // the model is not written back to it.
    connect(segment->editor(), &QLineEdit::textEdited, this,
            [this, bound](const QString& text) { setModelText(bound->field, text); });
    connect(&m_model, binding.changed, this, [this, bound] { textChanged(*bound); });
}

void DatePanel::setModelText(RailField field, const QString& text)
{
    switch (field) {
    case RailField::year: m_model.setYearText(text); break;
    case RailField::month: m_model.setMonthText(text); break;
    case RailField::day: m_model.setDayText(text); break;
    case RailField::hour: m_model.setHourText(text); break;
    case RailField::minute: m_model.setMinuteText(text); break;
    default: break;
    }
}

// Drops unwanted characters and goes on, so a pasted "19-85" gives "1985" for the year, and "123"
// gives "12" for the day. The explicit range keeps out digits of other scripts, which
// QChar::isDigit would accept.
QString DatePanel::digitsFor(RailField field, const QString& text)
{
    const qsizetype limit = field == RailField::year ? 4 : 2;
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < limit)
            digits.append(c);
    return digits;
}

std::optional<std::optional<RailField>> DatePanel::focusAfter(RailField field, const QString& from,
                                                              const QString& to)
{
    using Move = std::optional<std::optional<RailField>>;
    // Growth by exactly one character stands for typing. Pasting "1985" into an empty year goes
    // from 0 to 4 and leaves the focus where it is, as do deletions and replacing "12" by "5".
    if (to.size() != from.size() + 1)
        return std::nullopt;
    const bool single = to.size() == 1;
    const bool pair = to.size() == 2;
    // A first digit that cannot begin a two-digit value completes the field. For the month, "2" to
    // "9" move on at once while "0" and "1" wait for a second digit; the day waits up to "3" and
    // the hour up to "2". This expects text already cleaned by digitsFor.
    auto singleAbove = [&](char digit) { return single && to[0] > QLatin1Char(digit); };
    switch (field) {
    case RailField::year:
        return to.size() == 4 ? Move(RailField::month) : std::nullopt;
    case RailField::month:
        return pair || singleAbove('1') ? Move(RailField::day) : std::nullopt;
    case RailField::day:
        return pair || singleAbove('3') ? Move(std::optional<RailField>()) : std::nullopt;
    case RailField::hour:
        return pair || singleAbove('2') ? Move(RailField::minute) : std::nullopt;
    case RailField::minute:
        return pair ? Move(std::optional<RailField>()) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Every change of a bound text, typed or made by the model, passes here.
void DatePanel::textChanged(const Binding& binding)
{
    // A copy, because get returns a reference into the model and setModelText below may change
    // that text.
    const QString to = (m_model.*binding.get)();
    // Updated before anything else runs, so that a nested call caused by setModelText compares
    // against this text.
    const QString from = std::exchange(m_previous[binding.field], to);
    m_segments.value(binding.field)->showText(to);
    refresh();
    const QString digits = digitsFor(binding.field, to);
    // The write brings the cleaned text back here, and that inner call finishes the work. Typing
    // "x" after "198" goes from "198" to "198x" to "198"; the last step is a shrink, so the focus
    // stays.
    if (digits != to) {
        setModelText(binding.field, digits);
        return;
    }
    // Without this test a date set by the model, for example from a chip, could pull the focus
    // along.
    if (!m_focus.is(binding.field))
        return;
    if (const auto next = focusAfter(binding.field, from, to))
        m_focus.setField(*next);
}

void DatePanel::revealTime()
{
    m_showingTime = true;
    refresh();
    // Waits for the event loop, so the focus moves after the click has been handled; with `this`
    // as context the call is dropped if the panel goes first.
    QTimer::singleShot(0, this, [this] { m_focus.setField(RailField::hour); });
}

void DatePanel::clearTime()
{
    // Read before the model changes, because hiding the row in refresh may take the focus off
    // these fields.
    const bool inTime = m_focus.is(RailField::hour) || m_focus.is(RailField::minute);
    m_model.setTime(std::nullopt);
    m_showingTime = false;
    refresh();
    if (inTime)
        m_focus.setField(RailField::year);
}

void DatePanel::rebuildChips()
{
    // Deleting a chip also takes it out of m_chipRow, leaving the stretch alone, so the new ones
    // can be inserted from index 0.
    qDeleteAll(m_chips);
    m_chips.clear();
    const QList<RecentDate>& recent = m_model.recentDates();
    for (qsizetype position = 0; position < recent.size(); ++position) {
        auto* chip = new RecentChip(recent[position], position == 0);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QAbstractButton::clicked, this, [this, entry = recent[position]] { m_model.use(entry); });
        m_chipRow->insertWidget(int(position), chip);
        m_chips.append(chip);
    }
    refresh();
}

void DatePanel::refresh()
{
    const std::optional<PartialDate> date = m_model.enteredDate();
    const std::optional<TimeOfDay> time = m_model.enteredTime();
    m_stamp->setDate(date);

    const bool timeShown = m_showingTime || m_model.hasTimeText();
    if (timeShown)
        ensureTimeFields();
    if (!timeShown && m_timeFields) {
        // Hiding a focused field would hand the keyboard focus to whatever widget comes next.
        for (RailField field : {RailField::hour, RailField::minute})
            if (QWidget* editor = m_segments.value(field)->editor(); editor->hasFocus())
                editor->clearFocus();
    }
    if (m_timeFields)
        m_timeFields->setVisible(timeShown);
    m_addTime->setVisible(!timeShown);

    m_recentRow->setVisible(!m_chips.isEmpty());
    // The time has to match as well as the date, so the same day with another time does not light
    // the chip.
    for (RecentChip* chip : m_chips)
        chip->setSelected(date && *date == chip->recent().date && time == chip->recent().time);

    // Quiet while the year alone is being typed: "198" gives no warning, but "198" with a month
    // beside it does, as long as the texts make no date.
    m_dateWarning->setVisible(!date && (m_model.yearText().size() == 4 || !m_model.monthText().isEmpty() ||
                                        !m_model.dayText().isEmpty()));
    // In the same way a lone "1" for the hour is left alone until a second digit or a minute
    // arrives.
    m_timeWarning->setVisible(!time && (m_model.hourText().size() == 2 || !m_model.minuteText().isEmpty()));
}

void DatePanel::showFocus()
{
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it)
        it.value()->background()->setFocused(m_focus.is(it.key()));
}

} // namespace corvalen
