#include "models/qv_readers.h"
#include "json_literal.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {
}

TEST(LenientReaders, BoolAcceptsOnlyTheExactTrueForms)
{
    for (const char* yes : {"true", "1", "1.0", "\"1\"", "\"true\""})
        EXPECT_TRUE(qvBool(j(yes))) << yes;
    for (const char* no : {"false", "null", "0", "2", "1.5", "\" 1\"", "\"1 \"", "\"True\"", "\" true\"", "\"yes\"",
                           "[]", "{}", "[1]"})
        EXPECT_FALSE(qvBool(j(no))) << no;
}

TEST(LenientReaders, NullableIntReadsNumbersAndNumericTexts)
{
    struct Case { const char* json; std::optional<qint64> expected; };
    const Case cases[] = {
        {"12", 12}, {"-3", -3}, {"4.0", 4}, {"4.5", std::nullopt}, {"\"12\"", 12}, {"\"  12 \"", 12},
        {"\"+7\"", 7}, {"\"-7\"", -7}, {"\"0x1F\"", 31}, {"\"0X1f\"", 31}, {"\"-0x10\"", -16},
        {"\"4.0\"", std::nullopt}, {"\"12a\"", std::nullopt}, {"\"\"", std::nullopt}, {"\"0x\"", std::nullopt},
        {"\"9223372036854775807\"", 9223372036854775807LL}, {"\"9223372036854775808\"", std::nullopt},
        {"\"-9223372036854775808\"", std::numeric_limits<qint64>::min()},
        {"true", std::nullopt}, {"null", std::nullopt}, {"[1]", std::nullopt}, {"{}", std::nullopt},
        {"1e300", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvNullableInt(j(c.json)), c.expected) << c.json;
}

TEST(LenientReaders, IntFallsBack)
{
    EXPECT_EQ(qvInt(Json()), 0);
    EXPECT_EQ(qvInt(Json(), 5), 5);
    EXPECT_EQ(qvInt(j("\"x\""), -1), -1);
    EXPECT_EQ(qvInt(j("\"8\""), 5), 8);
}

TEST(LenientReaders, ActivityDateReadsServerTimesAsUtc)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    struct Case { const char* json; std::optional<QDateTime> expected; };
    const Case cases[] = {
        {"\"2024-05-01 10:20:30\"", utc(2024, 5, 1, 10, 20, 30)},
        {"\"  2024-05-01 10:20:30  \"", utc(2024, 5, 1, 10, 20, 30)},
        {"\"2024-05-01T10:20:30+02:00\"", utc(2024, 5, 1, 8, 20, 30)},
        {"\"2024-05-01T10:20:30-0130\"", utc(2024, 5, 1, 11, 50, 30)},
        {"\"2024-05-01T10:20:30z\"", utc(2024, 5, 1, 10, 20, 30)},
        {"\"2024-05-01T10:20:30.250Z\"", utc(2024, 5, 1, 10, 20, 30, 250)},
        {"\"2024-05-01T10:20:30.123456\"", utc(2024, 5, 1, 10, 20, 30, 123)},
        {"\"2024-05-01\"", std::nullopt},
        {"\"   \"", std::nullopt},
        {"\"\"", std::nullopt},
        {"1714558830", std::nullopt},
        {"\"not a date\"", std::nullopt},
        {"\"2024-02-30 10:00:00\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = qvActivityDate(j(c.json));
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.json;
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.json;
            EXPECT_EQ(got->timeSpec(), Qt::UTC) << c.json;
        }
    }
}

TEST(LenientReaders, TextFormPrintsValuesAsTheServerWrites)
{
    EXPECT_EQ(qvTextForm(j("5")), "5");
    EXPECT_EQ(qvTextForm(j("5.0")), "5.0");
    EXPECT_EQ(qvTextForm(j("2.5")), "2.5");
    EXPECT_EQ(qvTextForm(j("\"a\"")), "a");
    EXPECT_EQ(qvTextForm(j("true")), "true");
}
