#pragma once

#include "storage/runtime_library.h"

#include <libheif/heif.h>

// The libheif functions in use. libheif is opened only when a HEIF file is first met: with the codecs it
// pulls in, loading it at start-up would cost several milliseconds of every launch.
#define CORVALEN_HEIF_FUNCTIONS(X)                                                                         \
    X(heif_init)                                                                                           \
    X(heif_check_filetype)                                                                                 \
    X(heif_read_main_brand)                                                                                \
    X(heif_fourcc_to_brand)                                                                                \
    X(heif_has_compatible_brand)                                                                           \
    X(heif_context_alloc)                                                                                  \
    X(heif_context_free)                                                                                   \
    X(heif_context_read_from_file)                                                                         \
    X(heif_context_read_from_memory_without_copy)                                                          \
    X(heif_context_get_primary_image_ID)                                                                   \
    X(heif_context_get_primary_image_handle)                                                               \
    X(heif_image_handle_release)                                                                           \
    X(heif_image_handle_get_list_of_thumbnail_IDs)                                                         \
    X(heif_image_handle_get_thumbnail)                                                                     \
    X(heif_image_handle_has_alpha_channel)                                                                 \
    X(heif_image_handle_is_premultiplied_alpha)                                                            \
    X(heif_decode_image)                                                                                   \
    X(heif_image_release)                                                                                  \
    X(heif_image_get_width)                                                                                \
    X(heif_image_get_height)                                                                               \
    X(heif_image_get_plane_readonly)

namespace corvalen {

class HeifLibrary {
public:
    // The library, opened and initialised on first use; null when it or one of its functions cannot be
    // found, and HEIF files are then not read. Safe from any thread.
    static const HeifLibrary* get() { return RuntimeLibrary::instance<HeifLibrary>(); }

    CORVALEN_RUNTIME_POINTERS(CORVALEN_HEIF_FUNCTIONS)

    // Loads the library and fills the pointers; called once, by get().
    bool open();
};

} // namespace corvalen
