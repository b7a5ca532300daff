#pragma once
// The instants of the activity observations the server puts into profiles: UTC only, written
// "YYYY-MM-DDTHH:MM:SS[.f…]Z" and nothing else, kept to the microsecond.
#include "core/json.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace qv {

using ActivityInstant = std::chrono::sys_time<std::chrono::microseconds>;

// The instant of `value` when it is a text of that exact form with at most `maxFractionDigits` digits after
// the point, naming a date and time that exist (no 30 February, hour 24 or second 60); none otherwise.
std::optional<ActivityInstant> parseActivityInstant(const Json& value, int maxFractionDigits);

ActivityInstant activityInstantOf(const QDateTime& time);

// The member `key` of an object; null when absent.
const Json& activityField(const Json& object, const char* key);

} // namespace qv
