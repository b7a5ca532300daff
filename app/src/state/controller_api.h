#pragma once
// The server operations the application controller makes, named after the feature units' own. The
// production implementation forwards to the server client's units; tests script the replies. Failures are
// QvApiException.
#include "core/json.h"
#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "models/qv_user.h"
#include "models/server_workspace.h"
#include "services/api/action_types.h"
#include "services/api/native_api_media_types.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

class ServerClient;

class ControllerApi
{
public:
    using MapList = std::vector<qv::Json>;
    virtual ~ControllerApi() = default;

    // The server client itself (its transport and feature units), for the screens; none when the replies
    // are scripted.
    virtual ServerClient* serverClient() { return nullptr; }

    virtual qint64 sessionGeneration() const = 0;
    virtual QvServerWorkspace workspace() const = 0;

    // "me"; none when the server answers 401 or 419.
    virtual QCoro::Task<std::optional<QvUser>> restoreSession() = 0;
    // The cookie jar keeps a session for the server (a sign-in with "Rester connecté" on an earlier run);
    // false for a brand-new profile. When it cannot tell, it answers true.
    virtual QCoro::Task<bool> hasSavedSession() { co_return true; }
    virtual QCoro::Task<QvUser> login(QString email, QString password, bool remember) = 0;
    virtual QCoro::Task<QvUser> registerAccount(QString username, QString email, QString password,
                                                QString invitationCode) = 0;
    virtual QCoro::Task<QvUser> completeNativeDiscordLogin(QString ticket, QString nonce, bool remember) = 0;
    virtual void acceptNativePasskeySession() = 0;
    // "logout"; clears the local session whatever the outcome.
    virtual QCoro::Task<void> logout() = 0;
    virtual void invalidateSession() = 0;
    virtual QCoro::Task<void> clearLocalSession() = 0;

    virtual QCoro::Task<QvRoomLists> roomLists() = 0;
    virtual QCoro::Task<std::vector<QvMessage>> messages(QvRoom room) = 0;
    virtual QCoro::Task<MapList> typingMembers(QvRoom room) = 0;
    virtual QCoro::Task<void> markRoomRead(QvRoom room, qint64 lastMessageId) = 0;
    virtual QCoro::Task<void> setTyping(QvRoom room, bool typing) = 0;
    // Uploads the images, then the attachments, then sends the message: every file given reaches the server.
    virtual QCoro::Task<void> sendMessageWithMedia(QvRoom room, QString body, QStringList attachments,
                                                   QStringList images, std::optional<qint64> replyTo,
                                                   SendMediaOptions options) = 0;
    virtual QCoro::Task<MapList> voiceChannels() = 0;
    virtual QCoro::Task<std::map<qint64, GroupCallPresence>> groupCallPresence() = 0;
    virtual QCoro::Task<MapList> directory() = 0;
    virtual QCoro::Task<MapList> serverPosts() = 0;
    virtual QCoro::Task<MapList> advertisements() = 0;
    virtual QCoro::Task<MapList> communityEvents() = 0;
    virtual QCoro::Task<MapList> stories() = 0;
    virtual QCoro::Task<qv::Json> communityTeams() = 0;
    virtual QCoro::Task<MapList> gallery() = 0;

    // Used by the call engine and the game-activity service the controller creates.
    virtual QCoro::Task<MapList> incomingCalls() = 0;
    virtual QCoro::Task<void> leaveCall(qint64 callId) = 0;
    virtual QCoro::Task<void> leaveVoiceChannel(qint64 channelId) = 0;
    // "update_presence_status".
    virtual QCoro::Task<void> setPresence(QString status) = 0;
    virtual QCoro::Task<QvUser> setGameActivity(std::optional<QString> activity, std::optional<QString> artworkKey,
                                                std::optional<qint64> steamAppId) = 0;
};
