/*
 * Runs the notifications of the home window, from the account's controller to the place a tapped
 * entry leads to. create() binds a controller to the current user and session generation and hands
 * it to the bell, start() sets it going, and sessionChanged() passes on changes of state.
 * openEntry() asks the server for the target, refreshes the home, navigates and marks the entry
 * read, checking after the first two waits that the context is still that of the tap. The list,
 * preview and event dialogs each pair an opening hidingDialogChanged(true) with a closing false.
 */
#include "ui/notifications/home_notifications.h"

#include "services/api/transport/account_binding.h"
#include "services/api/transport/api_transport.h"
#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "state/notifications/notification_center_controller.h"

// The bell reads _hooks, not the moved-from parameter, which works because _hooks is declared
// before _bell. The clock is kept by reference and must outlive this object.
HomeNotifications::HomeNotifications(Hooks hooks, std::shared_ptr<bool> shown, qv::Clock& clock, QObject* parent)
    : QObject(parent), _hooks(std::move(hooks)), _shown(std::move(shown)), _clock(clock),
      _bell(_hooks.privateProtected)
{
    _lastSaving = _hooks.backgroundSaving();
    connect(&_bell, &NotificationBellModel::openRequested, this, &HomeNotifications::openCentre);
}

HomeNotifications::~HomeNotifications()
{
    dispose();
}

bool HomeNotifications::stillValid(qint64 user, qint64 generation) const
{
    // _shown is tested first, so no hook is asked once the home is gone. A centre made for user 7
    // in generation 3 is stale when the hook reports generation 4, even if user 7 is still signed
    // in.
    return *_shown && _hooks.signedIn() && _hooks.userId().value_or(0) == user &&
           _hooks.sessionGeneration() == generation;
}

void HomeNotifications::create()
{
    // The dialogs close first, because the open panel was built on the centre that is about to be
    // disposed.
    closeCentre();
    closePreview();
    closeEvent();
    if (_centre) {
        _centre->dispose();
        _centre->deleteLater();
    }
    const qint64 user = _hooks.userId().value_or(0);
    const qint64 generation = _hooks.sessionGeneration();
    const QPointer<HomeNotifications> self(this);
    // User and generation are captured by value, so the check compares later state with that of
    // this moment. The guarded pointer makes it answer false after this object is destroyed.
    auto valid = [self, user, generation] { return self && self->stillValid(user, generation); };
    ApiTransport* transport = _hooks.transport();
    // Cleared before the transport is tested, so without a transport the bell receives null and
    // not the disposed centre.
    _centre = nullptr;
    if (transport)
        _centre = new NotificationCenterController(std::make_shared<AccountBinding>(*transport, user, valid), valid,
                                                   user, _clock, this);
    _bell.setController(_centre);
    emit centreChanged();
}

void HomeNotifications::start()
{
    _lastSaving = _hooks.backgroundSaving();
    if (_centre && _centre->current())
        _centre->start(_lastSaving);
}

void HomeNotifications::sessionChanged()
{
    const bool saving = _hooks.backgroundSaving();
    // _lastSaving moves only when the centre is told. If saving changes while there is no centre,
    // the difference remains and a later call can still apply it.
    if (saving != _lastSaving && _centre && *_shown) {
        _lastSaving = saving;
        _centre->updateCadence(saving);
    }
    _bell.refresh();
    if (_preview)
        _preview->recheck();
}

void HomeNotifications::dispose()
{
    closeCentre();
    closePreview();
    closeEvent();
    if (_centre) {
        _centre->dispose();
        _centre->deleteLater();
        _centre = nullptr;
    }
    _bell.setController(nullptr);
}

QObject* HomeNotifications::centreObject() const
{
    return _centre.data();
}

void HomeNotifications::openCentre()
{
    if (!_centre || !_centre->current() || _centreOpen)
        return;
    const QPointer<NotificationCenterController> centre(_centre);
    const QPointer<HomeNotifications> self(this);
    _panel = new NotificationCenterPanelModel(
        _centre, [self](QvNotificationEntry entry) -> QCoro::Task<void> {
            if (self)
                co_await self->openEntry(std::move(entry));
        },
        this);
    _centreOpen = true;
    emit centreOpenChanged();
    emit hidingDialogChanged(true);
    _centre->requestRefresh();
}

void HomeNotifications::closeCentre()
{
    if (!_centreOpen)
        return;
    // State is changed before the signals, so a listener reads the closed state and a nested
    // closeCentre() returns at once. The panel is released with deleteLater because closing can
    // come from its own entry handler, through openEntry().
    _centreOpen = false;
    if (_panel)
        _panel->deleteLater();
    _panel = nullptr;
    emit centreOpenChanged();
    emit hidingDialogChanged(false);
}

void HomeNotifications::showPreview(QvMessage message, QString roomType, qint64 roomId)
{
    // Closing the previous preview first sends its false before the new true, so listeners can
    // count open dialogs.
    closePreview();
    const qint64 user = _hooks.userId().value_or(0);
    const qint64 generation = _hooks.sessionGeneration();
    const QPointer<HomeNotifications> self(this);
    _preview = new NotificationMessagePreviewModel(
        std::move(message),
        [self, user, generation, roomType, roomId] {
            // The preview stays valid only for the same session and while the room still exists
            // for the member.
            return self && self->stillValid(user, generation) && self->_hooks.hasRoom(roomType, roomId);
        },
        this);
    emit previewChanged();
    emit hidingDialogChanged(true);
}

void HomeNotifications::closePreview()
{
    if (!_preview)
        return;
    _preview->deleteLater();
    _preview = nullptr;
    emit previewChanged();
    emit hidingDialogChanged(false);
}

void HomeNotifications::showEvent(QString title, qint64 id)
{
    closeEvent();
    _eventTitle = std::move(title);
    _eventId = id;
    emit eventChanged();
    emit hidingDialogChanged(true);
}

void HomeNotifications::closeEvent()
{
    // The presence of a title marks the dialog as open, so an empty title still counts. _eventId
    // is left as it was, since eventId() returns 0 without a title.
    if (!_eventTitle)
        return;
    _eventTitle.reset();
    emit eventChanged();
    emit hidingDialogChanged(false);
}

QCoro::Task<void> HomeNotifications::openEntry(QvNotificationEntry entry)
{
    const QPointer<HomeNotifications> self(this);
    const QPointer<NotificationCenterController> centre(_centre);
    const std::optional<qint64> user = _hooks.userId();
    // The home, the member, the centre: all still those of the tap.
    const auto same = [&] {
        // self comes first because this object may have been destroyed during a wait. A centre
        // replaced by create() fails the comparison even when the user is the same.
        return self && *self->_shown && centre && self->_centre == centre && !centre->disposed() &&
               centre->current() && self->_hooks.userId() == user;
    };
    if (!user || !same())
        co_return;
    qv::Json fields = qv::Json::object();
    fields["expected_user_id"] = *user;
    fields["notification_id"] = qv::toStd(entry.id());
    const qv::Json reply = co_await centre->api()->action(QStringLiteral("notification_target"), std::move(fields));
    if (!same())
        co_return;
    // A reply about another member stops here without a word.
    if (!reply.is_object() || qvNullableInt(qv::models::field(reply, "user_id")) != user)
        co_return;
    const std::optional<QvNotificationEntry> item = QvNotificationEntry::tryParse(qv::models::field(reply, "item"));
    if (qv::models::field(reply, "available") != qv::Json(true) || !item || item->id() != entry.id())
        throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Cette notification n’est plus accessible."))));
    // The destination comes from the item in the reply, not from the tapped entry, so the server's
    // current answer decides where to go.
    const qv::Json destination = item->destination();
    // Refreshing comes before the lookups below, so the room or event is searched for in reloaded
    // data.
    co_await _hooks.refreshAll();
    if (!same())
        co_return;

    const std::string type = destination.value("type", std::string());
    if (type == "message") {
        const QString roomType = qv::toQString(destination.value("room_type", qv::Json()));
        const qint64 roomId = qvInt(destination.value("room_id", qv::Json()));
        // The exception leaves before markRead(), so an entry whose room is gone is not marked
        // read here.
        if (!_hooks.selectRoom(roomType, roomId))
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Cette discussion n’est plus accessible."))));
        _hooks.openConversation();
        const qv::Json& message = qv::models::field(reply, "message");
        // Without a message object the conversation is still opened, and the code falls through to
        // the shared ending, which marks the entry read and closes the centre.
        if (message.is_object()) {
            QvMessage read = QvMessage::fromJson(message);
            closeCentre();
            showPreview(std::move(read), roomType, roomId);
            co_await centre->markRead(entry);
            co_return;
        }
    } else if (type == "friend_request") {
        // The friend requests are on the private messages page.
        _hooks.selectSection(privateMessagesSection);
    } else {
        // Reached for any other type, a missing one included, so such an entry is looked up as an
        // event and fails when none is found.
        const std::optional<qv::Json> event = _hooks.communityEvent(qvInt(destination.value("event_id", qv::Json())));
        if (!event)
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Cet événement n’est plus accessible."))));
        closeCentre();
        const qv::Json& title = qv::models::field(*event, "title");
        showEvent(qv::toQString(title.is_string() ? title : qv::models::field(*event, "name")),
                  qvInt(qv::models::field(*event, "id")));
        co_await centre->markRead(entry);
        co_return;
    }
    // Here the centre closes after the entry is marked read, so an exception from markRead()
    // leaves the list open. self is tested again because the home may go during the wait.
    co_await centre->markRead(entry);
    if (self)
        self->closeCentre();
}
