#pragma once

#include "metadata/orientation_transform.h"

#include <QIODevice>

#include <cstdint>
#include <map>

namespace corvalen::HeifTransforms {

// The turn and mirror that the irot and imir properties of each HEIF item apply, composed in their
// order of association; items without either property are not listed. libheif applies these when
// decoding but does not tell them, and they are what a HEIF file's orientation is. Reads only the
// boxes up to the end of the meta box; a damaged structure gives what was read before it.
std::map<uint32_t, OrientationTransform> read(QIODevice& file);

} // namespace corvalen::HeifTransforms
