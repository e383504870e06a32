/*
 * Checks a DatePanel against the model and the rail focus: which typed characters a field keeps,
 * when it passes the focus on, when warnings show, how the time row opens and closes, and how
 * recent dates become chips. Keys go into a segment's line edit, the panel carries the text to the
 * model, and the tests read back editor, model and focus. Changes made in the model have to travel
 * the other way under the same rules. Recent dates are stored in the defaults before the panel is
 * built. The last test measures a DateStamp alone, without a model or window.
 */
#include "panels/date_panel.h"

#include "defaults/defaults.h"
#include "panels/date_stamp.h"
#include "panels/entry_segment.h"
#include "panels/panel_fixture.h"
#include "panels/recent_chip.h"
#include "theme/card_field_background.h"
#include "theme/symbol_button.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace corvalen::test {
namespace {

class DatePanelTest : public PanelFixture {
protected:
    // Recent dates go into the defaults before this call, so that the chips are there as soon as
    // the panel is.
    DatePanel& showPanel(int prints = 2)
    {
        makePrints(prints);
        return show<DatePanel>();
    }

    static QLineEdit* editor(DatePanel& panel, RailField field) { return panel.segment(field)->editor(); }

    // Reads the widget's own hidden flag, so a part that is clipped or scrolled out of view still
    // counts as shown.
    static bool shown(QWidget* part) { return !part->isHidden(); }
};

// Types each character as its own key press; characters beyond ASCII come as text-only key events.
void type(QWidget* field, const QString& text)
{
    for (QChar c : text) {
        // QTest::keyClick takes a plain char, so it can stand only for ASCII characters.
        if (c.unicode() < 128) {
            QTest::keyClick(field, char(c.unicode()));
            continue;
        }
        // The key code is 0 and only the text is filled in, so the field has to judge the
        // character by its text. sendEvent delivers at once and takes no ownership, which is why
        // the event can live on the stack.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

QString name(std::optional<RailField> field)
{
    // The enum value is the index, so this list has to keep the order and the length of RailField.
    static const char* names[] = {"year", "month", "day", "hour", "minute",
                                  "search", "latitude", "longitude", "placeName", "caption"};
    // An empty focus becomes "none", so a failed comparison prints two readable words.
    return field ? QString::fromLatin1(names[int(*field)]) : QStringLiteral("none");
}

TEST_F(DatePanelTest, TypingKeepsDigitsAndMovesTheFocusAtTheFieldsLengths)
{
    // The field starts with `before`, receives `typed` key by key, and must end up reading `text`
    // with the focus at `focus`.
    struct Case {
        const char* what;
        RailField field;
        QString before;
        QString typed;
        QString text;
        std::optional<RailField> focus;
    };
    // An empty optional: the last field of a group gives the focus up and no other field receives
    // it.
    const std::optional<RailField> released;
    // A field is finished when it has its full length or when no second digit could fit. Month 1
    // waits because 10 to 12 exist, month 2 moves on at once; day 3 waits for 30 or 31, day 4 does
    // not; hour 2 waits for 20 to 23, hour 3 does not. A dropped character moves nothing, so a
    // fifth digit after "1975" leaves the focus in the year.
    const Case cases[] = {
        {"a letter is dropped", RailField::year, "", "a", "", RailField::year},
        {"a full year moves on", RailField::year, "", "1975", "1975", RailField::month},
        {"three digits stay", RailField::year, "", "197", "197", RailField::year},
        {"a fifth digit is dropped", RailField::year, "1975", "5", "1975", RailField::year},
        {"full-width digits are dropped", RailField::year, "", QStringLiteral("\uFF11\uFF19"), "", RailField::year},
        {"digits among letters are kept", RailField::year, "", "1x9", "19", RailField::year},
        {"month 0 stays", RailField::month, "", "0", "0", RailField::month},
        {"month 1 stays", RailField::month, "", "1", "1", RailField::month},
        {"month 2 moves on", RailField::month, "", "2", "2", RailField::day},
        {"month 12 moves on", RailField::month, "", "12", "12", RailField::day},
        {"a third month digit is dropped", RailField::month, "12", "3", "12", RailField::month},
        {"day 3 stays", RailField::day, "", "3", "3", RailField::day},
        {"day 4 releases", RailField::day, "", "4", "4", released},
        {"day 31 releases", RailField::day, "", "31", "31", released},
        {"Arabic-Indic digits are dropped", RailField::day, "", QStringLiteral("\u0663"), "", RailField::day},
        {"hour 2 stays", RailField::hour, "", "2", "2", RailField::hour},
        {"hour 3 moves on", RailField::hour, "", "3", "3", RailField::minute},
        {"hour 14 moves on", RailField::hour, "", "14", "14", RailField::minute},
        {"minute 0 stays", RailField::minute, "", "0", "0", RailField::minute},
        {"minute 07 releases", RailField::minute, "", "07", "07", released},
    };
    DatePanel& panel = showPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Date and time are both emptied, so no case inherits digits or a focus move from the one
        // before it.
        model->setDate(std::nullopt);
        model->setTime(std::nullopt);
        QLineEdit* field = editor(panel, c.field);
        if (!c.before.isEmpty()) {
            // setText does not emit textEdited, which is kept for user input, so the signal is
            // sent by hand to bring the text to the panel as if it had been typed.
            field->setText(c.before);
            Q_EMIT field->textEdited(c.before);
        }
        // Set after the prefill, so that a move the prefill might cause does not count as the
        // result of the case.
        focus.setField(c.field);
        field->setCursorPosition(int(field->text().size()));
        type(field, c.typed);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(name(focus.field()), name(c.focus));
    }
    // The last cases fill only the minute, so an hour left here would come from an earlier case
    // such as "14".
    EXPECT_EQ(model->hourText(), "");
}

TEST_F(DatePanelTest, ModelChangesFollowTheSameRules)
{
    DatePanel& panel = showPanel();
    focus.setField(RailField::year);
    model->setYearText("1975-06"); // a paste: filtered, and grown by more than one character
    EXPECT_EQ(model->yearText(), "1975");
    EXPECT_EQ(editor(panel, RailField::year)->text(), "1975");
    EXPECT_EQ(focus.field(), RailField::year);

    focus.setField(RailField::month);
    model->setMonthText("5"); // one character more in the focused field moves like typing
    EXPECT_EQ(focus.field(), RailField::day);
    EXPECT_EQ(editor(panel, RailField::month)->text(), "5");

    focus.setField(RailField::year);
    model->setDayText("4"); // the day is not focused: the focus stays
    EXPECT_EQ(focus.field(), RailField::year);
    // The texts "1975", "5" and "4" already make a full date; the missing leading zeros do not
    // matter to the stamp.
    EXPECT_EQ(panel.stamp()->shownText(), PartialDate::make(1975, 5, 4)->displayString());
    EXPECT_EQ(panel.stamp()->accessibleName(), "Date " + PartialDate::make(1975, 5, 4)->displayString());

    focus.setField(RailField::day);
    QTest::keyClick(editor(panel, RailField::day), Qt::Key_Backspace); // shorter: no move
    EXPECT_EQ(model->dayText(), "");
    EXPECT_EQ(focus.field(), RailField::day);
}

TEST_F(DatePanelTest, TheFocusedFieldIsDrawnFocused)
{
    DatePanel& panel = showPanel();
    // Both directions are checked: the rail focus moves the keyboard focus here, and the click on
    // the day further down moves the rail focus.
    focus.setField(RailField::month);
    EXPECT_TRUE(editor(panel, RailField::month)->hasFocus());
    EXPECT_TRUE(panel.segment(RailField::month)->background()->isFocused());
    EXPECT_FALSE(panel.segment(RailField::year)->background()->isFocused());
    QTest::mouseClick(editor(panel, RailField::day), Qt::LeftButton);
    EXPECT_EQ(focus.field(), RailField::day);
    EXPECT_TRUE(panel.segment(RailField::day)->background()->isFocused());
}

TEST_F(DatePanelTest, EveryTabStopIsAFieldDrawnFocused)
{
    // A stored date makes the chip row appear, so the walk would find the chips if Tab stopped at
    // them.
    Defaults::storeRecentDates(defaults, {{*PartialDate::make(1987, 6, 5), std::nullopt}});
    DatePanel& panel = showPanel();
    ASSERT_TRUE(shown(panel.recentRow()));
    focus.setField(RailField::year);
    QStringList stops;
    // The walk follows Tab from the year and ends when the focus leaves the panel, is gone, or
    // comes back to a field already seen.
    for (QWidget* at = QApplication::focusWidget(); at && panel.isAncestorOf(at); at = QApplication::focusWidget()) {
        // The line edit sits two parents below its EntrySegment. For a stop of another kind the
        // cast gives null and the assertion below names the class.
        auto* segment = qobject_cast<EntrySegment*>(at->parentWidget() ? at->parentWidget()->parentWidget() : nullptr);
        ASSERT_TRUE(segment && segment->background()->isFocused())
            << "a stop without a visible focus: " << at->metaObject()->className();
        if (stops.contains(segment->editor()->placeholderText()))
            break; // round again
        stops.append(segment->editor()->placeholderText());
        QTest::keyClick(at, Qt::Key_Tab);
    }
    // The chip row is on screen, yet only the three date fields are stops.
    EXPECT_EQ(stops, (QStringList{"YYYY", "MM", "DD"}));
}

TEST_F(DatePanelTest, TheTimeRowOpensClosesAndFollowsThePrint)
{
    DatePanel& panel = showPanel();
    EXPECT_TRUE(shown(panel.addTimeButton()));
    EXPECT_FALSE(shown(panel.timeFields()));

    QTest::mouseClick(panel.addTimeButton(), Qt::LeftButton);
    EXPECT_TRUE(shown(panel.timeFields()));
    EXPECT_FALSE(shown(panel.addTimeButton()));
    // The focus may reach the hour only after the event loop has run, so the test waits and does
    // not compare at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return focus.is(RailField::hour); }));

    model->goNext(); // no time text on the next print: the button again
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(panel.addTimeButton()));

    QTest::mouseClick(panel.addTimeButton(), Qt::LeftButton);
    // Waiting before typing keeps a late move to the hour from interfering with the keys sent
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus.is(RailField::hour); }));
    QTest::keyClicks(editor(panel, RailField::hour), "14");
    // "14" fills the hour and passes the focus to the minute, where a single 0 stays because a
    // second digit can follow.
    QTest::keyClicks(editor(panel, RailField::minute), "0");
    EXPECT_EQ(focus.field(), RailField::minute);
    QTest::mouseClick(panel.clearTimeButton(), Qt::LeftButton);
    EXPECT_EQ(model->hourText(), "");
    EXPECT_EQ(model->minuteText(), "");
    EXPECT_TRUE(shown(panel.addTimeButton()));
    // Clearing removes the fields that held the focus, so it goes to the year and does not stay in
    // a hidden field.
    EXPECT_EQ(focus.field(), RailField::year);

    model->setTime(TimeOfDay::make(9, 30)); // a print that has a time shows its fields at once
    model->goPrevious();
    model->goNext();
    QCoreApplication::processEvents();
    // The time fields have two reasons to show: the button was pressed, or the print has time
    // text. Coming back to the print leaves only the second, and the hour 9 reads "09".
    EXPECT_FALSE(panel.isShowingTime());
    EXPECT_TRUE(shown(panel.timeFields()));
    EXPECT_EQ(editor(panel, RailField::hour)->text(), "09");
}

TEST_F(DatePanelTest, WarningsAppearExactlyUnderTheirConditions)
{
    struct Case {
        QString year, month, day, hour, minute;
        bool dateWarning, timeWarning;
    };
    // Input that is merely unfinished gives no warning: "197" as a year or "1" as an hour. A
    // warning needs something that cannot stand, such as month 13, a month without a year, 30
    // February, hour 25, a full hour without minutes, or minutes without an hour.
    const Case cases[] = {
        {"", "", "", "", "", false, false},     {"197", "", "", "", "", false, false},
        {"1975", "", "", "", "", false, false}, {"1975", "13", "", "", "", true, false},
        {"", "06", "", "", "", true, false},    {"1975", "02", "30", "", "", true, false},
        {"", "", "", "1", "", false, false},    {"", "", "", "14", "", false, true},
        {"", "", "", "14", "05", false, false}, {"", "", "", "", "5", false, true},
        {"", "", "", "25", "00", false, true},
    };
    DatePanel& panel = showPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE((QStringList{c.year, c.month, c.day, c.hour, c.minute}.join('|')).toStdString());
        // All five texts are set in each round, empty ones included, so nothing is left over from
        // the case before.
        model->setYearText(c.year);
        model->setMonthText(c.month);
        model->setDayText(c.day);
        model->setHourText(c.hour);
        model->setMinuteText(c.minute);
        EXPECT_EQ(shown(panel.dateWarning()), c.dateWarning);
        EXPECT_EQ(shown(panel.timeWarning()), c.timeWarning);
    }
}

TEST_F(DatePanelTest, RecentDateChipsFillTheFieldsAndShowSelected)
{
    // Two entries share the day and differ only in the time, so a match on the date alone would
    // select both chips.
    const RecentDate june{*PartialDate::make(1987, 6, 5), std::nullopt};
    const RecentDate juneAtTwo{*PartialDate::make(1987, 6, 5), TimeOfDay::make(14, 5)};
    const RecentDate year{*PartialDate::make(1962), std::nullopt};
    Defaults::storeRecentDates(defaults, {june, juneAtTwo, year});
    DatePanel& panel = showPanel();
    ASSERT_TRUE(shown(panel.recentRow()));
    ASSERT_EQ(panel.chips().size(), 3);
    // Only the first chip shows the key hint.
    EXPECT_TRUE(panel.chips()[0]->showsKeyHint());
    EXPECT_FALSE(panel.chips()[1]->showsKeyHint());
    EXPECT_FALSE(panel.chips()[2]->showsKeyHint());

    // Asks the panel for its chips on each call and keeps no pointers between the steps.
    auto selected = [&] {
        QList<bool> flags;
        for (RecentChip* chip : panel.chips())
            flags.append(chip->isSelected());
        return flags;
    };
    model->setDate(std::nullopt); // a new print may come prefilled with the last date
    EXPECT_EQ(selected(), (QList<bool>{false, false, false}));
    QTest::mouseClick(panel.chips()[1], Qt::LeftButton);
    EXPECT_EQ((QStringList{model->yearText(), model->monthText(), model->dayText(), model->hourText(),
                           model->minuteText()}),
              (QStringList{"1987", "06", "05", "14", "05"}));
    EXPECT_EQ(selected(), (QList<bool>{false, true, false}));
    model->setMinuteText(""); // no valid time: the chip without one matches, the one at 14:05 not
    EXPECT_EQ(selected(), (QList<bool>{true, false, false}));
    // The stored day is the 5th, so the 6th matches neither June chip.
    model->setDayText("06");
    EXPECT_EQ(selected(), (QList<bool>{false, false, false}));
}

TEST_F(DatePanelTest, AChipRowTooLongForTheRailFadesOutUntilScrolledToItsEnd)
{
    const RecentDate long1{*PartialDate::make(1987, 12, 25), TimeOfDay::make(14, 5)};
    // Three chips with a full date and a time are together wider than the 220 pixels the window
    // gets below, which forces the row to scroll.
    Defaults::storeRecentDates(defaults, {long1, long1, long1});
    DatePanel& panel = showPanel();
    auto* row = qobject_cast<QScrollArea*>(panel.recentRow());
    ASSERT_TRUE(row);
    window->resize(220, window->height());
    // The scroll range is worked out by the layout after the resize, so the test waits for it
    // before it looks at the fade.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->horizontalScrollBar()->maximum() > 0; }));
    EXPECT_TRUE(panel.recentFade()->isVisible());
    EXPECT_EQ(panel.recentFade()->geometry().right(), row->rect().right());
    row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
    EXPECT_FALSE(panel.recentFade()->isVisible()) << "nothing more past the end";
    // With room for all the chips the range drops to 0, and the fade has to stay away even though
    // the row is no longer scrolled to an end.
    window->resize(800, window->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->horizontalScrollBar()->maximum() == 0; }));
    EXPECT_FALSE(panel.recentFade()->isVisible());
}

TEST_F(DatePanelTest, NoRecentDatesNoChipRow)
{
    DatePanel& panel = showPanel();
    EXPECT_FALSE(shown(panel.recentRow()));
    EXPECT_TRUE(panel.chips().isEmpty());
}

TEST(DateStamp, ShrinksToSixTenthsBeforeItCuts)
{
    DateStamp stamp;
    EXPECT_EQ(stamp.shownText(), "Not dated yet");
    EXPECT_EQ(stamp.accessibleName(), "No date entered");
    stamp.setDate(PartialDate::make(1987, 9, 25));
    const int natural = stamp.sizeHint().width();
    EXPECT_DOUBLE_EQ(stamp.fittedPixelSize(natural), 30);
    // Four fifths of the natural width needs a smaller size than 30, but one still above the lower
    // limit.
    const double squeezed = stamp.fittedPixelSize(int(natural * 0.8));
    EXPECT_LT(squeezed, 30);
    EXPECT_GT(squeezed, 18);
    // A third of the width would need about 10 pixels. The size stops at 18, six tenths of 30, and
    // from there on the text has to be cut.
    EXPECT_DOUBLE_EQ(stamp.fittedPixelSize(natural / 3), 18);
}

} // namespace
} // namespace corvalen::test
