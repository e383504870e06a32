#pragma once

#include <QString>

namespace corvalen::ScanClock {

// The minutes of a day: queue positions beyond the last share its clock.
inline constexpr int slotsPerDay = 1440;

// The queue position clamped to 0 … 1439.
int slot(qint64 index);

// The slot as minutes after midnight, "HH:MM:00".
QString clock(qint64 index);

// The clock "HH:MM:SS" moved forward by 0 … 59 seconds (the shift is clamped), never past 23:59:59.
// A text that is not a clock counts as 00:00:00.
QString shifted(const QString& clock, qint64 seconds);

// The clock of a print's back: its front's clock plus one second.
QString backClock(const QString& frontClock);

} // namespace corvalen::ScanClock
