/*
 * Loads libarchive at run time and resolves its listed functions if that succeeds.
 */
#include "updater/archive_library.h"

namespace corvalen {

bool ArchiveLibrary::open()
{
    void* handle = RuntimeLibrary::load(CORVALEN_ARCHIVE_LIBRARY);
    return handle && CORVALEN_RUNTIME_RESOLVE(handle, CORVALEN_ARCHIVE_FUNCTIONS);
}

} // namespace corvalen
