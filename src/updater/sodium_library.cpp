/*
 * Loads libsodium, resolves its functions and starts it; sodium_init returns 1 when already
 * started, so only a negative result fails.
 */
#include "updater/sodium_library.h"

namespace corvalen {

bool SodiumLibrary::open()
{
    void* handle = RuntimeLibrary::load(CORVALEN_SODIUM_LIBRARY);
    return handle && CORVALEN_RUNTIME_RESOLVE(handle, CORVALEN_SODIUM_FUNCTIONS) && sodium_init() >= 0;
}

} // namespace corvalen
