#pragma once
// What the shell reads and calls of the application state. The application controller is adapted to it
// (app_controller_session.h); tests and the preview tool give their own.
#include "core/json.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ServerClient;

namespace qv::shell {

enum class ShellPhase { starting, signedOut, signedIn };

class ShellSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ShellPhase phase() const = 0;
    virtual std::optional<qint64> userId() const = 0;
    virtual std::optional<QString> userTheme() const = 0;
    virtual QString userDisplayName() const = 0;
    virtual bool sessionRestoring() const = 0;
    // The start-up error (server unreachable while restoring) as a French key the start-up page translates,
    // empty when none.
    virtual QString startupError() const = 0;
    virtual bool accountDeletionPending() const = 0;
    // The server client of the current session; may be null before the controller has one.
    virtual ServerClient* api() const = 0;
    // The server client's session generation (moves with each sign-in and sign-out).
    virtual qint64 sessionGeneration() const = 0;
    virtual void setForeground(bool foreground) = 0;
    // The call manager holds a call or a voice channel.
    virtual bool inCallOrVoiceChannel() const = 0;
    // A call is ringing for the member.
    virtual bool incomingCallRinging() const = 0;
    // A message send is in flight.
    virtual bool sending() const = 0;
    // The application came back to the front while signed in: the game activity is scanned again.
    virtual void refreshGameActivity() = 0;
    // Starts loading the saved resource-saving preference without waiting for it (the root view's first
    // set-up step): until then the hidden window polls as if saving were on.
    virtual void loadResourceSaving() = 0;
    // The last error of a server call for the member (a failed refresh among them), empty when none.
    virtual QString visibleError() const = 0;
    // A full refresh runs.
    virtual bool refreshing() const = 0;
    // Starts a full refresh without waiting for it.
    virtual void refreshAll() = 0;
    // Whether the open room's message list is on screen: only then are its messages marked read.
    virtual void setMessageViewVisible(bool visible) = 0;

    // --- the home window
    // The open room as the home follows it: id, type ("private", "public"…), and whether it is a forum.
    struct OpenRoom {
        qint64 id = 0;
        QString type;
        bool forum = false;
    };
    // How the open room shows itself: its name, its profile colour, the presence of the member of a private
    // conversation (empty otherwise) and its picture path as the server gave it.
    struct RoomLook {
        QString name;
        QString profileColor;
        QString presenceStatus;
        std::optional<QString> avatarPath;
    };
    virtual bool serverWorkspaceEnabled() const { return false; }
    virtual std::optional<OpenRoom> openRoom() const { return std::nullopt; }
    virtual std::optional<RoomLook> openRoomLook() const { return std::nullopt; }
    // Bumped by every room selection.
    virtual qint64 roomSelectionRevision() const { return 0; }
    // Leaves an open private conversation for the servers' overview.
    virtual void showServerOverview() {}
    // The member's presence status, profile colour and picture path ("offline", empty and none when signed out).
    virtual QString presenceStatus() const { return QStringLiteral("offline"); }
    virtual QString userProfileColor() const { return {}; }
    virtual std::optional<QString> userAvatarPath() const { return std::nullopt; }
    // Sends the member's new presence; a refusal is thrown as QvApiException.
    virtual QCoro::Task<void> changePresence(QString /*status*/) { co_return; }
    // Resource saving is on and the window hidden: the section page's animations stop.
    virtual bool backgroundResourceSavingActive() const { return false; }
    // The call sits in its own window; the call window opens, closes and comes to the front.
    virtual bool callWindowOpen() const { return false; }
    // `home`: the home window's model, whose return action the call window's dock uses.
    virtual QCoro::Task<void> openCallWindow(QObject* home)
    {
        (void)home;
        co_return;
    }
    virtual QCoro::Task<void> closeCallWindow() { co_return; }
    virtual void focusCallWindow() {}
    // --- the notification centre's destinations
    // A full refresh of the member's data, awaited.
    virtual QCoro::Task<void> refreshAllAndWait() { co_return; }
    // Whether the member's rooms of `type` ("private" or public) hold `id`.
    virtual bool hasRoom(const QString& /*type*/, qint64 /*id*/) const { return false; }
    // Selects that room (not awaited); false when the member does not have it.
    virtual bool selectRoomById(const QString& /*type*/, qint64 /*id*/) { return false; }
    // The community event of this id as the server gave it, none when it is gone.
    virtual std::optional<qv::Json> communityEvent(qint64 /*id*/) const { return std::nullopt; }

    virtual QCoro::Task<void> bootstrap() = 0;
    virtual QCoro::Task<void> login(QString email, QString password, bool remember) = 0;
    virtual QCoro::Task<void> registerAccount(QString userName, QString email, QString password,
                                              QString invitationCode) = 0;
    virtual QCoro::Task<void> loginWithDiscord(QString ticket, QString nonce, bool remember) = 0;
    virtual QCoro::Task<void> loginWithPasskey(qv::Json reply) = 0;

signals:
    void changed();
    // The call manager changed (call, voice channel, ringing call).
    void callsChanged();
};

} // namespace qv::shell
