/*
 * Finds local days through the C library, whose zone is process-wide state: call readLocalZone
 * first, and again after a zone change.
 */
#include "models/local_calendar_day.h"

#include <ctime>

namespace qv {

void readLocalZone()
{
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

std::optional<std::int64_t> localCalendarDay(std::int64_t secondsSinceEpoch)
{
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    // Catches a time_t too narrow for the value.
    if (static_cast<std::int64_t>(seconds) != secondsSinceEpoch)
        return std::nullopt;
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &seconds) != 0)
        return std::nullopt;
#else
    if (localtime_r(&seconds, &local) == nullptr)
        return std::nullopt;
#endif
    // tm_year counts from 1900 and tm_mon from 0: 124, 2, 5 gives 20240305.
    return (local.tm_year + std::int64_t{1900}) * 10'000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

} // namespace qv
