/*
 * Turns session changes and the member's choices into one section, an optional private
 * conversation and the flag that tells the session whether its messages are on screen. Session
 * changes enter through argumentsChanged, which follows a new room selection and, when the user or
 * session generation differs, drops account-bound state and rebinds study mode and notifications
 * after a frame. Choices enter through selectSection and openConversation. Getters that depend on
 * the session read it on demand, so a state change has to be followed by the changed signal.
 * Session and study pointers may be null, and coroutines test a StaleGuard before touching the
 * model after a wait.
 */
#include "ui/shell/home_page_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "state/invitation_links.h"
#include "services/api/qv_api_exception.h"
#include "services/native_channels/native_server_invites.h"
#include "services/api/server_client.h"
#include "services/preferences/study_mode_service.h"
#include "state/notifications/notification_center_controller.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/notifications/home_notifications.h"
#include "ui/servers/server_invite_handling.h"
#include "ui/servers/server_screens.h"
#include "ui/shell/home_look.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

namespace qv::shell {

// Holds the translation key, not the shown text: callPopout looks it up in the current language at
// the moment the failure is shown.
const QString HomePageModel::callWindowFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’ouvrir la mini-fenêtre d’appel."));

namespace {

const QString privateType = QStringLiteral("private");

// Sections without a case of their own, sectionWelcome among them, fall through to the house icon.
QString sectionIcon(int section)
{
    switch (section) {
    case sectionChat: return QStringLiteral("chat");
    case sectionPrivate: return QStringLiteral("mail");
    case sectionCommunity: return QStringLiteral("rack");
    case sectionGallery: return QStringLiteral("photo");
    case sectionAdvertising: return QStringLiteral("megaphone");
    case sectionSettings: return QStringLiteral("gear");
    case sectionStudy: return QStringLiteral("school");
    default: return QStringLiteral("house");
    }
}

} // namespace

// Session and study may both be null. The deferred work holds QPointers, because the home can be
// destroyed before the frame it waits for.
HomePageModel::HomePageModel(ShellSession* session, StudyModeService* study, FrameScheduler afterFrame,
                             Clock& clock, QObject* parent)
    : QObject(parent), _session(session), _study(study), _afterFrame(std::move(afterFrame)), _clock(clock)
{
    // Runs before any signal is connected, so a room already selected decides the first section
    // without an emission.
    observeConversation();
    _boundUser = _session ? _session->userId() : std::nullopt;
    // The bound user and generation are the baseline argumentsChanged compares with; -1 stands for
    // having no session.
    _boundGeneration = _session ? _session->sessionGeneration() : -1;
    _homeAccount = _boundUser.value_or(0);
    scheduleVisibilitySync();
    {
        // The notification centre of this account, started after the first frame.
        HomeNotifications::Hooks hooks;
        // The hooks hold a guarded pointer, so one called after the session is gone answers as if
        // signed out: false, no user, generation -1 or a null transport.
        const QPointer<ShellSession> session(_session);
        hooks.signedIn = [session] { return session && session->phase() == ShellPhase::signedIn; };
        hooks.userId = [session] { return session ? session->userId() : std::nullopt; };
        hooks.sessionGeneration = [session] { return session ? session->sessionGeneration() : qint64(-1); };
        hooks.transport = [session]() -> ApiTransport* {
            return session && session->api() ? &session->api()->transport() : nullptr;
        };
        hooks.backgroundSaving = [session] { return session && session->backgroundResourceSavingActive(); };
        hooks.privateProtected = [] { return QvStreamerMode::instance().protects(QvStreamerMode::Private); };
        // This lambda is a coroutine, and its capture lives in the closure rather than in the
        // coroutine frame, so the stored hook must stay alive until the returned task ends.
        hooks.refreshAll = [session]() -> QCoro::Task<void> {
            if (session)
                co_await session->refreshAllAndWait();
        };
        hooks.hasRoom = [session](const QString& type, qint64 id) { return session && session->hasRoom(type, id); };
        hooks.selectRoom = [session](const QString& type, qint64 id) {
            return session && session->selectRoomById(type, id);
        };
        hooks.communityEvent = [session](qint64 id) {
            return session ? session->communityEvent(id) : std::nullopt;
        };
        const QPointer<HomePageModel> self(this);
        hooks.selectSection = [self](int section) {
            if (self)
                self->selectSection(section);
        };
        hooks.openConversation = [self] {
            if (self)
                self->openConversation();
        };
        // Shares the _shown flag, which the destructor turns false, and is parented to this model,
        // which therefore deletes it.
        _notifications = new HomeNotifications(std::move(hooks), _shown, _clock, this);
        // The privateProtected hook reads streamer mode when called, so a switch of that mode has
        // to trigger a new evaluation here.
        connect(&QvStreamerMode::instance(), &QvStreamerMode::changed, _notifications,
                &HomeNotifications::sessionChanged);
        // A notification dialog that covers the messages counts like any other context dialog, so
        // the open and close signals must come in pairs.
        connect(_notifications, &HomeNotifications::hidingDialogChanged, this,
                [this](bool open) { open ? contextDialogOpened() : contextDialogClosed(); });
        _notifications->create();
        _afterFrame([notifications = QPointer<HomeNotifications>(_notifications)] {
            if (notifications)
                notifications->start();
        });
    }
    if (_study) {
        const QPointer<HomePageModel> self(this);
        // Reads _homeAccount when the frame has passed instead of capturing it, so an account
        // change in between binds the newer account.
        _afterFrame([self] {
            if (self && self->_study)
                startQuietly(self->_study->setAccount(self->_homeAccount), "study mode binding", lcUi());
        });
        connect(_study, &StudyModeService::changed, this, &HomePageModel::studyChanged);
    }
    if (_session) {
        // The general signal may bring a new account or room and takes the full path; call changes
        // leave both alone and just make the properties be read again.
        connect(_session, &ShellSession::changed, this, &HomePageModel::argumentsChanged);
        connect(_session, &ShellSession::callsChanged, this, &HomePageModel::changed);
    }
    {
        ServerInviteHandling::Hooks hooks;
        const QPointer<ShellSession> session(_session);
        const QPointer<HomePageModel> self(this);
        hooks.userId = [session] { return session ? session->userId() : std::nullopt; };
        hooks.sessionGeneration = [session] { return session ? session->sessionGeneration() : qint64(-1); };
        hooks.signedIn = [session] { return session && session->phase() == ShellPhase::signedIn; };
        hooks.openStudyInvite = [self](QString text) -> QCoro::Task<void> {
            if (self)
                co_await self->openStudyInvite(std::move(text));
        };
        // An opened invitation leads to the chat section, whose selection also asks the session
        // for the server overview.
        hooks.inviteOpened = [self] {
            if (self)
                self->selectSection(sectionChat);
        };
        hooks.inviteFinished = [self] {
            if (self)
                self->serverInviteFinished();
        };
        hooks.access = [] { return ServerScreens::instance().access(); };
        // Copied, not moved, since this model keeps scheduling its own work through _afterFrame.
        hooks.afterFrame = _afterFrame;
        _serverInvites = new ServerInviteHandling(std::move(hooks), this);
    }
}

// The flag falls first, so that anything sharing it sees the home as gone while the helpers are
// shut down. The helpers themselves are children and are deleted later by the QObject base.
HomePageModel::~HomePageModel()
{
    *_shown = false;
    _notifications->dispose();
    _serverInvites->stop();
    // Calls the session directly because syncMessageViewVisibility does nothing once _shown is
    // false; without this the session would go on treating the messages as visible.
    if (_session)
        _session->setMessageViewVisible(false);
    if (_study)
        _study->releaseAccount(_homeAccount);
    // The call window is the home window's: it goes with it (a failure changes nothing more).
    if (_session && _session->callWindowOpen())
        qv::startQuietly(_session->closeCallWindow(), "call window", lcUi());
}

// Handles each session change in a fixed order: room selection, account change, then the two
// helpers, and last the signal that makes the view read the finished state.
void HomePageModel::argumentsChanged()
{
    observeConversation();
    const std::optional<qint64> user = _session ? _session->userId() : std::nullopt;
    const qint64 generation = _session ? _session->sessionGeneration() : -1;
    // The generation is compared as well as the user, so the same member signing in again (user 5,
    // generation 3 to 4) still counts as a new session.
    if (user != _boundUser || generation != _boundGeneration) {
        // Another account or a new session under the same home: nothing of the previous one stays.
        _boundUser = user;
        _boundGeneration = generation;
        // Kept before _homeAccount is overwritten, because study mode must release the old
        // account: going from 5 to 7 releases 5 here and binds 7 after the frame.
        const qint64 previous = _homeAccount;
        _homeAccount = user.value_or(0);
        _pendingStudyInvite.reset();
        if (_study)
            _study->releaseAccount(previous);
        // The study page belongs to the released account, so the home falls back to chat.
        if (_section == sectionStudy)
            _section = sectionChat;
        _notifications->create();
        const QPointer<HomePageModel> self(this);
        // Captures the user and generation it was scheduled for. If the account changes again
        // before the frame, this callback finds a mismatch and leaves the work to the later one.
        _afterFrame([self, user, generation] {
            if (!self || !self->_session || self->_session->phase() != ShellPhase::signedIn ||
                self->_session->userId() != user || self->_session->sessionGeneration() != generation)
                return;
            self->_notifications->start();
            if (self->_study)
                startQuietly(self->_study->setAccount(self->_homeAccount), "study mode binding", lcUi());
            self->syncMessageViewVisibility();
        });
    }
    // A new member or session closes an open invitation preview and looks at the host's tokens again.
    _serverInvites->accountChanged();
    _notifications->sessionChanged();
    emit changed();
}

// Defined here because the header only forward-declares HomeNotifications, and converting to
// QObject* needs the complete type.
QObject* HomePageModel::notificationsObject() const
{
    return _notifications;
}

// Moves the section only when the selection revision has changed. With a room open at revision 3,
// a member who goes to the gallery stays there through later session changes that still report 3.
// It emits nothing itself; argumentsChanged does so afterwards.
void HomePageModel::observeConversation()
{
    if (!_session)
        return;
    const qint64 previous = _selectionRevision;
    _selectionRevision = _session->roomSelectionRevision();
    const std::optional<ShellSession::OpenRoom> room = _session->openRoom();
    if (previous != _selectionRevision && room) {
        // A newly selected room wins over the current section: a private one leads to the private
        // section and any other to chat, and a waiting study invitation is dropped.
        const bool isPrivate = room->type == privateType;
        _privateConversationOpen = isPrivate;
        _privateConversationId = isPrivate ? std::optional<qint64>(room->id) : std::nullopt;
        _section = isPrivate ? sectionPrivate : sectionChat;
        _pendingStudyInvite.reset();
    } else if (_privateConversationOpen && !privateRoomOpen(_privateConversationId)) {
        // The private room was closed or replaced without a new selection to follow, so the
        // conversation is forgotten while the section stays as it is.
        _privateConversationOpen = false;
        _privateConversationId.reset();
    } else {
        return;
    }
    scheduleVisibilitySync();
}

// Without an id any private room matches; with one, the open room must be that very conversation.
bool HomePageModel::privateRoomOpen(std::optional<qint64> id) const
{
    const std::optional<ShellSession::OpenRoom> room = _session ? _session->openRoom() : std::nullopt;
    return room && room->type == privateType && (!id || room->id == *id);
}

// If study mode goes off while its section is shown, selectSection moves to chat and emits changed
// itself, hence the single emit in the other branch.
void HomePageModel::studyChanged()
{
    if (studyEnabled() || _section != sectionStudy)
        emit changed();
    else
        selectSection(sectionChat);
}

// Ignores out-of-range numbers, calls after the home is gone, and the study section while study
// mode is off. Choosing a section also closes the private conversation, even when the section is
// the private one; openConversation is the way to show it.
void HomePageModel::selectSection(int section)
{
    if (!*_shown || section < 0 || section > sectionWelcome)
        return;
    if (section == sectionStudy && !studyEnabled())
        return;
    if (section != sectionChat) {
        // The focused field lets go of the keyboard.
        if (QWindow* window = QGuiApplication::focusWindow()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->activeFocusItem())
                quick->activeFocusItem()->setFocus(false);
        }
    }
    // Called before the fields below are written, so that if the session reports a change at once
    // and observeConversation picks a section, this choice still has the last word.
    if (section == sectionChat && _session)
        _session->showServerOverview();
    _privateConversationOpen = false;
    _privateConversationId.reset();
    // Kept for the study section because openStudyInvite stores the token just before selecting
    // it.
    if (section != sectionStudy)
        _pendingStudyInvite.reset();
    _section = section;
    emit changed();
    syncMessageViewVisibility();
}

// Unlike observeConversation it ignores the revision, so it can bring back a room that was already
// open after the member went to another section. With no room open it ends in chat.
void HomePageModel::openConversation()
{
    if (!*_shown || !_session)
        return;
    const std::optional<ShellSession::OpenRoom> room = _session->openRoom();
    const bool isPrivate = room && room->type == privateType;
    _privateConversationOpen = isPrivate;
    _privateConversationId = isPrivate ? std::optional<qint64>(room->id) : std::nullopt;
    _pendingStudyInvite.reset();
    _section = isPrivate ? sectionPrivate : sectionChat;
    emit changed();
    syncMessageViewVisibility();
}

// The stored id must still match the session's open room, so a stale flag cannot show another
// member's conversation.
bool HomePageModel::privateConversationShown() const
{
    return _section == sectionPrivate && _privateConversationOpen && privateRoomOpen(_privateConversationId);
}

bool HomePageModel::conversationVisible() const
{
    return _section == sectionChat || privateConversationShown();
}

// Stricter than conversationVisible: with private room 12 open in the chat section the page shows
// the "select" area, so this is false although conversationVisible is true. One open context
// dialog is enough to make it false too.
bool HomePageModel::messageListVisible() const
{
    return conversationVisible() && !(_section == sectionChat && privateRoomOpen()) && _contextDialogCount == 0;
}

void HomePageModel::syncMessageViewVisibility()
{
    if (*_shown && _session)
        _session->setMessageViewVisible(messageListVisible());
}

// Waits for a frame so the session hears about visibility after the view has had a chance to show
// the new state; the value is computed then, not now.
void HomePageModel::scheduleVisibilitySync()
{
    const QPointer<HomePageModel> self(this);
    _afterFrame([self] {
        if (self)
            self->syncMessageViewVisibility();
    });
}

// A count rather than a flag, because dialogs can overlap: with two open, closing one leaves 1 and
// the list stays hidden.
void HomePageModel::contextDialogOpened()
{
    ++_contextDialogCount;
    syncMessageViewVisibility();
}

void HomePageModel::contextDialogClosed()
{
    // A close without a matching open stops at 0; a negative count would keep messageListVisible
    // false, since it tests for exactly 0.
    if (_contextDialogCount > 0)
        --_contextDialogCount;
    syncMessageViewVisibility();
}

QVariantList HomePageModel::sections() const
{
    QVariantList list;
    const bool workspace = serverWorkspace();
    // Order and membership come from homeSectionOrder, so turning study mode on or off changes the
    // list itself.
    for (const int section : homeSectionOrder(studyEnabled())) {
        QVariantMap entry;
        entry[QStringLiteral("section")] = section;
        entry[QStringLiteral("label")] = homeSectionLabel(section, workspace);
        entry[QStringLiteral("bottomLabel")] = homeBottomLabel(section, workspace);
        entry[QStringLiteral("icon")] = sectionIcon(section);
        list.append(entry);
    }
    return list;
}

QString HomePageModel::title() const
{
    return homeSectionLabel(_section, serverWorkspace());
}

bool HomePageModel::studyEnabled() const
{
    return _study && _study->enabled();
}

bool HomePageModel::serverWorkspace() const
{
    return _session && _session->serverWorkspaceEnabled();
}

QString HomePageModel::roomArea() const
{
    const std::optional<ShellSession::OpenRoom> room = _session ? _session->openRoom() : std::nullopt;
    // Tested before the forum case, so a private room in the chat section gives "select" whatever
    // its forum flag says.
    if (_section == sectionChat && room && room->type == privateType)
        return QStringLiteral("select");
    if (_section == sectionChat && room && room->forum)
        return QStringLiteral("forum");
    return QStringLiteral("conversation");
}

// Different for each forum room, for example "forum-42" for room 42, and empty when the open room
// is no forum.
QString HomePageModel::forumKey() const
{
    const std::optional<ShellSession::OpenRoom> room = _session ? _session->openRoom() : std::nullopt;
    return room && room->forum ? QStringLiteral("forum-%1").arg(room->id) : QString();
}

int HomePageModel::paneWidth() const
{
    return chatPaneWidth(serverWorkspace());
}

QString HomePageModel::presenceStatus() const
{
    return _session && _session->userId() ? _session->presenceStatus() : QStringLiteral("offline");
}

QStringList HomePageModel::presenceChoices() const
{
    // The qualification is needed: an unqualified call would find this member function first and
    // recurse without end.
    return qv::shell::presenceChoices();
}

// Stricter than the session's own id: outside the signed-in phase, or for an id that is not
// positive, the answer is 0.
qint64 HomePageModel::userId() const
{
    if (!_session || _session->phase() != ShellPhase::signedIn)
        return 0;
    const std::optional<qint64> user = _session->userId();
    return user && *user > 0 ? *user : 0;
}

QString HomePageModel::userName() const
{
    return _session ? _session->userDisplayName() : QString();
}

QString HomePageModel::profileColor() const
{
    return _session ? _session->userProfileColor() : QString();
}

// Also empty until setAvatarSource has been given a function, since calling an empty std::function
// would throw.
QUrl HomePageModel::pictureOf(const std::optional<QString>& path) const
{
    if (!path || path->isEmpty() || !_avatarSource)
        return {};
    return _avatarSource(*path);
}

QUrl HomePageModel::avatarSource() const
{
    return pictureOf(_session ? _session->userAvatarPath() : std::nullopt);
}

QVariantMap HomePageModel::conversation() const
{
    const std::optional<ShellSession::RoomLook> look = _session ? _session->openRoomLook() : std::nullopt;
    if (!look)
        return {};
    return {{QStringLiteral("name"), look->name},
            {QStringLiteral("profileColor"), look->profileColor},
            {QStringLiteral("presenceStatus"), look->presenceStatus},
            {QStringLiteral("avatarSource"), pictureOf(look->avatarPath)}};
}

bool HomePageModel::incomingCall() const
{
    return _session && _session->incomingCallRinging();
}

bool HomePageModel::activeCall() const
{
    return _session && _session->inCallOrVoiceChannel();
}

bool HomePageModel::callWindowOpen() const
{
    return _session && _session->callWindowOpen();
}

bool HomePageModel::animationsStopped() const
{
    return _session && _session->backgroundResourceSavingActive();
}

bool HomePageModel::isNarrow(double width) const
{
    return isNarrowWidth(width);
}

// While study mode is off each label is shown; once it is on, only the selected section keeps its
// label.
bool HomePageModel::bottomLabelShown(int section) const
{
    return !studyEnabled() || section == _section;
}

// A newer text replaces the current one. The timer is made on first use and kept, so its handler
// is connected once and clears whatever text is there when it fires.
void HomePageModel::showNotice(const QString& text)
{
    _notice = text;
    emit noticeChanged();
    if (!_noticeTimer) {
        _noticeTimer = _clock.createTimer();
        connect(_noticeTimer.get(), &Timer::timeout, this, [this] {
            _notice.clear();
            emit noticeChanged();
        });
    }
    _noticeTimer->start(noticeMs);
}

void HomePageModel::setPresence(const QString& status)
{
    startQuietly(changePresence(status), "presence change", lcUi());
}

// Takes the status by value because the coroutine may outlive the caller's string. Only a
// QvApiException becomes a notice; other exceptions leave through the task.
QCoro::Task<void> HomePageModel::changePresence(QString status)
{
    if (!_session)
        co_return;
    StaleGuard guard(this);
    try {
        auto sent = _session->changePresence(status);
        co_await std::move(sent);
    } catch (const QvApiException& error) {
        // The server's refusal as it wrote it; the dot keeps the status the member had.
        if (guard.stillCurrent())
            showNotice(error.message());
    }
}

void HomePageModel::toggleCallDock()
{
    _callDockCollapsed = !_callDockCollapsed;
    emit changed();
}

// Stops on an equal palette, so a binding that writes the same value back does not cause another
// signal.
void HomePageModel::setPalette(const QVariant& palette)
{
    if (palette == _palette)
        return;
    _palette = palette;
    emit paletteChanged();
}

void HomePageModel::setCallPopout(bool open)
{
    startQuietly(callPopout(open), "call window", lcUi());
}

// Closing the window also expands the dock again, and only after the close has succeeded. Any
// failure, opening or closing, ends in the same notice.
QCoro::Task<void> HomePageModel::callPopout(bool open)
{
    if (!_session)
        co_return;
    StaleGuard guard(this);
    try {
        if (open) {
            auto opening = _session->openCallWindow(this);
            co_await std::move(opening);
        } else {
            auto closing = _session->closeCallWindow();
            co_await std::move(closing);
            if (guard.stillCurrent()) {
                _callDockCollapsed = false;
                emit changed();
            }
        }
    } catch (...) {
        if (guard.stillCurrent())
            showNotice(AppLanguage::current().text(callWindowFailedMessage));
    }
}

void HomePageModel::focusCallWindow()
{
    if (_session)
        _session->focusCallWindow();
}

void HomePageModel::refreshAll()
{
    if (_session)
        _session->refreshAll();
}

// Checks the same conditions around each step, because the account can change while study mode is
// being bound. Text that does not parse as an invitation ends it without a notice.
QCoro::Task<void> HomePageModel::openStudyInvite(QString text)
{
    const std::optional<QString> token = parseStudyInvite(text, true);
    if (!token || !*_shown || !_session || !_study)
        co_return;
    const std::optional<qint64> user = _session->userId();
    const qint64 generation = _session->sessionGeneration();
    ShellSession* session = _session;
    StaleGuard guard(this);
    // Adds the account to the guard's own test: a sign-out or a new generation during the wait
    // makes stillCurrent false, and the token is not handed to the next member.
    guard.require([session, user, generation, this] {
        return _session == session && user && session->userId() == user &&
               session->sessionGeneration() == generation && session->phase() == ShellPhase::signedIn;
    });
    if (!guard.stillCurrent())
        co_return;
    // Awaited before study mode is turned on, so that the preference is set with this member's
    // account bound.
    auto binding = _study->setAccount(*user);
    co_await std::move(binding);
    if (!guard.stillCurrent() || !_study)
        co_return;
    // Comes before selectSection, which refuses the study section while study mode is off. The
    // task is not awaited.
    startQuietly(_study->setEnabled(true), "study mode preference", lcUi());
    if (!guard.stillCurrent())
        co_return;
    // Stored first so that the changed signal from selectSection announces the section and its
    // token together.
    _pendingStudyInvite = *token;
    selectSection(sectionStudy);
}

// Compares tokens so that a late answer for an earlier invitation leaves a newer one pending.
void HomePageModel::studyInviteHandled(const QString& token)
{
    if (*_shown && _pendingStudyInvite == token) {
        _pendingStudyInvite.reset();
        emit changed();
    }
}

} // namespace qv::shell

namespace qv::shell {

// Ownership of the native invitation source passes to the invitation handler.
void HomePageModel::startServerInvites(std::unique_ptr<NativeServerInvites> invites)
{
    _serverInvites->start(std::move(invites));
}

void HomePageModel::applicationResumed()
{
    _serverInvites->resumed();
}

QObject* HomePageModel::serverInvitesObject() const
{
    return _serverInvites;
}

void HomePageModel::serverInviteFinished()
{
    // The incoming-share consumption that would resume here does nothing on this platform.
}

} // namespace qv::shell
