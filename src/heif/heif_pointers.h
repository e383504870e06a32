#pragma once

#include "heif/heif_library.h"

#include <memory>

// Owning pointers for libheif's objects, each released by its own function. An object exists only once
// the library is open.
namespace corvalen::HeifPointers {

template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* p) const { (HeifLibrary::get()->*Release)(p); }
};

using Image = std::unique_ptr<heif_image, Releaser<&HeifLibrary::heif_image_release>>;
using Handle = std::unique_ptr<heif_image_handle, Releaser<&HeifLibrary::heif_image_handle_release>>;
using Context = std::unique_ptr<heif_context, Releaser<&HeifLibrary::heif_context_free>>;

} // namespace corvalen::HeifPointers
