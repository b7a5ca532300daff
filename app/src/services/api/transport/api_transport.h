#pragma once
// The one transport to the service's server. Every operation is an action: one POST of a JSON object
// naming it to "api/index.php" under the base address; files go to their own endpoints as multipart forms.
// The transport keeps the session state (CSRF token, session generation, capability flags, the cookie jar)
// and interprets every reply in `send`. The feature units under services/api/<feature>/ build the actions.
#include "services/api/transport/api_channel.h"

#include "core/clock.h"
#include "core/json.h"
#include "services/api/qv_api_exception.h"
#include "services/http/http_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class PersistentSessionCookieJar;
class QNetworkAccessManager;

// Asks the member whether a message in which the server found personal data (its kinds: "phone",
// "address", "email", …) should be sent anyway; only a true answer is consent.
using KestriveConfirmer = std::function<QCoro::Task<bool>(QStringList kinds)>;

class ApiTransport : public QObject, public ApiChannel
{
    Q_OBJECT
public:
    // Texts of the failures every server call can end with.
    static const QString interruptedMessage;
    static const QString unreachableMessage;
    static const QString tooLargeMessage;
    // The longest reply an action or a form may have (the largest room lists measure a few MB); file
    // downloads stream and keep limits of their own.
    static constexpr qint64 replyLimitBytes = 32 * 1024 * 1024;
    // The JSON reader grown for a reply over a megabyte (a room read whole) and the memory freed after it are kept
    // while such replies keep coming (a member going back and forth between rooms), and given back this long after
    // the last one: shorter than the open room's refresh, so a room left open rests with them given back.
    static constexpr qint64 largeReaderRestMs = 4000;
    static constexpr qint64 largeReplyBytes = 1024 * 1024;
    static const QString sessionChangedMessage;

    ApiTransport(std::shared_ptr<HttpClient> client, QUrl baseUri, std::shared_ptr<PersistentSessionCookieJar> cookies,
                 QObject* parent = nullptr);
    ~ApiTransport() override;

    // The transport over the built-in server address and the application-support folder's "cookies".
    static QCoro::Task<std::unique_ptr<ApiTransport>> create();
    // The transport for a base address (https, or http for a loopback host only) and a cookie folder;
    // throws std::invalid_argument for a refused address. The network access and clock are for tests.
    static std::unique_ptr<ApiTransport> createWith(const QString& baseAddress, const QString& cookieFolder,
                                                    QNetworkAccessManager* network = nullptr,
                                                    qv::Clock* clock = nullptr);
    // The base address as the transport accepts it ("/" appended), or none when refused.
    static std::optional<QUrl> acceptedBaseAddress(const QString& address);

    static bool isSessionChangingAction(const QString& name);
    static bool isKestriveConfirmationAction(const QString& name);

    // ApiChannel. `action` advances the session generation first for the session-changing actions.
    ApiTransport& transport() override { return *this; }
    QCoro::Task<qv::Json> action(QString name, qv::Json fields = qv::Json::object(),
                                 ActionOptions options = {}) override;
    QCoro::Task<QString> upload(QString kind, QString filePath, QString fileField, UploadOptions options = {}) override;
    QCoro::Task<qv::Json> featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                        std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<GameActivityArtwork> gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                       std::optional<QString> bannerPath,
                                                       std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<QByteArray> featureBytes(QUrl address, qint64 sizeCap,
                                         std::function<bool()> shouldContinue = {}) override;

    // Sends one action and interprets the reply: 419 re-send after one "me", the confirmation of a
    // message with personal data, CSRF token and capabilities from 2xx replies, QvApiException otherwise.
    QCoro::Task<qv::Json> send(QString name, qv::Json fields, ActionOptions options = {});
    // The artwork upload and the protected download for a member: the id travels with the request.
    QCoro::Task<GameActivityArtwork> gameArtworkUploadFor(QString title, std::optional<QString> iconPath,
                                                          std::optional<QString> bannerPath,
                                                          std::optional<qint64> expectedUserId,
                                                          std::function<bool()> shouldContinue);
    QCoro::Task<QByteArray> featureBytesFor(QUrl address, qint64 sizeCap, std::optional<qint64> expectedUserId,
                                            std::function<bool()> shouldContinue);
    // POSTs a multipart form to "api/<endpoint>"; every status comes back, a transport failure is the
    // given French text.
    QCoro::Task<HttpResponse> postForm(QString endpoint, MultipartForm form, QString unreachable,
                                       std::optional<HttpCancelToken> cancel = std::nullopt);

    // A form to "api/upload.php" in one request of its own (no continuation, no session test, no re-send):
    // the status and the reply's object (empty when it is none).
    struct FormReply {
        std::optional<int> status;
        qv::Json body;
    };
    QCoro::Task<FormReply> postUploadForm(MultipartForm form, QString unreachable);

    // "me": the reply, or none when the server answers 401 or 419.
    QCoro::Task<std::optional<qv::Json>> me();
    // Forgets the CSRF token; replies still out belong to an older session.
    void invalidateSession();
    // As invalidateSession, and the jar's cookies are deleted.
    QCoro::Task<void> clearLocalSession();
    // Marks the session taken over from a passkey sign-in.
    void acceptTakenOverSession() { ++_sessionGeneration; }

    qint64 sessionGeneration() const { return _sessionGeneration; }
    // Replies that have come and are being parsed on a worker: their callers have not had them yet.
    int parsesInFlight() const { return _parsesInFlight; }
    // A predicate true while the session generation has not moved since now and the transport lives.
    std::function<bool()> sameSession();
    const QString& csrfToken() const { return _csrfToken; }
    bool supportsServerRolePreview() const { return _supportsServerRolePreview; }
    bool supportsServerTemplates() const { return _supportsServerTemplates; }
    const QUrl& baseUri() const { return _baseUri; }
    const KestriveConfirmer& kestriveConfirmer() const { return _kestriveConfirmer; }
    void setKestriveConfirmer(KestriveConfirmer confirmer) { _kestriveConfirmer = std::move(confirmer); }
    const std::shared_ptr<PersistentSessionCookieJar>& cookies() const { return _cookies; }
    const std::shared_ptr<HttpClient>& httpClient() const { return _client; }
    // The cookie jar holds a session for the server (false for a brand-new profile; true when unknown).
    QCoro::Task<bool> hasSavedSession();

    // A media path from a reply as an absolute address: an address with a scheme stays as it is, anything
    // else resolves under the base address.
    QUrl mediaUri(const QString& path) const;
    // Media that the server hands out only with the session cookie: under the base address's origin, in
    // one of the protected upload folders or one of the protected media endpoints.
    bool isProtectedMedia(const QString& path) const;

    // The clock of waits between retries and of the JSON reader's rest (the system clock unless a test sets another).
    void setActionClock(qv::Clock* clock)
    {
        _actionClock = clock;
        _readerRest.reset();
    }
    qv::Clock& actionClock() const;

    static void requireContinuation(const std::function<bool()>& shouldContinue);
    static std::optional<qv::Json> responseMap(const QByteArray& body);
    // The reply's tree without the lists `readDocument` read straight from the fast reader's document; none when
    // it did not (the reply is then read whole from its tree).
    static std::optional<qv::Json> documentReply(const QByteArray& body,
                                                 const std::function<bool(const qv::DocValue&)>& readDocument,
                                                 const std::vector<std::string>& lists);

private:
    std::shared_ptr<HttpClient> _client;
    QUrl _baseUri;
    std::shared_ptr<PersistentSessionCookieJar> _cookies;
    QString _csrfToken;
    qint64 _sessionGeneration = 0;
    bool _supportsServerRolePreview = false;
    bool _supportsServerTemplates = false;
    KestriveConfirmer _kestriveConfirmer;
    qv::Clock* _actionClock = nullptr;
    int _parsesInFlight = 0;
    // Started by each large reply read: when it runs out, the JSON reader grown for it is given back.
    std::unique_ptr<qv::Timer> _readerRest;
    void restAfterLargeReply();
};
