#pragma once

#include <QByteArrayView>
#include <QSize>

#include <optional>

// The size of a HEIF image item before any transform, from its own data: what its extent (ispe)
// must say.
namespace corvalen::HeifCodedSize {

// From the payload of an HEVC configuration property (hvcC): the picture size of its sequence
// parameter set, less the conformance window.
std::optional<QSize> ofHevc(QByteArrayView configuration);
// From the data of a grid item: its output size.
std::optional<QSize> ofGrid(QByteArrayView grid);

} // namespace corvalen::HeifCodedSize
