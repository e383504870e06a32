#pragma once

#include "storage/runtime_library.h"

#include <sodium.h>

// The libsodium functions a signature check uses.
#define CORVALEN_SODIUM_FUNCTIONS(X)                                                                       \
    X(sodium_init) X(crypto_sign_verify_detached) X(crypto_generichash) X(crypto_generichash_init)         \
        X(crypto_generichash_update) X(crypto_generichash_final)

namespace corvalen {

// libsodium, opened and initialised when the first signature is checked.
class SodiumLibrary {
public:
    // Null when the library or one of its functions cannot be found, or it cannot start. Safe from any
    // thread.
    static const SodiumLibrary* get() { return RuntimeLibrary::instance<SodiumLibrary>(); }

    CORVALEN_RUNTIME_POINTERS(CORVALEN_SODIUM_FUNCTIONS)

    // Loads the library and fills the pointers; called once, by get().
    bool open();
};

} // namespace corvalen
