#pragma once

namespace corvalen {

// The side rail's focus targets, in the order the Delete key walks back through them.
enum class RailField { year, month, day, hour, minute, search, latitude, longitude, placeName, caption };

} // namespace corvalen
