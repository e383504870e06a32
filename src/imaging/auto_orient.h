#pragma once

#include "imaging/orientation_result.h"
#include "values/photo_rotation.h"

#include <QtGlobal>

// The rules that decide whether and how a classifier proposal changes a side's rotation.
namespace corvalen::AutoOrient {

// `base` turned clockwise by `degrees` (any integer); `base` itself when the sum is no quarter turn.
PhotoRotation applied(PhotoRotation base, int degrees);

// The print shown is still the one the detection started for, the proposal turns it, the user has not
// turned that side by hand, and the proposal is confident enough (at least the minimum, inclusive).
bool shouldApply(const OrientationResult& result, qint64 serialAtStart, qint64 serialNow, bool userTurned);

} // namespace corvalen::AutoOrient
