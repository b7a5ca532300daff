#pragma once
// Local and server times in one place: the event dialog and the scheduled messages work in the machine's
// wall-clock time, the server stores and sends UTC (a server value without a zone is UTC).
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace QvEventSchedule {
// "2026-03-29T10:30" (seconds optional) in the machine's zone → "2026-03-29T08:30:00.000Z"; none for a text
// that is not a valid local date and time (including a local time skipped by a clock change).
std::optional<QString> utcInput(const QString& localText);
// The server's time value → "yyyy-MM-ddTHH:mm" in the machine's zone, or the empty text when unreadable.
QString localInput(const qv::Json& serverValue);
// An instant as the server takes it: "2026-03-01T17:30:00.000Z" (UTC, milliseconds).
QString utcText(const QDateTime& instant);
// The server's time value as an instant (none when unreadable); a value without a zone is UTC.
std::optional<QDateTime> serverInstant(const qv::Json& serverValue);
// The server's time value as "yyyy-MM-dd HH:mm" in the machine's zone, or the empty text when unreadable.
QString localMinuteText(const qv::Json& serverValue);
} // namespace QvEventSchedule
