#pragma once

#include "model/dated_sweep.h"
#include "model/session_writer.h"
#include "session/session_state.h"
#include "values/photo_pair.h"
#include "values/photo_state.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvalen {

// The open folder: its queue of prints, the shown position, its session and the prints found dated
// on disk, and the writing of its session file. The session is changed in place and only what changed
// goes to the writer, so a move costs the same in a folder of any size. A change signal fires only
// when its value changed.
class FolderSession final : public QObject {
    Q_OBJECT

public:
    // The check tells dated fronts for the sweep; without one, their EXIF capture dates.
    explicit FolderSession(DatedSweep::DateCheck datedCheck = {}, QObject* parent = nullptr);
    // Cancels the running sweep and waits for it to notice; writes what is still queued.
    ~FolderSession() override;

    const std::optional<QString>& folder() const { return m_folder; }
    const QList<PhotoPair>& queue() const { return m_queue; }
    int index() const { return m_index; }
    const SessionState& session() const { return m_session; }
    const QSet<QString>& datedOnDisk() const { return m_datedOnDisk; }

    std::optional<PhotoPair> currentPair() const;
    int count() const { return int(m_queue.size()); }
    // A position clamped to the queue; 0 for an empty queue.
    int clamped(qint64 position) const;
    int datedCount() const;
    bool isFolderFinished() const;
    PhotoState state(int position) const;
    bool hasDateOnDisk(int position) const;
    // Whether the folder an action started in is still the open one.
    bool isOpen(const QString& folder) const { return m_folder == folder; }

    // What opening a folder reads from it: its session file and its queue.
    struct Contents {
        SessionState session;
        QList<PhotoPair> queue;
    };
    // Reads them; safe on any thread while the folder is not open.
    static Contents read(const QString& folder, const QString& frontSuffix, const QString& backSuffix);

    // Takes the folder's session file and scans it; shows the print of the session's index. The
    // session writes still queued for the folder open before are written first.
    void open(const QString& folder, const QString& frontSuffix, const QString& backSuffix);
    // The same with what was read already, when no folder was open before.
    void open(const QString& folder, Contents contents);
    // Scans the open folder again. The position stays as it is (clamped by the caller's next move).
    void scan(const QString& frontSuffix, const QString& backSuffix);
    // Scans again and shows the print shown before where it still exists, else the old position
    // capped at the last print.
    void rescanKeepingShown(const QString& frontSuffix, const QString& backSuffix);
    void setIndex(int index);

    void setEntry(const PhotoPair& pair, const SessionEntry& entry);
    void markDatedOnDisk(const QString& displayName);
    // A trashed print leaves the queue, the session and the dated marks. Another print shown stays
    // shown; in place of the trashed one comes the print after it, or the new last one.
    void removePrint(const PhotoPair& pair);

    // Hands the session's changes to the writer, which writes the file soon after; a failure changes
    // nothing here and is told by writeFailed.
    void persist();
    // Waits until the writes handed over are on disk.
    void flush();
    // The session's index follows the shown print, then goes to the file.
    void writeIndex();
    // For an action that finished after another folder was opened: that folder's session file gets
    // the entry change the open session would have had (none removes the entry).
    void changeSessionFile(const QString& folder, const QString& displayName,
                           const std::optional<SessionEntry>& entry);

    // Starts the search for prints already dated on disk over the queue, from an empty set.
    void startSweep();

Q_SIGNALS:
    void folderChanged();
    void queueChanged();
    void indexChanged();
    void sessionChanged();
    void datedOnDiskChanged();
    // A session file could not be written; carries the system's description.
    void writeFailed(const QString& description);

private:
    template <typename T, typename Signal>
    void assign(T& member, const T& value, Signal changed);
    void setQueue(QList<PhotoPair> queue);
    void setDatedOnDisk(QSet<QString> names);

    std::optional<QString> m_folder;
    QList<PhotoPair> m_queue;
    int m_index = 0;
    SessionState m_session;
    QSet<QString> m_datedOnDisk;
    // Names whose entries changed since the last hand-over to the writer.
    QSet<QString> m_unsaved;

    SessionWriter m_writer;
    // Declared last so it stops, and waits for its work, before anything above goes.
    std::unique_ptr<DatedSweep> m_sweep;
};

} // namespace corvalen
