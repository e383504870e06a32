/*
 * Reads the text of backs in the background, one at a time, and keeps each result by path.
 * prioritize replaces the waiting list, pump starts the next read when none is under way, and
 * finish stores the text and pumps again. A generation number, raised by reset, tells results that
 * still count from those of reads begun earlier.
 */
#include "imaging/ocr_store.h"

#include "imaging/image_loader.h"
#include "imaging/text_recognizer.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace corvalen {

namespace {

constexpr int recognitionMaxDimension = 2000;

// One thread for all reads, so the recogniser never runs twice at once.
QThreadPool& ocrPool()
{
    // Never deleted, so the program's exit does not run the pool's destructor, which would wait
    // for its reads.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("com.veltrane.corvalen.ocr"));
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return *pool;
}

} // namespace

OcrStore::OcrStore(QObject* parent)
    : OcrStore(&OcrStore::recognize, parent)
{
}

OcrStore::OcrStore(Recognizer recognizer, QObject* parent)
    : QObject(parent), m_recognizer(std::move(recognizer))
{
}

void OcrStore::finishReads()
{
    // Waits for the workers only: the results arrive through the watchers' finished signals, once
    // the event loop runs.
    ocrPool().waitForDone();
}

std::optional<QString> OcrStore::text(const QString& back) const
{
    const auto found = m_results.constFind(back);
    // An empty string is a finished read without text; nullopt means no result is held.
    return found == m_results.cend() ? std::nullopt : std::optional(*found);
}

bool OcrStore::isPending(const QString& back) const
{
    if (m_results.contains(back))
        return false;
    return m_reading == back || m_pending.contains(back);
}

void OcrStore::prioritize(const QStringList& backs)
{
    // The new list replaces the old one, so backs left out of it are no longer waiting; a read
    // under way carries on.
    m_pending.clear();
    for (const QString& back : backs) {
        if (!m_results.contains(back) && !isBeingReadForNow(back))
            m_pending.append(back);
    }
    pump();
}

// A read begun before the last reset keeps no text: its back has to be read again.
bool OcrStore::isBeingReadForNow(const QString& back) const
{
    return m_reading == back && m_readingGeneration == m_generation;
}

void OcrStore::forget(const QStringList& paths)
{
    bool removed = false;
    for (const QString& path : paths) {
        removed = m_results.remove(path) || removed;
        m_pending.removeAll(path);
    }
    if (removed)
        Q_EMIT resultsChanged();
}

void OcrStore::reset()
{
    const bool hadResults = !m_results.isEmpty();
    m_results.clear();
    m_pending.clear();
    // A read started at generation 3 still ends after this makes it 4, but finish then sees 3
    // against 4 and drops its text.
    ++m_generation;
    if (hadResults)
        Q_EMIT resultsChanged();
}

void OcrStore::pump()
{
    if (m_isWorking)
        return;
    // Skips paths that gained a result while they waited.
    while (!m_pending.isEmpty()) {
        const QString next = m_pending.takeFirst();
        if (!m_results.contains(next)) {
            start(next);
            return;
        }
    }
}

void OcrStore::start(const QString& path)
{
    // Set before the signal, so that a slot calling prioritize finds the store busy and cannot
    // start a second read.
    m_isWorking = true;
    m_reading = path;
    Q_EMIT readingChanged();
    const int generation = m_generation;
    m_readingGeneration = generation;
    // The watcher goes with the store, so a read that ends after the store is gone reaches nobody.
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, generation] {
        watcher->deleteLater();
        finish(path, generation, watcher->result());
    });
    // Set after connecting, so that even a read that ends at once is reported.
    watcher->setFuture(QtConcurrent::run(&ocrPool(), m_recognizer, path));
}

void OcrStore::finish(const QString& path, int generation, const QString& text)
{
    m_isWorking = false;
    m_reading.reset();
    Q_EMIT readingChanged();
    if (generation == m_generation) {
        m_results.insert(path, text);
        Q_EMIT resultsChanged();
    }
    // Runs for a dropped result too; otherwise backs queued since the reset would wait for the
    // next prioritize.
    pump();
}

QString OcrStore::recognize(const QString& path)
{
    const QImage image = ImageLoader::downsampled(path, recognitionMaxDimension);
    if (image.isNull())
        return {};
    // One recogniser for the whole process: it takes a while to set up.
    static std::mutex lock;
    // Held through the recognition as well as the set-up, since stores share this one recogniser;
    // decoding stays outside it.
    const std::lock_guard guard(lock);
    static TextRecognizer recognizer;
    // A failed recognition becomes empty text, as an undecodable image does above, and is stored
    // like a page without text, so it is not retried until forgotten or reset.
    return TextRecognizer::joined(recognizer.lines(image).value_or(QStringList()));
}

} // namespace corvalen
