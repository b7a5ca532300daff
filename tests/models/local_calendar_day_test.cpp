// The local day of an instant through the C library, under POSIX zone rules set in TZ (no zone database
// needed). Built for Linux and, Qt-free, for Windows where the C library reads TZ its own way.
#include "models/local_calendar_day.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

void useCalendarZone(const char* tz)
{
#ifdef _WIN32
    _putenv_s("TZ", tz);
#else
    ::setenv("TZ", tz, 1);
#endif
    qv::readLocalZone();
}

TEST(LocalCalendarDay, DayOfAnInstantInEachZone)
{
    struct Case {
        const char* zone;
        std::int64_t seconds;
        std::int64_t day;
    };
    const Case cases[] = {
        {"UTC0", 0, 19700101},
        {"UTC0", 86'399, 19700101},
        {"UTC0", 86'400, 19700102},
        {"AAA-2", 79'200, 19700102},            // 22:00 UTC is midnight two hours east
        {"AAA-2", 79'199, 19700101},
        {"BBB5", 86'400 + 3'600, 19700101},     // 01:00 UTC is still the evening before five hours west
        {"UTC0", 1'709'164'800, 20240229},      // a leap day
        {"BBB5", 1'709'164'800, 20240228},
        {"AAA-2", 1'735'682'400, 20250101},     // 2024-12-31 22:00 UTC: a new year east of UTC
    };
    for (const Case& c : cases) {
        useCalendarZone(c.zone);
        const std::optional<std::int64_t> day = qv::localCalendarDay(c.seconds);
        ASSERT_TRUE(day.has_value()) << c.zone << " " << c.seconds;
        EXPECT_EQ(*day, c.day) << c.zone << " " << c.seconds;
    }
}

TEST(LocalCalendarDay, ReadingTheZoneAgainFollowsAChangedTz)
{
    useCalendarZone("UTC0");
    EXPECT_EQ(qv::localCalendarDay(82'800), 19700101);
    useCalendarZone("CCC-3");
    EXPECT_EQ(qv::localCalendarDay(82'800), 19700102);
}

} // namespace
