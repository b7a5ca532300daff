#include "core/json.h"

#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Documents written back compact must come out byte for byte as they went in.
TEST(Json, CompactOutputIsByteExact)
{
    const char* cases[] = {
        R"({"version":1,"language":"de"})",
        R"({"zeta":1,"alpha":2,"mid":{"b":true,"a":null}})", // insertion order, not sorted
        R"({"scale":14.0,"count":14})",
        R"([5,5.0,-0.5,0,1.25])",
        R"({"text":"é ’ « » 😀"})",
        R"({"escaped":"line\nquote\"back\\slash\u0001"})",
        R"([])",
        R"({})",
    };
    for (const char* text : cases) {
        EXPECT_EQ(dumpJson(parseJson(text)), QByteArray(text)) << text;
    }
}

TEST(Json, IntegersAndFloatsStayApart)
{
    const Json doc = parseJson("[5,5.0,14,14.0]");
    EXPECT_TRUE(doc[0].is_number_integer());
    EXPECT_TRUE(doc[1].is_number_float());
    EXPECT_NE(doc[0], Json(5.5));
    Json built = Json::object();
    built["scale"] = 14.0;
    built["size"] = 14;
    EXPECT_EQ(dumpJson(built), QByteArray(R"({"scale":14.0,"size":14})"));
}

TEST(Json, UnicodeEscapesAreWrittenAsUtf8)
{
    EXPECT_EQ(dumpJson(parseJson(R"("\u00e9\ud83d\ude00")")), QByteArray("\"é😀\""));
    EXPECT_EQ(toQString(parseJson(R"("\u2019")")), QStringLiteral("’"));
}

TEST(Json, MalformedInputIsRefusedWithAnError)
{
    const QByteArray cases[] = {
        "", "   ", "{", R"({"a":1} x)", "[1,]", "{'a':1}", "NaN", "// note\n{}", "\"\xff\"",
        QByteArray(kMaxJsonDepth + 1, '[') + QByteArray(kMaxJsonDepth + 1, ']'),
    };
    for (const auto& text : cases) {
        EXPECT_THROW(parseJson(text), JsonError) << text.left(40).constData();
        EXPECT_FALSE(tryParseJson(text).has_value()) << text.left(40).constData();
    }
    const QByteArray deepButAllowed = QByteArray(kMaxJsonDepth, '[') + QByteArray(kMaxJsonDepth, ']');
    EXPECT_TRUE(tryParseJson(deepButAllowed).has_value());
    EXPECT_TRUE(tryParseJson(" {\"a\":1}\n").has_value());
}

TEST(Json, ConvertsToVariantsForViews)
{
    const QVariant v = jsonToVariant(parseJson(
        R"({"i":5,"f":5.0,"big":18446744073709551615,"s":"é","b":false,"n":null,"list":[1,"x"]})"));
    const QVariantMap map = v.toMap();
    EXPECT_EQ(map["i"].typeId(), QMetaType::LongLong);
    EXPECT_EQ(map["f"].typeId(), QMetaType::Double);
    EXPECT_EQ(map["big"].typeId(), QMetaType::ULongLong);
    EXPECT_EQ(map["big"].toULongLong(), 18446744073709551615ULL);
    EXPECT_EQ(map["s"].toString(), QStringLiteral("é"));
    EXPECT_EQ(map["b"].typeId(), QMetaType::Bool);
    EXPECT_EQ(map["n"].typeId(), QMetaType::Nullptr);
    EXPECT_EQ(map["list"].toList(), (QVariantList{qint64(1), QStringLiteral("x")}));
    EXPECT_EQ(toQString(parseJson("5")), QString()); // not a string
}

TEST(Json, ConvertsFromVariantsKeepingKinds)
{
    struct Case {
        QVariant in;
        const char* json;
    };
    const Case cases[] = {
        {QVariant(), "null"},
        {QVariant::fromValue(nullptr), "null"},
        {QVariant(5), "5"},
        {QVariant(5.0), "5.0"},
        {QVariant(qint64(-7)), "-7"},
        {QVariant(true), "true"},
        {QVariant(QString()), "\"\""},
        {QVariant(QStringLiteral("«é»")), "\"«é»\""},
        {QVariant(QStringList{"a", "b"}), R"(["a","b"])"},
        {QVariant(QVariantList{1, 2.5, QString("x")}), R"([1,2.5,"x"])"},
        {QVariant(QVariantMap{{"b", 1}, {"a", QVariantList{}}}), R"({"a":[],"b":1})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dumpJson(variantToJson(c.in)), QByteArray(c.json)) << c.json;
    }
}

} // namespace
} // namespace qv
