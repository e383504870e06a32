/*
 * Checks each queued print's front for a capture date on one low-priority worker thread. Display
 * names of dated prints go in batches to a handler on the context's thread. A new start replaces
 * the sweep before it: a shared flag ends the old loop, and the generation discards batches
 * already posted.
 */
#include "model/dated_sweep.h"

#include "metadata/photo_metadata.h"

#include <QMetaObject>
#include <QThread>

namespace corvalen {

DatedSweep::DatedSweep(QObject* context, DateCheck check)
    : m_context(context)
    , m_check(check ? std::move(check) : DateCheck(&PhotoMetadata::hasCaptureDate))
{
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
}

DatedSweep::~DatedSweep()
{
    // Cancelling first lets a running sweep return before its next print, so the wait lasts about
    // one check.
    cancel();
    m_pool.clear();
    m_pool.waitForDone();
}

void DatedSweep::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
}

void DatedSweep::start(const QList<PhotoPair>& queue, BatchHandler onBatch)
{
    cancel();
    // Raised even for an empty queue, so late batches of the previous queue are still dropped.
    const qint64 generation = ++m_generation;
    if (queue.isEmpty())
        return;
    // Each sweep owns its flag, so a new start cannot revive a cancelled one.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;

    QObject* context = m_context.data();
    // The handler runs on the context's thread and checks the generation there, so a batch that
    // arrives after a newer start is dropped without a lock.
    auto handOver = [this, context, generation, onBatch](QStringList batch) {
        QMetaObject::invokeMethod(
            context,
            [this, generation, onBatch, batch = std::move(batch)] {
                if (m_generation == generation)
                    onBatch(batch);
            },
            Qt::QueuedConnection);
    };
    m_pool.start([queue, cancelled, handOver, check = m_check] {
        QStringList batch;
        for (qsizetype position = 0; position < queue.size(); ++position) {
            if (cancelled->load())
                return;
            const PhotoPair& pair = queue.at(position);
            if (check(pair.front()))
                batch.append(pair.displayName());
            // Counts prints checked, not dates found, so batches vary in size.
            if ((position + 1) % batchSize == 0 && !batch.isEmpty())
                handOver(std::exchange(batch, {}));
        }
        if (!batch.isEmpty() && !cancelled->load())
            handOver(std::move(batch));
    });
}

} // namespace corvalen
