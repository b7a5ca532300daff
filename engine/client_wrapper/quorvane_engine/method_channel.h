// Method calls on a named channel with the standard method codec.
//
// A handler receives each call with its result object; it may answer at once or keep the result and answer
// later. An exception escaping the handler answers the call with the error "handler_error" (its message is
// the exception's text); a call that cannot be decoded is answered with "codec_error". On the calling side
// a reply that cannot be decoded reaches the result as the error "codec_error".
#pragma once

#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/method_result.h"
#include "quorvane_engine/standard_codec.h"

#include <functional>
#include <memory>
#include <string>

namespace quorvane::engine {

inline constexpr const char* handlerErrorCode = "handler_error";
inline constexpr const char* codecErrorCode = "codec_error";

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    // The messenger must outlive the channel's use (the handler lives in the messenger).
    MethodChannel(BinaryMessenger* messenger, std::string name);

    const std::string& name() const { return _name; }
    // Calls method on the other side; result (may be null) receives the answer on the event loop.
    void invokeMethod(const std::string& method, const EncodableValue& arguments = EncodableValue(),
                      std::unique_ptr<MethodResult> result = nullptr) const;
    // Installs the handler of this channel's calls; an empty handler removes it.
    void setMethodCallHandler(Handler handler) const;

private:
    BinaryMessenger* _messenger;
    std::string _name;
};

} // namespace quorvane::engine
