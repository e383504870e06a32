/*
 * Opens shared libraries with all their functions bound at once, and finds symbols in them.
 */
#include "storage/runtime_library.h"

#include <dlfcn.h>

namespace corvalen::RuntimeLibrary {

void* load(const char* soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* symbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

} // namespace corvalen::RuntimeLibrary
