/*
 * Checks that OcrStore::finishReads blocks until a read left running by its destroyed store has
 * ended.
 */
#include "imaging/ocr_store.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace corvalen {
namespace {

TEST(OcrStoreShutdown, FinishingWaitsForTheReadUnderWay)
{
    // Shared ownership, because the read goes on after the block that holds the store.
    auto started = std::make_shared<std::atomic_bool>(false);
    auto finished = std::make_shared<std::atomic_bool>(false);
    {
        OcrStore store([started, finished](const QString&) {
            started->store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished->store(true);
            return QStringLiteral("text");
        });
        store.prioritize({QStringLiteral("/scans/a_b.jpg")});
        // Without this wait the store could be gone before its read began, leaving nothing to wait
        // for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return started->load(); }, 2000));
    }
    OcrStore::finishReads();
    EXPECT_TRUE(finished->load()) << "a read outliving its store would run on while the process ends";
}

} // namespace
} // namespace corvalen
