/*
 * Checks the binary codecs in both directions: values are encoded, decoded and compared with the
 * original, and damaged bytes must end in a CodecError. One nested sample value is shared by the
 * round-trip, truncation and method-call tests, so a type added to it is covered by all of them.
 * The method codec tests add what lies around a value: method names, success and error envelopes,
 * and the empty reply.
 */
#include "quorvane_engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvane::engine;

namespace {

EncodableValue everyType()
{
    // Two of the keys are the number 1, once as int64 and once as int32. They must stay separate
    // entries, so the map has three.
    EncodableMap inner{{EncodableValue("int32"), EncodableValue(std::int32_t{-7})},
                       {EncodableValue(std::int64_t{1}), EncodableValue(std::int64_t{1} << 40)},
                       {EncodableValue(std::int32_t{1}), EncodableValue("one as int32")}};
    // The string gets an explicit length because it contains a zero byte, where a plain C string
    // would end. In UTF-8 its characters take 2 + 3 + 2 + 2 bytes, then the zero byte and the x,
    // which makes 11.
    EncodableList list{EncodableValue(), EncodableValue(true), EncodableValue(false),
                       EncodableValue(std::numeric_limits<std::int32_t>::min()),
                       EncodableValue(std::numeric_limits<std::int64_t>::max()), EncodableValue(-0.5),
                       EncodableValue(std::string("é’«»\0x", 11)), EncodableValue(std::vector<std::uint8_t>{0, 255, 7}),
                       EncodableValue(std::vector<std::int32_t>{-1, 0, 2147483647}),
                       EncodableValue(std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min(), 3}),
                       EncodableValue(std::vector<double>{1.5, -0.0, 1e300}), EncodableValue(inner),
                       EncodableValue(EncodableList{EncodableValue(EncodableList{}), EncodableValue(EncodableMap{})})};
    return EncodableValue(EncodableMap{{EncodableValue("list"), EncodableValue(list)},
                                       {EncodableValue(""), EncodableValue(std::string())}});
}

} // namespace

TEST(StandardMessageCodec, RoundTripsEveryTypeNested)
{
    const std::vector<EncodableValue> values{
        EncodableValue(),
        EncodableValue(true),
        EncodableValue(std::int32_t{0}),
        EncodableValue(std::int64_t{-1}),
        EncodableValue(3.25),
        EncodableValue(""),
        EncodableValue(std::vector<std::uint8_t>{}),
        everyType(),
    };
    for (const auto& value : values) {
        const auto bytes = StandardMessageCodec::encode(value);
        EXPECT_EQ(StandardMessageCodec::decode(bytes), value);
    }
}

TEST(StandardMessageCodec, KeepsNotANumberAndInfinities)
{
    // Tested apart from the round trips because NaN is not equal to itself, so comparing whole
    // values would fail even after a correct decode.
    const auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(
        EncodableValue(std::vector<double>{std::nan(""), std::numeric_limits<double>::infinity()})));
    // A reference into decoded, which is why the decoded value has a name and outlives the checks.
    const auto& list = decoded.get<std::vector<double>>();
    EXPECT_TRUE(std::isnan(list[0]));
    EXPECT_EQ(list[1], std::numeric_limits<double>::infinity());
}

TEST(StandardMessageCodec, KeepsInt32AndInt64Apart)
{
    const auto small = StandardMessageCodec::encode(EncodableValue(std::int32_t{1}));
    const auto large = StandardMessageCodec::encode(EncodableValue(std::int64_t{1}));
    // The width is visible in the bytes themselves, which is what lets the decoder restore the
    // right type.
    EXPECT_NE(small, large);
    EXPECT_TRUE(StandardMessageCodec::decode(small).is<std::int32_t>());
    EXPECT_TRUE(StandardMessageCodec::decode(large).is<std::int64_t>());
    EXPECT_NE(EncodableValue(std::int32_t{1}), EncodableValue(std::int64_t{1}));
    // Both read as the same number where the type does not matter.
    EXPECT_EQ(StandardMessageCodec::decode(small).integer(), StandardMessageCodec::decode(large).integer());

    // As map keys too: int32 1 and int64 1 are two entries.
    const EncodableMap map{{EncodableValue(std::int32_t{1}), EncodableValue("a")},
                           {EncodableValue(std::int64_t{1}), EncodableValue("b")}};
    const auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(EncodableValue(map)));
    // A codec that merged the two widths would bring back a single entry here.
    EXPECT_EQ(decoded.get<EncodableMap>().size(), 2u);
}

TEST(StandardMessageCodec, EveryTruncationIsACodecError)
{
    const auto bytes = StandardMessageCodec::encode(everyType());
    // Stops one short of the full size, since the complete message is valid. Length 0 is included:
    // an empty message is an error too, not a null value.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_THROW(StandardMessageCodec::decode(bytes.data(), length), CodecError) << "length " << length;
}

TEST(StandardMessageCodec, CorruptedMessagesAreCodecErrors)
{
    // Each level takes two bytes, the list type and a count of 1, so 100000 bytes give 50000
    // levels. The decoder has to raise a CodecError instead of recursing until the stack runs out.
    std::vector<std::uint8_t> deep(100000, 0x0B); // lists of one list, nested far too deeply
    for (std::size_t i = 1; i < deep.size(); i += 2)
        deep[i] = 1;
    // Announced sizes must be checked against the bytes that remain. The string row announces 5
    // characters and holds 2; the map row announces 2 entries, which need at least four bytes, and
    // holds two.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"unknown type", {0x7F}},
        {"trailing byte", {0x00, 0x00}},
        {"string longer than the message", {0x06, 0x05, 'a', 'b'}},
        {"size field never ends", {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"size beyond 32 bits", {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
        {"int32 list longer than the message", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}},
        {"list count beyond the bytes", {0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
        {"map count beyond the bytes", {0x0C, 0x02, 0x00, 0x00}},
        {"unknown type inside a map", {0x0C, 0x01, 0x00, 0x42}},
        {"deep nesting", deep},
    };
    for (const auto& c : cases)
        EXPECT_THROW(StandardMessageCodec::decode(c.bytes), CodecError) << c.name;
    // A null pointer with a length above zero must be refused before a byte is read.
    EXPECT_THROW(StandardMessageCodec::decode(nullptr, 3), CodecError);
}

TEST(StandardMethodCodec, RoundTripsCallsAndEnvelopes)
{
    const MethodCall call{"setTitle", everyType()};
    const auto bytes = StandardMethodCodec::encodeMethodCall(call);
    const auto decoded = StandardMethodCodec::decodeMethodCall(bytes.data(), bytes.size());
    EXPECT_EQ(decoded.method, "setTitle");
    EXPECT_EQ(decoded.arguments, call.arguments);

    const auto success = StandardMethodCodec::encodeSuccessEnvelope(EncodableValue(std::int64_t{5}));
    const auto ok = StandardMethodCodec::decodeReply(success.data(), success.size());
    EXPECT_EQ(ok.kind, MethodReply::Kind::success);
    EXPECT_EQ(ok.value, EncodableValue(std::int64_t{5}));

    const auto failure = StandardMethodCodec::encodeErrorEnvelope("no_window", "Fenêtre inconnue.", everyType());
    const auto error = StandardMethodCodec::decodeReply(failure.data(), failure.size());
    EXPECT_EQ(error.kind, MethodReply::Kind::error);
    EXPECT_EQ(error.code, "no_window");
    EXPECT_EQ(error.message, "Fenêtre inconnue.");
    EXPECT_EQ(error.details, everyType());

    // For a reply, zero bytes are a valid message that means notImplemented. For a call they are
    // an error, as the next test shows.
    EXPECT_EQ(StandardMethodCodec::decodeReply(nullptr, 0).kind, MethodReply::Kind::notImplemented);
}

TEST(StandardMethodCodec, MalformedCallsAndRepliesAreCodecErrors)
{
    // In order: nothing at all, a name announced as 3 characters with 2 present, a name without
    // arguments, and a byte left over after the arguments.
    const std::vector<std::vector<std::uint8_t>> calls{{}, {0x03, 'a', 'b'}, {0x01, 'a'}, {0x01, 'a', 0x00, 0x00}};
    for (const auto& bytes : calls)
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(bytes.data(), bytes.size()), CodecError);
    // In order: an unknown first byte, a success without its value, an error that stops after its
    // code, and a success followed by a spare byte.
    const std::vector<std::vector<std::uint8_t>> replies{{0x02, 0x00}, {0x00}, {0x01, 0x01, 'c'}, {0x00, 0x00, 0x00}};
    for (const auto& bytes : replies)
        EXPECT_THROW(StandardMethodCodec::decodeReply(bytes.data(), bytes.size()), CodecError);
}
