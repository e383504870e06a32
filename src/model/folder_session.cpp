/*
 * Ties the open folder's queue, shown index and session together and passes changes on to the
 * session writer. Edits change the session in memory and note the print's name; persist later
 * looks those names up and hands over their current entries. Opening or rescanning replaces the
 * queue first and then fits the index to it. The sweep adds its finds to the dated set separately,
 * without touching the session.
 */
#include "model/folder_session.h"

#include "scan/photo_library.h"
#include "session/session_store.h"

#include <algorithm>
#include <utility>

namespace corvalen {

FolderSession::FolderSession(DatedSweep::DateCheck datedCheck, QObject* parent)
    : QObject(parent)
    , m_sweep(std::make_unique<DatedSweep>(this, std::move(datedCheck)))
{
    connect(&m_writer, &SessionWriter::failed, this,
            [this](const QString&, const QString& description) { Q_EMIT writeFailed(description); });
}

FolderSession::~FolderSession()
{
    m_sweep.reset();
}

template <typename T, typename Signal>
void FolderSession::assign(T& member, const T& value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

// Takes the index as given, without clamping. currentPair, state and hasDateOnDisk therefore check
// the range themselves.
void FolderSession::setIndex(int index) { assign(m_index, index, &FolderSession::indexChanged); }
void FolderSession::setQueue(QList<PhotoPair> queue) { assign(m_queue, queue, &FolderSession::queueChanged); }

void FolderSession::setDatedOnDisk(QSet<QString> names)
{
    assign(m_datedOnDisk, names, &FolderSession::datedOnDiskChanged);
}

std::optional<PhotoPair> FolderSession::currentPair() const
{
    if (m_index < 0 || m_index >= m_queue.size())
        return std::nullopt;
    return m_queue.at(m_index);
}

int FolderSession::clamped(qint64 position) const
{
    if (m_queue.isEmpty())
        return 0;
    // With five prints, 9 becomes 4 and -2 becomes 0. Clamping comes before the narrowing to int,
    // so a huge stored index cannot wrap around.
    return int(std::clamp<qint64>(position, 0, m_queue.size() - 1));
}

// Counts session entries, not queue positions, so an entry whose print is no longer in the queue
// still counts.
int FolderSession::datedCount() const
{
    return int(std::count_if(m_session.entries.cbegin(), m_session.entries.cend(),
                             [](const SessionEntry& entry) { return entry.state == PhotoState::dated; }));
}

bool FolderSession::isFolderFinished() const
{
    // Without this check an empty queue would pass the loop below and count as finished.
    if (m_queue.isEmpty())
        return false;
    for (int position = 0; position < m_queue.size(); ++position) {
        if (state(position) == PhotoState::untouched)
            return false;
    }
    return true;
}

PhotoState FolderSession::state(int position) const
{
    if (position < 0 || position >= m_queue.size())
        return PhotoState::untouched;
    // A print without a session entry is reported as untouched, just like a position outside the
    // queue.
    const auto entry = m_session.entry(m_queue.at(position));
    return entry ? entry->state : PhotoState::untouched;
}

bool FolderSession::hasDateOnDisk(int position) const
{
    if (position < 0 || position >= m_queue.size())
        return false;
    return m_datedOnDisk.contains(m_queue.at(position).displayName());
}

FolderSession::Contents FolderSession::read(const QString& folder, const QString& frontSuffix,
                                            const QString& backSuffix)
{
    return {SessionStore::load(folder), PhotoLibrary::scan(folder, frontSuffix, backSuffix)};
}

void FolderSession::open(const QString& folder, const QString& frontSuffix, const QString& backSuffix)
{
    assign(m_folder, std::optional<QString>(folder), &FolderSession::folderChanged);
    m_writer.flush(); // the folder may be the one open before, with writes still queued
    open(folder, read(folder, frontSuffix, backSuffix));
}

void FolderSession::open(const QString& folder, Contents contents)
{
    // Changes nothing when the other overload has already set the same folder.
    assign(m_folder, std::optional<QString>(folder), &FolderSession::folderChanged);
    m_writer.track(folder, contents.session);
    // These names belong to the session being replaced. Changes not yet handed over by persist are
    // forgotten here, so persist has to come before open if they are to be kept.
    m_unsaved.clear();
    assign(m_session, contents.session, &FolderSession::sessionChanged);
    setQueue(std::move(contents.queue));
    // Comes last because clamping needs the new queue: a stored index of 12 in a folder of ten
    // prints shows position 9.
    setIndex(clamped(m_session.currentIndex));
}

void FolderSession::scan(const QString& frontSuffix, const QString& backSuffix)
{
    if (m_folder)
        setQueue(PhotoLibrary::scan(*m_folder, frontSuffix, backSuffix));
}

void FolderSession::rescanKeepingShown(const QString& frontSuffix, const QString& backSuffix)
{
    // Taken before the scan, which replaces the queue that the index points into. The print is
    // then found again by name, not by comparing whole pairs.
    const auto pair = currentPair();
    const QString shownName = pair ? pair->displayName() : QString();
    scan(frontSuffix, backSuffix);
    const auto found = std::find_if(m_queue.cbegin(), m_queue.cend(), [&](const PhotoPair& candidate) {
        return pair && candidate.displayName() == shownName;
    });
    // If the print is gone, index 7 in a queue now five long becomes 4, and an empty queue gives
    // 0. When the number stays the same, indexChanged does not fire even though another print may
    // be shown; queueChanged tells of that.
    setIndex(found != m_queue.cend() ? int(found - m_queue.cbegin())
                                     : std::min(m_index, std::max(count() - 1, 0)));
}

// In place: a copy of a large session would cost every move a pass over all its entries.
void FolderSession::setEntry(const PhotoPair& pair, const SessionEntry& entry)
{
    if (m_session.entry(pair) == entry)
        return;
    m_session.set(entry, pair);
    // Only the name is noted. Several edits to one print before persist thus become one change
    // carrying its last entry.
    m_unsaved.insert(pair.displayName());
    Q_EMIT sessionChanged();
}

void FolderSession::markDatedOnDisk(const QString& displayName)
{
    // Works on a copy because assign compares old and new to decide whether to signal.
    QSet<QString> dated = m_datedOnDisk;
    dated.insert(displayName);
    setDatedOnDisk(std::move(dated));
}

void FolderSession::removePrint(const PhotoPair& pair)
{
    if (m_session.entries.remove(pair.displayName()) > 0) {
        // The name is noted although its entry is gone; persist finds no entry for it and passes
        // on a removal.
        m_unsaved.insert(pair.displayName());
        Q_EMIT sessionChanged();
    }
    QSet<QString> dated = m_datedOnDisk;
    dated.remove(pair.displayName());
    setDatedOnDisk(std::move(dated));
    // Read before the queue shrinks, while the index still fits it.
    const auto shown = currentPair();
    QList<PhotoPair> queue = m_queue;
    queue.removeOne(pair);
    setQueue(std::move(queue));
    // With A, B, C and B shown, removing A moves the index from 1 to 0 and B stays shown. Removing
    // B keeps index 1, which is now C; removing C while it is shown falls back to B.
    const qsizetype stillShown = shown && *shown != pair ? m_queue.indexOf(*shown) : -1;
    setIndex(stillShown >= 0 ? int(stillShown) : std::min(m_index, std::max(count() - 1, 0)));
}

void FolderSession::persist()
{
    if (!m_folder)
        return;
    SessionWriter::Change change;
    // The index goes along with each hand-over, even when no entry changed. It is the session's
    // own index, which follows m_index only through writeIndex.
    change.currentIndex = m_session.currentIndex;
    for (const QString& name : std::as_const(m_unsaved)) {
        const auto found = m_session.entries.constFind(name);
        change.entries.insert(name, found == m_session.entries.cend() ? std::nullopt : std::optional(*found));
    }
    m_unsaved.clear();
    m_writer.write(*m_folder, std::move(change));
}

void FolderSession::flush() { m_writer.flush(); }

void FolderSession::writeIndex()
{
    if (m_session.currentIndex != m_index) {
        m_session.currentIndex = m_index;
        Q_EMIT sessionChanged();
    }
    persist();
}

// Goes straight to the writer, leaving m_session and m_unsaved alone, since they describe the
// folder open now. Only the one entry is filled in, not an index.
void FolderSession::changeSessionFile(const QString& folder, const QString& displayName,
                                      const std::optional<SessionEntry>& entry)
{
    SessionWriter::Change change;
    change.entries.insert(displayName, entry);
    m_writer.write(folder, std::move(change));
}

// Neither open nor scan calls this or empties the dated set, so the caller starts the sweep once
// the new queue is in place.
void FolderSession::startSweep()
{
    setDatedOnDisk({});
    m_sweep->start(m_queue, [this](const QStringList& names) {
        // Each batch is merged into the set as it is now, so names added by markDatedOnDisk during
        // the sweep are kept.
        QSet<QString> dated = m_datedOnDisk;
        for (const QString& name : names)
            dated.insert(name);
        setDatedOnDisk(std::move(dated));
    });
}

} // namespace corvalen
