// NativeApi's passkey and browser (Discord) sign-in calls and the Discord link.
#include "services/api/native_api.h"

#include "core/strict_url.h"
#include "models/qv_user.h"

#include <QSet>

#include <stdexcept>

namespace {

const QString badDiscordLink = QStringLiteral("Le serveur n’a pas fourni de lien Discord valide.");
const QString badDiscordReply = QStringLiteral("La réponse Discord est invalide.");

// The reply's "url" as a strict address, or none when absent, not text or not an address.
std::optional<QUrl> replyUrl(const qv::Json& reply)
{
    const auto url = reply.find("url");
    if (url == reply.end() || !url->is_string())
        return std::nullopt;
    return qv::parseStrictUrl(qv::toQString(*url));
}

// The "user" member must be a JSON object before QvUser::fromJson sees it. An absent, null or text
// value ends the call with badDiscordReply.
QvUser discordUser(const qv::Json& reply)
{
    const auto user = reply.find("user");
    if (user == reply.end() || !user->is_object())
        throw QvApiException(badDiscordReply);
    return QvUser::fromJson(*user);
}

}  // namespace

QCoro::Task<qv::Json> NativeApi::passkeyAuthAction(QString name, qv::Json fields, std::function<bool()> current)
{
    // Only these three names pass. Any other name fails here, before a request is made, and the
    // exception reaches the caller when it awaits the task.
    static const QSet<QString> allowed{QStringLiteral("passkey_status"), QStringLiteral("native_passkey_login_start"),
                                       QStringLiteral("native_passkey_login_complete")};
    if (!allowed.contains(name))
        throw std::invalid_argument("name: Not a passkey login action");
    // Remembered now and compared later: if a request starts at generation 4 and
    // acceptNativePasskeySession moves it to 5, the predicate below turns false and the request is
    // no longer wanted.
    const qint64 generation = _sessionGeneration;
    QPointer<NativeApi> self(this);
    ActionOptions options;
    // The weak pointer is tested first, so the generation is never read through a destroyed
    // NativeApi. The caller's own predicate comes last, and an empty one counts as "go on".
    options.shouldContinue = [self, generation, current = std::move(current)] {
        if (!self || self->_sessionGeneration != generation)
            return false;
        return current ? current() : true;
    };
    co_return co_await _action(std::move(name), std::move(fields), std::move(options));
}

void NativeApi::acceptNativePasskeySession()
{
    // Makes the predicate of each passkeyAuthAction call begun before this point answer false, so
    // the call must come after the reply with the session has arrived.
    ++_sessionGeneration;
}

QCoro::Task<QUrl> NativeApi::startNativeDiscordLogin(QString nonce, int callbackPort)
{
    qv::Json fields = qv::Json::object();
    fields["nonce"] = qv::toStd(nonce);
    fields["callback_port"] = callbackPort;
    fields["callback_platform"] = "windows";
    const qv::Json reply = co_await action(QStringLiteral("native_discord_login_start"), std::move(fields));
    const auto url = replyUrl(reply);
    // The presence test must stay first, because the two checks after it dereference the optional.
    if (!url || !qv::isHttpsUrl(*url) || qv::hasUserInfo(*url))
        throw QvApiException(badDiscordLink);
    co_return *url;
}

QCoro::Task<QvUser> NativeApi::completeNativeDiscordLogin(QString ticket, QString nonce, bool remember)
{
    qv::Json fields = qv::Json::object();
    fields["ticket"] = qv::toStd(ticket);
    fields["nonce"] = qv::toStd(nonce);
    fields["remember"] = remember;
    // The nonce goes out again beside the ticket, so the caller has to keep the one it gave to
    // startNativeDiscordLogin.
    const qv::Json reply = co_await action(QStringLiteral("native_discord_login_complete"), std::move(fields));
    co_return discordUser(reply);
}

QCoro::Task<QUrl> NativeApi::startNativeDiscordLink()
{
    const qv::Json reply = co_await action(QStringLiteral("native_discord_link"));
    // The address is opened in the browser: only https, and never with credentials in it.
    const auto url = replyUrl(reply);
    if (!url || !qv::isHttpsUrl(*url) || qv::hasUserInfo(*url))
        throw QvApiException(badDiscordLink);
    co_return *url;
}

QCoro::Task<QvUser> NativeApi::unlinkDiscord()
{
    const qv::Json reply = co_await action(QStringLiteral("unlink_discord"));
    co_return discordUser(reply);
}
