#include "metadata/heif_library.h"

#include <dlfcn.h>

namespace corvalen {

const HeifLibrary* HeifLibrary::get()
{
    static const HeifLibrary* const library = [] {
        static HeifLibrary opened;
        return opened.open() ? &opened : nullptr;
    }();
    return library;
}

bool HeifLibrary::open()
{
    // Stays loaded until the process ends, as the codecs it registers do.
    void* handle = dlopen(CORVALEN_HEIF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    bool complete = true;
#define CORVALEN_HEIF_RESOLVE(name)                                                                        \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                                         \
    complete = complete && name;
    CORVALEN_HEIF_FUNCTIONS(CORVALEN_HEIF_RESOLVE)
#undef CORVALEN_HEIF_RESOLVE
    // Registers the codecs; counted by libheif, and never undone.
    return complete && heif_init(nullptr).code == heif_error_Ok;
}

} // namespace corvalen
