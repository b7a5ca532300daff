/*
 * Receives the host's signal that an invitation is waiting, and fetches or acknowledges tokens
 * through invokeNativeMethod. The signal carries no token to the callback, so its receiver calls
 * peek, then acknowledge with the token it got.
 */
#include "native_server_invites.h"

#include "state/invitation_links.h"

#include "quorvane_engine/method_channel.h"

namespace engine = quorvane::engine;

NativeServerInvites::NativeServerInvites(engine::BinaryMessenger* messenger) : _messenger(messenger) {}

NativeServerInvites::~NativeServerInvites()
{
    // The messenger outlives this object, so the handler and the callback it holds must not stay
    // behind.
    dispose();
}

void NativeServerInvites::listen(std::function<void()> onInviteAvailable)
{
    _listening = true;
    engine::MethodChannel(_messenger, channelName)
        .setMethodCallHandler([onInviteAvailable = std::move(onInviteAvailable)](
                                  const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            // Answered before the callback runs, and for unknown methods too, so the host's reply
            // doesn't depend on what the callback does.
            result->success();
            if (call.method == "inviteAvailable" && onInviteAvailable)
                onInviteAvailable();
        });
}

void NativeServerInvites::dispose()
{
    // An instance that never listened leaves the channel's handler alone.
    if (!_listening)
        return;
    _listening = false;
    engine::MethodChannel(_messenger, channelName).setMethodCallHandler({});
}

QCoro::Task<std::optional<QString>> NativeServerInvites::peek()
{
    auto call = invokeNativeMethod(_messenger, channelName, "peek", engine::EncodableValue());
    const engine::EncodableValue reply = co_await call;
    const auto* text = reply.getIf<std::string>();
    if (!text)
        co_return std::nullopt;
    const QString token = QString::fromStdString(*text);
    if (!isNativeInviteToken(token))
        co_return std::nullopt;
    co_return token;
}

QCoro::Task<void> NativeServerInvites::acknowledge(QString token)
{
    engine::EncodableValue argument(token.toStdString());
    auto call = invokeNativeMethod(_messenger, channelName, "acknowledge", std::move(argument));
    co_await call;
}
