#pragma once
// The local calendar day of an instant, through the C library's own zone reading: the message list asks it
// for thousands of messages and a date object per message costs too much. Qt-free, so the Windows build
// compiles and tests it on its own.
#include <cstdint>
#include <optional>

namespace qv {

// Reads the local zone again (a changed TZ counts), as the date and time classes do.
void readLocalZone();

// The local day holding `secondsSinceEpoch` as yyyymmdd, in the zone of the last `readLocalZone`; none when
// the C library cannot convert that instant (Windows' refuses times before 1970).
std::optional<std::int64_t> localCalendarDay(std::int64_t secondsSinceEpoch);

} // namespace qv
