/*
 * Covers the screens shown when there is no print to work on: the welcome view with its recent
 * folders, the screen for a folder without photos, and the sentence that explains pairing. The
 * tests open folders on the model, read what the views made of that, then click a button and check
 * which folder the model ends up in.
 */
#include "model/app_model_fixture.h"

#include "stage/empty_folder_view.h"
#include "stage/pairing_explainer.h"
#include "stage/welcome_view.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

namespace corvalen::test {
namespace {

TEST(PairingExplainer, FollowsTheSuffixes)
{
    // With a front suffix the text also mentions fronts that lack it. An empty front suffix makes
    // that sentence pointless, so it goes, and an empty back suffix means pairing is off.
    EXPECT_EQ(pairingExplainer("_a", "_b"),
              "One folder at a time, no subfolders. A scan named photo_0001_b.jpg is treated as the back of "
              "photo_0001_a.jpg, and the two are dated together. A front with no suffix, photo_0001.jpg, is "
              "picked up the same way.");
    EXPECT_EQ(pairingExplainer("", "_b"),
              "One folder at a time, no subfolders. A scan named photo_0001_b.jpg is treated as the back of "
              "photo_0001.jpg, and the two are dated together.");
    EXPECT_EQ(pairingExplainer("_a", ""),
              "One folder at a time, no subfolders. Pairing is off, so every scan is reviewed on its own.");
}

class WelcomeViewTest : public AppModelFixture {};

TEST_F(WelcomeViewTest, ListsTheFirstFiveRecentFoldersAndOpensOne)
{
    AppModel& model = makeModel();
    WelcomeView welcome(model);
    EXPECT_TRUE(welcome.recentRows().isEmpty());
    EXPECT_TRUE(welcome.findChild<QWidget*>("recentFolders")->isHidden()) << "no heading without folders";

    QStringList folders;
    for (int i = 1; i <= 8; ++i) {
        folders.append(root.filePath(QString("folder%1").arg(i)));
        QDir().mkpath(folders.last());
        model.open(folders.last());
    }
    welcome.show();
    // Eight folders were opened and the latest comes first, so the five rows end at folder4.
    EXPECT_EQ(welcome.recentRows(), QStringList({"folder8", "folder7", "folder6", "folder5", "folder4"}));

    makePrints(1);
    model.open(scans());
    welcome.show();
    // The scans folder was opened last and takes row 0, so row 1 is folder8, which is
    // folders.at(7). The QPointer turns null when the button is destroyed.
    QPointer<QAbstractButton> clicked = welcome.findChildren<QAbstractButton*>("recentFolder").at(1);
    clicked->click();
    EXPECT_EQ(model.folder(), folders.at(7));
    EXPECT_TRUE(clicked) << "a row is not deleted inside its own click";
    // Deferred deletions wait for the event loop, which does not run here, so they are delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clicked) << "but once it is over";
}

TEST_F(WelcomeViewTest, TheEmptyFolderScreenNamesTheFolderAndOffersAnother)
{
    AppModel& model = makeModel();
    EmptyFolderView empty(model);
    EXPECT_EQ(empty.title(), "No photos in this folder");
    const QString folder = root.filePath("Holiday 1972");
    // Neither a subfolder nor a text file counts as a photo, so the folder is empty to the model
    // although it has entries.
    QDir().mkpath(folder + "/inside");
    QFile text(folder + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    model.open(folder);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(empty.title(), "No photos in Holiday 1972");

    chooser.answer = scans();
    makePrints(1);
    empty.findChild<QPushButton*>("chooseDifferentFolder")->click();
    EXPECT_EQ(model.folder(), scans());
    EXPECT_EQ(chooser.messages.size(), 1);
}

} // namespace
} // namespace corvalen::test
