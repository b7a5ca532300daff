/*
 * Turns method calls into messages on a named channel, and replies back into results. An outgoing
 * call is encoded and sent, and its decoded reply picks one of the result's three answers. An
 * incoming message is decoded and handed to the handler with a result object, whose answer is
 * encoded into the reply. The channel and that result object share one reply state, so the call of
 * a throwing handler is still answered, and only once.
 */
#include "quorvane_engine/method_channel.h"

#include <exception>
#include <utility>

namespace quorvane::engine {

namespace {

// The reply of one received call, shared by the handler's result object and the channel, so that the
// channel can still answer when the handler throws. Only the first answer is sent.
struct ReplyState {
    BinaryReply reply;
    bool answered = false;

    void send(const std::vector<std::uint8_t>& bytes)
    {
        if (answered)
            return;
        // Set before the reply runs, so an answer given from within it is ignored too.
        answered = true;
        reply(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    }
};

class ReplyResult final : public MethodResult {
public:
    explicit ReplyResult(std::shared_ptr<ReplyState> state) : _state(std::move(state)) {}

protected:
    void onSuccess(const EncodableValue& result) override
    {
        _state->send(StandardMethodCodec::encodeSuccessEnvelope(result));
    }
    void onError(const std::string& code, const std::string& message, const EncodableValue& details) override
    {
        _state->send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
    }
    // Zero bytes stand for not implemented; send passes them on as null with size 0.
    void onNotImplemented() override { _state->send({}); }

private:
    std::shared_ptr<ReplyState> _state;
};

} // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : _messenger(messenger), _name(std::move(name))
{
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::unique_ptr<MethodResult> result) const
{
    const auto message = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
    if (!result) {
        _messenger->send(_name, message.data(), message.size());
        return;
    }
    // std::function needs a copyable callable, which a captured unique_ptr would prevent, so the
    // result becomes shared.
    std::shared_ptr<MethodResult> shared(std::move(result));
    _messenger->send(_name, message.data(), message.size(), [shared](const std::uint8_t* data, std::size_t size) {
        MethodReply reply;
        // Only the decoding is guarded: an exception from the result's own functions is not
        // reported as a codec error.
        try {
            reply = StandardMethodCodec::decodeReply(data, size);
        } catch (const CodecError& error) {
            shared->error(codecErrorCode, error.what());
            return;
        }
        switch (reply.kind) {
        case MethodReply::Kind::success:
            shared->success(reply.value);
            break;
        case MethodReply::Kind::error:
            shared->error(reply.code, reply.message, reply.details);
            break;
        case MethodReply::Kind::notImplemented:
            shared->notImplemented();
            break;
        }
    });
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    if (!handler) {
        _messenger->setMessageHandler(_name, nullptr);
        return;
    }
    _messenger->setMessageHandler(
        _name, [handler = std::move(handler)](const std::uint8_t* message, std::size_t size, BinaryReply reply) {
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message, size);
            } catch (const CodecError& error) {
                const auto bytes = StandardMethodCodec::encodeErrorEnvelope(codecErrorCode, error.what(), {});
                reply(bytes.data(), bytes.size());
                return;
            }
            auto state = std::make_shared<ReplyState>(ReplyState{std::move(reply)});
            try {
                handler(call, std::make_unique<ReplyResult>(state));
            } catch (const std::exception& error) {
                // If the handler answered before it threw, this send does nothing. If it kept the
                // result and then threw, this error goes out and the later answer is dropped.
                state->send(StandardMethodCodec::encodeErrorEnvelope(handlerErrorCode, error.what(), {}));
            } catch (...) {
                state->send(StandardMethodCodec::encodeErrorEnvelope(handlerErrorCode, "unknown exception", {}));
            }
        });
}

} // namespace quorvane::engine
