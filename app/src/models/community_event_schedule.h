#pragma once
// Event times: the event dialog works in local wall-clock text, the server stores UTC.
#include "core/json.h"

#include <QString>
#include <optional>

namespace QvEventSchedule {
// "2026-03-29T10:30" (seconds optional) in the machine's zone → "2026-03-29T08:30:00.000Z"; none for a text
// that is not a valid local date and time (including a local time skipped by a clock change).
std::optional<QString> utcInput(const QString& localText);
// The server's time value → "yyyy-MM-ddTHH:mm" in the machine's zone, or the empty text when unreadable.
QString localInput(const qv::Json& serverValue);
} // namespace QvEventSchedule
