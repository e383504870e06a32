#include "model/folder_reopening.h"

#include "editing/save_journal.h"
#include "imaging/image_loader.h"

#include <algorithm>

namespace corvalen {

void FolderReopening::start(const QString& folder, const QString& frontSuffix, const QString& backSuffix,
                            ImageLoader* images)
{
    m_folder = folder;
    m_reading = std::async(std::launch::async, &FolderReopening::read, folder, frontSuffix, backSuffix, images);
}

FolderSession::Contents FolderReopening::take()
{
    return m_reading.get();
}

void FolderReopening::drop()
{
    if (m_reading.valid())
        m_reading.wait();
    m_reading = {};
}

FolderSession::Contents FolderReopening::read(const QString& folder, const QString& frontSuffix,
                                              const QString& backSuffix, ImageLoader* images)
{
    SaveJournal::recover(folder);
    FolderSession::Contents contents = FolderSession::read(folder, frontSuffix, backSuffix);
    if (contents.queue.isEmpty())
        return contents;
    // The first frame shows the print of the session's index: its sides decode here, side by side,
    // while the window is built, rather than in the window's first paint one after the other.
    const PhotoPair& shown = contents.queue.at(std::clamp<qint64>(contents.session.currentIndex, 0,
                                                                  contents.queue.size() - 1));
    auto back = std::async(std::launch::async, [images, shown] {
        if (shown.back())
            images->preview(*shown.back());
    });
    images->preview(shown.front());
    back.wait();
    return contents;
}

} // namespace corvalen
