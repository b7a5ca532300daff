// The standard message codec (one value to bytes and back) and the standard method codec (method calls and
// reply envelopes). Decoding never trusts its input: malformed bytes raise CodecError.
#pragma once

#include "quorvane_engine/encodable_value.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::engine {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StandardMessageCodec {
public:
    static std::vector<std::uint8_t> encode(const EncodableValue& value);
    // The one value that the bytes hold; throws CodecError for truncated, unknown, oversized, too deeply
    // nested or trailing bytes.
    static EncodableValue decode(const std::uint8_t* data, std::size_t size);
    static EncodableValue decode(const std::vector<std::uint8_t>& data) { return decode(data.data(), data.size()); }
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// A decoded reply: success with a value, an error with code, message and details, or not implemented
// (an empty reply).
struct MethodReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    EncodableValue value;
    std::string code;
    std::string message;
    EncodableValue details;
};

class StandardMethodCodec {
public:
    static std::vector<std::uint8_t> encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const std::uint8_t* data, std::size_t size);
    static std::vector<std::uint8_t> encodeSuccessEnvelope(const EncodableValue& result);
    static std::vector<std::uint8_t> encodeErrorEnvelope(const std::string& code, const std::string& message,
                                                         const EncodableValue& details);
    // An empty reply is "not implemented"; anything else must be a whole envelope (CodecError otherwise).
    static MethodReply decodeReply(const std::uint8_t* data, std::size_t size);
};

} // namespace quorvane::engine
