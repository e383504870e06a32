#pragma once

#include "metadata/orientation_transform.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <map>

namespace corvalen::HeifTransforms {

// The turn and mirror that the irot and imir properties of each HEIF item apply, composed in their
// order of association; items without either property are not listed. libheif applies these when
// decoding but does not tell them, and they are what a HEIF file's orientation is. Reads only the
// boxes up to the end of the meta box; a damaged structure gives what was read before it.
std::map<uint32_t, OrientationTransform> read(QIODevice& file);

// libheif 1.15 writes the extent (ispe) of an image that it turns by a quarter as the turned size,
// where HEIF wants the size before the turn (as in every camera's files); stricter readers then see
// an image of the wrong shape. This gives the file with those extents swapped back, when the primary
// image's extent shows the mistake: it is the coded height by the coded width.
QByteArray withCodedExtents(const QByteArray& file, uint32_t primary, int codedWidth, int codedHeight);

} // namespace corvalen::HeifTransforms
