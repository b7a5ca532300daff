#pragma once
// The state of the signed-in home window: the selected section, the private conversation on screen, the
// room selection it follows, whether the open room's messages are really on screen, the member's presence,
// the call overlays, and the binding of study mode to the signed-in account with its invitations. Made by
// the root view when the home is shown and destroyed when it goes; every change of the application state
// reaches it as new arguments (`ShellSession::changed`).
#include "core/clock.h"
#include "ui/shell/shell_session.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HomeNotifications;
class NativeServerInvites;
class ServerInviteHandling;
class StudyModeService;

namespace qv::shell {

class HomePageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int section READ section NOTIFY changed)
    // The sections in rail and bottom-bar order: {section, label, bottomLabel, icon}.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool studyEnabled READ studyEnabled NOTIFY changed)
    Q_PROPERTY(bool serverWorkspace READ serverWorkspace NOTIFY changed)
    Q_PROPERTY(bool privateConversationShown READ privateConversationShown NOTIFY changed)
    Q_PROPERTY(bool conversationVisible READ conversationVisible NOTIFY changed)
    // The room area of the chat page: "conversation", "select" (a private room open in room mode) or "forum".
    Q_PROPERTY(QString roomArea READ roomArea NOTIFY changed)
    Q_PROPERTY(QString forumKey READ forumKey NOTIFY changed)
    Q_PROPERTY(int paneWidth READ paneWidth NOTIFY changed)
    Q_PROPERTY(QString presenceStatus READ presenceStatus NOTIFY changed)
    Q_PROPERTY(QStringList presenceChoices READ presenceChoices CONSTANT)
    // The signed-in member's id, 0 while nobody is signed in.
    Q_PROPERTY(qint64 userId READ userId NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString profileColor READ profileColor NOTIFY changed)
    Q_PROPERTY(QUrl avatarSource READ avatarSource NOTIFY changed)
    // The open room's face: {name, profileColor, presenceStatus, avatarSource}; empty without a room.
    Q_PROPERTY(QVariantMap conversation READ conversation NOTIFY changed)
    Q_PROPERTY(QString pendingStudyInvite READ pendingStudyInvite NOTIFY changed)
    // The invitations of this home (host tokens and links clicked in conversations) and their preview.
    Q_PROPERTY(QObject* serverInvites READ serverInvitesObject CONSTANT)
    Q_PROPERTY(bool incomingCall READ incomingCall NOTIFY changed)
    Q_PROPERTY(bool activeCall READ activeCall NOTIFY changed)
    Q_PROPERTY(bool callWindowOpen READ callWindowOpen NOTIFY changed)
    Q_PROPERTY(bool callDockCollapsed READ callDockCollapsed NOTIFY changed)
    // The main window's palette (the member's theme), which the call window opened beside it follows.
    Q_PROPERTY(QVariant palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(bool animationsStopped READ animationsStopped NOTIFY changed)
    // A short notice (a refused presence change, a call window that would not open); empty when none.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The notification centre of the signed-in account and its bell.
    Q_PROPERTY(QObject* notifications READ notificationsObject CONSTANT)
public:
    using FrameScheduler = std::function<void(std::function<void()>)>;
    // The avatar's picture address for a server path: the image provider's, or empty.
    using AvatarSource = std::function<QUrl(const QString&)>;

    static constexpr qint64 noticeMs = 4000;
    // A French key; the notice is shown in the interface language.
    static const QString callWindowFailedMessage;

    HomePageModel(ShellSession* session, StudyModeService* study, FrameScheduler afterFrame, Clock& clock,
                  QObject* parent = nullptr);
    ~HomePageModel() override;

    void setAvatarSource(AvatarSource source) { _avatarSource = std::move(source); }
    // The host's pending invitation tokens: listened to from now on, looked at after the first frame,
    // after each new token, after an account change and at each resume; study tokens open the study
    // section, any other token the invitation preview. Released with the home.
    void startServerInvites(std::unique_ptr<NativeServerInvites> invites);
    // The application came back to the foreground.
    void applicationResumed();

    int section() const { return _section; }
    QVariantList sections() const;
    QString title() const;
    bool studyEnabled() const;
    bool serverWorkspace() const;
    bool privateConversationShown() const;
    bool conversationVisible() const;
    // What the home hands to `setMessageViewVisible`.
    bool messageListVisible() const;
    QString roomArea() const;
    QString forumKey() const;
    int paneWidth() const;
    QString presenceStatus() const;
    QStringList presenceChoices() const;
    qint64 userId() const;
    QString userName() const;
    QString profileColor() const;
    QUrl avatarSource() const;
    QVariantMap conversation() const;
    QString pendingStudyInvite() const { return _pendingStudyInvite.value_or(QString()); }
    ServerInviteHandling* serverInvites() const { return _serverInvites; }
    QObject* serverInvitesObject() const;
    bool incomingCall() const;
    bool activeCall() const;
    bool callWindowOpen() const;
    bool callDockCollapsed() const { return _callDockCollapsed; }
    QVariant palette() const { return _palette; }
    void setPalette(const QVariant& palette);
    bool animationsStopped() const;
    QString notice() const { return _notice; }
    int contextDialogCount() const { return _contextDialogCount; }
    HomeNotifications* notifications() const { return _notifications; }
    QObject* notificationsObject() const;

    // Narrow-window rules (below 780 logical pixels).
    Q_INVOKABLE bool isNarrow(double width) const;
    Q_INVOKABLE bool drawerAvailable() const { return conversationVisible(); }
    // With eight destinations only the selected one shows its label.
    Q_INVOKABLE bool bottomLabelShown(int section) const;

    Q_INVOKABLE void selectSection(int section);
    // Shows the room the controller has open: section 1 with the private conversation, else section 0.
    Q_INVOKABLE void openConversation();
    Q_INVOKABLE void setPresence(const QString& status);
    Q_INVOKABLE void toggleCallDock();
    Q_INVOKABLE void setCallPopout(bool open);
    Q_INVOKABLE void focusCallWindow();
    Q_INVOKABLE void refreshAll();
    // A dialog that hides the message list opened or closed.
    Q_INVOKABLE void contextDialogOpened();
    Q_INVOKABLE void contextDialogClosed();

    QCoro::Task<void> changePresence(QString status);
    QCoro::Task<void> callPopout(bool open);
    // Opens the study section for an invitation link or code.
    QCoro::Task<void> openStudyInvite(QString text);
    // The study page joined the class of `token`: it is cleared when it is still the pending one.
    Q_INVOKABLE void studyInviteHandled(const QString& token);

signals:
    void changed();
    void noticeChanged();
    void paletteChanged();
    // Ctrl/Meta+K or the top bar's search button.
    void globalSearchRequested();

private:
    void observeConversation();
    void argumentsChanged();
    void studyChanged();
    void syncMessageViewVisibility();
    void scheduleVisibilitySync();
    void showNotice(const QString& text);
    bool privateRoomOpen(std::optional<qint64> id = std::nullopt) const;
    // The image provider's address of a server picture path; empty for none.
    QUrl pictureOf(const std::optional<QString>& path) const;

    void serverInviteFinished();

    QPointer<ShellSession> _session;
    ServerInviteHandling* _serverInvites = nullptr;
    QPointer<StudyModeService> _study;
    FrameScheduler _afterFrame;
    Clock& _clock;
    AvatarSource _avatarSource;
    int _section = 0;
    bool _privateConversationOpen = false;
    std::optional<qint64> _privateConversationId;
    qint64 _selectionRevision = 0;
    std::optional<QString> _pendingStudyInvite;
    bool _callDockCollapsed = false;
    qint64 _homeAccount = 0;
    std::optional<qint64> _boundUser;
    qint64 _boundGeneration = -1;
    int _contextDialogCount = 0;
    QString _notice;
    QVariant _palette;
    std::unique_ptr<Timer> _noticeTimer;
    // Shared with the work scheduled after a frame: false once the home is gone.
    std::shared_ptr<bool> _shown = std::make_shared<bool>(true);
    HomeNotifications* _notifications = nullptr;
};

} // namespace qv::shell
