#pragma once
// The state of the conversation view: it follows whatever room the controller has open (never selecting one),
// keeps the composer text in step with the room's draft, scrolls the list to the end when a room opens and
// after the member's own sends, and carries out the actions of the header, the cards and the poll.
// The list is `ConversationMessageModel`; QML holds layout only.
#include "core/clock.h"
#include "ui/conversations/conversation_message_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppController;
class QQuickWindow;
struct ComposerReply;

namespace qv::conversations {

class ConversationViewModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ConversationState)
    Q_PROPERTY(bool hasRoom READ hasRoom NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString roomName READ roomName NOTIFY changed)
    // "nsfw", "hash" (a public room) or "lock" (a private one).
    Q_PROPERTY(QString roomIcon READ roomIcon NOTIFY changed)
    Q_PROPERTY(bool privateRoom READ privateRoom NOTIFY changed)
    // The server a member profile opened from this room is scoped to: a public room's server, else 0.
    Q_PROPERTY(qint64 profileServerId READ profileServerId NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool callsEnabled READ callsEnabled NOTIFY changed)
    Q_PROPERTY(bool messagesEmpty READ messagesEmpty NOTIFY changed)
    Q_PROPERTY(QString typingText READ typingText NOTIFY changed)
    Q_PROPERTY(bool deliveryNoticeVisible READ deliveryNoticeVisible NOTIFY changed)
    Q_PROPERTY(QString replyLine READ replyLine NOTIFY changed)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(bool composerFocused READ composerFocused WRITE setComposerFocused NOTIFY changed)
    Q_PROPERTY(QString saveStatus READ saveStatus NOTIFY changed)
    Q_PROPERTY(bool saveStatusError READ saveStatusError NOTIFY changed)
    Q_PROPERTY(double messageFontSize READ messageFontSize NOTIFY changed)
    Q_PROPERTY(int roomRevision READ roomRevision NOTIFY changed)
    Q_PROPERTY(bool memberSignedIn READ memberSignedIn NOTIFY changed)
    Q_PROPERTY(qv::conversations::ConversationMessageModel* messages READ messages CONSTANT)
    // The controller the message dialogs (pickers, edit, reactions, translation) act through.
    Q_PROPERTY(QObject* controller READ controllerObject CONSTANT)

public:
    // Opens an address outside the application; false when nothing opened it.
    using LinkLauncher = std::function<bool(const QUrl&)>;
    // Runs `step` once after the next frame of the view's window.
    using FrameScheduler = std::function<void(std::function<void()> step)>;

    // The view made by QML: the controller of the conversation screens, the real clock, frames of the window
    // given to `attachWindow`.
    explicit ConversationViewModel(QObject* parent = nullptr);
    ConversationViewModel(AppController* controller, qv::Clock& clock, FrameScheduler frames, QObject* parent = nullptr);
    ~ConversationViewModel() override;
    // The controller the views made by QML follow; start-up hands it once.
    static void setDefaultController(AppController* controller);

    bool hasRoom() const;
    QString emptyText() const;
    QString roomName() const;
    QString roomIcon() const;
    bool privateRoom() const;
    qint64 profileServerId() const;
    bool muted() const;
    bool canSend() const;
    bool callsEnabled() const;
    bool messagesEmpty() const;
    QString typingText() const;
    bool deliveryNoticeVisible() const;
    QString replyLine() const;
    const QString& composerText() const { return _composerText; }
    void setComposerText(const QString& text);
    bool composerFocused() const { return _composerFocused; }
    void setComposerFocused(bool focused);
    QString saveStatus() const;
    bool saveStatusError() const;
    double messageFontSize() const;
    int roomRevision() const { return _roomRevision; }
    bool memberSignedIn() const;
    ConversationMessageModel* messages() { return &_messages; }
    QObject* controllerObject() const;
    const std::optional<qint64>& replyTargetId() const { return _replyId; }
    std::optional<ComposerReply> draftReply() const;

    // Compact header: below 760 wide, or a 14-point font scaled past 18 points. Narrow composer: below 700.
    Q_INVOKABLE static bool compactHeader(double width, double textScale);
    Q_INVOKABLE static bool narrowComposer(double width);

    Q_INVOKABLE void attachWindow(QObject* window);
    // The list's extent after its viewport changed (a message arrived, a card grew, the list moved).
    Q_INVOKABLE void listMetricsChanged(double extentAfter);
    // A scroll gesture of the member: the view stops moving the list by itself in this room.
    Q_INVOKABLE void userScrolled();

    Q_INVOKABLE void startReply(qint64 messageId);
    Q_INVOKABLE void cancelReply();
    Q_INVOKABLE void retrySave();
    Q_INVOKABLE void startCall(const QString& mediaType);
    Q_INVOKABLE void toggleRoomNotifications();
    Q_INVOKABLE void refresh();

    // The card's actions. Deleting is refused for a message neither own nor allowed by the admin role.
    Q_INVOKABLE void react(qint64 messageId, const QString& emoji);
    Q_INVOKABLE void togglePin(qint64 messageId);
    Q_INVOKABLE void toggleSaved(qint64 messageId);
    Q_INVOKABLE bool canDelete(qint64 messageId) const;
    Q_INVOKABLE void deleteMessage(qint64 messageId);
    Q_INVOKABLE void copyMessage(qint64 messageId);
    Q_INVOKABLE void votePoll(qint64 pollId, qint64 optionId);
    // A tapped link of a body: an invitation goes to the home's invitation handling, anything else to the
    // browser ("Impossible d’ouvrir ce lien." when that fails).
    Q_INVOKABLE void openLink(const QUrl& url);
    void setLinkLauncher(LinkLauncher launcher) { _launcher = std::move(launcher); }

    // --- what the composer row (composer/composer_model.h) changes here
    AppController* controller() const { return _controller; }
    // Text the program puts in the field: the draft store is not written.
    void setComposerTextQuietly(const QString& text);
    // The reply target, without writing the draft.
    void setReply(std::optional<ComposerReply> reply);
    // The member's message was handed over: the list follows it to its end.
    void followOwnSend() { scrollAfterOwnSend(); }

signals:
    void changed();
    void composerTextChanged();
    // Jump the list to its maximum scroll extent.
    void jumpToEnd();
    // A server or study invitation was tapped: its address.
    void invitationTapped(const QString& address);
    // A transient bar with this text.
    void notice(const QString& text);

private:
    void bind(AppController* controller);
    void onControllerChanged();
    void syncDraftForActiveRoom();
    void updateMessages();
    void scrollToNewestRoom();
    void scrollToBottomAfterRoomOpens(QString scope, int attempt);
    void scrollAfterOwnSend();
    void jumpAfterOwnSend();
    void afterNextFrame(std::function<void()> step);
    void persist(const QString& text);
    std::optional<QString> messageScope() const;
    const QvMessage* messageById(qint64 id) const;
    // Runs a controller operation; a server refusal becomes a notice while the view exists.
    void run(QCoro::Task<void> operation);

    QPointer<AppController> _controller;
    qv::Clock* _clock;
    FrameScheduler _frames;
    LinkLauncher _launcher;
    QPointer<QQuickWindow> _window;
    // Steps waiting for a window to draw their frame.
    std::vector<std::function<void()>> _waitingForWindow;
    ConversationMessageModel _messages;

    QString _composerText;
    bool _composerFocused = false;
    bool _suppressPersistence = false;
    bool _storeLoadedAtLastSync = false;
    QString _lastSyncedText;
    int _roomRevision = 0;
    std::optional<QString> _viewScopeKey;
    std::optional<QString> _lastSyncedRoomKey;
    std::optional<qint64> _replyId;
    QString _replyAuthor;
    QString _replyBody;

    std::optional<QString> _scrolledScope;
    std::optional<QString> _pendingScope;
    std::unique_ptr<qv::Timer> _openScrollTimer;
    qint64 _ownSendsSeen = 0;
    std::optional<QString> _followScope;
    bool _jumpScheduled = false;
    double _extentAfter = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace qv::conversations
