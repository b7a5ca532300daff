/*
 * Sends actions as JSON posts and files as multipart forms, streams protected files, and turns
 * each outcome into a reply or an exception. An action passes through send, which adds the CSRF
 * token, waits for the reply, parses it, may send again after a 419 or a confirmation, and stores
 * the token and capability flags a success brings. The session generation ties this together: it
 * is noted before waiting and compared afterwards, so a reply from an earlier session is dropped.
 * Uploads share postForm, and callers' predicates are asked again after the waits.
 */
#include "services/api/transport/api_transport.h"

#include "l10n/translation_key.h"

#include "core/clock.h"
#include "core/json_document.h"
#include "core/log.h"
#include "core/strict_url.h"
#include "core/whole_match.h"
#include "core/worker_call.h"
#include "models/game_activity_artwork.h"
#include "models/model_errors.h"
#include "services/api/persistent_session_cookie_jar.h"
#include "services/api/session_cookie_manager.h"
#include "services/http/http_client.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>

#include <stdexcept>

const QString ApiTransport::interruptedMessage = QStringLiteral(QV_TR_KEY("Envoi interrompu. Réessayez depuis le compte d’origine."));
const QString ApiTransport::unreachableMessage = QStringLiteral(QV_TR_KEY("Impossible de joindre le serveur."));
const QString ApiTransport::tooLargeMessage = QStringLiteral(QV_TR_KEY("Réponse du serveur trop volumineuse."));
const QString ApiTransport::sessionChangedMessage =
    QStringLiteral(QV_TR_KEY("La session a changé. Réessayez depuis le compte actif."));

namespace {

// From this size on a reply is parsed on a worker, records and all: a room list of a thousand rooms (about
// 260 KB, every few seconds) took 3 to 7 ms of the interface thread, half a frame, and a page of messages
// about 1 ms. Below it the reference reader takes a fraction of a millisecond, less than the hop.
constexpr qsizetype kWorkerParseBytes = 32 * 1024;

// Used once a confirmation has been asked for: from there on a changed session is reported with
// the message kept, while the earlier checks in send use sessionChangedMessage.
const QString keptMessageSessionChanged = QStringLiteral(QV_TR_KEY("La session a changé. Le message est conservé."));
const QString confirmationDeclined = QStringLiteral(QV_TR_KEY("Envoi annulé : votre message est conservé."));
const QString invalidReply = QStringLiteral(QV_TR_KEY("Le serveur a renvoyé une réponse invalide. Réessayez."));
const QString genericError = QStringLiteral(QV_TR_KEY("Une erreur est survenue."));

}  // namespace

// The jar may be null: hasSavedSession then answers true and clearLocalSession has no cookies to
// delete.
ApiTransport::ApiTransport(std::shared_ptr<HttpClient> client, QUrl baseUri,
                     std::shared_ptr<PersistentSessionCookieJar> cookies, QObject* parent)
    : QObject(parent), _client(std::move(client)), _baseUri(std::move(baseUri)), _cookies(std::move(cookies))
{
}

ApiTransport::~ApiTransport() = default;

// Exact, case-sensitive names. For these, action moves the session generation before sending.
bool ApiTransport::isSessionChangingAction(const QString& name)
{
    static const QSet<QString> actions{QStringLiteral("login"), QStringLiteral("register"), QStringLiteral("logout"),
                                       QStringLiteral("native_discord_login_complete")};
    return actions.contains(name);
}

// A 409 can lead to the confirmation question for these names alone; for another action it is an
// ordinary refusal.
bool ApiTransport::isKestriveConfirmationAction(const QString& name)
{
    static const QSet<QString> actions{
        QStringLiteral("send_message"),          QStringLiteral("send_message_spoiler"),
        QStringLiteral("update_message"),        QStringLiteral("voice_send_message"),
        QStringLiteral("create_server_forum_thread"), QStringLiteral("update_server_forum_thread"),
        QStringLiteral("create_server_forum_post"),   QStringLiteral("schedule_message"),
        QStringLiteral("update_scheduled_message"),   QStringLiteral("create_poll")};
    return actions.contains(name);
}

std::optional<QUrl> ApiTransport::acceptedBaseAddress(const QString& address)
{
    // The final slash matters when relative paths are resolved: with a base path of "/app/",
    // "api/index.php" becomes "/app/api/index.php", while "/app" would lose its last segment and
    // give "/api/index.php".
    QString text = address.trimmed();
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    auto url = qv::parseStrictUrl(text);
    // User info, a query or a fragment makes the address unusable as a base. None is returned,
    // which createWith turns into std::invalid_argument.
    if (!url || qv::hasUserInfo(*url) || url->hasQuery() || url->hasFragment())
        return std::nullopt;
    // Session cookies and passwords travel only over https; plain http is for a server on this machine.
    if (qv::isHttpsUrl(*url) || (qv::isHttpUrl(*url) && qv::isLoopbackHost(url->host())))
        return url;
    return std::nullopt;
}

std::unique_ptr<ApiTransport> ApiTransport::createWith(const QString& baseAddress, const QString& cookieFolder,
                                                 QNetworkAccessManager* transport, qv::Clock* clock)
{
    const auto base = acceptedBaseAddress(baseAddress);
    if (!base)
        throw std::invalid_argument("the server address must be https (http only for a loopback host)");
    // One jar serves both the cookie interceptor and the transport, so the cookies that
    // clearLocalSession deletes are the ones the client would send. The interceptor takes its copy
    // of the pointer before the jar is moved into the transport.
    auto jar = std::make_shared<PersistentSessionCookieJar>(cookieFolder, clock);

    HttpClientOptions options;
    // The client's own address is the action endpoint. send gives its requests no address, while
    // uploads and downloads set theirs.
    options.baseUrl = base->resolved(QUrl(QStringLiteral("api/index.php")));
    options.defaultHeaders = {{"Accept", "application/json"}, {"X-Quorvane-Platform", "windows"}};
    options.contentType = "application/json";
    options.connectTimeoutMs = 15000;
    options.receiveTimeoutMs = 25000;
    options.interceptors.push_back(std::make_shared<SessionCookieManager>(jar));
    auto client = std::make_shared<HttpClient>(std::move(options), transport, clock);
    return std::make_unique<ApiTransport>(std::move(client), *base, std::move(jar));
}

QCoro::Task<std::unique_ptr<ApiTransport>> ApiTransport::create()
{
    // As this is a coroutine, a missing folder or a refused server address reaches the caller when
    // the task is awaited.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        throw std::runtime_error("application-support folder not found");
    co_return createWith(QStringLiteral(QUORVANE_SERVER_BASE), QDir(support).filePath(QStringLiteral("cookies")));
}

void ApiTransport::requireContinuation(const std::function<bool()>& shouldContinue)
{
    // An empty predicate sets no condition and passes.
    if (shouldContinue && !shouldContinue())
        throw QvApiException(interruptedMessage);
}

std::optional<qv::Json> ApiTransport::documentReply(const QByteArray& body,
                                                   const std::function<bool(const qv::DocValue&)>& readDocument,
                                                   const std::vector<std::string>& lists)
{
    const std::unique_ptr<qv::JsonDocument> document = qv::JsonDocument::read(body);
    if (!document || !document->root().isObject())
        return std::nullopt;
    try {
        // The tree is built before the callback runs, so a DocNotExact from the tree leaves the
        // callback's records untouched. If the callback declines or throws DocNotExact, the tree
        // is dropped and the caller reads the body again in full with responseMap.
        qv::Json tree = document->treeWithout(lists);
        if (readDocument(document->root()))
            return tree;
    } catch (const qv::DocNotExact&) {
    }
    return std::nullopt;
}

std::optional<qv::Json> ApiTransport::responseMap(const QByteArray& body)
{
    // A body that is not JSON and one whose root is a list or a plain value both give none, so
    // callers can look up keys without testing the kind again.
    auto json = qv::tryParseJson(body);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

// The generation moves before send notes it. At generation 4, a login moves it to 5 and runs with
// 5 itself, while a request still out with 4 fails with sessionChangedMessage. The move stands
// even if the login is then refused.
QCoro::Task<qv::Json> ApiTransport::action(QString name, qv::Json fields, ActionOptions options)
{
    // Requests still out when the session changes must not be taken for replies of the new session.
    if (isSessionChangingAction(name))
        ++_sessionGeneration;
    co_return co_await send(std::move(name), std::move(fields), std::move(options));
}

namespace {

// A reply value read as text: absent or null gives none, text gives it, anything else breaks the format.
std::optional<QString> optionalReplyText(const qv::Json& reply, const char* key)
{
    const auto it = reply.find(key);
    if (it == reply.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw QvFormatError(QStringLiteral(QV_TR_KEY("Réponse du serveur invalide.")));
    return qv::toQString(*it);
}

}  // namespace

QCoro::Task<qv::Json> ApiTransport::send(QString name, qv::Json fields, ActionOptions options)
{
    const std::function<bool()> shouldContinue = options.shouldContinue;
    requireContinuation(shouldContinue);
    // Noted before the first wait and compared after the network, the worker and the confirmation,
    // since the session may change during any of them.
    const qint64 generation = _sessionGeneration;

    qv::Json body = qv::Json::object();
    body["action"] = qv::toStd(name);
    // The token goes into the body and not into the fields, so a second send after a 419 takes the
    // token that me() has just stored. Without a token the key is left out.
    if (!_csrfToken.isEmpty())
        body["csrf"] = qv::toStd(_csrfToken);
    // Fields are written last: one named "action" or "csrf" replaces the value set above.
    for (const auto& [key, value] : fields.items())
        body[key] = value;

    // The transport may be destroyed while this coroutine waits. After a wait, members are read
    // once this pointer has been tested.
    QPointer<ApiTransport> self(this);
    HttpRequest request;
    request.method = "POST";
    request.body = qv::dumpJson(body);
    request.maxBodyBytes = replyLimitBytes;
    // A reply asked for again and again is digested as it arrives; the same body as the last one stays unread.
    request.digestBody = options.reading != nullptr;
    // The digest is passed on when both reading and lastReply are set, because the branch for an
    // unread body uses both.
    if (options.reading && options.lastReply)
        request.unreadBodyDigest = options.lastReply->digest;
    // The cookie manager asks this before it stores the reply's cookies. A reply that arrives
    // after a logout, or after the transport is gone, therefore cannot put the old session's
    // cookies back in the jar.
    request.extras[cookieContinuationExtra] = std::function<bool()>([self, generation, shouldContinue] {
        if (!self || self->_sessionGeneration != generation)
            return false;
        return shouldContinue ? shouldContinue() : true;
    });

    qCDebug(lcApiRequests) << "action" << name;
    std::optional<HttpResponse> response;
    bool tooLarge = false;
    try {
        response = co_await _client->send(std::move(request), options.cancelToken);
    } catch (const HttpError& error) {
        qCDebug(lcApiRequests) << "action" << name << "transport failure" << int(error.kind());
        tooLarge = error.kind() == HttpError::Kind::TooLarge;
    }
    // An HttpError of whatever kind ends here as one of two messages; a body above replyLimitBytes
    // is the one told apart.
    if (!response)
        throw QvApiException(tooLarge ? tooLargeMessage : unreachableMessage);
    // The order counts: the pointer is tested before the generation is read through this object,
    // and the caller's predicate is asked last, for a reply that still belongs to the session.
    if (!self)
        throw QvApiException(interruptedMessage);
    if (_sessionGeneration != generation)
        throw QvApiException(sessionChangedMessage);
    requireContinuation(shouldContinue);

    std::optional<qv::Json> reply;
    // Recorded before the status is looked at, so a refused reply leaves its digest too.
    if (options.reading)
        options.reading->digest = response->bodyDigest;
    if (response->bodyUnread) {
        // The last reply's body again (a success only): the tree read then, and nothing read now.
        options.reading->sameAsLast = true;
        // Both pointers were tested when the digest was put in the request. The earlier tree is
        // copied, so the memo stays as it was for the next call.
        reply = options.lastReply->reply;
    } else if (response->body.size() >= kWorkerParseBytes) {
        // A large reply (a long room list) would hold the interface for a noticeable time: parsed on a worker.
        const QByteArray body = response->body;
        // A missing status counts as 500. The callback is left out for a refused reply, so the
        // records of an error body are not taken for a list.
        const bool succeeded = response->status.value_or(500) >= 200 && response->status.value_or(500) <= 299;
        std::function<bool(const qv::DocValue&)> readDocument = succeeded ? options.readDocument : nullptr;
        // The job holds copies and no pointer to the transport, so it can finish on the worker
        // after the transport has been destroyed.
        auto parseJob = [body, readDocument, lists = options.documentLists]() -> std::optional<qv::Json> {
            if (readDocument)
                if (auto reply = documentReply(body, readDocument, lists))
                    return reply;
            // Reached without a callback or when documentReply gave none. This tree keeps the
            // lists named in documentLists, so the caller finds its records there.
            return responseMap(body);
        };
        auto parse = qv::onWorker(parseJob);
        // Counted until the reply is back here, whether this coroutine goes on or is dropped meanwhile.
        struct InFlight {
            QPointer<ApiTransport> transport;
            ~InFlight()
            {
                if (transport)
                    --transport->_parsesInFlight;
            }
        };
        // Raised just before the guard is made, with no wait between the two, so each increment
        // has its matching decrement.
        ++_parsesInFlight;
        const InFlight inFlight{self};
        reply = co_await parse;
        if (!self)
            throw QvApiException(interruptedMessage);
        // Done before the session checks: the reader has grown whether or not this reply is kept.
        if (body.size() > largeReplyBytes)
            restAfterLargeReply();
        // Parsing was another wait, so the checks made after the network are made again.
        if (_sessionGeneration != generation)
            throw QvApiException(sessionChangedMessage);
        requireContinuation(shouldContinue);
    } else {
        reply = responseMap(response->body);
    }

    // "me" is left out because me() is what runs here, and a 419 to it would call it again without
    // end. With retried set, a second 419 goes on to the error below. Whether me() found a user is
    // not looked at: what counts is the token its reply may have stored.
    if (response->status == 419 && name != QLatin1String("me") && !options.retried) {
        requireContinuation(shouldContinue);
        co_await me();
        if (!self)
            throw QvApiException(interruptedMessage);
        requireContinuation(shouldContinue);
        // A copy, so the cancel token, the predicate and the other retry flag carry over. As each
        // flag allows one more send, an action goes out at most three times: first, after a 419,
        // and after a confirmation.
        ActionOptions again = options;
        again.retried = true;
        co_return co_await send(name, fields, again);
    }

    // Without a confirmer, or when the confirmed message meets 409 again, the reply is treated as
    // an ordinary refusal.
    if (response->status == 409 && reply && !options.kestriveRetried && isKestriveConfirmationAction(name)
        && _kestriveConfirmer) {
        const auto code = reply->find("code");
        const auto token = reply->find("confirmation_token");
        static const QRegularExpression tokenPattern = qv::wholeRegex(QStringLiteral("[a-f0-9]{64}"));
        // The token must be exactly 64 lowercase hexadecimal digits from end to end; 63 digits or
        // a capital letter leave the 409 to the general error. The tests against end() come first
        // because the iterators are read after them.
        const bool asked = code != reply->end() && code->is_string()
            && code->get<std::string>() == "kestrive_confirmation_required" && token != reply->end()
            && token->is_string() && qv::wholeMatch(tokenPattern, qv::toQString(*token));
        if (asked) {
            if (_sessionGeneration != generation)
                throw QvApiException(keptMessageSessionChanged);
            QStringList kinds;
            // Absent or null types give an empty list and the question is still asked. Another
            // kind than a list breaks the format, while entries that are not text are skipped.
            if (const auto types = reply->find("sensitive_types"); types != reply->end() && !types->is_null()) {
                if (!types->is_array())
                    throw QvFormatError(QStringLiteral(QV_TR_KEY("Réponse du serveur invalide.")));
                for (const auto& kind : *types) {
                    if (kind.is_string())
                        kinds.append(qv::toQString(kind));
                }
            }
            const std::string confirmationToken = token->get<std::string>();
            // The local copy keeps the callable alive while it is awaited, even if the member is
            // replaced meanwhile.
            const KestriveConfirmer confirmer = _kestriveConfirmer;
            const bool confirmed = co_await confirmer(kinds);
            if (!self)
                throw QvApiException(interruptedMessage);
            requireContinuation(shouldContinue);
            // The answer may take long, so the session is compared again. A cancellation made
            // during the question ends the same way, whatever the answer was.
            if (_sessionGeneration != generation || (options.cancelToken && options.cancelToken->isCancelled()))
                throw QvApiException(keptMessageSessionChanged);
            if (!confirmed)
                throw QvApiException(confirmationDeclined, 409);
            // The caller's fields go out unchanged apart from the added confirmation token.
            qv::Json confirmedFields = fields;
            confirmedFields["kestrive_confirmation_token"] = confirmationToken;
            ActionOptions again = options;
            again.kestriveRetried = true;
            co_return co_await send(name, confirmedFields, again);
        }
    }

    const int status = response->status.value_or(500);
    if (status >= 200 && status <= 299) {
        if (!reply)
            throw QvApiException(invalidReply);
        // An absent, empty or non-text token leaves the stored one in use.
        if (const auto csrf = reply->find("csrf"); csrf != reply->end() && csrf->is_string()) {
            const QString token = qv::toQString(*csrf);
            if (!token.isEmpty())
                _csrfToken = token;
        }
        if (const auto capabilities = reply->find("capabilities");
            capabilities != reply->end() && capabilities->is_object()) {
            // Templates are judged when "server_workspaces" is present: the flag then becomes true
            // for a boolean true and false for a missing or other value. Without that key the flag
            // keeps its earlier value.
            if (const auto workspaces = capabilities->find("server_workspaces"); workspaces != capabilities->end()) {
                const auto templates = capabilities->find("server_templates");
                _supportsServerTemplates =
                    templates != capabilities->end() && templates->is_boolean() && templates->get<bool>();
            }
            // The same rule with its own key: absent keeps the flag, and a value that is not a
            // boolean clears it.
            if (const auto preview = capabilities->find("server_role_preview"); preview != capabilities->end())
                _supportsServerRolePreview = preview->is_boolean() && preview->get<bool>();
        }
        co_return *reply;
    }

    // Stays in use when the body was not an object or its "error" is absent or null.
    QString message = genericError;
    if (reply) {
        if (auto error = optionalReplyText(*reply, "error"))
            message = *error;
    }
    if (options.sessionRefusal && (status == 401 || status == 419)) {
        *options.sessionRefusal = status;
        co_return qv::Json::object();
    }
    // The exception gets the status as received, possibly none; the 500 used above serves the
    // tests alone.
    throw QvApiException(message, response->status);
}

QCoro::Task<std::optional<qv::Json>> ApiTransport::me()
{
    // Refused for want of a session: no user. Any other failure is thrown as for every action.
    ActionOptions options;
    // Zero means no refusal. The second pointer is taken before the options are moved away, and
    // send writes 401 or 419 through the shared integer. The empty object it then answers is told
    // apart from a real reply by that number.
    options.sessionRefusal = std::make_shared<int>(0);
    const std::shared_ptr<const int> refusal = options.sessionRefusal;
    qv::Json reply = co_await action(QStringLiteral("me"), qv::Json::object(), std::move(options));
    if (*refusal != 0)
        co_return std::nullopt;
    co_return reply;
}

std::function<bool()> ApiTransport::sameSession()
{
    // The count goes up and not down, so once this answers false it stays false: taken at 7, it
    // fails from the moment a logout makes it 8. A destroyed transport also gives false.
    const qint64 generation = _sessionGeneration;
    QPointer<ApiTransport> self(this);
    return [self, generation] { return self && self->_sessionGeneration == generation; };
}

QCoro::Task<bool> ApiTransport::hasSavedSession()
{
    // The answer is false when the jar was read and holds no cookie for the action endpoint. No
    // jar or a failed read answers true, which leaves it to the server to say whether a session
    // exists.
    const std::shared_ptr<PersistentSessionCookieJar> jar = _cookies;
    if (!jar)
        co_return true;
    try {
        const std::vector<SessionCookie> cookies =
            co_await jar->loadForRequest(_baseUri.resolved(QUrl(QStringLiteral("api/index.php"))));
        co_return !cookies.empty();
    } catch (...) {
        co_return true;
    }
}

qv::Clock& ApiTransport::actionClock() const
{
    return _actionClock ? *_actionClock : qv::Clock::system();
}

void ApiTransport::restAfterLargeReply()
{
    // Created and connected once, on the first large reply; connecting at each call would give the
    // reader back several times per timeout.
    if (!_readerRest) {
        _readerRest = actionClock().createTimer();
        // On a worker: giving the pages back takes a few milliseconds the interface may need for a frame.
        connect(_readerRest.get(), &qv::Timer::timeout, this,
                [] { QThreadPool::globalInstance()->start([] { qv::JsonDocument::giveBackLargeReader(); }); });
    }
    // Started at each large reply, with largeReaderRestMs as the delay before the reader's memory
    // is given back.
    _readerRest->start(largeReaderRestMs, true);
}

void ApiTransport::invalidateSession()
{
    // Touches memory alone: cookies stay in the jar. Requests still out fail their generation
    // check, and later actions carry no token until a reply brings one.
    ++_sessionGeneration;
    _csrfToken.clear();
}

QCoro::Task<void> ApiTransport::clearLocalSession()
{
    // The generation moves before the wait on the jar, so a reply that arrives during the deletion
    // finds its predicate false and cannot store its cookies again.
    ++_sessionGeneration;
    _csrfToken.clear();
    if (_cookies) {
        const auto jar = _cookies;
        co_await jar->deleteAll();
    }
}


namespace {

const QString uploadUnreachable = QStringLiteral(QV_TR_KEY("Impossible d’envoyer le fichier."));
const QString uploadWithoutFile = QStringLiteral(QV_TR_KEY("Le serveur n’a pas retourné le fichier."));
const QString uploadFailed = QStringLiteral(QV_TR_KEY("L’envoi du fichier a échoué."));
const QString featureTooLarge = QStringLiteral(QV_TR_KEY("Fichier trop volumineux."));
const QString featureFailed = QStringLiteral(QV_TR_KEY("Envoi du fichier impossible."));
const QString artworkNeedsNameAndImage = QStringLiteral(QV_TR_KEY("Ajoutez un nom et au moins une image."));
const QString artworkImageTooLarge = QStringLiteral(QV_TR_KEY("Chaque image doit faire au maximum 3 Mio."));
const QString artworkUnreachable = QStringLiteral(QV_TR_KEY("Impossible d’envoyer les visuels."));
const QString artworkInvalid = QStringLiteral(QV_TR_KEY("Visuels du jeu invalides."));
const QString artworkNotCustom = QStringLiteral(QV_TR_KEY("Visuels personnels non confirmés."));
const QString artworkFailed = QStringLiteral(QV_TR_KEY("Envoi impossible."));
const QString imageUnreachable = QStringLiteral(QV_TR_KEY("Impossible de charger cette image."));
const QString imageUnavailable = QStringLiteral(QV_TR_KEY("Image indisponible."));
const QString imageTooLarge = QStringLiteral(QV_TR_KEY("Image trop volumineuse."));
const QString imageEmpty = QStringLiteral(QV_TR_KEY("Image vide."));

// 3,145,728 bytes, tested for each image on its own: an icon and a banner together may reach
// 6,291,456.
constexpr qint64 artworkImageCap = 3 * 1024 * 1024;

// Written relative to the base address and without a leading slash, as isProtectedMedia compares
// them after cutting off the base path. These match by their beginning, the endpoints below by the
// whole path.
const QStringList protectedPrefixes{QStringLiteral("uploads/chat/"), QStringLiteral("uploads/gallery/"),
                                    QStringLiteral("uploads/advertisements/"), QStringLiteral("uploads/stories/"),
                                    QStringLiteral("uploads/server-profiles/")};
const QStringList protectedEndpoints{
    QStringLiteral("api/content-media.php"), QStringLiteral("api/event-media.php"),
    QStringLiteral("api/message-media.php"), QStringLiteral("api/story-media.php"),
    QStringLiteral("api/server-profile-media.php"), QStringLiteral("api/group-icon-media.php"),
    QStringLiteral("api/server-post-media.php"), QStringLiteral("api/study-media.php")};

// A reply value read as text: absent or null gives none; any other kind breaks the reply's format.
std::optional<QString> textAt(const qv::Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw QvFormatError(QStringLiteral(QV_TR_KEY("Réponse du serveur invalide.")));
    return qv::toQString(*it);
}

QString errorText(const std::optional<qv::Json>& reply, const QString& fallback)
{
    // The fallback serves a body that was not an object and an "error" that is absent or null; an
    // empty text is returned as it stands.
    if (reply) {
        if (auto error = textAt(*reply, "error"))
            return *error;
    }
    return fallback;
}

QByteArray fieldValue(const qv::Json& value)
{
    // Text goes in raw, since a JSON dump would put quotes around it: the text abc is sent as
    // three bytes, not five. Numbers, lists and objects take their JSON form, so 42 is sent as 42.
    if (value.is_string())
        return QByteArray::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    return qv::dumpJson(value);
}

void addFields(MultipartForm& form, const qv::Json& fields)
{
    for (const auto& [key, value] : fields.items())
        form.addField(QString::fromStdString(key), fieldValue(value));
}

QString lastSegment(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

QUrl ApiTransport::mediaUri(const QString& path) const
{
    // An address with a scheme is returned as it is, whatever its host. Another is resolved
    // against the base: with a base path of "/app/", "uploads/chat/a.png" becomes
    // "/app/uploads/chat/a.png".
    const QUrl parsed(path, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed;
    return _baseUri.resolved(QUrl(path));
}

bool ApiTransport::isProtectedMedia(const QString& path) const
{
    // Dot segments are resolved first, so "uploads/chat/../x" is judged where it really points.
    const QUrl address = mediaUri(path).adjusted(QUrl::NormalizePathSegments);
    if ((address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))
        || qv::hasUserInfo(address))
        return false;
    // The same path on another host, scheme or port is not this server's media.
    if (!qv::sameOrigin(address, _baseUri))
        return false;
    // Both paths are taken fully encoded, so the comparison and the cut by length work on the same
    // spelling.
    const QString full = address.path(QUrl::FullyEncoded);
    const QString basePath = _baseUri.path(QUrl::FullyEncoded);
    if (!full.startsWith(basePath))
        return false;
    // With a base path of "/app/" (5 characters), "/app/uploads/chat/a.png" leaves
    // "uploads/chat/a.png", which matches the first prefix.
    const QString relative = full.mid(basePath.size());
    for (const QString& prefix : protectedPrefixes) {
        if (relative.startsWith(prefix))
            return true;
    }
    // A query is not part of the path, so "api/study-media.php?id=3" still matches its endpoint.
    return protectedEndpoints.contains(relative);
}

QCoro::Task<QString> ApiTransport::upload(QString kind, QString filePath, QString fileField, UploadOptions options)
{
    const std::function<bool()> shouldContinue = options.shouldContinue;
    requireContinuation(shouldContinue);
    MultipartForm form;
    // Unlike in send, the field is present even when the token is empty.
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    form.addField(QStringLiteral("kind"), kind.toUtf8());
    addFields(form, options.extraFields);
    form.addFilePath(fileField, filePath, options.filename.value_or(lastSegment(filePath)));
    requireContinuation(shouldContinue);

    QCoro::Task<HttpResponse> sent =
        postForm(QStringLiteral("upload.php"), std::move(form), uploadUnreachable, options.cancelToken);
    const std::optional<HttpResponse> response = co_await sent;
    // The file may already be stored by now, but its path is not handed to a caller whose
    // predicate has turned false. A bound caller's predicate covers the session generation as
    // well.
    requireContinuation(shouldContinue);

    // An unreadable body becomes an empty object: a 2xx status then ends as uploadWithoutFile,
    // another status as uploadFailed.
    const qv::Json reply = responseMap(response->body).value_or(qv::Json::object());
    const int status = response->status.value_or(500);
    if (status >= 200 && status <= 299) {
        const auto media = reply.find("media");
        if (media != reply.end() && media->is_object()) {
            if (auto url = textAt(*media, "url"); url && !url->isEmpty())
                co_return *url;
        }
        throw QvApiException(uploadWithoutFile);
    }
    throw QvApiException(errorText(reply, uploadFailed), response->status);
}

QCoro::Task<qv::Json> ApiTransport::featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                                std::function<bool()> shouldContinue)
{
    requireContinuation(shouldContinue);
    const QFileInfo file(filePath);
    // A path that is not a regular file counts as 0 bytes, so it is refused like an empty file.
    // The 422 is set here, before anything is sent.
    const qint64 size = file.isFile() ? file.size() : 0;
    if (size < 1 || size > sizeCap)
        throw QvApiException(featureTooLarge, 422);
    MultipartForm form;
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    addFields(form, fields);
    const QString fileField =
        endpoint == QLatin1String("bug-report-media.php") ? QStringLiteral("screenshot") : QStringLiteral("file");
    form.addFilePath(fileField, filePath, lastSegment(filePath));
    requireContinuation(shouldContinue);

    QCoro::Task<HttpResponse> sent = postForm(endpoint, std::move(form), uploadUnreachable);
    const std::optional<HttpResponse> response = co_await sent;
    requireContinuation(shouldContinue);

    const std::optional<qv::Json> reply = responseMap(response->body);
    const int status = response->status.value_or(500);
    // A 2xx reply without an object goes on to the exception below, which carries that status and
    // the fallback text.
    if (status >= 200 && status <= 299 && reply)
        co_return *reply;
    throw QvApiException(errorText(reply, featureFailed), response->status);
}

QCoro::Task<GameActivityArtwork> ApiTransport::gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                                  std::optional<QString> bannerPath,
                                                                  std::function<bool()> shouldContinue)
{
    // Without a binding there is no member id, and the form goes out without "expected_user_id".
    co_return co_await gameArtworkUploadFor(std::move(title), std::move(iconPath), std::move(bannerPath), std::nullopt,
                                            std::move(shouldContinue));
}

QCoro::Task<QByteArray> ApiTransport::featureBytes(QUrl address, qint64 sizeCap, std::function<bool()> shouldContinue)
{
    co_return co_await featureBytesFor(std::move(address), sizeCap, std::nullopt, std::move(shouldContinue));
}

QCoro::Task<GameActivityArtwork> ApiTransport::gameArtworkUploadFor(QString title, std::optional<QString> iconPath,
                                                               std::optional<QString> bannerPath,
                                                               std::optional<qint64> expectedUserId,
                                                               std::function<bool()> shouldContinue)
{
    requireContinuation(shouldContinue);
    // The form carries the name answered here, not the title as typed. The limit of 80 counts
    // UTF-16 units, so a character outside the basic plane takes two.
    const std::optional<QString> name = GameActivityArtwork::safeGameName(qv::toStd(title));
    if (!name || name->size() > 80 || (!iconPath && !bannerPath))
        throw QvApiException(artworkNeedsNameAndImage, 422);
    MultipartForm form;
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    form.addField(QStringLiteral("title"), name->toUtf8());
    if (expectedUserId)
        form.addField(QStringLiteral("expected_user_id"), QByteArray::number(*expectedUserId));
    const std::pair<QString, std::optional<QString>> images[] = {{QStringLiteral("icon"), iconPath},
                                                                 {QStringLiteral("banner"), bannerPath}};
    // One missing, empty or oversized image refuses the whole upload, as nothing is sent until
    // both have been tested.
    for (const auto& [field, path] : images) {
        if (!path)
            continue;
        const QFileInfo file(*path);
        const qint64 size = file.isFile() ? file.size() : 0;
        if (size < 1 || size > artworkImageCap)
            throw QvApiException(artworkImageTooLarge, 422);
        form.addFilePath(field, *path, lastSegment(*path));
    }
    requireContinuation(shouldContinue);

    QCoro::Task<HttpResponse> sent =
        postForm(QStringLiteral("game-artwork-upload.php"), std::move(form), artworkUnreachable);
    const std::optional<HttpResponse> response = co_await sent;
    requireContinuation(shouldContinue);

    const std::optional<qv::Json> reply = responseMap(response->body);
    const int status = response->status.value_or(500);
    if (status >= 200 && status <= 299 && reply) {
        const auto value = reply->find("artwork");
        // A reply without "artwork" is read as null. A value that cannot be read as artwork throws
        // without a status, although the server answered 2xx.
        const auto artwork = GameActivityArtwork::tryFromJson(value != reply->end() ? *value : qv::Json());
        if (!artwork)
            throw QvApiException(artworkInvalid);
        // Well-formed artwork is still refused unless the reply names "custom" as its provider.
        if (artwork->provider() != QLatin1String("custom"))
            throw QvApiException(artworkNotCustom);
        co_return *artwork;
    }
    throw QvApiException(errorText(reply, artworkFailed), response->status);
}

QCoro::Task<QByteArray> ApiTransport::featureBytesFor(QUrl address, qint64 sizeCap, std::optional<qint64> expectedUserId,
                                                 std::function<bool()> shouldContinue)
{
    requireContinuation(shouldContinue);
    HttpRequest request;
    request.url = address;
    // There is no form here to hold the member id, so it goes in a header; an unbound download
    // leaves it out.
    if (expectedUserId)
        request.headers.append({"X-Quorvane-Expected-User", QByteArray::number(*expectedUserId)});
    // The local copy keeps the client alive for the stream's waits, even if the transport is
    // destroyed meanwhile.
    const std::shared_ptr<HttpClient> client = _client;
    std::unique_ptr<HttpStream> stream;
    try {
        stream = co_await client->openStream(std::move(request));
    } catch (const HttpError&) {
    }
    // A failure to open leaves the stream null, and the HttpError becomes an API exception with
    // the image wording.
    if (!stream)
        throw QvApiException(imageUnreachable);

    if (stream->status() != 200) {
        // Read a refused body to its end rather than keeping it, so the connection is released cleanly.
        try {
            // The chunks are dropped, and a failure while reading them is ignored because the
            // refusal below is thrown either way.
            while (co_await stream->next()) {
            }
        } catch (const HttpError&) {
        }
        throw QvApiException(imageUnavailable, stream->status());
    }
    QByteArray bytes;
    // A silence longer than the client's receive limit (25 s) ends the stream with a time-out error.
    while (auto chunk = co_await stream->next()) {
        // Asked at each chunk, so a long download stops soon after the session or the caller's
        // interest ends.
        requireContinuation(shouldContinue);
        // Tested before the chunk is added, so the buffer stays within the cap: with a cap of 100
        // and 90 bytes held, a chunk of 10 is taken and one of 11 throws.
        if (bytes.size() + chunk->size() > sizeCap)
            throw QvApiException(imageTooLarge, 422);
        bytes.append(*chunk);
    }
    // The stream is released before the last checks, since nothing more is read from it.
    stream.reset();
    requireContinuation(shouldContinue);
    if (bytes.isEmpty())
        throw QvApiException(imageEmpty, 422);
    co_return bytes;
}

// The shared sending step of the uploads. It does not judge the status and knows no predicate, so
// callers look at the status themselves and ask their predicate around the wait. The form is moved
// in, so another attempt needs a new one.
QCoro::Task<HttpResponse> ApiTransport::postForm(QString endpoint, MultipartForm form, QString unreachable,
                                               std::optional<HttpCancelToken> cancel)
{
    HttpRequest request;
    request.method = "POST";
    request.url = _baseUri.resolved(QUrl(QStringLiteral("api/") + endpoint));
    request.multipart = std::move(form);
    request.maxBodyBytes = replyLimitBytes;
    const std::shared_ptr<HttpClient> client = _client;
    std::optional<HttpResponse> response;
    bool tooLarge = false;
    try {
        QCoro::Task<HttpResponse> sent = client->send(std::move(request), std::move(cancel));
        response = co_await sent;
    } catch (const HttpError& error) {
        tooLarge = error.kind() == HttpError::Kind::TooLarge;
    }
    // An oversized reply has its own message; other transport failures use the wording the caller
    // passed for its kind of upload.
    if (!response)
        throw QvApiException(tooLarge ? tooLargeMessage : unreachable);
    co_return std::move(*response);
}


QCoro::Task<ApiTransport::FormReply> ApiTransport::postUploadForm(MultipartForm form, QString unreachable)
{
    // The form goes out as given: the caller must have put in the token and the other fields.
    QCoro::Task<HttpResponse> sent = postForm(QStringLiteral("upload.php"), std::move(form), std::move(unreachable));
    const HttpResponse response = co_await sent;
    FormReply reply;
    reply.status = response.status;
    // A refused status does not throw here. An unreadable body looks the same as an empty object,
    // so the caller has to judge by the status.
    reply.body = responseMap(response.body).value_or(qv::Json::object());
    co_return reply;
}
