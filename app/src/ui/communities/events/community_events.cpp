/*
 * Drives the community event views: a filtered list, a card with its actions, an editor form and
 * the opening of the editor's dialog. Each model holds its own copy of a table of access
 * functions, taken over the controller when its session is one, else from the default. Getters
 * compute their value at each read from that table or the stored event, and `changed` tells the
 * view to read again. Actions run through `runBusyStep`, with a busy flag that turns away a second
 * one and a guard for views that go away meanwhile. The editor takes its session, event and
 * initial server first; `open` then fills the form and freezes those inputs.
 */
#include "ui/communities/events/community_events.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "file_picker.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/community_event_schedule.h"
#include "models/qv_readers.h"
#include "models/server_workspace.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "ui/communities/community_access.h"
#include "ui/communities/scheduled/scheduled_messages.h"
#include "ui/foundation/busy_step.h"
#include "ui/foundation/qv_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace qv::communities {

namespace {

using qv::models::field;
using qv::models::textOf;

// Starts with empty functions, which is why the models read through `callOr` or test a function
// first.
CommunityEventsAccess& eventsDefaultAccess()
{
    static CommunityEventsAccess access;
    return access;
}

// The access of a view: over the session it was given when that is the controller, else the default.
CommunityEventsAccess accessFor(QObject* session)
{
    // The cast also gives null for a null session. The table is returned by value, so a later
    // `setDefault` does not reach a view that already has its copy.
    if (auto* controller = qobject_cast<AppController*>(session))
        return CommunityEventsAccess::over(controller);
    return CommunityEventsAccess::defaultAccess();
}

// Takes `session` and the access over it as a view's own; false when the view already has that session.
bool takeSession(QPointer<QObject>& held, CommunityEventsAccess& access, QObject* session)
{
    // A view starts with no session, so setting null on it changes nothing and keeps the table its
    // constructor was given.
    if (session == held)
        return false;
    held = session;
    access = accessFor(session);
    return true;
}

// The fallback has the function's own return type, so a caller can pass `{}` for an empty list.
template <typename F>
auto callOr(const F& f, decltype(f()) fallback)
{
    return f ? f() : fallback;
}

QString eventText(const char* key, const QVariantMap& params = {})
{
    return AppLanguage::current().text(QString::fromUtf8(key), params);
}

// Holds the key and not a translation: it is built once at start-up and would not follow a later
// change of language.
const QString kEventStartText = QStringLiteral(QV_TR_KEY("Indiquez une date locale valide au format YYYY-MM-DDTHH:MM."));

} // namespace

// --- access

CommunityEventsAccess CommunityEventsAccess::over(AppController* controller)
{
    // The pointer turns null when the controller is destroyed. Reads then give empty lists or
    // false, and the changes to events throw.
    QPointer<AppController> owner(controller);
    CommunityEventsAccess access;
    access.events = [owner] { return owner ? owner->communityEvents() : std::vector<Json>{}; };
    access.servers = [owner] { return owner ? owner->servers() : std::vector<Json>{}; };
    access.voiceChannels = [owner] { return owner ? owner->voiceChannels() : std::vector<Json>{}; };
    access.workspaceOn = [owner] { return owner && owner->serverWorkspacesEnabled(); };
    const auto gone = [] { return QvApiException(ApiTransport::interruptedMessage); };
    // The exception is kept in the task and reaches whoever awaits it, so the busy step gets it
    // like any failure of the request itself.
    access.join = [owner, gone](qint64 id, qint64 minutes) -> QCoro::Task<void> {
        if (!owner)
            throw gone();
        co_await owner->joinCommunityEvent(id, minutes);
    };
    access.leave = [owner, gone](qint64 id) -> QCoro::Task<void> {
        if (!owner)
            throw gone();
        co_await owner->leaveCommunityEvent(id);
    };
    access.remove = [owner, gone](qint64 id) -> QCoro::Task<void> {
        if (!owner)
            throw gone();
        co_await owner->deleteCommunityEvent(id);
    };
    access.save = [owner, gone](Json fields, std::optional<qint64> id) -> QCoro::Task<void> {
        if (!owner)
            throw gone();
        co_await owner->saveCommunityEvent(std::move(fields), id);
    };
    access.upload = [owner, gone](QString path, bool banner) -> QCoro::Task<QString> {
        if (!owner)
            throw gone();
        co_return co_await owner->uploadCommunityEventMedia(std::move(path), banner);
    };
    // Does nothing without a controller, unlike the event changes above.
    access.joinVoice = [owner](Json channel) -> QCoro::Task<void> {
        if (owner)
            co_await owner->joinVoiceChannel(std::move(channel));
    };
    access.pickImage = []() -> QCoro::Task<std::optional<QString>> {
        const QList<qv::files::PlatformFile> picked = co_await qv::files::FilePicker::pickFiles(qv::files::FileType::image);
        // Exactly one file counts: none picked and two picked both give no image.
        if (picked.size() != 1)
            co_return std::nullopt;
        co_return picked.front().path();
    };
    access.mediaImage = [owner](QString path) {
        return owner ? qvMediaImageProvider(owner->server().transport(), path).toString() : QString();
    };
    // The connection ends with `receiver`, so a listener is dropped by destroying the object it
    // was registered for.
    access.watch = [owner](QObject* receiver, std::function<void()> onChange) {
        if (owner)
            QObject::connect(owner, &AppController::changed, receiver, onChange);
    };
    return access;
}

void CommunityEventsAccess::setDefault(CommunityEventsAccess access)
{
    eventsDefaultAccess() = std::move(access);
}

const CommunityEventsAccess& CommunityEventsAccess::defaultAccess()
{
    return eventsDefaultAccess();
}

// --- rules

const std::vector<qint64>& eventReminderValues()
{
    // In minutes; 1440 is 24 × 60, one day. `reminderMenu` pairs these with its labels by
    // position, so a value added, removed or moved here needs the same change there.
    static const std::vector<qint64> values{0, 5, 15, 30, 60, 1440};
    return values;
}

QString eventDateLabel(const Json& startsAt)
{
    const auto at = QvEventSchedule::serverInstant(startsAt);
    // A start that cannot be read as an instant is shown in its own text form instead of being
    // hidden.
    if (!at)
        return qvTextForm(startsAt);
    static const char* const days[] = {QV_TR_KEY("lun."), QV_TR_KEY("mar."), QV_TR_KEY("mer."), QV_TR_KEY("jeu."),
                                       QV_TR_KEY("ven."), QV_TR_KEY("sam."), QV_TR_KEY("dim.")};
    // Converted before the day is taken, so that name and date agree: Monday 23:30 UTC reads as
    // Tuesday 01:30 at UTC+2.
    const QDateTime local = at->toLocalTime();
    // Qt numbers the days from Monday as 1 to Sunday as 7, so Sunday takes index 6, "dim.".
    return eventText(days[local.date().dayOfWeek() - 1]) + u' ' + local.toString(QStringLiteral("dd/MM")) + QStringLiteral(" · ")
        + local.toString(QStringLiteral("HH:mm"));
}

QString eventReminderText(qint64 minutes)
{
    // A negative reminder is no reminder: never "rappel -5 min".
    if (minutes <= 0)
        return eventText(QV_TR_KEY("Inscrit · sans rappel"));
    if (minutes < 60)
        return eventText(QV_TR_KEY("Inscrit · rappel {minutes} min"), {{QStringLiteral("minutes"), minutes}});
    // Whole hours by integer division: 60 gives 1 h and 1440 gives 24 h, while 90 would also give
    // 1 h.
    return eventText(QV_TR_KEY("Inscrit · rappel {hours} h"), {{QStringLiteral("hours"), minutes / 60}});
}

QString eventParticipantsText(qint64 count)
{
    // Zero takes the singular, as French does: "0 participant", "1 participant", "2 participants".
    return count > 1 ? eventText(QV_TR_KEY("{count} participants"), {{QStringLiteral("count"), count}})
                     : eventText(QV_TR_KEY("{count} participant"), {{QStringLiteral("count"), count}});
}

std::vector<Json> eventsShown(const std::vector<Json>& events, const QList<qint64>& serverIds)
{
    std::vector<Json> shown;
    for (const Json& event : events) {
        // An empty filter lets every event through; otherwise the event's server must be listed.
        // The order of the input is kept.
        if (serverIds.isEmpty() || serverIds.contains(qvInt(field(event, "server_id"))))
            shown.push_back(event);
    }
    return shown;
}

// The permission is tested first, so naming a server in the filter never adds one the member
// cannot manage. An empty filter keeps all the managed ones.
std::vector<Json> eventManagedServers(const std::vector<Json>& servers, const QList<qint64>& serverIds)
{
    std::vector<Json> managed;
    for (const Json& server : servers) {
        if (!qvServerPermission(server, QStringLiteral("can_manage_events")))
            continue;
        if (serverIds.isEmpty() || serverIds.contains(qvInt(field(server, "id"))))
            managed.push_back(server);
    }
    return managed;
}

// --- panel

CommunityEventsPanelModel::CommunityEventsPanelModel(QObject* parent)
    : CommunityEventsPanelModel(CommunityEventsAccess::defaultAccess(), parent)
{
}

CommunityEventsPanelModel::CommunityEventsPanelModel(CommunityEventsAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
    // The panel listens from construction on, so it follows the default access even if no session
    // is ever set.
    bind();
}

void CommunityEventsPanelModel::bind()
{
    // One listener at a time: a new session drops the old one's.
    _watcher = std::make_unique<QObject>();
    // The watcher belongs to the panel and goes with it, which keeps the captured `this` valid for
    // as long as the listener exists.
    if (_access.watch)
        _access.watch(_watcher.get(), [this] { emit changed(); });
}

void CommunityEventsPanelModel::setSession(QObject* session)
{
    if (!takeSession(_session, _access, session))
        return;
    // After `takeSession`, because it subscribes through the access that call has just replaced.
    bind();
    emit changed();
}

QVariantList CommunityEventsPanelModel::serverIds() const
{
    QVariantList ids;
    for (const qint64 id : _serverIds)
        ids.append(id);
    return ids;
}

void CommunityEventsPanelModel::setServerIds(const QVariantList& ids)
{
    QList<qint64> next;
    for (const QVariant& id : ids)
        next.append(id.toLongLong());
    // Compared after conversion, so a view assigning the same ids again causes no new reading.
    // Order counts: 1, 2 and 2, 1 are different filters.
    if (next == _serverIds)
        return;
    _serverIds = next;
    emit changed();
}

// Nothing is cached: each read takes the current events from the access and filters them again.
QVariantList CommunityEventsPanelModel::events() const
{
    QVariantList list;
    for (const Json& event : eventsShown(callOr(_access.events, {}), _serverIds))
        list.append(jsonToVariant(event));
    return list;
}

bool CommunityEventsPanelModel::canCreate() const
{
    // Without server workspaces nobody is held back here. With them, the member must manage events
    // on at least one server that passes the panel's filter.
    if (!callOr(_access.workspaceOn, false))
        return true;
    return !eventManagedServers(callOr(_access.servers, {}), _serverIds).empty();
}

// --- card

CommunityEventCardModel::CommunityEventCardModel(QObject* parent) : CommunityEventCardModel(CommunityEventsAccess::defaultAccess(), parent) {}

CommunityEventCardModel::CommunityEventCardModel(CommunityEventsAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
}

CommunityEventCardModel::~CommunityEventCardModel()
{
    // The busy and notice callbacks of `run` read this flag before they emit.
    _shown = false;
}

void CommunityEventCardModel::setSession(QObject* session)
{
    // The card registers no listener on the session: it changes when it is given another session
    // or event, or when its busy flag moves.
    if (takeSession(_session, _access, session))
        emit changed();
}

void CommunityEventCardModel::setEvent(const QVariantMap& event)
{
    if (event == _event)
        return;
    _event = event;
    emit changed();
}

// Converts the stored map anew at each call and returns it by value, so a reference into the
// result lasts only as long as that result is kept.
Json CommunityEventCardModel::entry() const
{
    return variantToJson(_event);
}

qint64 CommunityEventCardModel::eventId() const
{
    return qvInt(field(entry(), "id"));
}

QString CommunityEventCardModel::title() const
{
    // Kept in a local because `title` below refers into it. An empty title is still a string and
    // is shown empty; only another type gives the generic word.
    const Json event = entry();
    const Json& title = field(event, "title");
    return title.is_string() ? toQString(title) : eventText(QV_TR_KEY("Événement"));
}

QString CommunityEventCardModel::serverName() const
{
    return textOf(entry(), "server_name");
}

QString CommunityEventCardModel::dateLabel() const
{
    return eventDateLabel(field(entry(), "starts_at"));
}

QString CommunityEventCardModel::description() const
{
    return textOf(entry(), "description");
}

QString CommunityEventCardModel::location() const
{
    return textOf(entry(), "location");
}

QString CommunityEventCardModel::participantsText() const
{
    return eventParticipantsText(qvInt(field(entry(), "participant_count")));
}

bool CommunityEventCardModel::hasVoice() const
{
    // An id of 0 means no voice channel, which is also what the editor sends for its first row.
    return qvInt(field(entry(), "voice_channel_id")) > 0;
}

QString CommunityEventCardModel::voiceName() const
{
    return textOf(entry(), "voice_channel_name");
}

bool CommunityEventCardModel::joined() const
{
    // Only a JSON true counts; a null or a text reads as not joined.
    return field(entry(), "joined") == true;
}

QString CommunityEventCardModel::reminderText() const
{
    // 15 is the fallback for the reminder, the same delay that `join` asks for.
    return eventReminderText(qvInt(field(entry(), "reminder_minutes"), 15));
}

bool CommunityEventCardModel::canManage() const
{
    return field(entry(), "can_manage") == true;
}

QString CommunityEventCardModel::iconSource() const
{
    const QString path = textOf(entry(), "icon_path");
    // The path is tested first: an event without an icon gives an empty source and no image
    // request.
    return path.isEmpty() || !_access.mediaImage ? QString() : _access.mediaImage(path);
}

QString CommunityEventCardModel::bannerSource() const
{
    const QString path = textOf(entry(), "banner_path");
    return path.isEmpty() || !_access.mediaImage ? QString() : _access.mediaImage(path);
}

// One row per reminder value, label and value taken at the same index: index 4 pairs "Rappel 1 h
// avant" with 60. The text is the key itself, not yet translated.
QVariantList CommunityEventCardModel::reminderMenu() const
{
    static const char* const labels[] = {QV_TR_KEY("Sans rappel"), QV_TR_KEY("Rappel 5 min avant"),
                                         QV_TR_KEY("Rappel 15 min avant"), QV_TR_KEY("Rappel 30 min avant"),
                                         QV_TR_KEY("Rappel 1 h avant"), QV_TR_KEY("Rappel 1 jour avant")};
    QVariantList rows;
    for (size_t i = 0; i < eventReminderValues().size(); ++i)
        rows.append(QVariantMap{{QStringLiteral("text"), QString::fromUtf8(labels[i])},
                                {QStringLiteral("value"), eventReminderValues()[i]}});
    return rows;
}

// Runs one action at a time for the whole card: joining, leaving, deleting and voice share the
// flag, and a call made while it is up is dropped, not queued.
QCoro::Task<void> CommunityEventCardModel::run(std::function<QCoro::Task<void>()> action)
{
    if (_busy)
        co_return;
    // The flag comes down whenever the card still exists; a dismissed card emits and shows nothing.
    const auto setBusy = [this](bool busy) {
        _busy = busy;
        // Going up always tells the view; coming down tells it only while the card is shown.
        if (busy || _shown)
            emit changed();
    };
    const auto showNotice = [this](QString text) {
        if (_shown)
            emit notice(text);
    };
    // This guard has no `_shown` condition, unlike the editor's, as the flag has to come down on a
    // dismissed card too.
    QCoro::Task<void> running = runBusyStep(StaleGuard(this), setBusy, showNotice, std::move(action));
    co_await running;
}

void CommunityEventCardModel::join()
{
    setReminder(15);
}

// Also changes the reminder of an event already joined: the same join request is sent with the new
// delay, 0 meaning no reminder.
void CommunityEventCardModel::setReminder(qint64 minutes)
{
    // Read before the task starts, so the request keeps this event even if the card is given
    // another one while it runs.
    const qint64 id = eventId();
    qv::startQuietly(run([this, id, minutes] { return _access.join(id, minutes); }), "event join", lcUi());
}

void CommunityEventCardModel::leave()
{
    const qint64 id = eventId();
    qv::startQuietly(run([this, id] { return _access.leave(id); }), "event leave", lcUi());
}

// Sends the deletion at once: any confirmation has to come before this call.
void CommunityEventCardModel::remove()
{
    const qint64 id = eventId();
    qv::startQuietly(run([this, id] { return _access.remove(id); }), "event delete", lcUi());
}

void CommunityEventCardModel::joinVoice()
{
    const qint64 channelId = qvInt(field(entry(), "voice_channel_id"));
    if (channelId <= 0)
        return;
    // The access wants the whole channel entry and the event holds only its id, so the entry is
    // looked up here. A channel absent from the list starts nothing.
    for (const Json& channel : callOr(_access.voiceChannels, {})) {
        if (qvInt(field(channel, "id")) != channelId)
            continue;
        // The call engine keeps its own failure text for the call screens: the card shows none.
        qv::startQuietly(run([this, channel]() -> QCoro::Task<void> {
                             // Caught inside the action, so `run` sees it end normally and gives
                             // no notice.
                             try {
                                 co_await _access.joinVoice(channel);
                             } catch (...) {
                             }
                         }),
                         "event voice", lcUi());
        // Stops at the first match, so at most one call is started.
        return;
    }
}

// --- editor

CommunityEventEditorModel::CommunityEventEditorModel(QObject* parent) : CommunityEventEditorModel(CommunityEventsAccess::defaultAccess(), parent) {}

CommunityEventEditorModel::CommunityEventEditorModel(CommunityEventsAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
}

CommunityEventEditorModel::~CommunityEventEditorModel()
{
    _shown = false;
}

// `_opened` is tested first because `takeSession` already replaces the session and access when it
// succeeds.
void CommunityEventEditorModel::setSession(QObject* session)
{
    // An opened editor keeps the session its form was filled from.
    if (!_opened && takeSession(_session, _access, session))
        emit changed();
}

void CommunityEventEditorModel::setEvent(const QVariantMap& event)
{
    // Fixed once open: `saveNow` still reads the id and the end from this event, and they must
    // belong to the form being sent.
    if (_opened)
        return;
    _event = event;
    emit changed();
}

void CommunityEventEditorModel::setInitialServerId(qint64 id)
{
    if (_opened || id == _initialServerId)
        return;
    _initialServerId = id;
    emit changed();
}

QString CommunityEventEditorModel::dialogTitle() const
{
    // Gives the key, not its translation, as the two media button texts do.
    return isNew() ? QStringLiteral(QV_TR_KEY("Créer un événement")) : QStringLiteral(QV_TR_KEY("Modifier l’événement"));
}

bool CommunityEventEditorModel::workspaceOn() const
{
    return callOr(_access.workspaceOn, false);
}

void CommunityEventEditorModel::setTitle(const QString& text)
{
    // Ends the round trip when a text field writes back the value it has just been given; the
    // other text setters do the same.
    if (text == _title)
        return;
    _title = text;
    emit changed();
}

void CommunityEventEditorModel::setDescription(const QString& text)
{
    if (text == _description)
        return;
    _description = text;
    emit changed();
}

void CommunityEventEditorModel::setLocation(const QString& text)
{
    if (text == _location)
        return;
    _location = text;
    emit changed();
}

void CommunityEventEditorModel::setStartsAt(const QString& text)
{
    if (text == _startsAt)
        return;
    // Kept as typed, even when incomplete: `saveNow` is where it is checked and converted.
    _startsAt = text;
    emit changed();
}

std::vector<Json> CommunityEventEditorModel::managedServers() const
{
    // No filter is passed, so the choice covers every server where the member manages events,
    // whatever the panel shows.
    return eventManagedServers(callOr(_access.servers, {}), {});
}

// With workspaces on, a channel must belong to the chosen server and let the member connect; with
// them off, all channels are offered. The result therefore changes with `_serverId`.
std::vector<Json> CommunityEventEditorModel::offeredChannels() const
{
    std::vector<Json> offered;
    const bool workspace = workspaceOn();
    for (const Json& channel : callOr(_access.voiceChannels, {})) {
        if (workspace) {
            const Json& permissions = field(channel, "permissions");
            // The object test comes before `can_connect` is read, so a channel without a
            // permissions map is left out.
            if (qvInt(field(channel, "server_id")) != _serverId || !permissions.is_object()
                || !qvBool(field(permissions, "can_connect")))
                continue;
        }
        offered.push_back(channel);
    }
    return offered;
}

// Fills the form once, from the event when there is one. Session, event and initial server must be
// set before, since their setters do nothing afterwards; a second call would discard what was
// typed, so it returns at once.
void CommunityEventEditorModel::open()
{
    if (_opened)
        return;
    _opened = true;
    const Json event = variantToJson(_event);
    _title = textOf(event, "title");
    _description = textOf(event, "description");
    _location = textOf(event, "location");
    // Turned into the local form the field edits; `saveNow` converts it back to UTC.
    _startsAt = QvEventSchedule::localInput(field(event, "starts_at"));
    _voiceChannelId = qvInt(field(event, "voice_channel_id"));
    _iconPath = textOf(event, "icon_path");
    _bannerPath = textOf(event, "banner_path");
    const Json& eventServer = field(event, "server_id");
    // The event's own server wins, then the initial one, then the first managed one: with no
    // event, an initial server of 0 and managed servers 7 and 9, the form starts on 7.
    _serverId = eventServer.is_null() ? _initialServerId : qvInt(eventServer);
    if (_serverId == 0) {
        const std::vector<Json> managed = managedServers();
        if (!managed.empty())
            _serverId = qvInt(field(managed.front(), "id"));
    }
    // Sent once, after all fields are filled, so the view does not read a half-filled form.
    emit changed();
}

QVariantList CommunityEventEditorModel::serverRows() const
{
    QVariantList rows;
    for (const Json& server : managedServers()) {
        const Json& name = field(server, "name");
        rows.append(QVariantMap{{QStringLiteral("text"), name.is_string() ? toQString(name) : eventText(QV_TR_KEY("Serveur"))},
                                {QStringLiteral("value"), qvNullableInt(field(server, "id")).value_or(0)}});
    }
    return rows;
}

// Searched by id in freshly built rows. -1 means the server is not among the managed ones;
// `_serverId` keeps its value and is still what a save sends.
int CommunityEventEditorModel::serverIndex() const
{
    const QVariantList rows = serverRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].toMap().value(QStringLiteral("value")).toLongLong() == _serverId)
            return i;
    }
    return -1;
}

QVariantList CommunityEventEditorModel::voiceRows() const
{
    // Row 0 carries the value 0, so "no channel" is a choice like the others and offered channel
    // n, counted from 0, stands at row n + 1.
    QVariantList rows{QVariantMap{{QStringLiteral("text"), eventText(QV_TR_KEY("Aucun salon vocal"))}, {QStringLiteral("value"), 0}}};
    for (const Json& channel : offeredChannels()) {
        const Json& name = field(channel, "name");
        rows.append(QVariantMap{{QStringLiteral("text"), name.is_string() ? toQString(name) : eventText(QV_TR_KEY("Vocal"))},
                                {QStringLiteral("value"), qvInt(field(channel, "id"))}});
    }
    return rows;
}

int CommunityEventEditorModel::voiceIndex() const
{
    const QVariantList rows = voiceRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].toMap().value(QStringLiteral("value")).toLongLong() == _voiceChannelId)
            return i;
    }
    // The event's channel may not be among those offered. Its id stays in `_voiceChannelId` and is
    // saved again unless another row is chosen.
    return -1;
}

QString CommunityEventEditorModel::iconButtonText() const
{
    return _iconPath.isEmpty() ? QStringLiteral(QV_TR_KEY("Ajouter une icône")) : QStringLiteral(QV_TR_KEY("Icône choisie"));
}

QString CommunityEventEditorModel::bannerButtonText() const
{
    return _bannerPath.isEmpty() ? QStringLiteral(QV_TR_KEY("Ajouter une bannière")) : QStringLiteral(QV_TR_KEY("Bannière choisie"));
}

void CommunityEventEditorModel::chooseServer(int row)
{
    // Only a new event's organiser changes; its voice channel belongs to the former server.
    if (!isNew() || _saving)
        return;
    const QVariantList rows = serverRows();
    // A row outside the list clears the choice to 0.
    _serverId = row >= 0 && row < rows.size() ? rows[row].toMap().value(QStringLiteral("value")).toLongLong() : 0;
    _voiceChannelId = 0;
    emit changed();
}

void CommunityEventEditorModel::chooseVoice(int row)
{
    const QVariantList rows = voiceRows();
    // Unlike in `chooseServer`, a row outside the list leaves the present choice alone.
    if (row < 0 || row >= rows.size())
        return;
    _voiceChannelId = rows[row].toMap().value(QStringLiteral("value")).toLongLong();
    emit changed();
}

void CommunityEventEditorModel::save()
{
    qv::startQuietly(saveNow(), "event save", lcUi());
}

// Checks the start, builds the fields, then sends them as a busy step. Returning early leaves the
// form as it is, so the member can correct it and save again.
QCoro::Task<void> CommunityEventEditorModel::saveNow()
{
    if (_saving)
        co_return;
    // Checked before anything else, so a bad date raises no busy flag and sends no request.
    const std::optional<QString> start = QvEventSchedule::utcInput(_startsAt);
    if (!start) {
        emit notice(kEventStartText);
        co_return;
    }
    const Json event = variantToJson(_event);
    Json fields = Json::object();
    // The server is sent only when workspaces are on.
    if (workspaceOn())
        fields["server_id"] = _serverId;
    fields["title"] = toStd(_title.trimmed());
    fields["description"] = toStd(_description.trimmed());
    fields["location"] = toStd(_location.trimmed());
    fields["starts_at"] = toStd(*start);
    // The dialog has no end field: an existing end goes back as it came.
    const Json& end = field(event, "ends_at");
    // An empty text stands for no end, both for a new event and for one that had none.
    fields["ends_at"] = isNew() || end.is_null() ? Json("") : end;
    fields["voice_channel_id"] = _voiceChannelId;
    fields["icon_path"] = toStd(_iconPath);
    fields["banner_path"] = toStd(_bannerPath);
    std::optional<qint64> id;
    if (!isNew()) {
        // The presence of an id tells the access which event to change; a creation passes none and
        // carries a request id instead.
        id = qvInt(field(event, "id"));
    } else {
        // One id per editor, kept for every retry: a creation the server already made is not made twice.
        if (_requestId.isEmpty())
            _requestId = newScheduledRequestId();
        fields["client_request_id"] = toStd(_requestId);
    }
    const StaleGuard guard = shownGuard();
    // The fields are moved into the step, which runs on after this form may have changed: what is
    // sent is what the form held at this point.
    QCoro::Task<void> sending = savingStep(guard, [this, guard, fields = std::move(fields), id]() -> QCoro::Task<void> {
        co_await _access.save(fields, id);
        // The editor may have been dismissed while the request ran; `saved` is then not emitted,
        // though the server has made the change.
        if (guard.stillCurrent())
            emit saved();
    });
    co_await sending;
}

StaleGuard CommunityEventEditorModel::shownGuard()
{
    StaleGuard guard(this);
    // Adds being shown to the guard's conditions, so a result that comes after the dialog has gone
    // is dropped even if the object still exists.
    guard.require([this] { return _shown; });
    return guard;
}

// Saving and uploading both raise `_saving` and both refuse to start while it is up, so a form is
// not sent while one of its images is still on the way.
QCoro::Task<void> CommunityEventEditorModel::savingStep(StaleGuard guard, std::function<QCoro::Task<void>()> step)
{
    const auto setSaving = [this](bool saving) {
        _saving = saving;
        emit changed();
    };
    return runBusyStep(std::move(guard), setSaving, [this](QString text) { emit notice(text); }, std::move(step));
}

void CommunityEventEditorModel::pickMedia(bool banner)
{
    qv::startQuietly(pickMediaNow(banner), "event media", lcUi());
}

QCoro::Task<void> CommunityEventEditorModel::pickMediaNow(bool banner)
{
    if (_saving || !_access.pickImage)
        co_return;
    // Made before the file dialog opens, since the editor may be dismissed while the member is
    // still choosing.
    const StaleGuard guard = shownGuard();
    const std::optional<QString> path = co_await _access.pickImage();
    if (!path || !guard.stillCurrent())
        co_return;
    QCoro::Task<void> uploading = savingStep(guard, [this, guard, banner, file = *path]() -> QCoro::Task<void> {
        QCoro::Task<QString> sending = _access.upload(file, banner);
        const QString stored = co_await sending;
        // Replaced only once the upload has given its stored path: a failed upload keeps the
        // former image. The form holds the path until the next save sends it.
        if (guard.stillCurrent())
            (banner ? _bannerPath : _iconPath) = stored;
    });
    co_await uploading;
}

// --- opener

QObject* CommunityEventsOpener::showEditor(QObject* context, QObject* session, const QVariantMap& event, qint64 initialServerId)
{
    // An object that QML did not create has no engine; no dialog can then be built and the caller
    // gets null.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    auto* content = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Communities/events/CommunityEventDialog.qml")));
    // The three inputs are passed as the dialog's properties, the ones the editor model needs
    // before `open`.
    QvRoute* route = qvShowDialog(context, content, {},
                                  {{QStringLiteral("session"), QVariant::fromValue(session)},
                                   {QStringLiteral("event"), event},
                                   {QStringLiteral("initialServerId"), initialServerId}});
    if (!route) {
        // Read before the deletion below, as the errors belong to the component.
        if (content->isError())
            qCWarning(lcUi) << content->errors();
        delete content;
        return nullptr;
    }
    // The route owns the component from here on and destroys it with itself; when there was no
    // route, it was deleted above.
    content->setParent(route);
    return route;
}

} // namespace qv::communities
