#pragma once

#include <libheif/heif.h>

#include <memory>

// Owning pointers for libheif's objects, each released by its own function.
namespace corvalen::HeifPointers {

template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* p) const { Release(p); }
};

using Image = std::unique_ptr<heif_image, Releaser<heif_image_release>>;
using Handle = std::unique_ptr<heif_image_handle, Releaser<heif_image_handle_release>>;
using Context = std::unique_ptr<heif_context, Releaser<heif_context_free>>;

} // namespace corvalen::HeifPointers
