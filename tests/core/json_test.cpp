/*
 * Checks reading, writing and variant conversion of JSON, with the weight on details that plain
 * equality would miss: key order, number kinds and exact bytes. Two readers are run over the same
 * documents, and their results are turned into text that spells out each number's kind, so a
 * difference in value, kind or error message fails the comparison. Other tests go through
 * parseJson and tryParseJson, which report the same refusal as an exception and as an empty
 * optional.
 */
#include "core/json.h"
#include "core/json_readers.h"

#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <string>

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
    // The check holds for signed and unsigned integers alike; the parser stores a plain 5 as
    // unsigned.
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
    // The last entry nests one level deeper than kMaxJsonDepth allows. The document with exactly
    // that depth is accepted further down, which pins the limit from both sides.
    const QByteArray cases[] = {
        "", "   ", "{", R"({"a":1} x)", "[1,]", "{'a':1}", "NaN", "// note\n{}", "\"\xff\"",
        QByteArray(kMaxJsonDepth + 1, '[') + QByteArray(kMaxJsonDepth + 1, ']'),
    };
    for (const auto& text : cases) {
        // Only the first 40 bytes go into the message, as the nesting case is far too long to
        // print.
        EXPECT_THROW(parseJson(text), JsonError) << text.left(40).constData();
        EXPECT_FALSE(tryParseJson(text).has_value()) << text.left(40).constData();
    }
    const QByteArray deepButAllowed = QByteArray(kMaxJsonDepth, '[') + QByteArray(kMaxJsonDepth, ']');
    EXPECT_TRUE(tryParseJson(deepButAllowed).has_value());
    EXPECT_TRUE(tryParseJson(" {\"a\":1}\n").has_value());
}

// The value with the kind of every number spelled out: 5 (unsigned), -5 (signed) and 5.0 compare equal
// as Json values, but readers and views tell them apart.
std::string withKinds(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_unsigned:
        return "u" + value.dump();
    case Json::value_t::number_integer:
        return "i" + value.dump();
    case Json::value_t::number_float:
        return "f" + value.dump();
    case Json::value_t::array: {
        std::string out = "[";
        for (const auto& item : value)
            out += withKinds(item) + ",";
        return out + "]";
    }
    case Json::value_t::object: {
        std::string out = "{";
        for (const auto& [key, item] : value.items())
            out += key + ":" + withKinds(item) + ",";
        return out + "}";
    }
    default:
        // Strings, booleans and null end up here. The replace handler keeps dump from throwing on
        // a string that is not valid UTF-8, so such a value would still show up as a difference.
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// What a reader returns, or its error.
std::string readWith(Json (*reader)(const QByteArray&), const QByteArray& text)
{
    try {
        return withKinds(reader(text));
    } catch (const JsonError& e) {
        return std::string("error: ") + e.what();
    }
}

// Big replies are read by the fast reader: it must give the reference reader's value or error, number
// kinds included, for every document.
TEST(Json, FastReaderGivesTheReferenceResult)
{
    // Covers where readers tend to part: the edges of the 64-bit ranges, negative zero, doubles
    // near the limits, lone surrogates, invalid UTF-8, a byte order mark and text after the
    // document. The entry with an embedded NUL gives its length of 12, since a plain C string
    // would stop after "[1]".
    const QByteArray cases[] = {
        R"({"zeta":1,"alpha":{"b":true,"a":null},"mid":[]})",
        R"({"a":1,"b":2,"a":{"c":3}})", // a repeated key keeps its first place and its last value
        R"([5,5.0,-5,0,-0,-0.0,1e2,1E-2,0.5e+1,14.0])",
        R"([9223372036854775807,9223372036854775808,18446744073709551615,18446744073709551616])",
        R"([-9223372036854775808,-9223372036854775809,123456789012345678901234567890])",
        R"([0.1,2.2250738585072011e-308,4.9e-324,1.7976931348623157e308,1e-400])",
        R"({"when":"2026-01-05","offset":-0 ,"x":[ -0]})",
        R"("é ’ « » 😀 \u00e9\ud83d\ude00 \u0000 \n\"\\\/")",
        R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
        "\"tab\tinside\"", "\xef\xbb\xbf{\"bom\":1}", QByteArray("[1]\0trailing", 12), "[1] [2]", "{} x",
        "", "   ", "[1,]", "{'a':1}", "NaN", "1e400", "[01]", "[-]", "[.5]", " {\"a\":1}\n", "true", "null",
        QByteArray(300, '[') + QByteArray(300, ']'),
        QByteArray(kMaxJsonDepth, '[') + QByteArray(kMaxJsonDepth, ']'),
        QByteArray(kMaxJsonDepth + 1, '[') + QByteArray(kMaxJsonDepth + 1, ']'),
    };
    for (const auto& text : cases) {
        EXPECT_EQ(readWith(detail::parseJsonFast, text), readWith(detail::parseJsonReference, text))
            << text.left(60).constData();
    }
}

TEST(Json, LargeDocumentsReadAsTheReferenceReaderDoes)
{
    QByteArray rooms = "{\"public\":[";
    // Grows by size rather than by a fixed count, so the document stays at three times
    // kFastJsonBytes or more even if that constant changes.
    for (int i = 0; rooms.size() < 3 * detail::kFastJsonBytes; ++i) {
        rooms += QByteArray(i ? "," : "") + R"({"id":)" + QByteArray::number(i)
                 + R"(,"name":"Salon ’)" + QByteArray::number(i) + R"(","unread_count":0,"score":)"
                 + QByteArray::number(i) + R"(.0,"last_message_at":"2026-01-05T10:00:00Z","muted":false})";
    }
    rooms += "],\"private\":[]}";
    const Json read = parseJson(rooms);
    EXPECT_EQ(withKinds(read), withKinds(detail::parseJsonReference(rooms)));
    // The generated score for index 7 is written as 7.0 and must not turn into an integer.
    EXPECT_TRUE(read["public"][7]["score"].is_number_float());
    // Without its last byte the outer object is never closed, so a large document has to be
    // refused for that too.
    EXPECT_THROW(parseJson(rooms.left(rooms.size() - 1)), JsonError);
}

TEST(Json, ConvertsToVariantsForViews)
{
    // The whole number 5 and 5.0 need different variant types, and 18446744073709551615 exceeds
    // the signed 64-bit range, so it has to arrive as ULongLong.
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
    // Several inputs differ only in kind: 5.0 must keep its fraction, and a null QString becomes
    // an empty string and not null. QVariantMap sorts its keys, which is why "a" comes before "b"
    // although it was inserted second.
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
