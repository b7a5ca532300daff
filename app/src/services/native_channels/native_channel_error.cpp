/*
 * Turns a callback-style method call on the host's channel into a coroutine. Three reply
 * callbacks, for success, error and no handler, complete one shared future, which the coroutine
 * awaits; the caller gets the value or a thrown NativeChannelError.
 */
#include "native_channel_error.h"

#include "core/shared_future.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"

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
            // The text is looked up when the reply arrives, so it follows the language current at
            // that moment.
            const QString message = AppLanguage::current().text(
                QStringLiteral(QV_TR_KEY("Méthode non prise en charge par l’hôte : {channel} {method}")),
                {{QStringLiteral("channel"), QString::fromStdString(channel)},
                 {QStringLiteral("method"), QString::fromStdString(method)}});
            answer.setException(std::make_exception_ptr(
                NativeChannelError(NativeChannelError::notImplementedCode, message.toStdString())));
        });
    // The channel object is a temporary, gone before the await below; the reply is carried by the
    // result object, whose ownership moves into the call.
    quorvane::engine::MethodChannel(messenger, channel).invokeMethod(method, arguments, std::move(result));
    EncodableValue value = co_await answer;
    co_return value;
}
