/*
 * Pure functions over their arguments: one adds a turn to a rotation, the other gates a proposal.
 */
#include "imaging/auto_orient.h"

namespace corvalen::AutoOrient {

PhotoRotation applied(PhotoRotation base, int degrees)
{
    // C++ remainders keep the sign: -90 stays -90, then becomes 270.
    const int turn = ((degrees % 360) + 360) % 360;
    return PhotoRotation::fromRawValue((turn + base.rawValue()) % 360).value_or(base);
}

bool shouldApply(const OrientationResult& result, qint64 serialAtStart, qint64 serialNow, bool userTurned)
{
    return serialAtStart == serialNow && result.degrees != 0 && !userTurned
           && result.confidence >= OrientationResult::minConfidence;
}

} // namespace corvalen::AutoOrient
