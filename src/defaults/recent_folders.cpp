/*
 * Keeps the recent folders as one list of bookmarks in the defaults: list() resolves them to paths
 * at each call, and remember() rebuilds the whole list with the new folder in front.
 */
#include "defaults/recent_folders.h"

#include "defaults/defaults.h"
#include "defaults/sandbox_folder.h"

namespace corvalen::RecentFolders {

QStringList list(const DefaultsStore& defaults)
{
    QStringList folders;
    for (const QByteArray& bookmark : defaults.dataList(Defaults::recentFolderBookmarks)) {
        const std::optional<SandboxFolder::Resolved> resolved = SandboxFolder::resolve(bookmark);
        if (resolved && !folders.contains(resolved->location))
            folders.append(resolved->location);
    }
    return folders;
}

void remember(const QString& location, DefaultsStore& defaults)
{
    const std::optional<QByteArray> bookmark = SandboxFolder::bookmarkData(location);
    if (!bookmark)
        return;
    const QString path = SandboxFolder::standardisedPath(location);
    QByteArrayList bookmarks{*bookmark};
    for (const QByteArray& stored : defaults.dataList(Defaults::recentFolderBookmarks)) {
        // With ten stored folders that all resolve, a new one leaves itself and the first nine; a
        // folder that was already fourth moves up and the other nine stay.
        if (bookmarks.size() >= limit)
            break;
        const std::optional<SandboxFolder::Resolved> resolved = SandboxFolder::resolve(stored);
        if (resolved && resolved->location != path)
            bookmarks.append(stored);
    }
    defaults.setDataList(Defaults::recentFolderBookmarks, bookmarks);
}

} // namespace corvalen::RecentFolders
