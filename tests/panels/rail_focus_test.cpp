/*
 * Tests an object that keeps a logical "current field" and Qt's keyboard focus in step, in both
 * directions. Setting the value must focus the tied editor, and a mouse click or tab key must
 * update the value. This needs a shown, active window, which the helper struct sets up.
 */
#include "panels/rail_focus.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace corvalen {
namespace {

// The layout gives the three editors to the window, which deletes them. The focus object is
// declared last and so goes first, while the editors still exist. The third editor is left untied.
struct TwoFields {
    TwoFields()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(year);
        layout->addWidget(month);
        layout->addWidget(other);
        focus.tie(year, RailField::year);
        focus.tie(month, RailField::month);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    QLineEdit* year = new QLineEdit;
    QLineEdit* month = new QLineEdit;
    QLineEdit* other = new QLineEdit;
    RailFocus focus;
};

TEST(RailFocus, TheValueAndTheKeyboardFocusMoveTogether)
{
    TwoFields fields;
    QSignalSpy changes(&fields.focus, &RailFocus::fieldChanged);
    fields.focus.setField(RailField::month);
    EXPECT_TRUE(fields.month->hasFocus());
    fields.focus.setField(RailField::year);
    EXPECT_TRUE(fields.year->hasFocus());
    fields.focus.clear();
    EXPECT_FALSE(fields.year->hasFocus());
    EXPECT_FALSE(fields.month->hasFocus());
    // Two moves and one clear, with one signal each.
    EXPECT_EQ(changes.count(), 3);

    QTest::mouseClick(fields.month, Qt::LeftButton);
    EXPECT_EQ(fields.focus.field(), RailField::month);
    // Shift+Tab goes back from month to year in the window's own tab order.
    QTest::keyClick(fields.month, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(fields.focus.field(), RailField::year);
}

TEST(RailFocus, AFieldDestroyedIsForgotten)
{
    TwoFields fields;
    delete fields.month;
    fields.month = nullptr;
    EXPECT_EQ(fields.focus.editor(RailField::month), nullptr);
    // With its editor gone, a field can still be the current value; there is just no widget to
    // focus.
    fields.focus.setField(RailField::month);
    EXPECT_EQ(fields.focus.field(), RailField::month);
}

} // namespace
} // namespace corvalen
