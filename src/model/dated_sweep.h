#pragma once

#include "values/photo_pair.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace corvalen {

// Finds the prints whose front file already carries a capture date, off the GUI thread at low
// priority. Names found are handed over in batches, every sixteen files and at the end, on the
// context's thread; a batch is dropped once a newer sweep has started.
class DatedSweep {
public:
    using BatchHandler = std::function<void(const QStringList& displayNames)>;
    // Whether a front file carries a capture date; called off the GUI thread.
    using DateCheck = std::function<bool(const QString& front)>;
    static constexpr int batchSize = 16;

    // Without a check, the file's own EXIF capture date.
    explicit DatedSweep(QObject* context, DateCheck check = {});
    // Cancels the running sweep and waits for it to notice.
    ~DatedSweep();

    DatedSweep(const DatedSweep&) = delete;
    DatedSweep& operator=(const DatedSweep&) = delete;

    // Cancels the running sweep and starts a new generation over a copy of the queue. An empty queue
    // starts no task.
    void start(const QList<PhotoPair>& queue, BatchHandler onBatch);
    void cancel();

    qint64 generation() const { return m_generation; }

private:
    QPointer<QObject> m_context;
    DateCheck m_check;
    qint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    QThreadPool m_pool;
};

} // namespace corvalen
