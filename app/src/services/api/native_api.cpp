/*
 * Sends named actions to the server as JSON over one HTTP client and turns replies into JSON
 * objects or exceptions. The work happens in one private coroutine, which adds the CSRF token,
 * repeats a request after status 419 or a confirmation, and learns new tokens and capabilities
 * from successful replies. A generation counter marks the session: it is noted at the start of a
 * request and compared when the reply arrives, so a late reply is not taken for one of a newer
 * session. Account-bound instances forward their actions to a parent, sharing its counter and
 * token.
 */
#include "services/api/native_api.h"

#include "core/log.h"
#include "core/strict_url.h"
#include "core/whole_match.h"
#include "core/worker_call.h"
#include "models/model_errors.h"
#include "models/qv_user.h"
#include "services/api/persistent_session_cookie_jar.h"
#include "services/api/session_cookie_manager.h"
#include "services/http/http_client.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <stdexcept>

const QString NativeApi::interruptedMessage = QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine.");
const QString NativeApi::unreachableMessage = QStringLiteral("Impossible de joindre le serveur.");
const QString NativeApi::sessionChangedMessage =
    QStringLiteral("La session a changé. Réessayez depuis le compte actif.");

namespace {

// Below this size a reply parses in well under a frame; the hop to a worker would cost more than it saves.
constexpr qsizetype kWorkerParseBytes = 256 * 1024;

const QString keptMessageSessionChanged = QStringLiteral("La session a changé. Le message est conservé.");
const QString confirmationDeclined = QStringLiteral("Envoi annulé : votre message est conservé.");
const QString invalidReply = QStringLiteral("Le serveur a renvoyé une réponse invalide. Réessayez.");
const QString genericError = QStringLiteral("Une erreur est survenue.");
const QString invalidServerReply = QStringLiteral("Réponse du serveur invalide.");

}  // namespace

// `cookies` may be null, as it is for AccountFeatureApi; clearing the local session then leaves
// cookies alone.
NativeApi::NativeApi(std::shared_ptr<HttpClient> client, QUrl baseUri,
                     std::shared_ptr<PersistentSessionCookieJar> cookies, QObject* parent)
    : QObject(parent), _client(std::move(client)), _baseUri(std::move(baseUri)), _cookies(std::move(cookies))
{
}

NativeApi::~NativeApi() = default;

bool NativeApi::isSessionChangingAction(const QString& name)
{
    static const QSet<QString> actions{QStringLiteral("login"), QStringLiteral("register"), QStringLiteral("logout"),
                                       QStringLiteral("native_discord_login_complete")};
    return actions.contains(name);
}

// Only these can lead to a confirmation question and a second send; a 409 on another action is
// reported as an error.
bool NativeApi::isKestriveConfirmationAction(const QString& name)
{
    static const QSet<QString> actions{
        QStringLiteral("send_message"),          QStringLiteral("send_message_spoiler"),
        QStringLiteral("update_message"),        QStringLiteral("voice_send_message"),
        QStringLiteral("create_server_forum_thread"), QStringLiteral("update_server_forum_thread"),
        QStringLiteral("create_server_forum_post"),   QStringLiteral("schedule_message"),
        QStringLiteral("update_scheduled_message"),   QStringLiteral("create_poll")};
    return actions.contains(name);
}

std::optional<QUrl> NativeApi::acceptedBaseAddress(const QString& address)
{
    QString text = address.trimmed();
    // The slash matters when "api/index.php" is resolved against the base: "/app/" gives
    // "/app/api/index.php", while "/app" would lose its last part and give "/api/index.php".
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    auto url = qv::parseStrictUrl(text);
    if (!url || qv::hasUserInfo(*url) || url->hasQuery() || url->hasFragment())
        return std::nullopt;
    // Session cookies and passwords travel only over https; plain http is for a server on this machine.
    if (qv::isHttpsUrl(*url) || (qv::isHttpUrl(*url) && qv::isLoopbackHost(url->host())))
        return url;
    return std::nullopt;
}

std::unique_ptr<NativeApi> NativeApi::createWith(const QString& baseAddress, const QString& cookieFolder,
                                                 QNetworkAccessManager* transport, qv::Clock* clock)
{
    const auto base = acceptedBaseAddress(baseAddress);
    if (!base)
        throw std::invalid_argument("the server address must be https (http only for a loopback host)");
    auto jar = std::make_shared<PersistentSessionCookieJar>(cookieFolder, clock);

    HttpClientOptions options;
    options.baseUrl = base->resolved(QUrl(QStringLiteral("api/index.php")));
    options.defaultHeaders = {{"Accept", "application/json"}, {"X-Quorvane-Platform", "windows"}};
    options.contentType = "application/json";
    options.connectTimeoutMs = 15000;
    options.receiveTimeoutMs = 25000;
    // The client's cookie step and the new object share one jar, so clearing it at logout also
    // changes what later requests carry.
    options.interceptors.push_back(std::make_shared<SessionCookieManager>(jar));
    auto client = std::make_shared<HttpClient>(std::move(options), transport, clock);
    return std::make_unique<NativeApi>(std::move(client), *base, std::move(jar));
}

QCoro::Task<std::unique_ptr<NativeApi>> NativeApi::create()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty path would place the cookie folder relative to the working directory.
    if (support.isEmpty())
        throw std::runtime_error("application-support folder not found");
    co_return createWith(QStringLiteral(QUORVANE_SERVER_BASE), QDir(support).filePath(QStringLiteral("cookies")));
}

// An empty function means no condition was set, so the work goes on.
void NativeApi::_requireContinuation(const std::function<bool()>& shouldContinue)
{
    if (shouldContinue && !shouldContinue())
        throw QvApiException(interruptedMessage);
}

std::optional<qv::Json> NativeApi::_responseMap(const QByteArray& body)
{
    auto json = qv::tryParseJson(body);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

std::vector<qv::Json> NativeApi::_maps(const qv::Json& value)
{
    std::vector<qv::Json> maps;
    if (!value.is_array())
        return maps;
    for (const auto& element : value) {
        if (element.is_object())
            maps.push_back(element);
    }
    return maps;
}

qv::Json NativeApi::_map(const qv::Json& value)
{
    if (!value.is_object())
        throw QvApiException(invalidServerReply);
    return value;
}

QCoro::Task<qv::Json> NativeApi::action(QString name, qv::Json fields)
{
    // Requests still out when the session changes must not be taken for replies of the new session.
    if (isSessionChangingAction(name))
        ++_sessionGeneration;
    // _action notes the counter after the rise above, so a login that moves it from 5 to 6 runs
    // under 6, and a request still out under 5 is refused when it resumes.
    co_return co_await _action(std::move(name), std::move(fields));
}

namespace {

// A reply value read as text: absent or null gives none, text gives it, anything else breaks the format.
std::optional<QString> optionalText(const qv::Json& reply, const char* key)
{
    const auto it = reply.find(key);
    if (it == reply.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw QvFormatError(QStringLiteral("Réponse du serveur invalide."));
    return qv::toQString(*it);
}

}  // namespace

// One round trip with its checks. The two retries call this method again with a flag set in the
// options, so each happens at most once: an action is sent three times at the very most.
QCoro::Task<qv::Json> NativeApi::_action(QString name, qv::Json fields, ActionOptions options)
{
    const std::function<bool()> shouldContinue = options.shouldContinue;
    _requireContinuation(shouldContinue);
    const qint64 generation = _sessionGeneration;

    qv::Json body = qv::Json::object();
    body["action"] = qv::toStd(name);
    if (!_csrfToken.isEmpty())
        body["csrf"] = qv::toStd(_csrfToken);
    for (const auto& [key, value] : fields.items())
        body[key] = value;

    // After each wait this object may be gone, so `self` is tested before a member is read.
    QPointer<NativeApi> self(this);
    HttpRequest request;
    request.method = "POST";
    request.body = qv::dumpJson(body);
    // Carried with the request; answers false once this object is gone, the session has moved on
    // or the caller's own check fails.
    request.extras[cookieContinuationExtra] = std::function<bool()>([self, generation, shouldContinue] {
        if (!self || self->_sessionGeneration != generation)
            return false;
        return shouldContinue ? shouldContinue() : true;
    });

    qCDebug(lcApiRequests) << "action" << name;
    std::optional<HttpResponse> response;
    try {
        response = co_await _client->send(std::move(request), options.cancelToken);
    } catch (const HttpError& error) {
        qCDebug(lcApiRequests) << "action" << name << "transport failure" << int(error.kind());
    }
    if (!response)
        throw QvApiException(unreachableMessage);
    if (!self)
        throw QvApiException(interruptedMessage);
    if (_sessionGeneration != generation)
        throw QvApiException(sessionChangedMessage);
    _requireContinuation(shouldContinue);

    std::optional<qv::Json> reply;
    if (response->body.size() >= kWorkerParseBytes) {
        // A large reply (a long room list) would hold the interface for a noticeable time: parsed on a worker.
        const QByteArray body = response->body;
        // Captures the bytes and nothing of this object, which may be destroyed while the worker
        // parses.
        auto parseJob = [body] { return _responseMap(body); };
        auto parse = qv::onWorker(parseJob);
        reply = co_await parse;
        if (!self)
            throw QvApiException(interruptedMessage);
        if (_sessionGeneration != generation)
            throw QvApiException(sessionChangedMessage);
        _requireContinuation(shouldContinue);
    } else {
        reply = _responseMap(response->body);
    }

    // restoreSession sends "me", whose successful reply can bring a fresh CSRF token for the
    // repeat. "me" itself is excluded, or a 419 on it would call restoreSession again without end.
    if (response->status == 419 && name != QLatin1String("me") && !options.retried) {
        _requireContinuation(shouldContinue);
        co_await restoreSession();
        if (!self)
            throw QvApiException(interruptedMessage);
        _requireContinuation(shouldContinue);
        ActionOptions again = options;
        again.retried = true;
        co_return co_await _action(name, fields, again);
    }

    if (response->status == 409 && reply && !options.kestriveRetried && isKestriveConfirmationAction(name)
        && _kestriveConfirmer) {
        const auto code = reply->find("code");
        const auto token = reply->find("confirmation_token");
        static const QRegularExpression tokenPattern = qv::wholeRegex(QStringLiteral("[a-f0-9]{64}"));
        // The code, and a token of exactly 64 characters 0-9 or a-f, must both be there; otherwise
        // the 409 falls through to the error at the end.
        const bool asked = code != reply->end() && code->is_string()
            && code->get<std::string>() == "kestrive_confirmation_required" && token != reply->end()
            && token->is_string() && qv::wholeMatch(tokenPattern, qv::toQString(*token));
        if (asked) {
            if (_sessionGeneration != generation)
                throw QvApiException(keptMessageSessionChanged);
            // A missing or null list leaves this empty and entries that are not text are skipped,
            // but any other non-list breaks the format.
            QStringList kinds;
            if (const auto types = reply->find("sensitive_types"); types != reply->end() && !types->is_null()) {
                if (!types->is_array())
                    throw QvFormatError(QStringLiteral("Réponse du serveur invalide."));
                for (const auto& kind : *types) {
                    if (kind.is_string())
                        kinds.append(qv::toQString(kind));
                }
            }
            const std::string confirmationToken = token->get<std::string>();
            // A copy, so replacing the stored confirmer while the question is open does not
            // destroy the function being awaited.
            const KestriveConfirmer confirmer = _kestriveConfirmer;
            // The answer may come much later, so the object, the caller's check, the session and
            // the cancel token are all looked at before anything is sent again.
            const bool confirmed = co_await confirmer(kinds);
            if (!self)
                throw QvApiException(interruptedMessage);
            _requireContinuation(shouldContinue);
            if (_sessionGeneration != generation || (options.cancelToken && options.cancelToken->isCancelled()))
                throw QvApiException(keptMessageSessionChanged);
            if (!confirmed)
                throw QvApiException(confirmationDeclined, 409);
            qv::Json confirmedFields = fields;
            confirmedFields["kestrive_confirmation_token"] = confirmationToken;
            ActionOptions again = options;
            again.kestriveRetried = true;
            co_return co_await _action(name, confirmedFields, again);
        }
    }

    const int status = response->status.value_or(500);
    if (status >= 200 && status <= 299) {
        if (!reply)
            throw QvApiException(invalidReply);
        // Only a non-empty token replaces the stored one; a reply without it leaves the old token
        // in use.
        if (const auto csrf = reply->find("csrf"); csrf != reply->end() && csrf->is_string()) {
            const QString token = qv::toQString(*csrf);
            if (!token.isEmpty())
                _csrfToken = token;
        }
        if (const auto capabilities = reply->find("capabilities");
            capabilities != reply->end() && capabilities->is_object()) {
            // Templates are judged only in replies that name server_workspaces: there a missing or
            // non-boolean server_templates means false. In other replies the earlier value stays.
            if (const auto workspaces = capabilities->find("server_workspaces"); workspaces != capabilities->end()) {
                const auto templates = capabilities->find("server_templates");
                _supportsServerTemplates =
                    templates != capabilities->end() && templates->is_boolean() && templates->get<bool>();
            }
            if (const auto preview = capabilities->find("server_role_preview"); preview != capabilities->end())
                _supportsServerRolePreview = preview->is_boolean() && preview->get<bool>();
        }
        co_return *reply;
    }

    // The server's own text wins when present: a 422 with error "x" throws "x" with 422. An error
    // that is neither text nor null raises a format error instead.
    QString message = genericError;
    if (reply) {
        if (auto error = optionalText(*reply, "error"))
            message = *error;
    }
    throw QvApiException(message, response->status);
}

// Ties the returned object to the generation of this moment. Here an empty `stillValid` refuses
// every request, the reverse of _requireContinuation.
std::shared_ptr<AccountFeatureApi> NativeApi::forCurrentAccount(std::function<bool()> stillValid, qint64 userId)
{
    const qint64 generation = _sessionGeneration;
    QPointer<NativeApi> self(this);
    auto continuation = [self, generation, stillValid = std::move(stillValid)] {
        if (!stillValid || !stillValid())
            return false;
        return self && self->_sessionGeneration == generation;
    };
    return std::make_shared<AccountFeatureApi>(*this, userId, std::move(continuation));
}

QCoro::Task<std::optional<QvUser>> NativeApi::restoreSession()
{
    qv::Json reply;
    try {
        reply = co_await action(QStringLiteral("me"));
    } catch (const QvApiException& error) {
        // Both codes are taken to mean that nobody is signed in, which is an answer and not a
        // failure; others, such as an unreachable server, go on to the caller.
        if (error.statusCode() != 401 && error.statusCode() != 419)
            throw;
        co_return std::nullopt;
    }
    const auto user = reply.find("user");
    if (user == reply.end() || !user->is_object())
        co_return std::nullopt;
    co_return QvUser::fromJson(_map(*user));
}

namespace {

QvUser userFromReply(const qv::Json& reply)
{
    const auto user = reply.find("user");
    // After a login or registration a user is required, so its absence is an error, where
    // restoreSession answers none.
    if (user == reply.end() || !user->is_object())
        throw QvFormatError(QStringLiteral("Réponse du serveur invalide."));
    return QvUser::fromJson(*user);
}

}  // namespace

QCoro::Task<QvUser> NativeApi::login(QString email, QString password, bool remember)
{
    qv::Json fields = qv::Json::object();
    fields["email"] = qv::toStd(email.trimmed());
    fields["password"] = qv::toStd(password);
    fields["remember"] = remember;
    const qv::Json reply = co_await action(QStringLiteral("login"), std::move(fields));
    co_return userFromReply(reply);
}

QCoro::Task<QvUser> NativeApi::registerAccount(QString username, QString email, QString password, QString inviteCode)
{
    qv::Json fields = qv::Json::object();
    fields["username"] = qv::toStd(username.trimmed());
    fields["email"] = qv::toStd(email.trimmed());
    fields["password"] = qv::toStd(password);
    fields["invite_code"] = qv::toStd(inviteCode.trimmed());
    const qv::Json reply = co_await action(QStringLiteral("register"), std::move(fields));
    co_return userFromReply(reply);
}

QCoro::Task<void> NativeApi::logout()
{
    QPointer<NativeApi> self(this);
    // C++ does not allow co_await inside a catch handler, so the error is kept here: the local
    // session is cleared even when the server call fails, and the error is thrown afterwards.
    std::exception_ptr failure;
    try {
        co_await action(QStringLiteral("logout"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        co_await self->clearLocalSession();
    if (failure)
        std::rethrow_exception(failure);
}

// Leaves the cookies in place, unlike clearLocalSession; requests still out are refused when they
// resume.
void NativeApi::invalidateSession()
{
    ++_sessionGeneration;
    _csrfToken.clear();
}

QCoro::Task<void> NativeApi::clearLocalSession()
{
    // Done before the wait below, so replies arriving while the cookies are deleted already belong
    // to an old session.
    ++_sessionGeneration;
    _csrfToken.clear();
    if (_cookies) {
        // Keeps the jar alive until the deletion ends, even if this object goes first.
        const auto jar = _cookies;
        co_await jar->deleteAll();
    }
}

// Shares the parent's client but has no cookie jar, so clearing this object never deletes the
// parent's cookies.
AccountFeatureApi::AccountFeatureApi(NativeApi& parent, qint64 expectedUserId, std::function<bool()> continuation)
    : NativeApi(parent.httpClient(), parent.baseUri(), nullptr),
      _parent(&parent),
      _expectedUserId(expectedUserId),
      _continuation(std::move(continuation))
{
}

// Requests run in the parent's _action, using its token, generation and confirmer; the
// continuation also stops them once the account is no longer valid.
QCoro::Task<qv::Json> AccountFeatureApi::action(QString name, qv::Json fields)
{
    const QPointer<NativeApi> parent = _parent;
    if (!parent)
        throw QvApiException(interruptedMessage);
    // Set here over any value the caller gave, so each request names the account this object was
    // made for.
    fields["expected_user_id"] = _expectedUserId;
    ActionOptions options;
    options.shouldContinue = _continuation;
    co_return co_await parent->_action(std::move(name), std::move(fields), std::move(options));
}
