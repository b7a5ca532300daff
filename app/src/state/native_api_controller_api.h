/*
 * Declares the implementation of the controller's API interface that works through one
 * ServerClient held for its whole life. Operations that return a QCoro::Task deliver their result,
 * or their error, when awaited. The session generation, the workspace, the passkey acceptance and
 * the session invalidation are plain calls that finish before they return. Code that needs more
 * than these operations can reach the same client through serverClient().
 */
#pragma once
// The controller's server operations over the real server client (transport and feature units), which it
// owns.
#include "state/controller_api.h"

#include <memory>

class NativeApiControllerApi : public ControllerApi
{
public:
    // Takes sole ownership of the client, so the caller must move it in and keeps no owning
    // handle. It is explicit so that a bare client pointer does not turn into a controller API by
    // accident.
    explicit NativeApiControllerApi(std::unique_ptr<ServerClient> client);
    ~NativeApiControllerApi() override;

    // Lends the client without giving up ownership: the pointer must not be deleted, nor kept
    // beyond the life of this object.
    ServerClient* serverClient() override { return _client.get(); }

    qint64 sessionGeneration() const override;
    QvServerWorkspace workspace() const override;
    QCoro::Task<std::optional<QvUser>> restoreSession() override;
    QCoro::Task<bool> hasSavedSession() override;
    QCoro::Task<QvUser> login(QString email, QString password, bool remember) override;
    QCoro::Task<QvUser> registerAccount(QString username, QString email, QString password,
                                        QString invitationCode) override;
    QCoro::Task<QvUser> completeNativeDiscordLogin(QString ticket, QString nonce, bool remember) override;
    void acceptNativePasskeySession() override;
    QCoro::Task<void> logout() override;
    void invalidateSession() override;
    QCoro::Task<void> clearLocalSession() override;
    QCoro::Task<QvRoomLists> roomLists() override;
    QCoro::Task<std::vector<QvMessage>> messages(QvRoom room) override;
    QCoro::Task<MapList> typingMembers(QvRoom room) override;
    QCoro::Task<void> markRoomRead(QvRoom room, qint64 lastMessageId) override;
    QCoro::Task<void> setTyping(QvRoom room, bool typing) override;
    QCoro::Task<void> sendMessageWithMedia(QvRoom room, QString body, QStringList attachments, QStringList images,
                                           std::optional<qint64> replyTo, SendMediaOptions options) override;
    QCoro::Task<MapList> voiceChannels() override;
    QCoro::Task<std::map<qint64, GroupCallPresence>> groupCallPresence() override;
    QCoro::Task<void> setPresence(QString status) override;
    QCoro::Task<MapList> directory() override;
    QCoro::Task<MapList> serverPosts() override;
    QCoro::Task<MapList> advertisements() override;
    QCoro::Task<MapList> communityEvents() override;
    QCoro::Task<MapList> stories() override;
    QCoro::Task<qv::Json> communityTeams() override;
    QCoro::Task<MapList> gallery() override;
    QCoro::Task<MapList> incomingCalls() override;
    QCoro::Task<void> leaveCall(qint64 callId) override;
    QCoro::Task<void> leaveVoiceChannel(qint64 channelId) override;
    QCoro::Task<QvUser> setGameActivity(std::optional<QString> activity, std::optional<QString> artworkKey,
                                        std::optional<qint64> steamAppId) override;

private:
    // Destroyed together with this object, which ends the validity of pointers handed out by
    // serverClient().
    std::unique_ptr<ServerClient> _client;
};
