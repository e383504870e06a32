#pragma once

#include <QStringList>

namespace corvalen {

class BackReadingOrder;
class FolderSession;
class ImageLoader;
class PrintRotations;

// Starts the work a folder and its shown print set off in the background: the folder's thumbnails and
// dated sweep, the shown print's orientation check, the previews after it and the order of the backs
// to read. While held (the folder reopened at start-up) the work is remembered instead, and
// startHeld() starts it later in the order it would have started in. The services must outlive it.
class BackgroundWork final {
public:
    BackgroundWork(ImageLoader& images, PrintRotations& rotations, BackReadingOrder& backOrder,
                   FolderSession& folderSession);

    void setHolding(bool holding) { m_holding = holding; }
    void startSweep();
    void startPrintWork(qint64 imageSerial);
    void startHeld(qint64 imageSerial);

private:
    QStringList upcomingURLs() const;

    ImageLoader& m_images;
    PrintRotations& m_rotations;
    BackReadingOrder& m_backOrder;
    FolderSession& m_folderSession;
    bool m_holding = false;
    bool m_sweepHeld = false;
    bool m_printWorkHeld = false;
};

} // namespace corvalen
