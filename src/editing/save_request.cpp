/*
 * Tests presence, not value: a rotation that is set counts whatever its angle.
 */
#include "editing/save_request.h"

namespace corvalen {

bool SaveRequest::isEmpty() const
{
    return !date && !rotation && !backRotation && place.isLeave() && caption.isLeave();
}

} // namespace corvalen
