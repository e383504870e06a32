/*
 * Checks the order in which backs are read, the store that reads them one at a time on a pool
 * thread, and the recognition itself on rendered images. The store tests use a fake recognizer
 * whose reads block on a semaphore, so a test can inspect the store in the middle of a read and
 * then let that read end. Since the store takes a result some time after the recognizer returns,
 * the tests wait for its signals before looking at the texts.
 */
#include "imaging/ocr_order.h"
#include "imaging/ocr_store.h"
#include "imaging/text_recognizer.h"

#include <QFont>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <memory>

using namespace corvalen;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Stands in for Tesseract: answers "text of <path>" for each read, each held until released, and
// notes the order of the reads. Shared with the pool thread, so it outlives the store.
struct FakeRecognizer {
    // Each permit lets one read end; permits given ahead of a read are kept for it.
    QSemaphore released;
    // Gains one permit per read begun, so a test can wait until a read is really under way.
    QSemaphore entered;
    // Guards `reads`, which the pool thread appends to while the test may be copying it.
    std::mutex mutex;
    QStringList reads;
    // Read without the lock, so set it before the path is queued.
    QString emptyFor;

    OcrStore::Recognizer recognizer(const std::shared_ptr<FakeRecognizer>& self)
    {
        return [self](const QString& path) {
            {
                // The lock ends with this block, before the read is held below; otherwise
                // readsSoFar() would hang during a held read.
                const std::lock_guard lock(self->mutex);
                self->reads.append(path);
            }
            self->entered.release();
            self->released.acquire();
            return path == self->emptyFor ? QString() : "text of " + path;
        };
    }

    QStringList readsSoFar()
    {
        const std::lock_guard lock(mutex);
        return reads;
    }
};

class OcrStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeRecognizer> fake = std::make_shared<FakeRecognizer>();
    // Declared after `fake`, which its initializer uses, and destroyed before it.
    OcrStore store{fake->recognizer(fake)};

    // Frees a read that a test left held, which would otherwise block the reading thread for the
    // tests that follow.
    ~OcrStoreTest() override { fake->released.release(1000); }

    // Lets the read under way finish and waits until the store has taken its result.
    void finishRead()
    {
        ASSERT_TRUE(fake->entered.tryAcquire(1, 5000));
        // The spy must exist before the release, or the signal could come before anyone listens
        // for it.
        QSignalSpy finished(&store, &OcrStore::readingChanged);
        fake->released.release();
        ASSERT_TRUE(finished.wait(5000));
    }
};

} // namespace

TEST(OcrOrder, StartsAtTheCurrentPrintAndWrapsAround)
{
    QList<PhotoPair> queue;
    for (int i = 0; i < 5; ++i)
        queue.append(PhotoPair(QString("/f%1").arg(i), i == 1 || i == 2 || i == 4 ? std::optional(QString("/b%1").arg(i))
                                                                                   : std::nullopt));
    EXPECT_THAT(OcrOrder::backs(queue, 3), ElementsAre("/b4", "/b1", "/b2"));
    // An index past the end counts as the last one: 7 acts as 4 and starts at /b4, while wrapping
    // (7 mod 5 = 2) would start at /b2. Likewise -2 acts as 0.
    EXPECT_THAT(OcrOrder::backs(queue, 7), ElementsAre("/b4", "/b1", "/b2"));
    EXPECT_THAT(OcrOrder::backs(queue, -2), ElementsAre("/b1", "/b2", "/b4"));
    EXPECT_THAT(OcrOrder::backs({}, 0), IsEmpty());
}

TEST_F(OcrStoreTest, ReadsTheBacksOneAtATimeInTheGivenOrder)
{
    store.prioritize({"/b1", "/b2"});
    // The first back counts as being read as soon as prioritize() returns, whether or not the pool
    // thread has got to it.
    EXPECT_EQ(store.reading(), "/b1");
    EXPECT_TRUE(store.isPending("/b1"));
    EXPECT_TRUE(store.isPending("/b2"));
    EXPECT_FALSE(store.text("/b1"));

    finishRead();
    EXPECT_EQ(store.text("/b1"), "text of /b1");
    EXPECT_FALSE(store.isPending("/b1"));
    EXPECT_EQ(store.reading(), "/b2");
    finishRead();
    EXPECT_FALSE(store.reading());
    EXPECT_FALSE(store.isWorking());
    EXPECT_THAT(fake->readsSoFar(), ElementsAre("/b1", "/b2"));
    EXPECT_FALSE(store.isPending("/elsewhere"));
}

TEST_F(OcrStoreTest, PrioritizeLeavesOutWhatIsReadOrBeingRead)
{
    store.prioritize({"/b1"});
    finishRead();
    store.prioritize({"/b2"});
    store.prioritize({"/b1", "/b2", "/b3", "/b3"});
    EXPECT_EQ(store.reading(), "/b2");
    EXPECT_TRUE(store.isPending("/b2"));
    // Only waiting backs are listed here, repeats included, while isPending() also covers the one
    // being read.
    EXPECT_THAT(store.pending(), ElementsAre("/b3", "/b3"));

    // The new current back comes next, after the read under way.
    store.prioritize({"/b4", "/b3"});
    finishRead();
    EXPECT_EQ(store.reading(), "/b4");
}

TEST_F(OcrStoreTest, AResetDropsTheTextOfTheReadUnderWay)
{
    store.prioritize({"/old"});
    store.reset();
    store.prioritize({"/new"});
    // A reset does not interrupt the recognizer, so /new has to wait until /old is done.
    EXPECT_EQ(store.reading(), "/old");
    finishRead();
    EXPECT_FALSE(store.text("/old"));
    EXPECT_THAT(store.results().keys(), IsEmpty());
    EXPECT_EQ(store.reading(), "/new");
    finishRead();
    EXPECT_EQ(store.text("/new"), "text of /new");
}

// The same folder opened again while its current back is read: that read's text is dropped, so the
// back is read once more rather than left without a text.
TEST_F(OcrStoreTest, ABackAskedForAgainAfterAResetIsReadAgain)
{
    store.prioritize({"/b1", "/b2"});
    store.reset();
    // Without the reset, /b1 would be left out here as already being read.
    store.prioritize({"/b1", "/b2"});
    EXPECT_TRUE(store.isPending("/b1"));
    finishRead();
    EXPECT_FALSE(store.text("/b1"));
    EXPECT_EQ(store.reading(), "/b1");
    finishRead();
    EXPECT_EQ(store.text("/b1"), "text of /b1");
    EXPECT_EQ(store.reading(), "/b2");
    finishRead();
    EXPECT_THAT(fake->readsSoFar(), ElementsAre("/b1", "/b1", "/b2"));
}

TEST_F(OcrStoreTest, ForgetRemovesResultsAndEveryWaitingOccurrence)
{
    store.prioritize({"/b1"});
    finishRead();
    store.prioritize({"/b2", "/b3", "/b2"});
    store.forget({"/b1", "/b3", "/b2"});
    EXPECT_FALSE(store.text("/b1"));
    EXPECT_THAT(store.pending(), IsEmpty());
    // The read under way is not stopped and keeps its result.
    finishRead();
    EXPECT_EQ(store.text("/b2"), "text of /b2");
}

TEST_F(OcrStoreTest, AnEmptyTextIsAResultAndIsNotReadAgain)
{
    fake->emptyFor = "/blank";
    store.prioritize({"/blank"});
    finishRead();
    // An optional holding an empty string is not the same as no value, which is how a blank back
    // is told from an unread one.
    EXPECT_EQ(store.text("/blank"), QString());
    EXPECT_FALSE(store.isPending("/blank"));
    store.prioritize({"/blank"});
    EXPECT_FALSE(store.isWorking());
    EXPECT_THAT(fake->readsSoFar(), ElementsAre("/blank"));
}

TEST(OcrStoreLifetime, AReadThatEndsAfterItsStoreIsGoneReachesNobody)
{
    auto fake = std::make_shared<FakeRecognizer>();
    auto gone = std::make_unique<OcrStore>(fake->recognizer(fake));
    gone->prioritize({"/old"});
    ASSERT_TRUE(fake->entered.tryAcquire(1, 5000));
    // Returns although the read is still held: a destructor that waited for it would hang here, as
    // the release comes after.
    gone.reset();
    fake->released.release();
    // Runs the event loop for a moment, so that a late delivery to the destroyed store would
    // happen here.
    QTest::qWait(20);

    // The one reading thread goes on with the next store's reads.
    OcrStore next(fake->recognizer(fake));
    QSignalSpy results(&next, &OcrStore::resultsChanged);
    next.prioritize({"/new"});
    // May come before the read begins, as the semaphore keeps the permit.
    fake->released.release();
    ASSERT_TRUE(results.wait(5000));
    EXPECT_EQ(next.text("/new"), "text of /new");
}

TEST(TextRecognizer, JoinedTrimsEachLineAndDropsEmptyOnes)
{
    // The third entry is empty only once trimmed, so trimming has to come before the check for
    // empty lines.
    EXPECT_EQ(TextRecognizer::joined({"  1962 ", "", " \n\t", "Aunt May\n"}), "1962\nAunt May");
    EXPECT_EQ(TextRecognizer::joined({}), QString());
}

TEST(OcrRecognize, ReadsTheLinesOfARenderedBack)
{
    QTemporaryDir dir;
    QImage back(1200, 520, QImage::Format_RGB32);
    back.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter painter(&back);
        QFont font("DejaVu Sans");
        font.setPixelSize(64);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(80, 130, "1962");
        painter.drawText(80, 280, "Aunt May at the lake");
        painter.drawText(80, 430, "Summer holidays");
    }
    ASSERT_TRUE(back.save(dir.filePath("back.png")));
    QImage blank(600, 400, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(dir.filePath("blank.png")));

    EXPECT_EQ(OcrStore::recognize(dir.filePath("back.png")), "1962\nAunt May at the lake\nSummer holidays");
    EXPECT_EQ(OcrStore::recognize(dir.filePath("blank.png")), QString());
    // A missing file gives the same empty text as a blank page, so the result alone does not tell
    // them apart.
    EXPECT_EQ(OcrStore::recognize(dir.filePath("missing.png")), QString());
}
