/*
 * Answers the shell from plain public fields, so a test stages a state by writing them and reads
 * counters and lists to see what the shell asked for. Writing a field is silent; signIn, signOut,
 * select and a successful changePresence also emit changed. Password, registration and Discord
 * sign-ins add a line to calls and then wait on reply. Completing reply only ends the call: the
 * phase stays as it was until the test calls signIn.
 */
#pragma once
// An application state for the shell's tests: phase and member set by the test, sign-in calls recorded and
// answered by the test.
#include "core/shared_future.h"
#include "services/api/qv_api_exception.h"
#include "ui/shell/shell_session.h"

#include <QStringList>

namespace qv::test {

class FakeShellSession : public qv::shell::ShellSession {
public:
    using Phase = qv::shell::ShellPhase;
    Phase phaseValue = Phase::signedOut;
    std::optional<qint64> id;
    std::optional<QString> theme;
    QString name;
    bool restoring = false;
    QString error;
    bool deleting = false;
    // Not owned, and null unless the test sets it; whoever sets it must keep the client alive as
    // long as the session uses it.
    ServerClient* client = nullptr;
    // Stays at 1 through signIn and signOut; a test that needs a new generation changes it by
    // hand.
    qint64 generation = 1;
    bool inCall = false;
    bool ringing = false;
    bool sendingMessage = false;
    int gameActivityRefreshes = 0;
    int resourceSavingLoads = 0;
    QString shownError;
    bool refreshRunning = false;
    int fullRefreshes = 0;
    // Empty until the shell first calls the setter, which tells "never called" apart from "set to
    // false".
    std::optional<bool> messageViewVisible;
    // One text per sign-in call, in order, with the arguments separated by spaces, such as
    // "discord TK N0nce-of-the-attempt-1234 false".
    QStringList calls;
    int bootstraps = 0;
    std::optional<bool> foreground;
    // Completed by the test to end the pending sign-in call.
    qv::SharedFuture<void> reply;

    Phase phase() const override { return phaseValue; }
    std::optional<qint64> userId() const override { return id; }
    std::optional<QString> userTheme() const override { return theme; }
    QString userDisplayName() const override { return name; }
    bool sessionRestoring() const override { return restoring; }
    QString startupError() const override { return error; }
    bool accountDeletionPending() const override { return deleting; }
    ServerClient* api() const override { return client; }
    qint64 sessionGeneration() const override { return generation; }
    void setForeground(bool value) override { foreground = value; }
    bool inCallOrVoiceChannel() const override { return inCall; }
    bool incomingCallRinging() const override { return ringing; }
    bool sending() const override { return sendingMessage; }
    void refreshGameActivity() override { ++gameActivityRefreshes; }
    void loadResourceSaving() override { ++resourceSavingLoads; }
    QString visibleError() const override { return shownError; }
    bool refreshing() const override { return refreshRunning; }
    void refreshAll() override { ++fullRefreshes; }
    void setMessageViewVisible(bool visible) override { messageViewVisible = visible; }

    // --- the home window
    bool workspace = false;
    std::optional<OpenRoom> room;
    qint64 selectionRevision = 0;
    int overviews = 0;
    QString presence = QStringLiteral("online");
    QStringList presenceSent;
    // Thrown by the next presence change when set.
    std::optional<QvApiException> presenceRefusal;
    bool callWindow = false;
    bool callWindowFails = false;

    std::optional<RoomLook> look;
    bool resourceSavingHidden = false;

    bool serverWorkspaceEnabled() const override { return workspace; }
    std::optional<OpenRoom> openRoom() const override { return room; }
    // The look is reported only while a room is open, so a test has to set both fields.
    std::optional<RoomLook> openRoomLook() const override { return room ? look : std::nullopt; }
    bool backgroundResourceSavingActive() const override { return resourceSavingHidden; }
    qint64 roomSelectionRevision() const override { return selectionRevision; }
    void showServerOverview() override
    {
        // Counted on every call, but only a private conversation is closed; a room of another type
        // stays open. Neither the selection revision nor changed is touched.
        ++overviews;
        if (room && room->type == QLatin1String("private"))
            room.reset();
    }
    QString presenceStatus() const override { return presence; }
    QCoro::Task<void> changePresence(QString status) override
    {
        // Recorded before the refusal is checked, so a refused status appears in presenceSent
        // while presence keeps its old value. The refusal is not cleared by being thrown: later
        // changes fail too until the test resets it.
        presenceSent << status;
        if (presenceRefusal)
            throw *presenceRefusal;
        presence = status;
        emit changed();
        co_return;
    }
    bool callWindowOpen() const override { return callWindow; }
    QCoro::Task<void> openCallWindow(QObject*) override
    {
        // Thrown inside the coroutine, so the caller meets it when awaiting the task, and
        // callWindow stays false.
        if (callWindowFails)
            throw std::runtime_error("no window");
        callWindow = true;
        co_return;
    }
    QCoro::Task<void> closeCallWindow() override
    {
        callWindow = false;
        co_return;
    }
    // The member selects a room (the controller bumps its selection counter).
    void select(qint64 id, QString type, bool forum = false)
    {
        room = OpenRoom{id, std::move(type), forum};
        ++selectionRevision;
        emit changed();
    }

    void signIn(qint64 userId, QString userName, std::optional<QString> userTheme = {})
    {
        // The fields are all set before changed is emitted, so listeners see the complete member.
        // Leaving out the theme clears an earlier one.
        phaseValue = Phase::signedIn;
        id = userId;
        name = std::move(userName);
        theme = std::move(userTheme);
        emit changed();
    }
    void signOut()
    {
        // Clears the member's id and name only; theme, room and the recorded calls stay.
        phaseValue = Phase::signedOut;
        id.reset();
        name.clear();
        emit changed();
    }

    QCoro::Task<void> bootstrap() override
    {
        ++bootstraps;
        co_return;
    }
    QCoro::Task<void> login(QString email, QString password, bool remember) override
    {
        calls << QStringLiteral("login %1 %2 %3").arg(email, password, remember ? "true" : "false");
        co_await waitReply();
    }
    QCoro::Task<void> registerAccount(QString userName, QString email, QString password, QString code) override
    {
        calls << QStringLiteral("register %1 %2 %3 %4").arg(userName, email, password, code);
        co_await waitReply();
    }
    QCoro::Task<void> loginWithDiscord(QString ticket, QString nonce, bool remember) override
    {
        calls << QStringLiteral("discord %1 %2 %3").arg(ticket, nonce, remember ? "true" : "false");
        co_await waitReply();
    }
    QCoro::Task<void> loginWithPasskey(qv::Json reply) override
    {
        // Unlike the other sign-ins this one finishes at once. The parameter hides the member of
        // the same name, so the recorded JSON is the passkey answer.
        calls << QStringLiteral("passkey %1").arg(QString::fromStdString(reply.dump()));
        co_return;
    }

private:
    QCoro::Task<void> waitReply()
    {
        // The local copy keeps a pending call on the future that was current when it began, even
        // if the test assigns a new one to reply meanwhile.
        const qv::SharedFuture<void> pending = reply;
        co_await pending;
    }
};

} // namespace qv::test
