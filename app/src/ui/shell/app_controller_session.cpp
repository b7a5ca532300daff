/*
 * Adapts an AppController, and optionally a CallWindowController, to the ShellSession interface.
 * Queries convert the controller's state to the shell's types and give a neutral value, such as an
 * empty text, false or nullopt, when there is no controller. Short commands are passed straight
 * on. Longer work is either started without waiting through startQuietly, or awaited in a
 * coroutine that first copies the pointer into a guarded local. Changes come back as two signals:
 * changed for the controller, callsChanged for the call manager and the call window.
 */
#include "ui/shell/app_controller_session.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "services/api/server_client.h"
#include "services/preferences/resource_saving_service.h"
#include "services/calls/call_window.h"
#include "models/qv_readers.h"
#include "state/app_controller.h"

#include <algorithm>

#include <stdexcept>

namespace qv::shell {

AppControllerSession::AppControllerSession(AppController& controller, QObject* parent)
    : ShellSession(parent), _controller(&controller)
{
    connect(&controller, &AppController::changed, this, &ShellSession::changed);
    // Call changes have their own signal, so whatever shows inCallOrVoiceChannel() or
    // incomingCallRinging() has to listen to callsChanged.
    connect(&controller.callManager(), &CallManager::changed, this, &ShellSession::callsChanged);
}

ShellPhase AppControllerSession::phase() const
{
    if (!_controller) {
        return ShellPhase::starting;
    }
    // The starting phase leaves the switch for the return below. Without a default case, compilers
    // can warn when a phase is added and not handled here.
    switch (_controller->phase()) {
    case AppPhase::signedIn: return ShellPhase::signedIn;
    case AppPhase::signedOut: return ShellPhase::signedOut;
    case AppPhase::starting: break;
    }
    return ShellPhase::starting;
}

std::optional<qint64> AppControllerSession::userId() const
{
    // A missing controller and a missing user look the same to the caller: no id.
    if (!_controller || !_controller->user()) {
        return std::nullopt;
    }
    return _controller->user()->id();
}

std::optional<QString> AppControllerSession::userTheme() const
{
    if (!_controller || !_controller->user()) {
        return std::nullopt;
    }
    return _controller->user()->theme();
}

QString AppControllerSession::userDisplayName() const
{
    return _controller && _controller->user() ? _controller->user()->username() : QString();
}

bool AppControllerSession::sessionRestoring() const
{
    return _controller && _controller->sessionRestoring();
}

QString AppControllerSession::startupError() const
{
    return _controller ? _controller->sessionRestoreNoticeText() : QString();
}

bool AppControllerSession::accountDeletionPending() const
{
    return _controller && _controller->accountDeletionPending();
}

ServerClient* AppControllerSession::api() const
{
    return _controller ? &_controller->server() : nullptr;
}

qint64 AppControllerSession::sessionGeneration() const
{
    return _controller ? _controller->server().transport().sessionGeneration() : 0;
}

bool AppControllerSession::inCallOrVoiceChannel() const
{
    return _controller && _controller->callManager().call().has_value();
}

bool AppControllerSession::incomingCallRinging() const
{
    return _controller && _controller->callManager().incomingCall().has_value();
}

bool AppControllerSession::sending() const
{
    return _controller && _controller->sending();
}

void AppControllerSession::loadResourceSaving()
{
    if (_controller) {
        // Not awaited: the caller goes on while the preference loads, and gets no result from
        // here.
        startQuietly(_controller->resourceSaving().initialize(), "resource-saving preference", lcUi());
    }
}

void AppControllerSession::refreshGameActivity()
{
    if (_controller) {
        startQuietly(_controller->gameActivity().refresh(), "game activity refresh", lcUi());
    }
}

QString AppControllerSession::visibleError() const
{
    // No controller and no error both give an empty text, so the caller tests only for emptiness.
    return _controller ? _controller->error().value_or(QString()) : QString();
}

bool AppControllerSession::refreshing() const
{
    return _controller && _controller->refreshing();
}

void AppControllerSession::refreshAll()
{
    if (_controller) {
        startQuietly(_controller->refreshAll(), "full refresh", lcUi());
    }
}

QCoro::Task<void> AppControllerSession::refreshAllAndWait()
{
    // Unlike refreshAll(), this lets the caller wait for the end, and an exception from the
    // refresh reaches that caller. Without a controller it completes at once.
    if (const QPointer<AppController> controller = _controller)
        co_await controller->refreshAll();
}

namespace {
// A public room outside the servers is still the member's room while the server workspace lists only the
// servers' channels: a notification about it opens it.
const QvRoom* findRoom(const AppController& controller, const QString& type, qint64 id)
{
    // Gives a pointer to the element inside the list, not a copy, or null when no id matches. It
    // has to be used before that list changes.
    const auto in = [id](const std::vector<QvRoom>& rooms) -> const QvRoom* {
        const auto it = std::find_if(rooms.begin(), rooms.end(), [id](const QvRoom& room) { return room.id() == id; });
        return it == rooms.end() ? nullptr : &*it;
    };
    // An id is looked up only within its kind: private room 7 and public room 7 are different
    // rooms. Any type other than "private" is searched among the public rooms, first the listed
    // ones, then those outside the servers.
    if (type == QLatin1String("private"))
        return in(controller.privateRooms());
    const QvRoom* listed = in(controller.publicRooms());
    return listed ? listed : in(controller.outsideRooms());
}
} // namespace

bool AppControllerSession::hasRoom(const QString& type, qint64 id) const
{
    return _controller && findRoom(*_controller, type, id);
}

bool AppControllerSession::selectRoomById(const QString& type, qint64 id)
{
    const QvRoom* room = _controller ? findRoom(*_controller, type, id) : nullptr;
    if (!room)
        return false;
    // The selection continues after the return, so true means that the room was found, not that it
    // is already open.
    startQuietly(_controller->selectRoom(*room), "room selection", lcUi());
    return true;
}

std::optional<qv::Json> AppControllerSession::communityEvent(qint64 id) const
{
    if (!_controller)
        return std::nullopt;
    // Events are kept as JSON, so the id is read from each one while searching. The first match is
    // returned as a copy, which stays valid when the controller's list changes.
    for (const qv::Json& event : _controller->communityEvents()) {
        if (qvInt(qv::models::field(event, "id")) == id)
            return event;
    }
    return std::nullopt;
}

void AppControllerSession::setMessageViewVisible(bool visible)
{
    if (_controller) {
        _controller->setMessageViewVisible(visible);
    }
}

bool AppControllerSession::serverWorkspaceEnabled() const
{
    return _controller && _controller->serverWorkspacesEnabled();
}

std::optional<ShellSession::OpenRoom> AppControllerSession::openRoom() const
{
    if (!_controller || !_controller->currentRoom())
        return std::nullopt;
    const QvRoom& room = *_controller->currentRoom();
    return OpenRoom{room.id(), room.type(), room.isForum()};
}

std::optional<ShellSession::RoomLook> AppControllerSession::openRoomLook() const
{
    if (!_controller || !_controller->currentRoom())
        return std::nullopt;
    const QvRoom& room = *_controller->currentRoom();
    // Presence is given only for a conversation with one person: a private room that is not a
    // group and has a user id. A group or a public room gets an empty status but keeps its name,
    // colour and avatar.
    const bool member = room.type() == QLatin1String("private") && !room.isGroup() && room.userId();
    return RoomLook{room.name(), room.profileColor(), member ? room.presenceStatus() : QString(), room.avatarPath()};
}

qint64 AppControllerSession::roomSelectionRevision() const
{
    return _controller ? _controller->roomSelectionRevision() : 0;
}

void AppControllerSession::showServerOverview()
{
    if (_controller)
        _controller->showServerOverview();
}

QString AppControllerSession::presenceStatus() const
{
    // With no user the status is "offline" and not empty, so the caller always has a status to
    // show.
    return _controller && _controller->user() ? _controller->user()->presenceStatus() : QStringLiteral("offline");
}

QString AppControllerSession::userProfileColor() const
{
    return _controller && _controller->user() ? _controller->user()->profileColor() : QString();
}

std::optional<QString> AppControllerSession::userAvatarPath() const
{
    return _controller && _controller->user() ? _controller->user()->avatarPath() : std::nullopt;
}

QCoro::Task<void> AppControllerSession::changePresence(QString status)
{
    // The coroutine works on this local and on its by-value parameter, both kept in its own frame,
    // and reads no member after the wait. The sign-in methods below follow the same pattern.
    const QPointer<AppController> controller = _controller;
    if (controller) {
        auto task = controller->changePresence(status);
        co_await std::move(task);
    }
}

bool AppControllerSession::backgroundResourceSavingActive() const
{
    return _controller && _controller->backgroundResourceSavingActive();
}

// A call window is optional. While none is set, callWindowOpen() is false, openCallWindow()
// throws, and closing or focusing does nothing.
void AppControllerSession::setCallWindow(CallWindowController* window)
{
    _callWindow = window;
    if (window)
        connect(window, &CallWindowController::changed, this, &ShellSession::callsChanged);
}

bool AppControllerSession::callWindowOpen() const
{
    // The window counts as open exactly while the controller holds a window id.
    return _callWindow && _callWindow->windowId().has_value();
}

QCoro::Task<void> AppControllerSession::openCallWindow(QObject* home)
{
    const QPointer<CallWindowController> window = _callWindow;
    // Throwing tells the awaiting caller that no window was opened; returning normally would look
    // like success. closeCallWindow() can accept a missing window, since there is then nothing to
    // close.
    if (!window)
        throw std::runtime_error("no call window controller");
    // The page: the call dock popped out, bringing the call back through the home window's return action.
    const QPointer<QObject> returnTo(home);
    // The controller calls this function to obtain the page. It captures the guarded pointer, so
    // if the home object has been destroyed by then, the page receives a null `home` instead of a
    // dangling pointer.
    auto opening = window->open([returnTo] {
        return CallWindowPage{QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Calls/CallPopoutPage.qml")),
                              {{QStringLiteral("home"), QVariant::fromValue<QObject*>(returnTo.data())}}};
    });
    co_await std::move(opening);
}

QCoro::Task<void> AppControllerSession::closeCallWindow()
{
    const QPointer<CallWindowController> window = _callWindow;
    if (window) {
        auto closing = window->close();
        co_await std::move(closing);
    }
}

void AppControllerSession::focusCallWindow()
{
    if (_callWindow)
        _callWindow->focus();
}

void AppControllerSession::setForeground(bool foreground)
{
    if (_controller) {
        _controller->setForeground(foreground);
    }
}

QCoro::Task<void> AppControllerSession::bootstrap()
{
    // Without a controller the coroutine ends normally, so its completion alone does not prove
    // that the bootstrap ran.
    const QPointer<AppController> controller = _controller;
    if (controller) {
        auto task = controller->bootstrap();
        co_await std::move(task);
    }
}

QCoro::Task<void> AppControllerSession::login(QString email, QString password, bool remember)
{
    // No result is returned: an exception from the controller's task passes through to the caller,
    // and phase() tells whether a user is signed in.
    const QPointer<AppController> controller = _controller;
    if (controller) {
        auto task = controller->login(email, password, remember);
        co_await std::move(task);
    }
}

QCoro::Task<void> AppControllerSession::registerAccount(QString userName, QString email, QString password,
                                                        QString invitationCode)
{
    // The four texts are this coroutine's own copies, so they last until the registration ends,
    // whatever the caller does with its strings.
    const QPointer<AppController> controller = _controller;
    if (controller) {
        auto task = controller->registerAccount(userName, email, password, invitationCode);
        co_await std::move(task);
    }
}

QCoro::Task<void> AppControllerSession::loginWithDiscord(QString ticket, QString nonce, bool remember)
{
    // Ticket and nonce are handed on unchanged; nothing is checked at this level.
    const QPointer<AppController> controller = _controller;
    if (controller) {
        auto task = controller->loginWithDiscord(ticket, nonce, remember);
        co_await std::move(task);
    }
}

QCoro::Task<void> AppControllerSession::loginWithPasskey(qv::Json reply)
{
    // The JSON reply is forwarded without being read here, so its shape concerns only the
    // controller and whoever produced it.
    const QPointer<AppController> controller = _controller;
    if (controller) {
        auto task = controller->loginWithPasskey(reply);
        co_await std::move(task);
    }
}

} // namespace qv::shell
