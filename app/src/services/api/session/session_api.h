#pragma once
// Signing in and out: the session restored from the cookie jar, e-mail sign-in and registration, the
// passkey sign-in's actions and the browser sign-in. Always over the root transport: these actions change
// or read the session itself and are never bound to a member.
#include "services/api/transport/api_transport.h"

#include "models/qv_user.h"

#include <optional>

class SessionApi
{
public:
    explicit SessionApi(ApiTransport& transport) : _transport(transport) {}

    // "me"; none when the server answers 401 or 419 or names no member.
    QCoro::Task<std::optional<QvUser>> restoreSession();
    QCoro::Task<QvUser> login(QString email, QString password, bool remember);
    QCoro::Task<QvUser> registerAccount(QString username, QString email, QString password, QString inviteCode);
    // "logout"; the local session is cleared whatever the outcome.
    QCoro::Task<void> logout();

    // The three actions of the passkey sign-in, and nothing else (std::invalid_argument otherwise).
    QCoro::Task<qv::Json> passkeyAuthAction(QString name, qv::Json fields, std::function<bool()> current);
    // Marks the session taken over from a passkey sign-in.
    void acceptNativePasskeySession() { _transport.acceptTakenOverSession(); }
    QCoro::Task<QUrl> startNativeDiscordLogin(QString nonce, int callbackPort);
    QCoro::Task<QvUser> completeNativeDiscordLogin(QString ticket, QString nonce, bool remember);

private:
    ApiTransport& _transport;
};
