/*
 * Checks the update window from outside: a model is put into a phase, a real window is shown for
 * it, and the visible texts, buttons and sizes are compared with expected ones. The fixture gives
 * the model a temporary install folder and a loopback feed address, so the expected texts don't
 * depend on the machine. The phase is normally set before the window is built; the progress and
 * attachment tests also change it afterwards. Size wording is checked through static functions
 * without a window.
 */
#include "updater/update_sheet.h"

#include "defaults/json_defaults_store.h"
#include "theme/theme_text.h"
#include "updater/notes_box.h"
#include "updater/update_installer.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <limits>

namespace corvalen {
namespace {

using ::testing::ElementsAre;
using Phase = UpdaterModel::Phase;
using Kind = Phase::Kind;

// Members are built in declaration order and defaults needs the path of folder, so folder must
// come first. Destruction runs in reverse, which takes the sheet down before the updater it refers
// to.
class UpdateSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(folder.filePath("Corvalen/bin"));
        QFile manifest(folder.filePath("Corvalen/MANIFEST"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        // The version written here is the "you have 1.4.2" of the expected texts. The file is
        // closed before the model is created, so its content is on disk by then.
        manifest.write("corvalen-manifest\t1\nidentifier\tcom.example.test\nversion\t1.4.2\n");
        manifest.close();
        UpdaterConfig config = UpdaterConfig::standard();
        config.runningExecutable = folder.filePath("Corvalen/bin/corvalen");
        config.builtInFeedURL = QUrl("http://127.0.0.1:9/feed.json");
        config.openUrl = [](const QUrl&) {};
        updater = std::make_unique<UpdaterModel>(defaults, config);
    }

    // The phase is set first, so the new sheet starts in it. A sheet from an earlier case still
    // exists at that moment and is destroyed once its successor has been constructed.
    UpdateSheet& showSheet(const Phase& phase)
    {
        updater->setPhase(phase);
        sheet = std::make_unique<UpdateSheet>(*updater, nullptr);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }

    QStringList texts() const
    {
        QStringList found;
        for (const ThemeText* text : sheet->findChildren<ThemeText*>())
            if (text->isVisible())
                found.append(text->text());
        return found;
    }

    // Hidden buttons are listed too, unlike hidden texts. The star marks the one Return should
    // press.
    QStringList buttons() const
    {
        QStringList found;
        for (const QPushButton* button : sheet->findChildren<QPushButton*>())
            found.append(button->text() + (button->isDefault() ? "*" : ""));
        return found;
    }

    QTemporaryDir folder;
    JsonDefaultsStore defaults{folder.filePath("defaults.json")};
    std::unique_ptr<UpdaterModel> updater;
    std::unique_ptr<UpdateSheet> sheet;
};

UpdateManifest offer(const QString& version, std::optional<qint64> size = {}, std::optional<QString> notes = {})
{
    return UpdateManifest{version, QUrl("http://127.0.0.1:9/Corvalen.tar.xz"), size, {}, notes, {}};
}

TEST_F(UpdateSheetTest, EachPhaseShowsItsHeadingTextsAndButtons)
{
    struct Case {
        Phase phase;
        QStringList texts;
        QStringList buttons; // the default one marked with *
    };
    // A MB is 1048576 bytes, so 10485760 reads 10.0 MB and a fraction of 0.5 reads 5.0 MB. Without
    // a known size that line is missing altogether. Headings are in capitals, which turns 2.0b
    // into 2.0B. Empty notes, as in the third case, must not produce a notes box.
    const Case cases[] = {
        {Phase::checking(true), {"CHECKING FOR UPDATES…"}, {}},
        {Phase::available(offer("2.0")), {"UPDATE AVAILABLE", "Corvalen 2.0 is available (you have 1.4.2)."},
         {"Skip This Version", "Later", "Install Update*"}},
        {Phase::available(offer("2.0", 10485760, QString(""))),
         {"UPDATE AVAILABLE", "Corvalen 2.0 is available (you have 1.4.2).", "Download size: 10.0 MB"},
         {"Skip This Version", "Later", "Install Update*"}},
        {Phase::downloading(offer("2.0b", 10485760), 0.5), {"DOWNLOADING 2.0B…", "5.0 MB of 10.0 MB"}, {}},
        {Phase::downloading(offer("2.0"), 0.5), {"DOWNLOADING 2.0…"}, {}},
        {Phase::installing(offer("2.0")), {"INSTALLING…", "The app will relaunch by itself in a moment."}, {}},
        {Phase::handOff(UpdateInstaller::handOffMessage), {"ONE MORE STEP", UpdateInstaller::handOffMessage}, {"OK*"}},
        {Phase::failed("The download failed: no"), {"UPDATE FAILED", "The download failed: no"}, {"Open Download Page", "Close*"}},
        {Phase::upToDate(), {"YOU'RE UP TO DATE", "Corvalen 1.4.2 is the newest version."}, {"OK*"}},
    };
    for (const Case& c : cases) {
        showSheet(c.phase);
        EXPECT_EQ(texts(), c.texts) << c.texts.first().toStdString();
        EXPECT_EQ(buttons(), c.buttons) << c.texts.first().toStdString();
        EXPECT_EQ(sheet->width(), 440);
        EXPECT_TRUE(sheet->findChildren<NotesBox*>().isEmpty());
        // Every wrapped text gets the height its lines need.
        for (const ThemeText* text : sheet->findChildren<ThemeText*>()) {
            if (text->hasHeightForWidth()) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
            }
        }
    }
}

TEST_F(UpdateSheetTest, LongNotesScrollInsideABoxOfAtMost120)
{
    // Forty lines need more than the 120 allowed, so the limit decides the height. The width is
    // 440 less 22 on both sides, 396.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QString("Change number %1.").arg(i));
    showSheet(Phase::available(offer("2.0", {}, lines.join('\n'))));
    const QList<NotesBox*> boxes = sheet->findChildren<NotesBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->height(), 120 + 2 * NotesBox::inset);
    EXPECT_EQ(boxes.first()->width(), 440 - 2 * 22);
}

TEST_F(UpdateSheetTest, ReturnPressesTheDefaultButtonAndEscapeNothing)
{
    struct Case {
        Phase phase;
        Kind afterReturn;
    };
    const Case cases[] = {
        {Phase::available(offer("2.0")), Kind::downloading},
        {Phase::failed("no"), Kind::idle},
        {Phase::handOff("by hand"), Kind::idle},
        {Phase::upToDate(), Kind::idle},
    };
    for (const Case& c : cases) {
        showSheet(c.phase);
        // Keys go to the sheet itself, not to a button, so its own key handling is what gets
        // tested.
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        EXPECT_EQ(updater->phase(), c.phase);
        EXPECT_TRUE(sheet->isVisible());
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        // Read without waiting, so the phase must already change during the key press.
        EXPECT_EQ(updater->phase().kind, c.afterReturn);
        // The download to nowhere ends before the next case.
        EXPECT_TRUE(QTest::qWaitFor([&] { return updater->phase().kind != Kind::downloading; }, 5000));
        updater->setPhase(Phase::idle());
    }
}

TEST_F(UpdateSheetTest, ProgressMovesInPlaceAndTheSheetCannotBeClosedWhileItRuns)
{
    showSheet(Phase::downloading(offer("2.0", 10485760), 0));
    QProgressBar* bar = sheet->findChild<QProgressBar*>("downloadProgress");
    ASSERT_TRUE(bar);
    updater->setPhase(Phase::downloading(offer("2.0", 10485760), 0.25));
    // The same pointer proves that the bar was updated in place and not rebuilt.
    EXPECT_EQ(sheet->findChild<QProgressBar*>("downloadProgress"), bar);
    EXPECT_EQ(bar->value(), bar->maximum() / 4);
    EXPECT_THAT(texts(), ElementsAre("DOWNLOADING 2.0…", "2.5 MB of 10.0 MB"));
    updater->dismiss();
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(UpdateSheetTest, AttachedSheetFollowsTheUpdatersVisibility)
{
    QWidget window;
    window.show();
    UpdateSheet::attach(*updater, &window);
    EXPECT_TRUE(window.findChildren<UpdateSheet*>().isEmpty());
    // This check stays out of sight, whereas checking(true) has a heading in the phase table.
    updater->setPhase(Phase::checking(false));
    EXPECT_TRUE(window.findChildren<UpdateSheet*>().isEmpty());
    updater->setPhase(Phase::upToDate());
    ASSERT_EQ(window.findChildren<UpdateSheet*>().size(), 1);
    UpdateSheet* shown = window.findChildren<UpdateSheet*>().first();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    QTest::keyClick(shown, Qt::Key_Return);
    // The sheet may be removed later than the key press, so the test waits for it. After this,
    // shown must not be used.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChildren<UpdateSheet*>().isEmpty(); }, 2000));
}

TEST(UpdateSheetSizeTest, SizeLinesUseAPointAndSurviveHugeSizes)
{
    EXPECT_EQ(UpdateSheet::sizeText(10485760), "10.0 MB");
    EXPECT_EQ(UpdateSheet::sizeText(-1048576), "-1.0 MB");
    EXPECT_EQ(UpdateSheet::progressText(0.5, 10485760), "5.0 MB of 10.0 MB");
    EXPECT_EQ(UpdateSheet::progressText(0.333, 3), "0.0 MB of 0.0 MB");
    // As a double, the largest qint64 rounds up to 2^63, one more than the type can hold, so the
    // finished share can't simply be converted back. The expected text is the bare size, without
    // "of".
    const qint64 huge = std::numeric_limits<qint64>::max();
    EXPECT_EQ(UpdateSheet::progressText(1.0, huge), UpdateSheet::sizeText(huge));
}

} // namespace
} // namespace corvalen
