/*
 * Builds the lists and texts of the welcome page from the controller each time the view reads a
 * property, and passes clicks back to the controller. Two signals split the redraws: changed
 * covers the greeting, rooms and servers, panelsChanged the calls and events, whose content also
 * depends on the time. A controller change emits both and sets the timer again; a timeout emits
 * only panelsChanged and then looks for the next instant. The free functions hold the rules that
 * need no model and take the current time as an argument.
 */
#include "ui/shell/welcome_page.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/stand_in_names.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "state/app_controller.h"
#include "ui/conversations/room/room_tools_context.h"
#include "ui/shell/home_look.h"

#include <algorithm>

namespace qv::shell {

namespace {

using qv::models::field;
using qv::models::textOf;

// Shared by the expiry delay and the join test, so both follow one limit: a fetch 30,000 ms old
// still counts, one of 30,001 ms does not.
constexpr qint64 welcomeFreshMs = 30000;

// The page's texts in the interface language; the model tells its view again when the language changes.
QString welcomeText(const char* key, const QVariantMap& params = {})
{
    return AppLanguage::current().text(QString::fromUtf8(key), params);
}

// A blank value counts as missing, so "  " gives the fallback. A value with text is returned
// untrimmed.
QString welcomeTextOr(const Json& map, const char* key, const QString& fallback)
{
    const QString text = textOf(map, key);
    return text.trimmed().isEmpty() ? fallback : text;
}

// Flattens a call into plain variants that QML can read. The "conversation_id" is the room id that
// welcomeJoinGroupCall expects, not the call's own id.
QVariantMap welcomePresenceMap(const QvHomeGroupCall& call)
{
    QVariantList participants;
    for (const Json& participant : call.participants)
        participants.append(jsonToVariant(participant));
    return {{QStringLiteral("id"), call.callId},
            {QStringLiteral("conversation_id"), call.room.id()},
            {QStringLiteral("status"), call.ringing ? QStringLiteral("ringing") : QStringLiteral("active")},
            {QStringLiteral("name"), qv::l10n::shownRoomName(call.room)},
            {QStringLiteral("participants"), participants}};
}

} // namespace

QString welcomeUnreadLine(const std::vector<QvRoom>& privateRooms, const std::optional<QString>& roomListStatus)
{
    // Only the presence of a status matters, not its text: even an empty one replaces the count.
    if (roomListStatus)
        return welcomeText(QV_TR_KEY("Actualisation des discussions indisponible. Réessayez avec le bouton Actualiser."));
    qint64 unread = 0;
    for (const QvRoom& room : privateRooms)
        unread += room.unreadCount();
    if (unread == 0)
        return welcomeText(QV_TR_KEY("Vous êtes à jour dans vos messages privés."));
    const QVariantMap count{{QStringLiteral("count"), QString::number(unread)}};
    // Zero has already returned, so the singular is left for a count of 1. Rooms with 2, 0 and 1
    // unread messages add up to 3 and take the plural.
    return unread >= 2 ? welcomeText(QV_TR_KEY("{count} messages privés non lus"), count)
                       : welcomeText(QV_TR_KEY("{count} message privé non lu"), count);
}

QString welcomeBadge(qint64 count)
{
    if (count < 1)
        return {};
    // 99 is still written out; 100 is the first count shown as "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

bool welcomePanelsSideBySide(double width)
{
    return width >= 820;
}

// Collects every instant at which the panels could change and keeps the nearest one ahead. With a
// fetch at 12:00:00.000 and now at 12:00:10.000, the presence expires at 12:00:30.001, giving
// 20,001 + 2 = 20,003 ms. An event starting at 12:00:20.000 would come first and give 10,002 ms.
std::optional<qint64> welcomeExpiryDelayMs(const std::optional<QDateTime>& fetchedAt, const std::vector<Json>& events,
                                           const QDateTime& now)
{
    std::vector<QDateTime> instants;
    if (fetchedAt)
        instants.push_back(fetchedAt->addMSecs(welcomeFreshMs + 1));
    for (const Json& event : events) {
        for (const char* key : {"starts_at", "ends_at"}) {
            // An event date that cannot be read adds no instant, and the other date of the same
            // event still counts.
            if (std::optional<QDateTime> at = qvHomeEventDate(field(event, key)))
                instants.push_back(*at);
        }
    }
    std::optional<QDateTime> earliest;
    for (const QDateTime& instant : instants) {
        // The comparison is strict so that an instant already reached is not picked again when the
        // timer's handler asks for the next one.
        if (instant > now && (!earliest || instant < *earliest))
            earliest = instant;
    }
    if (!earliest)
        return std::nullopt;
    // The margin makes the timer aim just past the instant, so the panels are read again once the
    // change has taken effect.
    return now.msecsTo(*earliest) + 2;
}

QString welcomeEventWhen(const QvHomeEvent& event)
{
    // Date and time both come from the converted value, so they agree across midnight: 23:30 UTC
    // on 04/03/2024 reads "05/03/2024 à 00:30" in a UTC+1 zone.
    const QDateTime local = event.startsAt.toLocalTime();
    const QString date = local.toString(QStringLiteral("dd/MM/yyyy"));
    const QString time = local.toString(QStringLiteral("HH:mm"));
    const QVariantMap when{{QStringLiteral("date"), date}, {QStringLiteral("time"), time}};
    return event.live ? welcomeText(QV_TR_KEY("En cours · {date} à {time}"), when)
                      : welcomeText(QV_TR_KEY("{date} à {time}"), when);
}

bool welcomeCallJoinable(const GroupCallPresence* presence, const std::optional<QDateTime>& fetchedAt,
                         const QDateTime& now)
{
    if (!presence || presence->participants.empty() || !fetchedAt)
        return false;
    const qint64 age = fetchedAt->msecsTo(now);
    // A negative age means the fetch lies ahead of the clock, for example after the clock was set
    // back, and is refused rather than taken as fresh.
    return age >= 0 && age <= welcomeFreshMs;
}

// The controller and clock are taken from the room tools once, at construction. A controller that
// is null at that moment is not looked up again later.
WelcomePageModel::WelcomePageModel(QObject* parent)
    : WelcomePageModel(qv::conversations::roomTools().controller.data(), qv::conversations::roomToolsClock(), parent)
{
}

// The clock is held by reference and must outlive the model, while the controller is guarded and
// may go first.
WelcomePageModel::WelcomePageModel(AppController* controller, qv::Clock& clock, QObject* parent)
    : QObject(parent), _controller(controller), _clock(clock)
{
    // Both groups of properties contain translated text, such as the fallback lines of rooms and
    // the times of events, so both signals are needed.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, [this] {
        emit changed();
        emit panelsChanged();
    });
    if (_controller) {
        // A new state can bring another fetch time or other events, which makes the pending delay
        // obsolete.
        connect(_controller, &AppController::changed, this, [this] {
            emit changed();
            emit panelsChanged();
            scheduleExpiry();
        });
    }
    scheduleExpiry();
}

WelcomePageModel::~WelcomePageModel() = default;

QDateTime WelcomePageModel::now() const
{
    return _clock.nowUtc();
}

// Keeps at most one timer pending, aimed at the nearest instant. Each timeout calls this again, so
// the timer moves from one instant to the next until none is ahead.
void WelcomePageModel::scheduleExpiry()
{
    // Stopping first means that none of the early returns below leaves an old delay running.
    if (_expiry)
        _expiry->stop();
    if (!_controller)
        return;
    const std::optional<qint64> delay =
        welcomeExpiryDelayMs(_controller->groupCallsUpdatedAt(), _controller->communityEvents(), now());
    if (!delay) {
        // expiryScheduled() tests this pointer, so a stopped timer has to be dropped for it to
        // report false.
        _expiry.reset();
        return;
    }
    // The timer is created and connected once, then reused. Connecting again on each call would
    // repeat the handler for a single timeout.
    if (!_expiry) {
        _expiry = _clock.createTimer();
        connect(_expiry.get(), &qv::Timer::timeout, this, [this] {
            emit panelsChanged();
            scheduleExpiry();
        });
    }
    _expiry->start(*delay, true);
}

QString WelcomePageModel::greeting() const
{
    // Without a signed-in user the name is empty and the greeting is still returned.
    const QString name = _controller && _controller->user() ? qv::l10n::shownUsername(*_controller->user()) : QString();
    return welcomeText(QV_TR_KEY("Bon retour, {name}"), {{QStringLiteral("name"), name}});
}

QString WelcomePageModel::unreadLine() const
{
    if (!_controller)
        return {};
    return welcomeUnreadLine(_controller->privateRooms(), _controller->refreshError());
}

bool WelcomePageModel::refreshing() const
{
    return _controller && _controller->refreshing();
}

QVariantList WelcomePageModel::rooms() const
{
    QVariantList list;
    if (!_controller)
        return list;
    const std::vector<QvRoom>& rooms = _controller->privateRooms();
    // Shows at most the first four conversations, in the controller's own order; nothing is sorted
    // here.
    for (std::size_t i = 0; i < rooms.size() && i < 4; ++i) {
        const QvRoom& room = rooms[i];
        const QString last = room.lastMessage().value_or(QString());
        QString line = last;
        // A blank last message is replaced by the kind of conversation, so the row keeps a second
        // line.
        if (last.trimmed().isEmpty())
            line = room.isGroup() ? welcomeText(QV_TR_KEY("Conversation de groupe"))
                                  : welcomeText(QV_TR_KEY("Conversation privée"));
        list.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("welcome-room-%1-%2").arg(room.type()).arg(room.id())},
            {QStringLiteral("type"), room.type()},
            {QStringLiteral("id"), room.id()},
            {QStringLiteral("name"), qv::l10n::shownRoomName(room)},
            {QStringLiteral("line"), line},
            {QStringLiteral("badge"), welcomeBadge(room.unreadCount())},
            {QStringLiteral("color"), room.profileColor()},
            {QStringLiteral("avatar"), qv::conversations::roomToolsPicture(room.avatarPath())}});
    }
    return list;
}

bool WelcomePageModel::serversShown() const
{
    return _controller && _controller->serverWorkspacesEnabled() && !_controller->servers().empty();
}

QVariantList WelcomePageModel::servers() const
{
    QVariantList list;
    // Uses the same test as the property, so the list is empty whenever the section is hidden.
    if (!serversShown())
        return list;
    const std::vector<Json>& servers = _controller->servers();
    for (std::size_t i = 0; i < servers.size() && i < 4; ++i) {
        const Json& server = servers[i];
        const qint64 id = qvInt(field(server, "id"));
        const QString name = welcomeTextOr(server, "name", welcomeText(QV_TR_KEY("Serveur")));
        QString line;
        // An official server shows this fixed line even when it has a description.
        if (qvBool(field(server, "is_official")))
            line = welcomeText(QV_TR_KEY("Serveur officiel"));
        else
            line = welcomeTextOr(server, "description", welcomeText(QV_TR_KEY("Votre communauté")));
        const QString icon = textOf(server, "icon_path");
        list.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("welcome-server-%1").arg(id)},
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("line"), line},
            {QStringLiteral("initials"), initials(name)},
            {QStringLiteral("icon"),
             qv::conversations::roomToolsPicture(icon.isEmpty() ? std::nullopt : std::optional<QString>(icon))}});
    }
    return list;
}

bool WelcomePageModel::callsShown() const
{
    // A failed refresh hides the calls even if their presence is recent. The age is measured at
    // each read, so the answer can change while the controller stays the same, which is why the
    // timer has to announce it.
    return _controller && !_controller->refreshError() &&
           qvHomeGroupCallsFresh(_controller->groupCallsUpdatedAt(), now());
}

QVariantList WelcomePageModel::calls() const
{
    QVariantList list;
    if (!callsShown())
        return list;
    // Copies the controller's presences into the container type that the selection function takes.
    const QvGroupCallPresences presences(_controller->groupCalls().begin(), _controller->groupCalls().end());
    for (const QvHomeGroupCall& call : qvHomeActiveGroupCalls(presences, _controller->groupCallsUpdatedAt(), now(),
                                                              _controller->privateRooms()))
        list.append(welcomePresenceMap(call));
    return list;
}

QVariantList WelcomePageModel::events() const
{
    QVariantList list;
    if (!_controller)
        return list;
    for (const QvHomeEvent& event : qvHomeUpcomingEvents(_controller->communityEvents(), now(), _controller->servers(),
                                                         _controller->voiceChannels())) {
        const qint64 id = qvInt(field(event.event, "id"));
        const QString icon = textOf(event.event, "icon_path");
        // The default server name is itself a translation key and is translated, while a real
        // server's name is shown as it stands. A line break separates the name from the time.
        list.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("welcome-event-%1").arg(id)},
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), textOf(event.event, "title").trimmed()},
            {QStringLiteral("line"), (event.serverName == QvHomeEvent::defaultServerName()
                                          ? AppLanguage::current().text(event.serverName)
                                          : event.serverName)
                                         + QLatin1Char('\n') + welcomeEventWhen(event)},
            {QStringLiteral("icon"),
             qv::conversations::roomToolsPicture(icon.isEmpty() ? std::nullopt : std::optional<QString>(icon))}});
    }
    return list;
}

bool WelcomePageModel::openRoom(const QString& type, qint64 id)
{
    if (!_controller)
        return false;
    // Any type other than "private" searches the public list, and the room's own type must still
    // match, so an unknown type finds nothing.
    const std::vector<QvRoom>& rooms = type == u"private" ? _controller->privateRooms() : _controller->publicRooms();
    for (const QvRoom& room : rooms) {
        if (room.id() == id && room.type() == type) {
            // The selection runs on its own: true says that the room was found, not that it has
            // finished opening.
            qv::startDetached(_controller->selectRoom(room));
            return true;
        }
    }
    return false;
}

bool WelcomePageModel::openServer(qint64 id)
{
    if (!_controller)
        return false;
    // The id is checked against the current list because a card may have been drawn before the
    // member left the server.
    for (const Json& server : _controller->servers()) {
        if (qvInt(field(server, "id")) == id) {
            qv::startDetached(_controller->selectServer(id));
            return true;
        }
    }
    return false;
}

void WelcomePageModel::openServers()
{
    if (_controller)
        _controller->showServerOverview();
}

void WelcomePageModel::refreshAll()
{
    if (_controller)
        qv::startDetached(_controller->refreshAll());
}

QVariantMap WelcomePageModel::eventOf(qint64 id) const
{
    if (!_controller || _controller->phase() != AppPhase::signedIn || id < 1)
        return {};
    for (const Json& event : _controller->communityEvents()) {
        if (qvInt(field(event, "id")) != id)
            continue;
        const qint64 serverId = qvInt(field(event, "server_id"));
        // An event without a positive server id belongs to no listed server and skips the
        // membership test. Otherwise the server must still be among the member's own.
        if (serverId > 0) {
            const std::vector<Json>& servers = _controller->servers();
            const bool known = std::any_of(servers.begin(), servers.end(),
                                           [serverId](const Json& server) { return qvInt(field(server, "id")) == serverId; });
            if (!known)
                return {};
        }
        return jsonToVariant(event).toMap();
    }
    return {};
}

QString WelcomePageModel::accountKey() const
{
    if (!_controller || !_controller->user())
        return {};
    // Member 42 in generation 3 gives "42:3". The generation makes the key differ when the same
    // member signs out and in again.
    return QStringLiteral("%1:%2").arg(_controller->user()->id()).arg(_controller->server().transport().sessionGeneration());
}

// Checks the group and its presence again at the moment of the click. A missing room or an
// outdated presence ends quietly; only a refusal by the call engine is turned into an exception
// for the card.
QCoro::Task<void> welcomeJoinGroupCall(AppController* controller, qv::Clock& clock, qint64 roomId)
{
    if (!controller)
        co_return;
    std::optional<QvRoom> room;
    for (const QvRoom& candidate : controller->privateRooms()) {
        // The room is copied into the coroutine's frame because the controller's list may change
        // while the call is starting. A private conversation between two members does not qualify,
        // even with the right id.
        if (candidate.id() == roomId && candidate.isGroup())
            room = candidate;
    }
    if (!room)
        co_return;
    const auto found = controller->groupCalls().find(roomId);
    // A room without an entry becomes a null pointer, which welcomeCallJoinable refuses like an
    // empty call.
    const GroupCallPresence* presence = found == controller->groupCalls().end() ? nullptr : &found->second;
    if (!welcomeCallJoinable(presence, controller->groupCallsUpdatedAt(), clock.nowUtc()))
        co_return;
    // Read before the suspension, since the presence points into the controller's map and that
    // entry may be gone afterwards.
    const qint64 callId = presence->id;
    const QString audio = QStringLiteral("audio");
    try {
        // Awaited inside the try block so that a refusal raised after a suspension is caught here
        // too.
        co_await controller->startCall(*room, audio, callId);
    } catch (const CallException& refused) {
        // The card shows a refusal with its own message.
        throw QvApiException(refused.message());
    }
}

} // namespace qv::shell
