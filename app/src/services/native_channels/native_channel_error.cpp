#include "native_channel_error.h"

#include "core/shared_future.h"

QCoro::Task<quorvane::engine::EncodableValue> invokeNativeMethod(quorvane::engine::BinaryMessenger* messenger,
                                                                 std::string channel, std::string method,
                                                                 quorvane::engine::EncodableValue arguments)
{
    using quorvane::engine::EncodableValue;
    qv::SharedFuture<EncodableValue> answer;
    auto result = std::make_unique<quorvane::engine::MethodResultFunctions>(
        [answer](const EncodableValue& value) mutable { answer.setValue(value); },
        [answer](const std::string& code, const std::string& message, const EncodableValue&) mutable {
            answer.setException(std::make_exception_ptr(NativeChannelError(code, message)));
        },
        [answer, channel, method]() mutable {
            answer.setException(std::make_exception_ptr(
                NativeChannelError(NativeChannelError::notImplementedCode, "Méthode non prise en charge par l’hôte : " + channel + " " + method)));
        });
    quorvane::engine::MethodChannel(messenger, channel).invokeMethod(method, arguments, std::move(result));
    EncodableValue value = co_await answer;
    co_return value;
}
