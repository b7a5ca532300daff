#include "native_server_invites.h"

#include "core/whole_match.h"

#include "quorvane_engine/method_channel.h"

namespace engine = quorvane::engine;

NativeServerInvites::NativeServerInvites(engine::BinaryMessenger* messenger) : _messenger(messenger) {}

NativeServerInvites::~NativeServerInvites()
{
    dispose();
}

void NativeServerInvites::listen(std::function<void()> onInviteAvailable)
{
    _listening = true;
    engine::MethodChannel(_messenger, channelName)
        .setMethodCallHandler([onInviteAvailable = std::move(onInviteAvailable)](
                                  const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            result->success();
            if (call.method == "inviteAvailable" && onInviteAvailable)
                onInviteAvailable();
        });
}

void NativeServerInvites::dispose()
{
    if (!_listening)
        return;
    _listening = false;
    engine::MethodChannel(_messenger, channelName).setMethodCallHandler({});
}

bool NativeServerInvites::isInviteToken(const QString& text)
{
    static const QRegularExpression code = qv::wholeRegex(QStringLiteral("[A-Za-z0-9_-]{6,32}"));
    static const QRegularExpression study = qv::wholeRegex(QStringLiteral("study:[a-f0-9]{64}"));
    return qv::wholeMatch(code, text) || qv::wholeMatch(study, text);
}

QCoro::Task<std::optional<QString>> NativeServerInvites::peek()
{
    auto call = invokeNativeMethod(_messenger, channelName, "peek", engine::EncodableValue());
    const engine::EncodableValue reply = co_await call;
    const auto* text = reply.getIf<std::string>();
    if (!text)
        co_return std::nullopt;
    const QString token = QString::fromStdString(*text);
    if (!isInviteToken(token))
        co_return std::nullopt;
    co_return token;
}

QCoro::Task<void> NativeServerInvites::acknowledge(QString token)
{
    engine::EncodableValue argument(token.toStdString());
    auto call = invokeNativeMethod(_messenger, channelName, "acknowledge", std::move(argument));
    co_await call;
}
