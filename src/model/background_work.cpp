/*
 * Runs each kind of work at once or, while holding, only flags it; held work keeps no copy of the
 * queue or index, so it acts on whatever the folder session shows when it finally starts.
 */
#include "model/background_work.h"

#include "imaging/image_loader.h"
#include "model/back_reading_order.h"
#include "model/folder_session.h"
#include "model/print_rotations.h"

#include <algorithm>
#include <utility>

namespace corvalen {

BackgroundWork::BackgroundWork(ImageLoader& images, PrintRotations& rotations, BackReadingOrder& backOrder,
                               FolderSession& folderSession)
    : m_images(images)
    , m_rotations(rotations)
    , m_backOrder(backOrder)
    , m_folderSession(folderSession)
{
}

// Holding must be switched off first, or both calls merely set their flags again.
void BackgroundWork::startHeld(qint64 imageSerial)
{
    if (std::exchange(m_sweepHeld, false))
        startSweep();
    if (std::exchange(m_printWorkHeld, false))
        startPrintWork(imageSerial);
}

void BackgroundWork::startPrintWork(qint64 imageSerial)
{
    // A call that is not held also clears an earlier held request, so startHeld() does not repeat
    // the work.
    m_printWorkHeld = m_holding;
    if (m_printWorkHeld)
        return;
    // A sweep held back at start-up goes first, as it would have.
    if (std::exchange(m_sweepHeld, false))
        startSweep();
    const auto pair = m_folderSession.currentPair();
    if (!pair)
        return;
    m_rotations.checkUpright(*pair, imageSerial);
    m_images.prefetch(upcomingURLs());
    m_backOrder.follow(m_folderSession.queue(), m_folderSession.index());
}

QStringList BackgroundWork::upcomingURLs() const
{
    const int index = m_folderSession.index();
    QStringList urls;
    // At index 7 of 10 prints this takes positions 8 and 9; on the last print it takes none.
    for (int position = index + 1; position <= index + 3 && position < m_folderSession.count(); ++position)
        urls.append(m_folderSession.queue().at(position).urls());
    return urls;
}

void BackgroundWork::startSweep()
{
    m_sweepHeld = m_holding;
    if (m_sweepHeld)
        return;
    const QList<PhotoPair>& prints = m_folderSession.queue();
    QStringList fronts;
    // With 500 prints and a limit of 200, only the first 200 fronts are requested.
    for (qsizetype position = 0; position < std::min<qsizetype>(prints.size(), m_images.thumbnailCacheLimit());
         ++position)
        fronts.append(prints.at(position).front());
    if (!fronts.isEmpty())
        m_images.prefetchThumbnails(fronts);
    m_folderSession.startSweep();
}

} // namespace corvalen
