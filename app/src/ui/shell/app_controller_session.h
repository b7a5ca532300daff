/*
 * Presents one AppController to the shell through the ShellSession interface, so the shell's
 * models can work without knowing the controller's type. Calls pass between two objects held as
 * guarded pointers: the controller, required at construction, and the call window's controller,
 * supplied later through setCallWindow. Plain state is read synchronously, while operations that
 * have to wait return a QCoro task.
 */
#pragma once
// The application controller as the shell sees it.
#include "ui/shell/shell_session.h"

#include <QPointer>

// Declared outside qv::shell on purpose: the same lines inside the namespace would declare
// different, unrelated types.
class AppController;
class CallWindowController;

namespace qv::shell {

class AppControllerSession final : public ShellSession {
    Q_OBJECT
public:
    explicit AppControllerSession(AppController& controller, QObject* parent = nullptr);

    ShellPhase phase() const override;
    std::optional<qint64> userId() const override;
    std::optional<QString> userTheme() const override;
    QString userDisplayName() const override;
    bool sessionRestoring() const override;
    QString startupError() const override;
    bool accountDeletionPending() const override;
    // Can be null. The sign-in card treats null as an unreachable server and throws instead of
    // dereferencing it.
    ServerClient* api() const override;
    qint64 sessionGeneration() const override;
    void setForeground(bool foreground) override;
    bool inCallOrVoiceChannel() const override;
    bool incomingCallRinging() const override;
    bool sending() const override;
    void refreshGameActivity() override;
    void loadResourceSaving() override;
    QString visibleError() const override;
    bool refreshing() const override;
    void refreshAll() override;
    void setMessageViewVisible(bool visible) override;

    bool serverWorkspaceEnabled() const override;
    std::optional<OpenRoom> openRoom() const override;
    std::optional<RoomLook> openRoomLook() const override;
    qint64 roomSelectionRevision() const override;
    void showServerOverview() override;
    QString presenceStatus() const override;
    QString userProfileColor() const override;
    std::optional<QString> userAvatarPath() const override;
    QCoro::Task<void> changePresence(QString status) override;
    bool backgroundResourceSavingActive() const override;
    // The call's own window: open while the call window's controller has one; it shows the dock popped out
    // (CallPopoutPage.qml), whose return button goes back through the home's model.
    void setCallWindow(CallWindowController* window);
    bool callWindowOpen() const override;
    QCoro::Task<void> openCallWindow(QObject* home) override;
    QCoro::Task<void> closeCallWindow() override;
    void focusCallWindow() override;
    // The notification centre's destinations.
    QCoro::Task<void> refreshAllAndWait() override;
    bool hasRoom(const QString& type, qint64 id) const override;
    bool selectRoomById(const QString& type, qint64 id) override;
    std::optional<qv::Json> communityEvent(qint64 id) const override;

    QCoro::Task<void> bootstrap() override;
    // Strings are taken by value because a coroutine keeps its own copies across suspensions,
    // whereas a reference could outlive the caller's string.
    QCoro::Task<void> login(QString email, QString password, bool remember) override;
    QCoro::Task<void> registerAccount(QString userName, QString email, QString password,
                                      QString invitationCode) override;
    QCoro::Task<void> loginWithDiscord(QString ticket, QString nonce, bool remember) override;
    QCoro::Task<void> loginWithPasskey(qv::Json reply) override;

private:
    // Not owned. QPointer turns null when the controller is destroyed, so test it before each use,
    // also after a suspension.
    QPointer<AppController> _controller;
    // Null until setCallWindow supplies a window, and null again once that object is destroyed.
    QPointer<CallWindowController> _callWindow;
};

} // namespace qv::shell
