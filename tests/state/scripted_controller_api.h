/*
 * Gives the controller an in-memory ControllerApi and the test a set of controls over it. The two
 * sides meet in shared state: queue() and setDefault() fill the script that next() reads, send()
 * appends to the call record and the held list, and the release methods empty that list. Session
 * changes are modelled by a plain counter, and the workspace follows the last room list reply.
 */
#pragma once
// A server for the application controller whose replies the test scripts per action: a value, a failure, or
// a reply held until the test releases it. Every call is recorded with the fake clock's time.
#include "core/clock.h"
#include "core/json.h"
#include "core/shared_future.h"
#include "services/api/qv_api_exception.h"
#include "state/controller_api.h"

#include <deque>
#include <map>
#include <vector>

namespace qv::test {

// Nothing here is locked, so scripting, calling and releasing belong on one thread.
class ScriptedControllerApi : public ControllerApi
{
public:
    // The kind decides which members matter: json for a value, message and status for a failure,
    // none of them for a held reply.
    struct Reply
    {
        enum class Kind { value, failure, held } kind = Kind::value;
        Json json = Json::object();
        QString message;
        // Empty for a failure that came with no HTTP status, as when the server cannot be reached.
        std::optional<int> status;

        static Reply of(Json json) { return Reply{Kind::value, std::move(json), {}, {}}; }
        static Reply fail(int status, QString message = QStringLiteral("Erreur du serveur."))
        {
            return Reply{Kind::failure, Json::object(), std::move(message), status};
        }
        static Reply failWithoutStatus(QString message = QStringLiteral("Serveur injoignable."))
        {
            return Reply{Kind::failure, Json::object(), std::move(message), std::nullopt};
        }
        static Reply held() { return Reply{Kind::held, Json::object(), {}, {}}; }
    };
    // One recorded operation; fields holds its arguments without the action name.
    struct Call
    {
        QString action;
        Json fields;
        // Read from the clock given to the constructor, so calls made without advancing a fake
        // clock share the same time.
        qint64 atMs = 0;
    };

    // The clock is kept by reference and must outlive this object.
    explicit ScriptedControllerApi(Clock& clock) : _clock(clock) {}

    // The next call of `action` gets `reply` (queued replies are used in order before the default).
    void queue(const QString& action, Reply reply) { _queued[action].push_back(std::move(reply)); }
    // Replaces any earlier default, leaves queued replies in place, and serves later calls until
    // it is replaced.
    void setDefault(const QString& action, Reply reply) { _defaults[action] = std::move(reply); }
    // Completes the oldest held call of `action`; false when none is held.
    bool release(const QString& action, Json json = Json::object());
    // The failure always carries a status here; failWithoutStatus() covers the other case for
    // replies scripted in advance.
    bool releaseFailure(const QString& action, int status, QString message = QStringLiteral("Erreur du serveur."));
    int heldCount(const QString& action) const;

    // Refers to the live record: a later call may reallocate the vector and invalidate references
    // to its elements.
    const std::vector<Call>& calls() const { return _calls; }
    int count(const QString& action) const;
    // The actions called, in order, leaving out those in `ignored`.
    QStringList actions(const QStringList& ignored = {}) const;
    // Forgets only the record; scripted replies and held calls remain, so a held call can still be
    // released afterwards.
    void clearCalls() { _calls.clear(); }

    // Meant for comparison: a value that differs from one read earlier shows that the session
    // changed in between.
    qint64 sessionGeneration() const override { return _generation; }
    QvServerWorkspace workspace() const override { return _workspace; }

    QCoro::Task<std::optional<QvUser>> restoreSession() override;
    // Whether the profile keeps a session from an earlier run (true unless the test says otherwise).
    bool savedSession = true;
    // Answered straight from the field, so it is neither recorded nor scriptable through queue().
    QCoro::Task<bool> hasSavedSession() override { co_return savedSession; }
    QCoro::Task<QvUser> login(QString email, QString password, bool remember) override;
    QCoro::Task<QvUser> registerAccount(QString username, QString email, QString password,
                                        QString invitationCode) override;
    QCoro::Task<QvUser> completeNativeDiscordLogin(QString ticket, QString nonce, bool remember) override;
    // Only the counter moves; no action is sent or recorded.
    void acceptNativePasskeySession() override { ++_generation; }
    QCoro::Task<void> logout() override;
    void invalidateSession() override { ++_generation; }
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
    QCoro::Task<MapList> directory() override;
    QCoro::Task<MapList> serverPosts() override;
    QCoro::Task<MapList> advertisements() override;
    QCoro::Task<MapList> communityEvents() override;
    QCoro::Task<MapList> stories() override;
    QCoro::Task<Json> communityTeams() override;
    QCoro::Task<MapList> gallery() override;
    QCoro::Task<MapList> incomingCalls() override;
    QCoro::Task<void> leaveCall(qint64 callId) override;
    QCoro::Task<void> leaveVoiceChannel(qint64 channelId) override;
    QCoro::Task<QvUser> setGameActivity(std::optional<QString> activity, std::optional<QString> artworkKey,
                                        std::optional<qint64> steamAppId) override;
    QCoro::Task<void> setPresence(QString status) override;

private:
    // A call waiting for the test, with the future its send() is suspended on.
    struct Held
    {
        QString action;
        SharedFuture<Json> reply;
    };

    // Common route for the operations that need a scripted reply.
    QCoro::Task<Json> send(QString action, Json fields = Json::object());
    QCoro::Task<MapList> list(QString action, const char* key, Json fields = Json::object());
    Reply next(const QString& action);

    Clock& _clock;
    qint64 _generation = 1;
    // Default-constructed until roomLists() gets its first reply.
    QvServerWorkspace _workspace;
    std::map<QString, std::deque<Reply>> _queued;
    std::map<QString, Reply> _defaults;
    // Kept in call order, which is what makes the first match in release() the oldest one.
    std::vector<Held> _held;
    std::vector<Call> _calls;
};

} // namespace qv::test
