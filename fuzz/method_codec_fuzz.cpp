// The standard method codec on bytes from the other side of a channel: a value, a method call and a reply
// either decode or fail with CodecError, and what decodes encodes to bytes that decode to the same bytes.
#include "fuzz_check.h"

#include "quorvane_engine/standard_codec.h"

using namespace quorvane::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const EncodableValue value = StandardMessageCodec::decode(data, size);
        const std::vector<std::uint8_t> bytes = StandardMessageCodec::encode(value);
        check(StandardMessageCodec::encode(StandardMessageCodec::decode(bytes)) == bytes);
    } catch (const CodecError&) {
    }
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(data, size);
        const std::vector<std::uint8_t> bytes = StandardMethodCodec::encodeMethodCall(call);
        const MethodCall again = StandardMethodCodec::decodeMethodCall(bytes.data(), bytes.size());
        check(again.method == call.method);
        check(StandardMethodCodec::encodeMethodCall(again) == bytes);
    } catch (const CodecError&) {
    }
    try {
        StandardMethodCodec::decodeReply(data, size);
    } catch (const CodecError&) {
    }
    return 0;
}
