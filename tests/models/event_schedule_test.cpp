#include "models/community_event_schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using qv::Json;

namespace {
// POSIX zone rules need no zone database: central Europe moves forward on the last Sunday of March at 02:00
// and back on the last Sunday of October at 03:00.
void useZone(const char* tz)
{
    ::setenv("TZ", tz, 1);
    ::tzset();
}
const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
} // namespace

TEST(EventSchedule, UtcInputInAZoneTwoHoursEast)
{
    useZone("UTC-2");
    EXPECT_EQ(QvEventSchedule::utcInput("2026-06-01T10:30"), "2026-06-01T08:30:00.000Z");
    EXPECT_EQ(QvEventSchedule::utcInput(" 2026-06-01T01:15:09 "), "2026-05-31T23:15:09.000Z");
    for (const char* bad : {"2026-06-01 10:30", "2026-06-01T10:30Z", "2026-13-01T10:30", "2026-02-30T10:30",
                            "2026-06-01T24:00", "2026-06-01T10:60", "2026-06-01t10:30", ""})
        EXPECT_FALSE(QvEventSchedule::utcInput(bad)) << bad;
}

TEST(EventSchedule, AcrossDaylightSavingChanges)
{
    useZone(centralEurope);
    // The last Sunday of March 2026 is the 29th: 02:00 jumps to 03:00.
    EXPECT_EQ(QvEventSchedule::utcInput("2026-03-29T01:30"), "2026-03-29T00:30:00.000Z");
    EXPECT_FALSE(QvEventSchedule::utcInput("2026-03-29T02:30"));
    EXPECT_EQ(QvEventSchedule::utcInput("2026-03-29T03:30"), "2026-03-29T01:30:00.000Z");
    EXPECT_EQ(QvEventSchedule::utcInput("2026-03-30T10:00"), "2026-03-30T08:00:00.000Z");

    EXPECT_EQ(QvEventSchedule::localInput(Json("2026-03-29 00:30:00")), "2026-03-29T01:30");
    EXPECT_EQ(QvEventSchedule::localInput(Json("2026-03-29T01:30:00Z")), "2026-03-29T03:30");
    // The last Sunday of October 2026 is the 25th: 03:00 summer time goes back to 02:00.
    EXPECT_EQ(QvEventSchedule::localInput(Json("2026-10-25 00:30:00")), "2026-10-25T02:30");
    EXPECT_EQ(QvEventSchedule::localInput(Json("2026-10-25 01:30:00")), "2026-10-25T02:30");
    EXPECT_EQ(QvEventSchedule::localInput(Json("2026-10-25 03:00:00")), "2026-10-25T04:00");
}

TEST(EventSchedule, LocalInputOfUnreadableValues)
{
    useZone("UTC0");
    EXPECT_EQ(QvEventSchedule::localInput(Json("2026-06-01 10:30:45")), "2026-06-01T10:30");
    for (const Json& bad : {Json("soon"), Json(5), Json(), Json("2026-06-01")})
        EXPECT_EQ(QvEventSchedule::localInput(bad), "") << bad.dump();
}

TEST(EventSchedule, ServerTimesOfScheduledSends)
{
    useZone("UTC-1");
    // With a zone, converted; without one, UTC like every server time (never the machine's zone).
    for (const char* at : {"2026-03-01T17:30:00Z", "2026-03-01T17:30:00.000Z", "2026-03-01 17:30:00",
                           "2026-03-01T19:30:00+02:00"})
        EXPECT_EQ(QvEventSchedule::localMinuteText(Json(at)), "2026-03-01 18:30") << at;
    EXPECT_EQ(QvEventSchedule::localMinuteText(Json("tomorrow")), "");
    EXPECT_EQ(QvEventSchedule::localMinuteText(Json()), "");
    EXPECT_EQ(QvEventSchedule::utcText(QDateTime(QDate(2026, 3, 1), QTime(18, 30, 5, 250), Qt::LocalTime)),
              "2026-03-01T17:30:05.250Z");
}
