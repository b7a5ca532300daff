/*
 * Keeps the conversation view in step with the app controller and sends the member's actions back
 * to it. A change in the controller or its composer syncs the draft, refreshes the message rows,
 * considers a scroll to the end, then emits changed. Text typed here goes the other way, through
 * persist, and _lastSyncedText tells the two directions apart. Scrolling is tracked by message
 * scope and happens after a rendered frame, so the list can lay out new rows first. Actions run as
 * coroutines whose API and call errors come back as notices.
 */
#include "ui/conversations/conversation_view_model.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "core/detached_task.h"
#include "core/log.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "state/invitation_links.h"
#include "state/message_composer_controller.h"
#include "ui/conversations/conversation_text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickWindow>

namespace qv::conversations {

namespace {

// A QPointer, so it turns null when the controller is destroyed. A view model built after that
// starts without a controller instead of holding a dead one.
QPointer<AppController>& defaultController()
{
    static QPointer<AppController> controller;
    return controller;
}

constexpr qint64 kOpenScrollRetryMs = 120;
// Counted from attempt 0, so a room that stays open and untouched gets four jumps, at attempts 0,
// 1, 2 and 3, each later one a retry delay plus a frame after the one before.
constexpr int kOpenScrollAttempts = 3;

// The type is part of the key, so that a public and a private room with the same id, "public:7"
// and "private:7", keep apart.
QString roomKeyOf(const QvRoom& room)
{
    return room.type() + QLatin1Char(':') + QString::number(room.id());
}

} // namespace

void ConversationViewModel::setDefaultController(AppController* controller)
{
    defaultController() = controller;
}

ConversationViewModel::ConversationViewModel(QObject* parent)
    : ConversationViewModel(defaultController().data(), qv::Clock::system(), {}, parent)
{
}

// The clock is kept by address and must outlive the view model. An empty frame scheduler means
// that steps wait for the attached window's own frames.
ConversationViewModel::ConversationViewModel(AppController* controller, qv::Clock& clock, FrameScheduler frames,
                                             QObject* parent)
    : QObject(parent), _clock(&clock), _frames(std::move(frames))
{
    // The texts are looked up when read, so a language change needs just this signal to make the
    // view read them again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ConversationViewModel::changed);
    bind(controller);
}

// The typing notice is started detached because a destructor cannot wait for it. It is skipped
// without a session.
ConversationViewModel::~ConversationViewModel()
{
    *_alive = false;
    if (_openScrollTimer)
        _openScrollTimer->stop();
    if (_controller && _controller->session())
        startDetached(_controller->setTyping(false));
}

void ConversationViewModel::bind(AppController* controller)
{
    _controller = controller;
    if (!_controller)
        return;
    connect(_controller, &AppController::changed, this, &ConversationViewModel::onControllerChanged);
    MessageComposerController& composer = _controller->composer();
    connect(&composer, &MessageComposerController::changed, this, &ConversationViewModel::onControllerChanged);
    connect(&composer.deliveryNotice(), &MessageDeliveryNotice::changed, this, &ConversationViewModel::changed);
    // Takes the revision as already seen, so that a message sent before this view existed does not
    // cause a scroll at the first change.
    _ownSendsSeen = _controller->ownSendRevision();
    syncDraftForActiveRoom();
    updateMessages();
    // Started after the first sync, which may therefore see a store that is not ready. A later
    // composer change signal then makes syncDraftForActiveRoom read the draft again.
    startQuietly(composer.initialize(), "draft store", lcUi());
    scrollToNewestRoom();
}

// --- what the view shows

bool ConversationViewModel::hasRoom() const
{
    return _controller && _controller->currentRoom().has_value();
}

// A refresh error wins over the loading text, so a retry in progress does not hide it while it is
// still set.
QString ConversationViewModel::emptyText() const
{
    if (!_controller)
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Aucune discussion disponible.")));
    if (_controller->refreshError())
        return *_controller->refreshError();
    if (_controller->refreshing())
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Chargement des discussions…")));
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Aucune discussion disponible.")));
}

QString ConversationViewModel::roomName() const
{
    return hasRoom() ? _controller->currentRoom()->name() : QString();
}

QString ConversationViewModel::roomIcon() const
{
    if (!hasRoom())
        return QString();
    const QvRoom& room = *_controller->currentRoom();
    if (room.type() == u"private")
        return QStringLiteral("lock");
    return room.isNsfw() ? QStringLiteral("nsfw") : QStringLiteral("hash");
}

bool ConversationViewModel::privateRoom() const
{
    return hasRoom() && _controller->currentRoom()->type() == u"private";
}

// Gives 0 for no room, for a room that is not public and for a public room without a server.
qint64 ConversationViewModel::profileServerId() const
{
    if (!hasRoom() || _controller->currentRoom()->type() != u"public")
        return 0;
    return _controller->currentRoom()->serverId().value_or(0);
}

bool ConversationViewModel::muted() const
{
    return hasRoom() && _controller->currentRoom()->notificationsMuted();
}

bool ConversationViewModel::canSend() const
{
    return hasRoom() && _controller->currentRoom()->canSend();
}

bool ConversationViewModel::callsEnabled() const
{
    return _controller && !_controller->callManager().call();
}

bool ConversationViewModel::messagesEmpty() const
{
    return !_controller || _controller->messages().empty();
}

QString ConversationViewModel::typingText() const
{
    const auto text = [](const QString& key, const QVariantMap& params) {
        return AppLanguage::current().text(key, params);
    };
    return _controller ? typingLabel(_controller->typingMembers(), text) : QString();
}

bool ConversationViewModel::deliveryNoticeVisible() const
{
    return hasRoom() && _controller->composer().deliveryNotice().visibleFor(*_controller->currentRoom());
}

// The quoted body goes through messagePreview, so a reply to a message of several lines still
// takes one line.
QString ConversationViewModel::replyLine() const
{
    if (!_replyId)
        return QString();
    const AppLanguage& language = AppLanguage::current();
    return language.text(QStringLiteral(QV_TR_KEY("Réponse à {name} · {message}")),
                         {{QStringLiteral("name"), _replyAuthor},
                          {QStringLiteral("message"),
                           messagePreview(_replyBody, language.text(QStringLiteral(QV_TR_KEY("Message sans texte"))))}});
}

// The first state that applies wins: storage error, then saving, then loading. The error is a
// translation key, not finished text. An empty result means there is nothing to report.
QString ConversationViewModel::saveStatus() const
{
    if (!_controller)
        return QString();
    MessageComposerController& composer = _controller->composer();
    if (const auto error = composer.storageError())
        return AppLanguage::current().text(*error);
    if (composer.saving())
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Sauvegarde du brouillon…")));
    if (!composer.isReady())
        return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Chargement du brouillon…")));
    return QString();
}

bool ConversationViewModel::saveStatusError() const
{
    return _controller && _controller->composer().storageError().has_value();
}

bool ConversationViewModel::memberSignedIn() const
{
    return _controller && _controller->user() && _controller->user()->id() > 0;
}

double ConversationViewModel::messageFontSize() const
{
    return _controller ? _controller->messageFontSize() : 14.0;
}

// The second test follows the text size: 14 at a scale of 1.25 is 17.5 and keeps the wide header,
// while a scale of 1.3 gives 18.2 and compacts it at any width.
bool ConversationViewModel::compactHeader(double width, double textScale)
{
    return width < 760 || 14.0 * textScale > 18.0;
}

bool ConversationViewModel::narrowComposer(double width)
{
    return width < 700;
}

std::optional<ComposerReply> ConversationViewModel::draftReply() const
{
    if (!_replyId)
        return std::nullopt;
    return ComposerReply{*_replyId, _replyAuthor, _replyBody};
}

std::optional<QString> ConversationViewModel::messageScope() const
{
    return _controller ? _controller->activeMessageScope() : std::nullopt;
}

// The result points into the controller's list, so use it at once and do not keep it across a
// change of messages. A non-null result also proves that there is a controller, which togglePin,
// toggleSaved and canDelete rely on.
const QvMessage* ConversationViewModel::messageById(qint64 id) const
{
    if (!_controller)
        return nullptr;
    for (const QvMessage& message : _controller->messages())
        if (message.id() == id)
            return &message;
    return nullptr;
}

// --- following the controller

void ConversationViewModel::onControllerChanged()
{
    syncDraftForActiveRoom();
    updateMessages();
    scrollToNewestRoom();
    // The revision is marked as seen even when the send belongs to another scope, so returning to
    // that room later does not scroll for an old send.
    if (_controller && _controller->ownSendRevision() != _ownSendsSeen) {
        _ownSendsSeen = _controller->ownSendRevision();
        if (_controller->ownSendScope() && _controller->ownSendScope() == messageScope())
            scrollAfterOwnSend();
    }
    // Comes last, so that listeners read the synced draft and the new rows.
    emit changed();
}

void ConversationViewModel::updateMessages()
{
    if (!_controller || !_controller->currentRoom()) {
        _messages.clear();
        return;
    }
    AppController* controller = _controller;
    ConversationMessageModel::Context context;
    context.scope = messageScope().value_or(QString());
    context.privateRoom = privateRoom();
    context.memberIsAdmin = controller->user() && controller->user()->isAdmin();
    // The transport is looked up whenever the function is called, not once here.
    context.media = [controller](const QString& path) { return qvMediaImageProvider(controller->server().transport(), path); };
    _messages.setMessages(controller->messages(), context);
}

// Decides whether the composer takes over the stored draft or keeps what the member is typing. It
// runs at every controller change, so most of the work is in finding reasons to leave the text
// alone.
void ConversationViewModel::syncDraftForActiveRoom()
{
    if (!_controller)
        return;
    const std::optional<QvRoom>& room = _controller->currentRoom();
    const std::optional<QString> roomKey = room ? std::optional<QString>(roomKeyOf(*room)) : std::nullopt;
    const QString user = _controller->user() ? QString::number(_controller->user()->id()) : QStringLiteral("null");
    // User, session generation and room together, such as "7:2|private:41". A new session of the
    // same user in the same room therefore counts as a new scope too.
    const QString viewKey = user + QLatin1Char(':') + QString::number(_controller->server().transport().sessionGeneration())
        + QLatin1Char('|') + roomKey.value_or(QStringLiteral("null"));
    const bool scopeChanged = viewKey != _viewScopeKey;
    if (scopeChanged) {
        _followScope.reset();
        _viewScopeKey = viewKey;
        ++_roomRevision;
        // Forgets the load state of the former scope, so it cannot stand for the new one.
        _storeLoadedAtLastSync = false;
    }
    MessageComposerController& composer = _controller->composer();
    const ComposerDraft draft = room ? composer.draftFor(*room) : ComposerDraft();
    // Same scope, same room, and the store has not become ready since the last sync: the draft is
    // taken only if the composer is idle, meaning unfocused, unedited since that sync and
    // different from the stored text. If the store has just become ready, this block is passed and
    // the draft is read once more.
    if (!scopeChanged && roomKey == _lastSyncedRoomKey && (_storeLoadedAtLastSync || !composer.isReady())) {
        const bool idle = !_composerFocused && _composerText == _lastSyncedText && draft.text() != _lastSyncedText;
        if (!idle)
            return;
    }
    _lastSyncedRoomKey = roomKey;
    _storeLoadedAtLastSync = composer.isReady();
    const QString text = room ? _controller->draftFor(*room) : QString();
    // A listener that writes text back during the signal reaches persist, which returns at this
    // flag. Loading a draft thus does not save it again.
    _suppressPersistence = true;
    if (_composerText != text) {
        _composerText = text;
        emit composerTextChanged();
    }
    _lastSyncedText = text;
    _suppressPersistence = false;
    if (draft.reply()) {
        _replyId = draft.reply()->id;
        _replyAuthor = draft.reply()->author;
        _replyBody = draft.reply()->body;
    } else {
        // Author and body keep their old values. draftReply and replyLine test _replyId first, so
        // these are not shown or saved.
        _replyId.reset();
    }
}

void ConversationViewModel::setComposerText(const QString& text)
{
    if (text == _composerText)
        return;
    _composerText = text;
    emit composerTextChanged();
    persist(text);
}

// Marks the text as synced before comparing, so persist later sees nothing new in it and no save
// starts. Use setComposerText for text the member typed.
void ConversationViewModel::setComposerTextQuietly(const QString& text)
{
    _lastSyncedText = text;
    if (text == _composerText)
        return;
    _composerText = text;
    emit composerTextChanged();
}

// Changes the reply in memory without saving a draft, unlike startReply and cancelReply.
void ConversationViewModel::setReply(std::optional<ComposerReply> reply)
{
    if (reply) {
        _replyId = reply->id;
        _replyAuthor = reply->author;
        _replyBody = reply->body;
    } else {
        _replyId.reset();
    }
    emit changed();
}

void ConversationViewModel::setComposerFocused(bool focused)
{
    if (focused == _composerFocused)
        return;
    _composerFocused = focused;
    emit changed();
}

void ConversationViewModel::persist(const QString& text)
{
    // The second test skips text that came from the store or was already handed over for saving.
    if (_suppressPersistence || text == _lastSyncedText)
        return;
    // Set before the save starts, not once it succeeds. A failed save is therefore not repeated
    // for the same text by this method; retrySave does that.
    _lastSyncedText = text;
    if (hasRoom())
        run(_controller->saveDraft(*_controller->currentRoom(), text, draftReply()));
}

// --- scrolling

void ConversationViewModel::attachWindow(QObject* window)
{
    // Any object that is not a QQuickWindow gives null here, which detaches the view; later steps
    // are queued again.
    _window = qobject_cast<QQuickWindow*>(window);
    if (!_window)
        return;
    // The queue is emptied before its steps are passed on, because afterNextFrame may itself
    // append to it.
    auto waiting = std::move(_waitingForWindow);
    _waitingForWindow.clear();
    for (auto& step : waiting)
        afterNextFrame(std::move(step));
}

// Runs a step after a frame by one of three routes: the injected scheduler, the attached window,
// or the queue that attachWindow empties.
void ConversationViewModel::afterNextFrame(std::function<void()> step)
{
    // The step holds no share of _alive. Once the view model is gone the lock fails and the step,
    // which uses this, is not run.
    std::weak_ptr<bool> alive = _alive;
    auto guarded = [alive, step = std::move(step)] {
        if (alive.lock())
            step();
    };
    if (_frames) {
        _frames(std::move(guarded));
        return;
    }
    if (!_window) {
        _waitingForWindow.push_back(std::move(guarded));
        return;
    }
    // One frame later, on this thread whatever the render loop.
    connect(_window, &QQuickWindow::afterFrameEnd, this, guarded,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Asks for a frame, since an idle window may draw none and the step would then wait
    // indefinitely.
    _window->update();
}

// Starts the opening scroll once per scope. While the messages are empty nothing is recorded, so
// the controller change that brings them starts it.
void ConversationViewModel::scrollToNewestRoom()
{
    const std::optional<QString> scope = messageScope();
    if (!hasRoom() || _controller->messages().empty() || !scope)
        return;
    if (scope == _scrolledScope || scope == _pendingScope)
        return;
    _pendingScope = scope;
    scrollToBottomAfterRoomOpens(*scope, 0);
}

void ConversationViewModel::scrollToBottomAfterRoomOpens(QString scope, int attempt)
{
    afterNextFrame([this, scope, attempt] {
        // The pending scope changes when the member scrolls or another room begins its own scroll,
        // and either ends this chain of attempts.
        if (_pendingScope != scope)
            return;
        if (!hasRoom() || messageScope() != scope) {
            _pendingScope.reset();
            return;
        }
        emit jumpToEnd();
        // The scope counts as scrolled only after the last attempt. The earlier jumps are repeated
        // because the list may still grow as its cards are laid out.
        if (attempt >= kOpenScrollAttempts) {
            _scrolledScope = scope;
            _pendingScope.reset();
            return;
        }
        if (!_openScrollTimer) {
            _openScrollTimer = _clock->createTimer();
        }
        _openScrollTimer->stop();
        // The old connection carries the former scope and attempt number. Left in place, it would
        // fire together with the new one and the chains would multiply.
        disconnect(_openScrollTimer.get(), &qv::Timer::timeout, this, nullptr);
        connect(_openScrollTimer.get(), &qv::Timer::timeout, this,
                [this, scope, attempt] { scrollToBottomAfterRoomOpens(scope, attempt + 1); });
        _openScrollTimer->start(kOpenScrollRetryMs);
    });
}

// The followed scope stays set after the jump, so later growth of the list, reported by
// listMetricsChanged, is followed too until the member scrolls or the view scope changes.
void ConversationViewModel::scrollAfterOwnSend()
{
    const std::optional<QString> scope = messageScope();
    if (!scope)
        return;
    _followScope = scope;
    jumpAfterOwnSend();
}

void ConversationViewModel::jumpAfterOwnSend()
{
    // One jump waits at a time: several metric reports before the next frame lead to a single
    // step.
    if (_jumpScheduled || !_followScope || _followScope != messageScope())
        return;
    _jumpScheduled = true;
    afterNextFrame([this] {
        _jumpScheduled = false;
        // Tested again because the room or the scroll position may have changed during the frame.
        // A remainder of half a unit or less counts as the end, which also stops a jump's own
        // metric report from causing another.
        if (_followScope && _followScope == messageScope() && _extentAfter > 0.5)
            emit jumpToEnd();
    });
}

void ConversationViewModel::listMetricsChanged(double extentAfter)
{
    _extentAfter = extentAfter;
    jumpAfterOwnSend();
}

// The member's scroll overrides both automatic ones. Marking the scope as scrolled keeps the next
// controller change from starting the opening scroll again; clearing the pending scope ends a step
// already waiting for a frame, and the timer stop ends a delayed one.
void ConversationViewModel::userScrolled()
{
    _followScope.reset();
    _scrolledScope = messageScope();
    _pendingScope.reset();
    if (_openScrollTimer)
        _openScrollTimer->stop();
}

// --- actions

QObject* ConversationViewModel::controllerObject() const
{
    return _controller.data();
}

void ConversationViewModel::run(QCoro::Task<void> operation)
{
    // The operation and the view are parameters, not captures: a coroutine keeps its parameters in
    // its own frame, whereas captures would go with this lambda when run returns. The QPointer
    // lets the operation outlive the view, in which case its error gives no notice.
    auto guarded = [](QCoro::Task<void> inner, QPointer<ConversationViewModel> view) -> QCoro::Task<void> {
        try {
            co_await inner;
        } catch (const QvApiException& error) {
            if (view)
                emit view->notice(error.message());
        } catch (const CallException& error) {
            if (view)
                emit view->notice(QString::fromStdString(error.what()));
        }
    };
    startQuietly(guarded(std::move(operation), QPointer<ConversationViewModel>(this)), "conversation action", lcUi());
}

// Ignored for an unknown message and while a send is in progress, so the reply does not change
// under a message on its way.
void ConversationViewModel::startReply(qint64 messageId)
{
    const QvMessage* message = messageById(messageId);
    if (!message || (_controller && _controller->sending()))
        return;
    _replyId = message->id();
    _replyAuthor = message->author();
    _replyBody = message->body();
    // Saves directly because the text is unchanged and persist would skip it, losing the new
    // reply.
    if (hasRoom())
        run(_controller->saveDraft(*_controller->currentRoom(), _composerText, draftReply()));
    emit changed();
}

void ConversationViewModel::cancelReply()
{
    if (!_controller || _controller->sending())
        return;
    _replyId.reset();
    // Written with no reply at once; otherwise the next draft sync could bring the cancelled one
    // back.
    if (hasRoom())
        run(_controller->saveDraft(*_controller->currentRoom(), _composerText, std::nullopt));
    emit changed();
}

void ConversationViewModel::retrySave()
{
    // Goes round persist, whose comparison already counts this text as saved.
    if (hasRoom())
        run(_controller->saveDraft(*_controller->currentRoom(), _composerText, draftReply()));
}

void ConversationViewModel::startCall(const QString& mediaType)
{
    if (hasRoom() && (mediaType == u"audio" || mediaType == u"video"))
        run(_controller->startCall(*_controller->currentRoom(), mediaType));
}

void ConversationViewModel::toggleRoomNotifications()
{
    if (_controller)
        run(_controller->toggleRoomNotifications());
}

void ConversationViewModel::refresh()
{
    if (_controller)
        run(_controller->refreshMessages(false));
}

void ConversationViewModel::react(qint64 messageId, const QString& emoji)
{
    if (_controller && !emoji.isEmpty())
        run(_controller->reactToMessage(messageId, emoji));
}

void ConversationViewModel::togglePin(qint64 messageId)
{
    // The pinned state passed on is the one the controller's list has now, not the one the card
    // was drawn with.
    if (const QvMessage* message = messageById(messageId))
        run(_controller->togglePin(messageId, message->pinned()));
}

void ConversationViewModel::toggleSaved(qint64 messageId)
{
    if (const QvMessage* message = messageById(messageId))
        run(_controller->toggleSavedMessage(*message));
}

bool ConversationViewModel::canDelete(qint64 messageId) const
{
    const QvMessage* message = messageById(messageId);
    return message && (message->own() || (_controller->user() && _controller->user()->isAdmin()));
}

// Repeats the permission test, so a call for a message that has gone or may not be deleted does
// nothing.
void ConversationViewModel::deleteMessage(qint64 messageId)
{
    if (canDelete(messageId))
        run(_controller->deleteMessage(messageId));
}

void ConversationViewModel::copyMessage(qint64 messageId)
{
    const QvMessage* message = messageById(messageId);
    if (!message)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(message->body());
    emit notice(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Message copié."))));
}

void ConversationViewModel::votePoll(qint64 pollId, qint64 optionId)
{
    if (_controller)
        run(_controller->votePoll(pollId, optionId));
}

void ConversationViewModel::openLink(const QUrl& url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    // Without anyone handling invitations here (no invitation scope), they open in the browser too.
    const bool scope = receivers(SIGNAL(invitationTapped(QString))) > 0;
    // Both conditions are needed: a listener for invitations and an address that parses as a study
    // or server invitation. Any other link goes to the launcher below.
    if (scope && (parseStudyInvite(address) || parseServerInvite(address))) {
        emit invitationTapped(address);
        return;
    }
    // A launcher that has been set replaces the desktop service, and its result decides on the
    // failure notice in the same way.
    const bool opened = _launcher ? _launcher(url) : QDesktopServices::openUrl(url);
    if (!opened)
        emit notice(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Impossible d’ouvrir ce lien."))));
}

} // namespace qv::conversations
