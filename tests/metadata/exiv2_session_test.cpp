/*
 * Checks that an Exiv2Session keeps other threads out while it lives, records errors logged by its
 * own thread and keeps Exiv2's messages off standard error. Small tests drive two threads through
 * the lock in a fixed order. The last test puts the same lock under load, with saves and undos on
 * one thread while others read.
 */
#include "metadata_test_support.h"

#include "metadata/exiv2_session.h"

#include <QTemporaryDir>

#include <exiv2/error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvalen {
namespace {


// The temporary LogMsg hands its text to Exiv2's log handler when it is destroyed at the end of
// the statement.
void logExiv2(Exiv2::LogMsg::Level level)
{
    Exiv2::LogMsg(level).os() << "a message no terminal should see";
}

TEST(Exiv2Session, MarksOnlyTheThreadThatLoggedAnError)
{
    // The optional lets the test end the session with reset() at a chosen moment, before the scope
    // closes.
    std::optional<Exiv2Session> session(std::in_place);
    logExiv2(Exiv2::LogMsg::warn);
    EXPECT_FALSE(session->errorLogged());

    bool otherThreadSawError = true;
    std::thread other([&] {
        Exiv2Session mine;
        logExiv2(Exiv2::LogMsg::error);
        otherThreadSawError = mine.errorLogged();
    });
    {
        // The other thread waits for the lock until this one lets it go.
        const Exiv2Session::Pause pause(*session);
        // Joining without the pause would deadlock: this thread would hold the lock that the other
        // needs to finish.
        other.join();
    }
    EXPECT_TRUE(otherThreadSawError);
    EXPECT_FALSE(session->errorLogged());

    logExiv2(Exiv2::LogMsg::error);
    EXPECT_TRUE(session->errorLogged());
    {
        const Exiv2Session nested;
        EXPECT_TRUE(nested.errorLogged()) << "a nested session keeps the mark of the one around it";
    }
    session.reset();
    // The mark does not outlive the outermost session: the error logged above is gone for the next
    // one.
    const Exiv2Session next;
    EXPECT_FALSE(next.errorLogged());
}

TEST(Exiv2Session, HoldsOffOtherThreadsWhileItLives)
{
    std::atomic<bool> otherInside = false;
    std::optional<Exiv2Session> session(std::in_place);
    std::thread other([&] {
        const Exiv2Session mine;
        otherInside = true;
    });
    // Gives the other thread time to reach the lock. If it starts later than this, the check below
    // still holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherInside);
    // The lock has to go before the join, or both threads would wait for each other.
    session.reset();
    other.join();
    EXPECT_TRUE(otherInside);
}

// Exiv2 reports metadata it left out of a write only as a warning.
TEST(Exiv2Session, MarksAWarningThatMetadataWasLeftOut)
{
    Exiv2Session session;
    // A warning like the one in the first test, which leaves no mark; here the text makes the
    // difference.
    Exiv2::LogMsg(Exiv2::LogMsg::warn).os() << "Exif IFD Thumbnail not encoded\n";
    EXPECT_TRUE(session.errorLogged());
}

TEST(Exiv2Session, KeepsExiv2OffTheTerminal)
{
    Exiv2Session session;
    testing::internal::CaptureStderr();
    logExiv2(Exiv2::LogMsg::error);
    logExiv2(Exiv2::LogMsg::warn);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}


// The edit engine rewrites files while the dated sweep, thumbnails and orientation work read others:
// with Exiv2 shared between threads, saves lost unmanaged XMP. Every save and its undo here, made while
// other threads read all the camera samples, must keep every tag the file had.
TEST(Exiv2Session, WritesKeepEveryTagWhileOtherThreadsRead)
{
    const QDir samples(QStringLiteral(CORVALEN_CAMERA_SAMPLES_DIR));
    QTemporaryDir dir;
    constexpr int files = 60;
    constexpr int readers = 3;
    QStringList written;
    QStringList undone;
    for (int i = 0; i < files; ++i) {
        // Adobe's XMP with many namespaces, IPTC and EXIF.
        written << dir.filePath(QStringLiteral("write-%1.jpg").arg(i));
        undone << dir.filePath(QStringLiteral("undo-%1.jpg").arg(i));
        ASSERT_TRUE(QFile::copy(samples.filePath(QStringLiteral("DSC_3079.jpg")), written.back()));
        QFile::setPermissions(written.back(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // All copies are identical, so the first one, read before any write, serves as the reference
    // for all of them.
    const QJsonObject unmanaged = test::unmanagedTags(test::exifTool(written.first()));
    const MetadataSnapshot before = PhotoMetadata::snapshot(written.first());

    std::atomic<bool> writing = true;
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i) {
        // The index is captured by value because the loop changes it. The rest is captured by
        // reference, so the threads must be joined before those variables go away.
        threads.emplace_back([&, i] {
            const QStringList names = samples.entryList(QDir::Files);
            // Each reader starts at another sample and wraps round at the end of the list, so the
            // readers tend to be in different files.
            for (qsizetype n = i; writing; ++n) {
                const QString path = samples.filePath(names[n % names.size()]);
                PhotoMetadata::snapshot(path);
                PhotoMetadata::hasCaptureDate(path);
            }
        });
    }
    int failed = 0;
    for (int i = 0; i < files; ++i) {
        // An exception leaving this loop would destroy threads that are still joinable and end the
        // process, so failures are counted and checked after the join.
        try {
            PhotoMetadata::writeInPlace(test::fullSave(), written[i]);
            QFile::copy(written[i], undone[i]);
            PhotoMetadata::restore(before, undone[i]);
        } catch (const MetadataError&) {
            ++failed;
        }
    }
    // The readers loop until this is false; joining first would never return.
    writing = false;
    for (std::thread& thread : threads)
        thread.join();

    const QList<QJsonObject> saves = test::exifTool(written);
    const QList<QJsonObject> undos = test::exifTool(undone);
    int damaged = 0;
    for (int i = 0; i < files; ++i) {
        // A file is whole when the save and the undo both kept the unmanaged tags and the undo
        // also brought the managed ones back.
        const bool whole = test::unmanagedTags(saves[i]) == unmanaged && test::unmanagedTags(undos[i]) == unmanaged
                           && PhotoMetadata::snapshot(undone[i]) == before;
        damaged += whole ? 0 : 1;
        EXPECT_TRUE(whole) << written[i].toStdString() << '\n'
                           << test::differences(unmanaged, test::unmanagedTags(saves[i]))
                           << test::differences(unmanaged, test::unmanagedTags(undos[i]));
    }
    EXPECT_EQ(failed, 0) << "of " << files << " failed";
    EXPECT_EQ(damaged, 0) << "of " << files;
}

} // namespace
} // namespace corvalen
