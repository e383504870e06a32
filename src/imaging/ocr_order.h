#pragma once

#include "values/photo_pair.h"

#include <QList>
#include <QStringList>

// The order in which the backs of a folder are read.
namespace corvalen::OcrOrder {

// The backs of the queue starting at the print `from` (clamped into the queue), then those after it,
// then those from the start up to it.
QStringList backs(const QList<PhotoPair>& queue, qsizetype from);

} // namespace corvalen::OcrOrder
