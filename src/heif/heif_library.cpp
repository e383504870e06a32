#include "heif/heif_library.h"

#include "storage/runtime_library.h"

namespace corvalen {

bool HeifLibrary::open()
{
    void* handle = RuntimeLibrary::load(CORVALEN_HEIF_LIBRARY);
    // Registers the codecs; counted by libheif, and never undone.
    return handle && CORVALEN_RUNTIME_RESOLVE(handle, CORVALEN_HEIF_FUNCTIONS)
           && heif_init(nullptr).code == heif_error_Ok;
}

} // namespace corvalen
