#include "metadata/exiv2_session.h"

#include <exiv2/error.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace corvalen {
namespace {

void logExiv2(Exiv2::LogMsg::Level level)
{
    Exiv2::LogMsg(level).os() << "a message no terminal should see";
}

TEST(Exiv2Session, MarksOnlyTheThreadThatLoggedAnError)
{
    Exiv2Session session;
    logExiv2(Exiv2::LogMsg::warn);
    EXPECT_FALSE(session.errorLogged());

    bool otherThreadSawError = true;
    std::thread other([&] {
        Exiv2Session mine;
        logExiv2(Exiv2::LogMsg::error);
        otherThreadSawError = mine.errorLogged();
    });
    other.join();
    EXPECT_TRUE(otherThreadSawError);
    EXPECT_FALSE(session.errorLogged());

    logExiv2(Exiv2::LogMsg::error);
    EXPECT_TRUE(session.errorLogged());
    Exiv2Session next;
    EXPECT_FALSE(next.errorLogged());
}

// Exiv2 reports metadata it left out of a write only as a warning.
TEST(Exiv2Session, MarksAWarningThatMetadataWasLeftOut)
{
    Exiv2Session session;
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

} // namespace
} // namespace corvalen
