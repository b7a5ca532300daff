/*
 * Sends the sign-in and sign-out actions through the transport and turns what comes back into a
 * user, an address or an exception. Password sign-in and registration share one reply check, while
 * restoring a session treats a missing user as an ordinary answer. The browser sign-in takes two
 * calls: the first yields the address to open, the second trades a ticket and nonce for the user.
 * The class holds nothing but the transport reference.
 */
#include "services/api/session/session_api.h"

#include "l10n/translation_key.h"

#include "services/api/transport/reply_readers.h"
#include "models/model_errors.h"

#include <QPointer>
#include <QSet>

#include <stdexcept>

using qv::Json;

namespace {

const QString badDiscordLink = QStringLiteral(QV_TR_KEY("Le serveur n’a pas fourni de lien Discord valide."));
const QString badDiscordReply = QStringLiteral(QV_TR_KEY("La réponse Discord est invalide."));

// A user that is missing or is no object throws here, so the conversion only ever starts from an
// object.
QvUser userFromReply(const Json& reply)
{
    const auto user = reply.find("user");
    if (user == reply.end() || !user->is_object())
        throw QvFormatError(QStringLiteral(QV_TR_KEY("Réponse du serveur invalide.")));
    return QvUser::fromJson(*user);
}

} // namespace

QCoro::Task<std::optional<QvUser>> SessionApi::restoreSession()
{
    QCoro::Task<std::optional<Json>> asked = _transport.me();
    const std::optional<Json> reply = co_await asked;
    if (!reply)
        co_return std::nullopt;
    const auto user = reply->find("user");
    if (user == reply->end() || !user->is_object())
        co_return std::nullopt;
    co_return QvUser::fromJson(*user);
}

QCoro::Task<QvUser> SessionApi::login(QString email, QString password, bool remember)
{
    Json fields = Json::object();
    // The address is trimmed but the password goes out exactly as typed, since spaces can be part
    // of it.
    fields["email"] = qv::toStd(email.trimmed());
    fields["password"] = qv::toStd(password);
    fields["remember"] = remember;
    const Json reply = co_await _transport.action(QStringLiteral("login"), std::move(fields));
    co_return userFromReply(reply);
}

QCoro::Task<QvUser> SessionApi::registerAccount(QString username, QString email, QString password, QString inviteCode)
{
    Json fields = Json::object();
    fields["username"] = qv::toStd(username.trimmed());
    fields["email"] = qv::toStd(email.trimmed());
    fields["password"] = qv::toStd(password);
    fields["invite_code"] = qv::toStd(inviteCode.trimmed());
    const Json reply = co_await _transport.action(QStringLiteral("register"), std::move(fields));
    co_return userFromReply(reply);
}

QCoro::Task<void> SessionApi::logout()
{
    // The transport may be destroyed while the request is awaited; the pointer then reads null and
    // the clearing below is skipped.
    QPointer<ApiTransport> transport(&_transport);
    std::exception_ptr failure;
    try {
        co_await transport->action(QStringLiteral("logout"));
    } catch (...) {
        // The exception is kept for later because co_await is not allowed inside a catch block,
        // and the local session must still be cleared.
        failure = std::current_exception();
    }
    if (transport)
        co_await transport->clearLocalSession();
    // Rethrown last, so the caller learns that the request failed although the local session is
    // already gone.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<Json> SessionApi::passkeyAuthAction(QString name, Json fields, std::function<bool()> current)
{
    static const QSet<QString> allowed{QStringLiteral("passkey_status"), QStringLiteral("native_passkey_login_start"),
                                       QStringLiteral("native_passkey_login_complete")};
    if (!allowed.contains(name))
        throw std::invalid_argument("name: Not a passkey login action");
    ActionOptions options;
    // The session check is taken before sending and asked first: once the session has changed the
    // action stops, whatever `current` would say. An empty `current` counts as still wanted.
    options.shouldContinue = [sameSession = _transport.sameSession(), current = std::move(current)] {
        if (!sameSession())
            return false;
        return current ? current() : true;
    };
    co_return co_await _transport.send(std::move(name), std::move(fields), std::move(options));
}

QCoro::Task<QUrl> SessionApi::startNativeDiscordLogin(QString nonce, int callbackPort)
{
    Json fields = Json::object();
    fields["nonce"] = qv::toStd(nonce);
    fields["callback_port"] = callbackPort;
    fields["callback_platform"] = "windows";
    const Json reply = co_await _transport.action(QStringLiteral("native_discord_login_start"), std::move(fields));
    const std::optional<QUrl> address = qv::api::browserAddress(reply);
    if (!address)
        throw QvApiException(badDiscordLink);
    co_return *address;
}

QCoro::Task<QvUser> SessionApi::completeNativeDiscordLogin(QString ticket, QString nonce, bool remember)
{
    Json fields = Json::object();
    fields["ticket"] = qv::toStd(ticket);
    fields["nonce"] = qv::toStd(nonce);
    fields["remember"] = remember;
    const Json reply = co_await _transport.action(QStringLiteral("native_discord_login_complete"), std::move(fields));
    const auto user = reply.find("user");
    // The same test as userFromReply, but failing with QvApiException and the Discord message.
    if (user == reply.end() || !user->is_object())
        throw QvApiException(badDiscordReply);
    co_return QvUser::fromJson(*user);
}
