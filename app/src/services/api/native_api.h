#pragma once

#include "core/json.h"
#include "models/server_workspace.h"
#include "services/api/qv_api_exception.h"
#include "services/http/http_types.h"
#include "services/api/native_api_media_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HttpClient;
class PersistentSessionCookieJar;
class QNetworkAccessManager;
class QvUser;
class AccountFeatureApi;
namespace qv {
class Clock;
}

// Asks the member whether a message in which the server found personal data (its kinds: "phone",
// "address", "email", …) should be sent anyway; only a true answer is consent.
using KestriveConfirmer = std::function<QCoro::Task<bool>(QStringList kinds)>;

// How one action is sent (see NativeApi::_action).
struct ActionOptions
{
    bool retried = false;          // already re-sent once after a 419
    bool kestriveRetried = false;  // already re-sent once with a confirmation token
    std::optional<HttpCancelToken> cancelToken;
    std::function<bool()> shouldContinue;  // asked before sending and after every wait
};

// The application's only client of the service's server. Every operation is an action: one POST of a
// JSON object naming it to "api/index.php" under the base address. The client keeps the session state
// (CSRF token, session generation, capability flags) and interprets every reply in _action.
class NativeApi : public QObject
{
    Q_OBJECT
public:
    // Texts of the failures every server call can end with.
    static const QString interruptedMessage;
    static const QString unreachableMessage;
    static const QString sessionChangedMessage;

    NativeApi(std::shared_ptr<HttpClient> client, QUrl baseUri, std::shared_ptr<PersistentSessionCookieJar> cookies,
              QObject* parent = nullptr);
    ~NativeApi() override;

    // The root client over the built-in server address and the application-support folder's "cookies".
    static QCoro::Task<std::unique_ptr<NativeApi>> create();
    // The root client for a base address (https, or http for a loopback host only) and a cookie folder;
    // throws std::invalid_argument for a refused address. The transport and clock are for tests.
    static std::unique_ptr<NativeApi> createWith(const QString& baseAddress, const QString& cookieFolder,
                                                 QNetworkAccessManager* transport = nullptr,
                                                 qv::Clock* clock = nullptr);
    // The base address as the client accepts it ("/" appended), or none when refused.
    static std::optional<QUrl> acceptedBaseAddress(const QString& address);

    // Sends one action. The root client advances the session generation first for the session-changing
    // actions; an account-bound client adds "expected_user_id" and its continuation.
    virtual QCoro::Task<qv::Json> action(QString name, qv::Json fields = qv::Json::object());
    // Sends one action and interprets the reply: 419 re-send after one "me", the confirmation of a
    // message with personal data, CSRF token and capabilities from 2xx replies, QvApiException otherwise.
    QCoro::Task<qv::Json> _action(QString name, qv::Json fields, ActionOptions options = {});

    // A client bound to the member `userId` while `stillValid` answers true and the session generation
    // has not moved since now.
    std::shared_ptr<AccountFeatureApi> forCurrentAccount(std::function<bool()> stillValid, qint64 userId);

    QCoro::Task<std::optional<QvUser>> restoreSession();
    QCoro::Task<QvUser> login(QString email, QString password, bool remember);
    QCoro::Task<QvUser> registerAccount(QString username, QString email, QString password, QString inviteCode);
    QCoro::Task<void> logout();
    void invalidateSession();
    QCoro::Task<void> clearLocalSession();

    qint64 sessionGeneration() const { return _sessionGeneration; }
    // The workspace built from the last "rooms" reply; empty (every capability off) until then.
    const QvServerWorkspace& workspace() const { return _workspace; }
    void setWorkspace(QvServerWorkspace workspace) { _workspace = std::move(workspace); }
    bool supportsServerRolePreview() const { return _supportsServerRolePreview; }
    bool supportsServerTemplates() const { return _supportsServerTemplates; }
    const QUrl& baseUri() const { return _baseUri; }
    const KestriveConfirmer& kestriveConfirmer() const { return _kestriveConfirmer; }
    void setKestriveConfirmer(KestriveConfirmer confirmer) { _kestriveConfirmer = std::move(confirmer); }
    // The jar (none on account-bound clients) and the HTTP client shared with every account-bound client.
    const std::shared_ptr<PersistentSessionCookieJar>& cookies() const { return _cookies; }
    const std::shared_ptr<HttpClient>& httpClient() const { return _client; }

    // Reply readers of the action catalogue: the object elements of a list (anything else: empty), and a
    // copy of an object (anything else: "Réponse du serveur invalide.").
    static std::vector<qv::Json> _maps(const qv::Json& value);
    static qv::Json _map(const qv::Json& value);

    static bool isSessionChangingAction(const QString& name);
    static bool isKestriveConfirmationAction(const QString& name);

    // --- Files: uploads, protected media and downloads; passkey and browser sign-in ---------------------
    // (native_api_media.cpp, native_api_sign_in.cpp)

    // A media path from a reply as an absolute address: an address with a scheme stays as it is, anything
    // else resolves under the base address.
    QUrl mediaUri(const QString& path) const;
    // Media that the server hands out only with the session cookie: under the base address's origin, in
    // one of the protected upload folders or one of the protected media endpoints.
    bool isProtectedMedia(const QString& path) const;

    // Uploads one file to "api/upload.php"; answers the stored media path.
    virtual QCoro::Task<QString> _upload(QString kind, QString filePath, QString fileField, UploadOptions options = {});
    // Uploads one file to "api/<endpoint>" after testing its size (1 byte to `sizeCap`).
    virtual QCoro::Task<qv::Json> _featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                                 std::function<bool()> shouldContinue = {});
    virtual QCoro::Task<GameActivityArtwork> _gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                                std::optional<QString> bannerPath,
                                                                std::optional<qint64> expectedUserId = std::nullopt,
                                                                std::function<bool()> shouldContinue = {});
    // Streams a protected file (session cookie, no redirect, status 200 only), at most `sizeCap` bytes.
    virtual QCoro::Task<QByteArray> _featureBytes(QUrl address, qint64 sizeCap,
                                                  std::optional<qint64> expectedUserId = std::nullopt,
                                                  std::function<bool()> shouldContinue = {});
    QCoro::Task<QByteArray> authenticatedMediaBytes(QString path, qint64 limit = defaultMediaBytesLimit);
    // Uploads a message's images, then its attachments, one at a time, then sends the message.
    QCoro::Task<void> sendMessageWithMedia(QvRoom room, QString body, QStringList attachmentFiles, QStringList imageFiles,
                                           std::optional<qint64> replyToMessageId, SendMediaOptions options = {});

    // A whole downloaded attachment; the session's client (and no redirect) for protected media.
    QCoro::Task<AttachmentDownload> downloadMediaFile(QString path, QString fileName);
    // A sticker image of the service in a new temporary folder; answers the file's path. The caller owns
    // the file and its folder.
    QCoro::Task<QString> downloadStickerImage(QString path);

    // The three actions of the passkey sign-in, and nothing else (std::invalid_argument otherwise).
    QCoro::Task<qv::Json> passkeyAuthAction(QString name, qv::Json fields, std::function<bool()> current);
    // Marks the session taken over from a passkey sign-in.
    void acceptNativePasskeySession();
    QCoro::Task<QUrl> startNativeDiscordLogin(QString nonce, int callbackPort);
    QCoro::Task<QvUser> completeNativeDiscordLogin(QString ticket, QString nonce, bool remember);
    QCoro::Task<QUrl> startNativeDiscordLink();
    QCoro::Task<QvUser> unlinkDiscord();
    // --- end of files and sign-in ---------------------------------------------------------------------

protected:
    static void _requireContinuation(const std::function<bool()>& shouldContinue);
    static std::optional<qv::Json> _responseMap(const QByteArray& body);

    std::shared_ptr<HttpClient> _client;
    QUrl _baseUri;
    std::shared_ptr<PersistentSessionCookieJar> _cookies;
    QString _csrfToken;
    QvServerWorkspace _workspace;
    qint64 _sessionGeneration = 0;
    bool _supportsServerRolePreview = false;
    bool _supportsServerTemplates = false;
    KestriveConfirmer _kestriveConfirmer;
};

// A client bound to one member: every action carries "expected_user_id" and goes through the parent's
// _action with a continuation that fails once the caller's predicate stops answering true or the parent's
// session generation moved.
class AccountFeatureApi : public NativeApi
{
    Q_OBJECT
public:
    AccountFeatureApi(NativeApi& parent, qint64 expectedUserId, std::function<bool()> continuation);

    QCoro::Task<qv::Json> action(QString name, qv::Json fields = qv::Json::object()) override;

    // Files through the parent, carrying this member's id and stopping with this client's continuation.
    QCoro::Task<QString> _upload(QString kind, QString filePath, QString fileField, UploadOptions options = {}) override;
    QCoro::Task<qv::Json> _featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                         std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<GameActivityArtwork> _gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                        std::optional<QString> bannerPath,
                                                        std::optional<qint64> expectedUserId = std::nullopt,
                                                        std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<QByteArray> _featureBytes(QUrl address, qint64 sizeCap, std::optional<qint64> expectedUserId = std::nullopt,
                                          std::function<bool()> shouldContinue = {}) override;

    qint64 expectedUserId() const { return _expectedUserId; }
    const std::function<bool()>& continuation() const { return _continuation; }
    NativeApi* parentApi() const { return _parent; }

private:
    QPointer<NativeApi> _parent;
    qint64 _expectedUserId;
    std::function<bool()> _continuation;
};
