/*
 * Passes session changes from the owner's thread to a writer thread through m_queued. write queues
 * and wakes; work waits until the oldest change is due, takes the whole queue and writes it with
 * the lock released, folder by folder. m_writing marks that unlocked stretch, so flush can tell an
 * empty queue from finished work. A folder's changes are applied in the order they came, to the
 * tracked state or to one read from its file.
 */
#include "model/session_writer.h"

#include "session/session_store.h"

#include <QMetaObject>

#include <exception>

namespace corvalen {

void SessionWriter::Change::applyTo(SessionState& state) const
{
    if (currentIndex)
        state.currentIndex = *currentIndex;
    for (auto change = entries.cbegin(); change != entries.cend(); ++change) {
        if (change.value())
            state.entries.insert(change.key(), *change.value());
        else
            state.entries.remove(change.key());
    }
}

SessionWriter::SessionWriter(QObject* parent)
    : QObject(parent)
    , m_thread([this] { work(); })
{
}

SessionWriter::~SessionWriter()
{
    {
        const std::lock_guard guard(m_lock);
        // Set under the lock so the thread cannot miss it between testing its condition and going
        // to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SessionWriter::track(const QString& folder, const SessionState& state)
{
    flush();
    const std::lock_guard guard(m_lock);
    m_tracked.emplace(folder, state);
}

void SessionWriter::write(const QString& folder, Change change)
{
    {
        const std::lock_guard guard(m_lock);
        // Only the first change of a batch sets the time, so a steady stream cannot put the write
        // off for ever.
        if (m_queued.isEmpty())
            m_due = Clock::now() + coalescing;
        m_queued[folder].append(std::move(change));
    }
    m_wake.notify_all();
}

void SessionWriter::flush()
{
    std::unique_lock guard(m_lock);
    if (m_queued.isEmpty() && !m_writing)
        return;
    m_hurry = true;
    m_wake.notify_all();
    m_done.wait(guard, [this] { return m_queued.isEmpty() && !m_writing; });
}

void SessionWriter::work()
{
    std::unique_lock guard(m_lock);
    while (true) {
        m_wake.wait(guard, [this] { return m_stopping || m_hurry || !m_queued.isEmpty(); });
        // Stopping is heeded only with an empty queue, so queued changes are written first.
        if (m_queued.isEmpty()) {
            m_hurry = false;
            if (m_stopping)
                return;
            continue;
        }
        // Quick changes gather until the oldest is due; a flush or the end does not wait.
        m_wake.wait_until(guard, m_due, [this] { return m_stopping || m_hurry; });
        const QMap<QString, QList<Change>> batch = std::exchange(m_queued, {});
        m_writing = true;
        guard.unlock();
        for (auto folder = batch.cbegin(); folder != batch.cend(); ++folder)
            writeOut(folder.key(), folder.value());
        guard.lock();
        m_writing = false;
        if (m_queued.isEmpty()) {
            // Left set while more is queued, so a waiting flush gets the next batch without the
            // delay.
            m_hurry = false;
            m_done.notify_all();
        }
    }
}

void SessionWriter::writeOut(const QString& folder, const QList<Change>& changes)
{
    const bool tracked = m_tracked && m_tracked->first == folder;
    SessionState untracked;
    if (!tracked)
        untracked = SessionStore::load(folder);
    SessionState& state = tracked ? m_tracked->second : untracked;
    for (const Change& change : changes)
        change.applyTo(state);
    try {
        SessionStore::save(state, folder);
    } catch (const std::exception& error) {
        // The tracked copy keeps the changes, so the next write tries them again.
        QMetaObject::invokeMethod(
            this, [this, folder, description = QString::fromUtf8(error.what())] { Q_EMIT failed(folder, description); },
            Qt::QueuedConnection);
    }
}

} // namespace corvalen
