/*
 * Turns requests about servers, channels, roles, members, invitations and posts into named actions
 * or uploads on one channel, the only member these methods use. A method gathers its arguments in
 * a JSON object, moves that into the channel call, awaits the task and picks its result out of the
 * reply. Changes to a server's structure usually answer with the refreshed server list through
 * `serversOf`; other calls hand back the raw reply, another list, or nothing. An exception from
 * the channel leaves through the `co_await`, so the reply is then never read.
 */
#include "services/api/servers/servers_api.h"

#include "services/api/action_fields.h"

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

// The member's whole server list after the change.
ServersApi::MapList serversOf(const Json& reply)
{
    // A reply without "servers" gives `maps` a null value instead of failing here. The reply
    // itself has to be a JSON object, because `value` throws on other JSON types.
    return qv::api::maps(reply.value("servers", Json()));
}

} // namespace

// The arguments are taken by value so that the coroutine owns them for as long as it is suspended,
// even when the caller's own strings are gone by then.
QCoro::Task<ServersApi::MapList> ServersApi::createServer(QString name, QString description,
                                                        std::optional<QString> iconPath,
                                                        std::optional<QString> bannerPath, QString templateId)
{
    Json fields = Json::object();
    fields["name"] = af::trimmed(name);
    fields["description"] = af::trimmed(description);
    // An absent path goes through the same conversion as an empty one, so both keys are in the
    // request whether or not the caller has an image.
    fields["icon_path"] = af::text(iconPath.value_or(QString()));
    fields["banner_path"] = af::text(bannerPath.value_or(QString()));
    fields["template_id"] = af::text(templateId);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_server"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

// This sends the full set of basic fields, so a caller changing only the name must also pass the
// current description and image paths. `updateServerChannelTheme` uses the same action with a much
// smaller set.
QCoro::Task<ServersApi::MapList> ServersApi::updateServer(qint64 serverId, QString name, QString description,
                                                        std::optional<QString> iconPath,
                                                        std::optional<QString> bannerPath)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["name"] = af::trimmed(name);
    fields["description"] = af::trimmed(description);
    // Nothing marks an absent path as "unchanged": it is sent just as an empty string would be.
    // `updateServerProfile` does keep the two apart.
    fields["icon_path"] = af::text(iconPath.value_or(QString()));
    fields["banner_path"] = af::text(bannerPath.value_or(QString()));
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_server"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

QCoro::Task<ServersApi::MapList> ServersApi::deleteServer(qint64 serverId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_server"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

QCoro::Task<ServersApi::MapList> ServersApi::leaveServer(qint64 serverId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("leave_server"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

QCoro::Task<ServersApi::MapList> ServersApi::createServerCategory(qint64 serverId, QString name)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["name"] = af::trimmed(name);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_server_category"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

QCoro::Task<ServersApi::MapList> ServersApi::updateServerCategory(qint64 serverId, qint64 categoryId, QString name)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["category_id"] = categoryId;
    fields["name"] = af::trimmed(name);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_server_category"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

QCoro::Task<ServersApi::MapList> ServersApi::deleteServerCategory(qint64 serverId, qint64 categoryId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["category_id"] = categoryId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_server_category"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

// The first fields go out for every channel type, while the later ones depend on the type or on
// the caller having given a value. A "voice" channel made with `isNsfw` true and a slow mode of 30
// is sent with neither of them.
QCoro::Task<ServersApi::MapList> ServersApi::createServerChannel(qint64 serverId, QString channelType, QString name,
                                                               std::optional<qint64> categoryId, QString icon,
                                                               QString accessMode, QList<qint64> memberIds,
                                                               std::optional<QString> channelKind, bool isNsfw,
                                                               std::optional<qint64> slowmodeSeconds)
{
    // The comparison is exact and case-sensitive, so "Text" would not count as a text channel and
    // would lose the text-only fields below.
    const bool text = channelType == QLatin1String("text");
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["channel_type"] = af::text(channelType);
    fields["name"] = af::trimmed(name);
    // A channel outside any category is sent with category 0, not without the key: no value gives
    // 0, and 7 gives 7.
    fields["category_id"] = categoryId.value_or(0);
    fields["icon"] = af::trimmed(icon);
    fields["access_mode"] = af::text(accessMode);
    fields["member_ids"] = af::ids(memberIds);
    // Without a kind the key is left out altogether, which is different from sending an empty
    // kind.
    if (channelKind)
        fields["channel_kind"] = af::text(*channelKind);
    if (text)
        fields["is_nsfw"] = isNsfw;
    // The test is for presence, not for the number, so a slow mode of 0 is still sent for a text
    // channel.
    if (text && slowmodeSeconds)
        fields["slowmode_seconds"] = *slowmodeSeconds;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_server_channel"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

// Works like `createServerChannel` with the channel's id added, but here the type-specific
// settings are all optional, so an update can leave them unmentioned.
QCoro::Task<ServersApi::MapList> ServersApi::updateServerChannel(qint64 serverId, QString channelType,
                                                               qint64 channelId, QString name,
                                                               std::optional<qint64> categoryId, QString icon,
                                                               QString accessMode, QList<qint64> memberIds,
                                                               std::optional<QString> channelKind,
                                                               ServerChannelOptions options)
{
    const bool text = channelType == QLatin1String("text");
    const bool voice = channelType == QLatin1String("voice");
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["channel_type"] = af::text(channelType);
    fields["channel_id"] = channelId;
    fields["name"] = af::trimmed(name);
    fields["category_id"] = categoryId.value_or(0);
    fields["icon"] = af::trimmed(icon);
    fields["access_mode"] = af::text(accessMode);
    fields["member_ids"] = af::ids(memberIds);
    if (channelKind)
        fields["channel_kind"] = af::text(*channelKind);
    // The flag has three states: true and false are both sent, and only an unset one is left out.
    // That lets a caller switch the mark off without having to repeat it on unrelated edits.
    if (text && options.isNsfw)
        fields["is_nsfw"] = *options.isNsfw;
    // The member limit belongs to voice channels, as slow mode belongs to text channels; a value
    // given for the wrong type is dropped silently.
    if (voice && options.memberLimit)
        fields["member_limit"] = *options.memberLimit;
    if (text && options.slowmodeSeconds)
        fields["slowmode_seconds"] = *options.slowmodeSeconds;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_server_channel"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

// A channel is addressed by its type together with its id, so the caller has to pass the type the
// channel really has.
QCoro::Task<ServersApi::MapList> ServersApi::deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["channel_type"] = af::text(channelType);
    fields["channel_id"] = channelId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_server_channel"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

// Sends the order of one channel type within one server. Channels of another type need a call of
// their own, since a request carries a single type for all its ids.
QCoro::Task<ServersApi::MapList> ServersApi::reorderServerChannels(qint64 serverId, QList<qint64> channelIds,
                                                                 QString channelType)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["channel_type"] = af::text(channelType);
    fields["channel_ids"] = af::ids(channelIds);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("reorder_server_channels"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

// Unlike `reorderServerChannels`, this names no server, uses a different action and drops the
// reply, so the caller gets no refreshed list back.
QCoro::Task<void> ServersApi::reorderChannels(QList<qint64> channelIds, QString channelType)
{
    Json fields = Json::object();
    fields["channel_type"] = af::text(channelType);
    fields["channel_ids"] = af::ids(channelIds);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("reorder_channel"), std::move(fields));
    co_await sent;
}

// The result comes from "members", so its entries are people and must not be mixed up with the
// server maps that the neighbouring methods return.
QCoro::Task<ServersApi::MapList> ServersApi::serverMembers(qint64 serverId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("server_members"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("members", Json()));
}

// Answers with the server list although the change concerns a member; a caller showing the list
// from `serverMembers` has to fetch it again.
QCoro::Task<ServersApi::MapList> ServersApi::updateServerMemberRole(qint64 serverId, qint64 userId, QString role)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["user_id"] = userId;
    fields["role"] = af::text(role);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_server_member_role"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

QCoro::Task<ServersApi::MapList> ServersApi::deleteServerRole(qint64 serverId, qint64 roleId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["role_id"] = roleId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_server_role"), std::move(fields));
    const Json reply = co_await sent;
    co_return serversOf(reply);
}

// The request holds a user but no server, so the ban is not tied to a server by anything sent
// here. `hours` goes out unchanged, zero included, and its meaning together with `mode` is left to
// the receiver.
QCoro::Task<void> ServersApi::setUserBan(qint64 userId, qint64 hours, QString mode, QString reason)
{
    Json fields = Json::object();
    fields["user_id"] = userId;
    fields["mode"] = af::text(mode);
    fields["hours"] = hours;
    fields["reason"] = af::trimmed(reason);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("set_user_ban"), std::move(fields));
    // The reply is awaited although it is not used, so that the caller resumes after the request
    // is done and receives its failure.
    co_await sent;
}

QCoro::Task<void> ServersApi::clearUserBan(qint64 userId)
{
    Json fields = Json::object();
    fields["user_id"] = userId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("clear_user_ban"), std::move(fields));
    co_await sent;
}

// Hands back the whole reply unread, so the caller has to know its keys.
QCoro::Task<Json> ServersApi::createServerInvite(qint64 serverId)
{
    // Invitations made here never expire and have no use limit.
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["max_uses"] = 0;
    fields["expires_hours"] = 0;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_server_invite"), std::move(fields));
    co_return co_await sent;
}

QCoro::Task<ServersApi::MapList> ServersApi::registrationInviteCodes()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("registration_invite_codes"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("codes", Json()));
}

// The caller chooses the label and the number of uses; the expiry field is fixed here. The result
// is the reply itself turned into one map, not a list of codes as in the two neighbouring methods.
QCoro::Task<Json> ServersApi::createRegistrationInviteCode(QString label, qint64 maxUses)
{
    Json fields = Json::object();
    fields["label"] = af::trimmed(label);
    fields["max_uses"] = maxUses;
    fields["expires_at"] = "";
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_registration_invite_code"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply);
}

// The list is read from the same "codes" key as in `registrationInviteCodes`, so a caller can
// replace its list with this result without a second request.
QCoro::Task<ServersApi::MapList> ServersApi::revokeRegistrationInviteCode(qint64 codeId)
{
    Json fields = Json::object();
    fields["code_id"] = codeId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("revoke_registration_invite_code"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("codes", Json()));
}

QCoro::Task<ServersApi::MapList> ServersApi::serverPosts()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("server_posts"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("posts", Json()));
}

// One method serves both creating and updating: the presence of `postId` decides the extra key
// here and the action name further down, and the two must stay in step.
QCoro::Task<void> ServersApi::saveServerPost(Json postFields, std::optional<qint64> postId)
{
    Json fields = Json::object();
    if (postId)
        fields["post_id"] = *postId;
    // Passed on even when the caller gave none: the server reports a missing server itself.
    fields["server_id"] = af::valueOr(postFields, "server_id", Json());
    // These keys are sent on every save, with empty text as the fallback. An update is therefore a
    // full replacement: passing only a new title also sends the other four, so callers should
    // start from the post's current values.
    for (const char* key : {"title", "description", "prerequisites", "banner_path", "logo_path"})
        fields[key] = af::valueOr(postFields, key, Json(""));
    fields["status"] = af::valueOr(postFields, "status", Json("offline"));
    for (const char* key : {"custom_status", "connection_address", "restart_schedule"})
        fields[key] = af::valueOr(postFields, key, Json(""));
    const Json whitelist = af::valueOr(postFields, "whitelist_enabled", Json());
    // Accepts only a true boolean or a number equal to 1: true, 1 and 1.0 give true, while 2, the
    // text "true" and null give false. The type check must come before `get<bool>`, which throws
    // on a value that is not a boolean.
    fields["whitelist_enabled"] = (whitelist.is_boolean() && whitelist.get<bool>())
                                  || (whitelist.is_number() && whitelist == Json(1));
    const QString name = postId ? QStringLiteral("update_server_post") : QStringLiteral("create_server_post");
    QCoro::Task<Json> sent = _channel.action(name, std::move(fields));
    co_await sent;
}

QCoro::Task<void> ServersApi::deleteServerPost(qint64 postId)
{
    Json fields = Json::object();
    fields["post_id"] = postId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_server_post"), std::move(fields));
    co_await sent;
}

QCoro::Task<Json> ServersApi::serverProfile(qint64 serverId, qint64 userId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["user_id"] = userId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("server_profile"), std::move(fields));
    co_return co_await sent;
}

// All three profile fields are in the request even when the caller sets just one of them, the
// others being null.
QCoro::Task<void> ServersApi::updateServerProfile(qint64 serverId, std::optional<QString> displayName,
                                                  std::optional<QString> bio, std::optional<QString> avatarPath)
{
    // Null stands for "not given" and stays distinct from an empty text: no display name gives
    // null, while an empty one goes through `af::text`.
    const auto textOrNull = [](const std::optional<QString>& value) { return value ? af::text(*value) : Json(nullptr); };
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["display_name"] = textOrNull(displayName);
    fields["bio"] = textOrNull(bio);
    fields["avatar_path"] = textOrNull(avatarPath);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_server_profile"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> ServersApi::updateServerSettings(qint64 serverId, Json settings)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    // Settings that are not an object are ignored, leaving a request with just the server id. The
    // values can be moved out because `settings` is this coroutine's own copy. They are written
    // after "server_id", so an entry with that name would take its place.
    if (settings.is_object())
        for (auto& [key, value] : settings.items())
            fields[key] = std::move(value);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_server_settings"), std::move(fields));
    co_await sent;
}

// No server id is involved, so an image can be uploaded before the server it is meant for has been
// created.
QCoro::Task<QString> ServersApi::uploadServerMedia(QString filePath, bool banner)
{
    QCoro::Task<QString> sent =
        _channel.upload(banner ? QStringLiteral("server_banner") : QStringLiteral("server_icon"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

// Differs from `uploadServerMedia` in that the server id travels with the file as an extra field,
// which means the server must already exist.
QCoro::Task<QString> ServersApi::uploadServerPostMedia(QString filePath, bool banner, qint64 serverId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<QString> sent = _channel.upload(banner ? QStringLiteral("post_banner") : QStringLiteral("post_logo"), filePath,
                                        QStringLiteral("image"), uploadWithFields(std::move(fields)));
    co_return co_await sent;
}

QCoro::Task<QString> ServersApi::uploadServerProfileAvatar(qint64 serverId, QString filePath)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<QString> sent = _channel.upload(QStringLiteral("server_profile_avatar"), filePath, QStringLiteral("image"),
                                        uploadWithFields(std::move(fields)));
    co_return co_await sent;
}

// The scope object is itself the request, so it must already hold the ids that the action needs.
QCoro::Task<Json> ServersApi::scopePermissions(Json scope)
{
    // The mere presence of "category_id" selects the category action, even if its value is null; a
    // scope without it counts as a channel. This has to be decided before the scope is moved into
    // the call.
    const QString action = scope.contains("category_id") ? QStringLiteral("server_category_permissions")
                                                         : QStringLiteral("server_channel_permissions");
    QCoro::Task<Json> sent = _channel.action(action, std::move(scope));
    co_return co_await sent;
}

QCoro::Task<void> ServersApi::setScopePermission(Json scope, QString targetType, qint64 targetId, Json permissions)
{
    // Uses the same rule as `scopePermissions`, so one scope object reads and writes the same
    // place. The choice comes first because the next statement empties `scope`.
    const QString action = scope.contains("category_id") ? QStringLiteral("set_server_category_permission")
                                                         : QStringLiteral("set_server_channel_permission");
    Json fields = std::move(scope);
    fields["target_type"] = targetType.toStdString();
    fields["target_id"] = targetId;
    fields["permissions"] = std::move(permissions);
    QCoro::Task<Json> sent = _channel.action(action, std::move(fields));
    co_await sent;
}

QCoro::Task<Json> ServersApi::serverRoles(qint64 serverId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("server_roles"), std::move(fields));
    co_return co_await sent;
}

// An absent `roleId` creates a role and a present one updates it, deciding both the extra key and
// the action. The name is trimmed, but the colour is sent exactly as given.
QCoro::Task<void> ServersApi::saveServerRole(qint64 serverId, std::optional<qint64> roleId, QString name, QString color,
                                             Json permissions)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    if (roleId)
        fields["role_id"] = *roleId;
    fields["name"] = name.trimmed().toStdString();
    fields["color"] = color.toStdString();
    fields["permissions"] = std::move(permissions);
    QCoro::Task<Json> sent =
        _channel.action(roleId ? QStringLiteral("update_server_role") : QStringLiteral("create_server_role"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> ServersApi::reorderServerRoles(qint64 serverId, QList<qint64> roleIds)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    // Starting from an explicit array makes an empty list go out as [] and not as null. The ids
    // keep the caller's order, which is the information this request carries.
    Json ids = Json::array();
    for (qint64 id : roleIds)
        ids.push_back(id);
    fields["role_ids"] = std::move(ids);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("reorder_server_roles"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> ServersApi::updateServerChannelTheme(qint64 serverId, Json theme)
{
    // Exactly these two keys: the server's other fields stay as they are.
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["channel_theme"] = std::move(theme);
    // Shares its action with `updateServer` but does not read the server list from the reply, so a
    // caller that needs fresh data must get it elsewhere.
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_server"), std::move(fields));
    co_await sent;
}

QCoro::Task<Json> ServersApi::serverRolePreview(qint64 serverId, qint64 roleId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["role_id"] = roleId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("server_role_preview"), std::move(fields));
    co_return co_await sent;
}

// The code is sent as given, without trimming, just as in `joinServerInvite`, so the caller should
// clean up pasted text once and use the same string for both.
QCoro::Task<Json> ServersApi::serverInvitePreview(QString code)
{
    Json fields = Json::object();
    fields["code"] = code.toStdString();
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("server_invite_preview"), std::move(fields));
    const Json reply = co_await sent;
    const auto found = reply.find("invitation");
    // The iterator is compared with the end before it is used. A missing, null or non-object
    // "invitation" gives an empty object, so {"invitation": null} becomes {} and a caller can test
    // for an unusable invitation with `empty()`.
    co_return found != reply.end() && found->is_object() ? *found : Json::object();
}

// Returns nothing about the server joined; the caller has to reload its servers to see the new
// one.
QCoro::Task<void> ServersApi::joinServerInvite(QString code)
{
    Json fields = Json::object();
    fields["code"] = code.toStdString();
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("join_server_invite"), std::move(fields));
    co_await sent;
}
