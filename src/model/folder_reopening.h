#pragma once

#include "model/folder_session.h"

#include <QString>

#include <future>

namespace corvalen {

class ImageLoader;

// The last folder read on another thread at start-up (its stale files swept, its session read, its
// prints listed, the shown print's two sides decoded) while the window is built.
class FolderReopening final {
public:
    void start(const QString& folder, const QString& frontSuffix, const QString& backSuffix, ImageLoader* images);
    bool isPending() const { return m_reading.valid(); }
    const QString& folder() const { return m_folder; }
    // Waits for the reading and hands its result over; pending no longer.
    FolderSession::Contents take();
    // Another folder opens first: the reading under way must not sweep or read beside it.
    void drop();

private:
    static FolderSession::Contents read(const QString& folder, const QString& frontSuffix,
                                        const QString& backSuffix, ImageLoader* images);

    QString m_folder;
    std::future<FolderSession::Contents> m_reading;
};

} // namespace corvalen
