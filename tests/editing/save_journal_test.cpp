#include "editing/save_journal.h"

#include "metadata/photo_metadata.h"
#include "support/image_fixtures.h"
#include "support/write_faults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace corvalen {
namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A save cut short after its front was rewritten (its record no longer held, as after a kill): opening
// the folder puts the front back, so the print is wholly old, and removes what the killed process
// left. A save still running in the folder is left alone.
TEST(SaveJournal, RecoveryPutsBackAnInterruptedSaveAndLeavesARunningOne)
{
    QTemporaryDir dir;
    test::ImageFixture fixture;
    fixture.tags = test::cameraTags();
    const QString front = test::makeImage(dir.filePath("p_a.jpg"), fixture);
    const QString back = test::makeImage(dir.filePath("p_b.jpg"), fixture);
    const QString other = test::makeImage(dir.filePath("q_a.jpg"), fixture);
    const QByteArray old = contents(front);
    MetadataWrite write;
    write.date = PartialDate::make(1950);
    {
        SaveJournal interrupted = SaveJournal::begin({front, back});
        interrupted.keep(0);
        PhotoMetadata::writeInPlace(write, front);
        ASSERT_NE(contents(front), old);
    }
    for (const char* name : {".corvalen-write-0A1B2C3D-0000-4000-8000-000000000000.jpg",
                                ".corvalen-kept-0A1B2C3D-0000-4000-8000-000000000000-0.jpg"}) {
        QFile left(dir.filePath(name));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    SaveJournal running = SaveJournal::begin({other});
    running.keep(0);

    SaveJournal::recover(dir.path());
    EXPECT_EQ(contents(front), old);
    EXPECT_EQ(contents(back), old);
    const QStringList stray = test::strayFiles(dir.path());
    ASSERT_EQ(stray.size(), 2) << stray.join(' ').toStdString();
    EXPECT_TRUE(stray[0].startsWith(".corvalen-kept-")) << stray[0].toStdString();
    EXPECT_TRUE(stray[1].startsWith(".corvalen-saving-")) << stray[1].toStdString();

    running.commit();
    EXPECT_TRUE(test::strayFiles(dir.path()).isEmpty());
    EXPECT_EQ(contents(other), old);
}

// A kept version that cannot be put back (here something else stands in its place) is not passed over
// in silence: the roll-back says which file, and the record stays for the next opening of the folder.
TEST(SaveJournal, RollBackThatCannotPutAFileBackSaysSoAndKeepsTheRecord)
{
    QTemporaryDir dir;
    test::ImageFixture fixture;
    const QString front = test::makeImage(dir.filePath("r_a.jpg"), fixture);
    const QString back = test::makeImage(dir.filePath("r_b.jpg"), fixture);
    SaveJournal journal = SaveJournal::begin({front, back});
    journal.keep(0);
    MetadataWrite write;
    write.date = PartialDate::make(1950);
    PhotoMetadata::writeInPlace(write, front);
    const QStringList kept = QDir(dir.path()).entryList({".corvalen-kept-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1);
    ASSERT_TRUE(QFile::remove(dir.filePath(kept[0])));
    ASSERT_TRUE(QDir(dir.path()).mkdir(kept[0]));

    try {
        journal.rollBack();
        ADD_FAILURE() << "the roll-back did not fail";
    } catch (const UserError& error) {
        EXPECT_TRUE(error.message().startsWith("The earlier version of r_a.jpg couldn't be put back")) << error.what();
    }
    EXPECT_EQ(QDir(dir.path()).entryList({".corvalen-saving-*"}, QDir::Files | QDir::Hidden).size(), 1);
}

// Copies cut short (their records no longer held, as after a kill) at each point of the pass: the
// opening of the folder being worked through finds them by its pointer record and leaves the copies
// folder as it was: the earlier copy back, a copy where nothing stood removed, the set-aside version
// gone from the scratch folder, and no file of ours in either folder.
TEST(SaveJournal, RecoveryOfTheSourceFolderPutsTheCopiesFolderBack)
{
    enum class Cut { afterFirstCopy, afterBothCopies, afterSettingAside };
    for (const Cut cut : {Cut::afterFirstCopy, Cut::afterBothCopies, Cut::afterSettingAside}) {
        SCOPED_TRACE(int(cut));
        QTemporaryDir dir;
        const QString source = dir.filePath("source"), copies = dir.filePath("copies"),
                      scratch = dir.filePath("corvalen-session-0A1B2C3D-0000-4000-8000-000000000000");
        for (const QString& folder : {source, copies, scratch})
            QDir().mkpath(folder);
        test::ImageFixture fixture;
        const QString front = test::makeImage(source + "/p_a.jpg", fixture);
        const QString back = test::makeImage(source + "/p_b.jpg", fixture);
        fixture.size = QSize(40, 30);
        const QString earlier = test::makeImage(copies + "/p_a.jpg", fixture);
        const QByteArray earlierBytes = contents(earlier);
        const QStringList destinations{copies + "/p_a.jpg", copies + "/p_b.jpg"};
        const QStringList asides{scratch + "/1-p_a.jpg", scratch + "/2-p_b.jpg"};
        MetadataWrite write;
        write.date = PartialDate::make(1950);
        {
            SaveJournal journal = SaveJournal::beginElsewhere(destinations, asides, source);
            journal.keep(0);
            PhotoMetadata::write(write, front, destinations[0]);
            if (cut != Cut::afterFirstCopy) {
                journal.keep(1);
                PhotoMetadata::write(write, back, destinations[1]);
            }
            if (cut == Cut::afterSettingAside) {
                journal.setAside(0);
                journal.setAside(1);
                ASSERT_EQ(contents(asides[0]), earlierBytes);
            }
        }

        SaveJournal::recover(source);
        EXPECT_EQ(contents(destinations[0]), earlierBytes);
        EXPECT_FALSE(QFile::exists(destinations[1]));
        EXPECT_TRUE(QDir(scratch).isEmpty());
        EXPECT_TRUE(test::strayFiles(source).isEmpty()) << test::strayFiles(source).join(' ').toStdString();
        EXPECT_TRUE(test::strayFiles(copies).isEmpty()) << test::strayFiles(copies).join(' ').toStdString();
    }
}

} // namespace
} // namespace corvalen
