#pragma once

#include "standin_server/api_error.h"
#include "standin_server/standin_database.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv::standin {

struct StandinOptions
{
    // Folder of the SQLite file and of the uploaded files; created when missing.
    QString dataDir;
    // PBKDF2 work factor for new password records.
    int passwordIterations = 100000;
    qint64 chatImageMaxBytes = 10 * 1024 * 1024;
    qint64 chatAttachmentMaxBytes = 25 * 1024 * 1024;
    qint64 actionBodyMaxBytes = 1024 * 1024;
    // Wall clock in UTC; the system clock when not set.
    std::function<QDateTime()> now;
};

// One HTTP request as the service sees it. Header names are lower-case.
struct HttpRequest
{
    QByteArray method;
    QString path; // without the leading "/" and without the query
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct HttpReply
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // may hold several Set-Cookie
};

struct NewUser
{
    QString username;
    QString email;
    QString password;
};

// The stand-in's behaviour: the JSON actions of api/index.php, uploads to api/upload.php and protected
// media under uploads/. Independent of the socket layer so that it can be driven directly.
class StandinService
{
public:
    static constexpr const char* kSessionCookie = "quorvane_session";

    explicit StandinService(StandinOptions options);
    ~StandinService();

    HttpReply handle(const HttpRequest& request);

    // Direct access for seeding and tests.
    StandinDatabase& database() { return *_db; }
    qint64 createUser(const NewUser& user);
    void setPassword(qint64 userId, const QString& password);
    std::optional<qint64> userIdByUsername(const QString& username);
    qint64 createPublicRoom(const QString& name, qint64 createdBy, bool isDefault = false);
    qint64 createPrivateRoom(const QList<qint64>& members, const QString& groupName = {});
    qint64 addMessage(qint64 roomId, qint64 authorId, const QString& body);
    QString nowText() const;

private:
    struct Session
    {
        qint64 id;
        qint64 userId;
        QString csrf;
    };
    struct Room
    {
        qint64 id;
        QString type;
        QString name;
        bool isGroup;
        QString accessMode;
        bool isDefault;
        std::optional<qint64> createdBy;
        QString createdAt;
    };
    struct ActionReply
    {
        int status = 200;
        Json body = Json::object();
        QList<QByteArray> setCookies;
    };
    struct ActionContext
    {
        const HttpRequest& request;
        const Json& body;
        std::optional<Session> session;
        ActionReply reply;
    };
    using Handler = void (StandinService::*)(ActionContext&);
    struct ActionSpec
    {
        Handler handler;
        bool needsSession;
        bool needsCsrf;
    };

    HttpReply handleAction(const HttpRequest& request);
    HttpReply handleUpload(const HttpRequest& request);
    HttpReply handleMedia(const HttpRequest& request);
    // GET updates/windows/native/latest.json: the update manifest of the build the client runs.
    HttpReply handleUpdateManifest(const HttpRequest& request);

    std::optional<Session> sessionOf(const HttpRequest& request);
    QByteArray sessionCookie(const QString& token, bool persistent) const;
    QByteArray clearedSessionCookie() const;
    void openSession(ActionContext& ctx, qint64 userId, bool persistent);
    void closeRequestSession(const HttpRequest& request);

    // Actions.
    void actionMe(ActionContext& ctx);
    void actionLogin(ActionContext& ctx);
    void actionRegister(ActionContext& ctx);
    void actionLogout(ActionContext& ctx);
    void actionRooms(ActionContext& ctx);
    void actionPublicChannelDetails(ActionContext& ctx);
    void actionGroupDetails(ActionContext& ctx);
    void actionMessages(ActionContext& ctx);
    void actionSendMessage(ActionContext& ctx);
    void actionMarkRoomRead(ActionContext& ctx);
    void actionSetTyping(ActionContext& ctx);
    void actionTypingMembers(ActionContext& ctx);
    void actionDirectory(ActionContext& ctx);
    void actionEmptyList(ActionContext& ctx);
    void actionCommunityTeams(ActionContext& ctx);

    // Rooms and messages.
    std::optional<Room> roomById(qint64 id);
    bool canRead(const Room& room, qint64 userId);
    Room requireRoom(const QString& type, qint64 id, qint64 userId);
    Json roomJson(const Room& room, qint64 viewerId);
    Json messageJson(const QSqlQuery& row, qint64 viewerId);
    Json messageJsonById(qint64 messageId, qint64 viewerId);
    Json userJson(qint64 userId, bool self);
    bool requireKestriveConsent(ActionContext& ctx, const QString& scope, const QString& text);

    QDateTime now() const;
    QString sessionExpiry(bool persistent) const;

    StandinOptions _options;
    std::unique_ptr<StandinDatabase> _db;
    QHash<QString, ActionSpec> _actions;
    // Typing marks: room id → member id → until when.
    QHash<qint64, QHash<qint64, QDateTime>> _typing;
};

} // namespace qv::standin
