/*
 * Holds the form where a server's default role, message channels and inactivity delay are picked
 * and saved. The constructor copies the stored values out of the server entry, load() fetches the
 * roles, and setServer() later renews what the lists and the permission checks read. The choose
 * functions only alter the held values; runSave() gathers them through settingsToSave(), sends
 * them and refreshes the workspace. While it runs, _saving refuses edits and a second save.
 */
#include "ui/servers/settings/server_membership_settings.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_workspace.h"
#include "ui/servers/server_entry.h"

using qv::Json;
using qv::models::field;
using qv::models::mapList;
using namespace qv::servers;

namespace qv::servers::settings {

const QList<int>& inactivityDelays()
{
    static const QList<int> delays{1, 5, 10, 15, 30, 60};
    return delays;
}

int inactivityDelayOf(const Json& server)
{
    const qint64 stored = qvInt(field(server, "inactive_timeout_minutes"));
    // The second comparison catches values that do not fit an int: 4294967301 would be cut to 5,
    // which is in the list, but differs from the stored number and so gives 15. A stored 20 gives
    // 15 as well, being absent from the list.
    return inactivityDelays().contains(static_cast<int>(stored)) && stored == static_cast<int>(stored) ? static_cast<int>(stored) : 15;
}

bool offeredAsInactivityChannel(const Json& channel)
{
    if (textOf(channel, "channel_kind") == u"conference" || textOf(channel, "access_mode") == u"whitelist")
        return false;
    const Json& permissions = field(channel, "permissions");
    // Without a permissions object nothing speaks against the channel, so it is offered.
    if (!permissions.is_object())
        return true;
    // Only a can_view that is present and false excludes; a missing one passes. So {can_view:
    // true, can_connect: false} is refused below, while an empty object reaches the end and is
    // offered.
    if (permissions.contains("can_view") && !qvBool(permissions.at("can_view")))
        return false;
    if (permissions.contains("can_connect"))
        return qvBool(permissions.at("can_connect"));
    return true;
}

} // namespace qv::servers::settings

using namespace qv::servers::settings;

namespace {

// A drop-down's items: "none" with the value 0, then one per entry (its id, its name or "Sans nom").
QVariantList membershipChoices(const QString& noneKey, const std::vector<Json>& entries)
{
    const AppLanguage& language = AppLanguage::current();
    QVariantList list{QVariantMap{{QStringLiteral("value"), qint64(0)}, {QStringLiteral("label"), language.text(noneKey)}}};
    for (const Json& entry : entries) {
        const QString name = textOf(entry, "name");
        list.append(QVariantMap{{QStringLiteral("value"), qvNullableInt(field(entry, "id")).value_or(0)},
                                {QStringLiteral("label"), name.isEmpty() ? language.text(QStringLiteral(QV_TR_KEY("Sans nom"))) : name}});
    }
    return list;
}

// The held id when one of the entries carries it, else 0 (the "none" item).
qint64 membershipShown(qint64 held, const std::vector<Json>& entries)
{
    for (const Json& entry : entries)
        if (qvInt(field(entry, "id")) == held)
            return held;
    return 0;
}

// Leaves out roles flagged is_default. The choices and the shown value both go through this
// filter, so the selection can't name a role that the list lacks.
std::vector<Json> offeredRoles(const std::vector<Json>& roles)
{
    std::vector<Json> list;
    for (const Json& role : roles)
        if (!qvBool(field(role, "is_default")))
            list.push_back(role);
    return list;
}

// Text channels without the forums, shared by the welcome and departure settings.
std::vector<Json> offeredTextChannels(const Json& server)
{
    std::vector<Json> list;
    for (const Json& channel : mapList(field(server, "text_channels")))
        if (textOf(channel, "channel_kind") != u"forum")
            list.push_back(channel);
    return list;
}

std::vector<Json> offeredVoiceChannels(const Json& server)
{
    std::vector<Json> list;
    for (const Json& channel : mapList(field(server, "voice_channels")))
        if (offeredAsInactivityChannel(channel))
            list.push_back(channel);
    return list;
}

// Inside the form 0 stands for "none", but the server is sent null for it: 0 becomes null, 42
// stays 42.
Json idOrNull(qint64 id)
{
    return id == 0 ? Json(nullptr) : Json(id);
}

} // namespace

ServerMembershipSettingsModel::ServerMembershipSettingsModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                             std::shared_ptr<const ServerSettingsAccess> settings,
                                                             Json server, QObject* parent)
    : ServerSettingsPane(std::move(access), std::move(settings), parent), _server(std::move(server))
{
    _defaultRole = qvInt(field(_server, "default_role_id"));
    _welcome = qvInt(field(_server, "welcome_channel_id"));
    _departure = qvInt(field(_server, "departure_channel_id"));
    _inactive = qvInt(field(_server, "inactive_voice_channel_id"));
    _timeout = inactivityDelayOf(_server);
    // The labels are translated each time they are read, so a language change only has to announce
    // changed for the lists to be built again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerMembershipSettingsModel::changed);
}

void ServerMembershipSettingsModel::setServer(const Json& server)
{
    // The held ids stay as they are, so a choice not saved yet survives a workspace refresh. The
    // shown ids can still change, since they are looked up in the new entry's channels.
    _server = server;
    emit changed();
}

QCoro::Task<void> ServerMembershipSettingsModel::load()
{
    const QPointer<ServerMembershipSettingsModel> self(this);
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    Json reply;
    try {
        reply = co_await settings->serverRoles(bound(), serverIdOf(_server));
    } catch (...) {
        // Turned into text before the pane is tested; a failed load ends on the failure text and
        // is not thrown to the caller.
        const std::optional<QString> text = refusalText(std::current_exception());
        if (self && self->_shown) {
            self->_state = QStringLiteral("failed");
            self->_failureText =
                text.value_or(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Impossible de charger les rôles."))));
            emit self->changed();
        }
        co_return;
    }
    if (!self || !self->_shown)
        co_return;
    // Until this point the role list is empty, so defaultRoleShown() gives 0 whatever role is
    // held.
    self->_roles = mapList(field(reply, "roles"));
    self->_state = QStringLiteral("loaded");
    emit self->changed();
}

QVariantList ServerMembershipSettingsModel::roleChoices() const
{
    return membershipChoices(QStringLiteral(QV_TR_KEY("Aucun rôle")), offeredRoles(_roles));
}

QVariantList ServerMembershipSettingsModel::textChannelChoices() const
{
    return membershipChoices(QStringLiteral(QV_TR_KEY("Désactivés")), offeredTextChannels(_server));
}

QVariantList ServerMembershipSettingsModel::voiceChannelChoices() const
{
    return membershipChoices(QStringLiteral(QV_TR_KEY("Aucun · déplacement désactivé")), offeredVoiceChannels(_server));
}

QVariantList ServerMembershipSettingsModel::delayChoices() const
{
    QVariantList list;
    // The singular key serves 1 and the plural key the rest: 5 picks "{count} minutes" with count
    // 5.
    for (int minutes : inactivityDelays())
        list.append(QVariantMap{
            {QStringLiteral("value"), minutes},
            {QStringLiteral("label"),
             AppLanguage::current().text(minutes > 1 ? QStringLiteral(QV_TR_KEY("{count} minutes")) : QStringLiteral(QV_TR_KEY("{count} minute")),
                                         {{QStringLiteral("count"), minutes}})}});
    return list;
}

qint64 ServerMembershipSettingsModel::defaultRoleShown() const
{
    // The lookup doesn't touch _defaultRole: a held role missing from the list shows as 0, and
    // shows again once the list offers it.
    return membershipShown(_defaultRole, offeredRoles(_roles));
}

qint64 ServerMembershipSettingsModel::welcomeShown() const
{
    return membershipShown(_welcome, offeredTextChannels(_server));
}

qint64 ServerMembershipSettingsModel::departureShown() const
{
    return membershipShown(_departure, offeredTextChannels(_server));
}

qint64 ServerMembershipSettingsModel::inactiveShown() const
{
    return membershipShown(_inactive, offeredVoiceChannels(_server));
}

bool ServerMembershipSettingsModel::roleEditable() const
{
    return !_saving && qvServerPermission(_server, QStringLiteral("can_manage_roles"));
}

// Changes one held id through the reference it is given and reports whether it did. It compares
// with the held id, not the shown one, so picking "none" still takes effect when a held channel is
// no longer offered. The parameter hides the imported field() reader inside this function.
bool ServerMembershipSettingsModel::choose(qint64& field, qint64 id)
{
    if (_saving || field == id)
        return false;
    field = id;
    emit changed();
    return true;
}

void ServerMembershipSettingsModel::chooseDefaultRole(qint64 id)
{
    // choose() itself only looks at _saving and at the current value, so the permission to manage
    // roles has to be tested here.
    if (roleEditable())
        choose(_defaultRole, id);
}

void ServerMembershipSettingsModel::chooseWelcome(qint64 id)
{
    choose(_welcome, id);
}

void ServerMembershipSettingsModel::chooseDeparture(qint64 id)
{
    choose(_departure, id);
}

void ServerMembershipSettingsModel::chooseInactive(qint64 id)
{
    choose(_inactive, id);
}

void ServerMembershipSettingsModel::chooseTimeout(int minutes)
{
    // The delay can be changed only while an inactivity channel is held, that is when _inactive
    // isn't 0.
    if (!delayEditable())
        return;
    // A delay outside the list is replaced, not refused: 20 is taken as 15, and nothing is
    // announced if 15 was already held.
    const int value = inactivityDelays().contains(minutes) ? minutes : 15;
    if (value == _timeout)
        return;
    _timeout = value;
    emit changed();
}

// Builds the request from the held values, not from the shown ones. It asks for the permission
// directly because roleEditable() is also false during a save.
Json ServerMembershipSettingsModel::settingsToSave() const
{
    Json fields = Json::object();
    fields["server_id"] = serverIdOf(_server);
    // The arrivals' role only from a member who manages roles.
    if (qvServerPermission(_server, QStringLiteral("can_manage_roles")))
        fields["default_role_id"] = idOrNull(_defaultRole);
    fields["welcome_channel_id"] = idOrNull(_welcome);
    fields["departure_channel_id"] = idOrNull(_departure);
    fields["inactive_voice_channel_id"] = idOrNull(_inactive);
    fields["inactive_timeout_minutes"] = _timeout;
    return fields;
}

void ServerMembershipSettingsModel::save()
{
    // The task is started and not waited for; runSave() can be awaited where its end matters.
    qv::startQuietly(runSave(), "server settings save", lcUi());
}

QCoro::Task<void> ServerMembershipSettingsModel::runSave()
{
    if (_saving)
        co_return;
    const QPointer<ServerMembershipSettingsModel> self(this);
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    // Gathered before the first wait, so the request carries the form as it stood when the save
    // began.
    Json fields = settingsToSave();
    const qint64 server = fields["server_id"].get<qint64>();
    // The id names the server to update and travels as its own argument, so it is taken out of the
    // settings.
    fields.erase("server_id");
    _saving = true;
    _errorText.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        co_await settings->updateServerSettings(bound(), server, std::move(fields));
        // The refresh shares the try block with the update, so the success notice appears only
        // when both ended without an exception.
        if (access->refreshAll)
            co_await access->refreshAll();
    } catch (...) {
        failure = std::current_exception();
    }
    // Past the waits the object may be gone, hence self instead of this from here on.
    if (!self || !self->_shown)
        co_return;
    self->_saving = false;
    if (!failure) {
        emit self->changed();
        // Translated as it is shown.
        emit self->notice(AppLanguage::current().tr(QStringLiteral(QV_TR_KEY("Réglages du serveur enregistrés."))));
        co_return;
    }
    const std::optional<QString> text = refusalText(failure);
    if (text)
        self->_errorText = *text;
    // Announced before the rethrow, so the form is usable again even when the failure has no text
    // to show.
    emit self->changed();
    if (!text)
        std::rethrow_exception(failure);
}
