/*
 * Drives a CaptionPanel in a live window over generated prints and checks the offer of the text on
 * a print's back, the size and two-way binding of the caption field, and what a save writes to the
 * file. A test registers its back texts first and then builds prints and panel, so a read finds
 * its text when the model asks for it. Reads finish on their own time, so the tests wait with
 * qWaitFor before they look at the widgets. The fixture's holding flag and readGate keep a read
 * pending long enough to be seen.
 */
#include "panels/caption_panel.h"

#include "metadata/photo_metadata.h"
#include "panels/caption_editor.h"
#include "panels/panel_fixture.h"
#include "theme/card_field_background.h"
#include "theme/theme_text.h"

#include <QAction>
#include <QPushButton>

namespace corvalen::test {
namespace {

class CaptionPanelTest : public PanelFixture {
protected:
    // The prints have to exist before show, which opens the model over them if there is none yet.
    // The panel belongs to the fixture's window, so the reference holds until the next show or the
    // end of the test.
    CaptionPanel& showPanel(bool withBacks = true)
    {
        makePrints(2, withBacks);
        return show<CaptionPanel>();
    }

    // The number is padded to two digits, so print 1 is looked up as print01_b.jpg. The lock is
    // taken because the recognizer handed to the model uses the same fakes.
    void readBackAs(int print, const QString& text)
    {
        std::lock_guard guard(fakes->lock);
        fakes->backTexts.insert(scan(QStringLiteral("print%1_b.jpg").arg(print, 2, 10, QLatin1Char('0'))), text);
    }

    // Asks for the part's own hidden flag, not for what is on screen, so a part clipped by the
    // small window still counts as shown.
    static bool shown(QWidget* part) { return !part->isHidden(); }

    static bool nothingUnderTheField(CaptionPanel& panel)
    {
        return !shown(panel.backBlock()) && !shown(panel.readingRow());
    }
};

TEST_F(CaptionPanelTest, APrintWithoutABackShowsNothingUnderTheField)
{
    CaptionPanel& panel = showPanel(false);
    EXPECT_TRUE(nothingUnderTheField(panel));
    // A read that starts late would show up only now; the check right after show cannot notice it.
    QTest::qWait(100);
    EXPECT_TRUE(nothingUnderTheField(panel));
}

TEST_F(CaptionPanelTest, TheBackIsReadThenOfferedAndTakenIntoTheCaption)
{
    readBackAs(1, "  \n Aunt Vera at the lake\nsummer 1962 \n\n");
    // Set before the panel opens the model, so the read blocks at the gate and the reading row
    // stays up long enough to be seen.
    holding->store(true);
    CaptionPanel& panel = showPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(panel.readingRow()); }));
    EXPECT_FALSE(shown(panel.backBlock()));

    // Clearing the flag lets later reads pass without a permit; the release then frees those
    // already waiting in acquire.
    holding->store(false);
    readGate->release(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(panel.backBlock()); }));
    EXPECT_FALSE(shown(panel.readingRow()));
    // The blank lines and spaces around the text are cut off, while the line break inside it
    // stays.
    EXPECT_EQ(panel.backTextLabel()->text(), "Aunt Vera at the lake\nsummer 1962");

    QTest::mouseClick(panel.useButton(), Qt::LeftButton);
    EXPECT_EQ(model->caption(), "Aunt Vera at the lake\nsummer 1962");
    EXPECT_EQ(panel.editor()->toPlainText(), model->caption());
    EXPECT_FALSE(shown(panel.backBlock()));

    // One character more makes the caption differ from the back again, so the offer that went away
    // after its use has to return.
    focus.setField(RailField::caption);
    panel.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel.editor(), "!");
    EXPECT_EQ(model->caption(), "Aunt Vera at the lake\nsummer 1962!");
    EXPECT_TRUE(shown(panel.backBlock()));
}

TEST_F(CaptionPanelTest, ABlankBackOrOneTheCaptionSaysShowsNothing)
{
    readBackAs(1, " \n ");
    readBackAs(2, "On the pier");
    CaptionPanel& panel = showPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isReadingBack(); }));
    EXPECT_TRUE(nothingUnderTheField(panel));

    model->goNext();
    // The space at the end is deliberate: the comparison has to treat "On the pier " and "On the
    // pier" as the same text.
    model->setCaption("On the pier ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isReadingBack(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(nothingUnderTheField(panel));
}

TEST_F(CaptionPanelTest, ALongBackShowsThreeLinesAndUseCopiesAll)
{
    QStringList lines;
    for (int line = 1; line <= 10; ++line)
        lines.append(QStringLiteral("Line %1 of the back").arg(line));
    readBackAs(1, lines.join('\n'));
    CaptionPanel& panel = showPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(panel.backBlock()); }));
    const ThemeText* label = panel.backTextLabel();
    const double threeLines = 3 * QFontMetricsF(label->font()).lineSpacing();
    // Ten lines are on offer but the label asks for the height of three; one pixel of tolerance
    // covers rounding. The click below still has to copy all ten.
    EXPECT_NEAR(label->heightForWidth(label->width()), threeLines, 1.0);
    QTest::mouseClick(panel.useButton(), Qt::LeftButton);
    EXPECT_EQ(model->caption(), lines.join('\n'));
}

TEST_F(CaptionPanelTest, TheFieldGrowsToThreeLinesAndBindsBothWays)
{
    CaptionPanel& panel = showPanel(false);
    EXPECT_EQ(panel.editor()->shownLines(), 1);
    model->setCaption("One\nTwo\nThree\nFour\nFive");
    EXPECT_EQ(panel.editor()->toPlainText(), "One\nTwo\nThree\nFour\nFive");
    // The height stops at three lines although the text has five; the text itself is kept whole.
    EXPECT_EQ(panel.editor()->shownLines(), 3);
    model->setCaption("One\nTwo");
    EXPECT_EQ(panel.editor()->shownLines(), 2);

    // A text editor gets its mouse events through its viewport, so the click goes there and not to
    // the editor.
    QTest::mouseClick(panel.editor()->viewport(), Qt::LeftButton);
    EXPECT_EQ(focus.field(), RailField::caption);
    panel.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel.editor(), " and more");
    EXPECT_EQ(model->caption(), "One\nTwo and more");
}

TEST_F(CaptionPanelTest, ACaptionOnlyShownIsSavedAsItWasRead)
{
    // The prints are made here and not by showPanel, because the caption must be in the file
    // before the model opens the folder.
    makePrints(2, false);
    const QString front = scan("print01_a.jpg");
    // Each of these the text editor would show in its own form.
    stamp(front, MetadataWrite{std::nullopt, QStringLiteral("00:00:00"),
                               MetadataEdit<QString>::set(QStringLiteral("Pier\u00a07\r\nsummer\rnight\u2028end")),
                               {}, std::nullopt});
    // The expected value is what the reader returns, not the literal above. The check for the
    // no-break space proves that the file still holds a character the editor would turn into a
    // plain space.
    const std::optional<QString> read = PhotoMetadata::read(front).caption;
    ASSERT_TRUE(read && read->contains(QChar(0x00a0)));
    CaptionPanel& panel = show<CaptionPanel>();
    // Leaving the print and coming back fills the editor a second time, and neither filling may
    // write the editor's form into the model.
    model->goNext();
    model->goPrevious();
    EXPECT_EQ(model->caption(), *read) << "shown twice, edited never";
    EXPECT_FALSE(panel.editor()->toPlainText().isEmpty());
    saveAndWait(*model);
    EXPECT_EQ(PhotoMetadata::read(front).caption, read);

    model->goPrevious();
    focus.setField(RailField::caption);
    panel.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel.editor(), "!");
    EXPECT_EQ(model->caption(), panel.editor()->toPlainText()) << "an edit takes the text as shown";
}

TEST_F(CaptionPanelTest, ReturnInTheCaptionIsLeftToTheWindowsShortcut)
{
    CaptionPanel& panel = showPanel(false);
    int saves = 0;
    QAction save;
    save.setShortcut(Qt::Key_Return);
    QObject::connect(&save, &QAction::triggered, [&] { ++saves; });
    // A shortcut works only while its action is attached to a widget, so the action joins the
    // window that holds the panel.
    window->addAction(&save);
    focus.setField(RailField::caption);
    QTest::keyClicks(panel.editor(), "Pier");
    QTest::keyClick(panel.editor(), Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(model->caption(), "Pier");
    // With Shift the key does not match the shortcut and reaches the editor, which adds the line
    // break that plain Return did not.
    QTest::keyClick(panel.editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(model->caption(), "Pier\n");
}

} // namespace
} // namespace corvalen::test
