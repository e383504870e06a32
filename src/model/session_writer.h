#pragma once

#include "session/session_entry.h"
#include "session/session_state.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace corvalen {

// Writes session files on a thread of its own, so that a large folder's file never holds up the GUI
// thread. It is handed what changed rather than the whole state: it keeps its own copy of the open
// folder's state and writes that copy. Changes that come quickly are written together, each at most
// `coalescing` after it came (plus the write under way); flush and the destructor wait until all are
// on disk. Use from one thread, the one it lives on.
class SessionWriter final : public QObject {
    Q_OBJECT

public:
    // What changed in a session since the last hand-over: entries set (a value) or removed (none),
    // and the current index when it is to be written.
    struct Change {
        std::optional<qint64> currentIndex;
        QMap<QString, std::optional<SessionEntry>> entries;

        void applyTo(SessionState& state) const;
    };

    static constexpr std::chrono::milliseconds coalescing{200};

    explicit SessionWriter(QObject* parent = nullptr);
    // Writes what is still queued, then stops the thread.
    ~SessionWriter() override;

    SessionWriter(const SessionWriter&) = delete;
    SessionWriter& operator=(const SessionWriter&) = delete;

    // The folder now open, with its state as loaded: its later changes apply to that state. What was
    // queued before is written first. Writes nothing itself.
    void track(const QString& folder, const SessionState& state);
    // Queues a change of the folder's file. A folder not tracked is read from its file when the change
    // is written, so the change lands on what is there.
    void write(const QString& folder, Change change);
    // Waits until every change queued so far is written or has failed.
    void flush();

Q_SIGNALS:
    // A session file could not be written; with the system's description. Sent on the writer's thread.
    void failed(const QString& folder, const QString& description);

private:
    using Clock = std::chrono::steady_clock;

    void work();
    void writeOut(const QString& folder, const QList<Change>& changes);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Guarded by m_lock.
    QMap<QString, QList<Change>> m_queued;
    Clock::time_point m_due;
    bool m_hurry = false;
    bool m_writing = false;
    bool m_stopping = false;
    // Touched by the thread only while it writes, and by track only while nothing is queued or written.
    std::optional<std::pair<QString, SessionState>> m_tracked;

    std::thread m_thread;
};

} // namespace corvalen
