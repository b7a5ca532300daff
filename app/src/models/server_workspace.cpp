/*
 * Reads a "rooms" reply in two stages: the capability flags first, then, only if workspaces are
 * enabled, each server entry. Every accepted entry is a copy in which the theme has been
 * normalised and both channel lists rebuilt and tied to their server. withServers takes no
 * shortcut: it composes a reply from the stored flags and sends it through fromRooms, so both
 * sources obey the same checks.
 */
#include "models/server_workspace.h"

#include "models/model_errors.h"
#include "models/qv_readers.h"
#include "models/theme_documents.h"

using qv::Json;
using qv::models::field;

namespace {
// Only a JSON boolean true counts; a 1 or the text "true" leaves the capability off.
bool isTrue(const Json& capabilities, const char* key)
{
    const Json& v = field(capabilities, key);
    return v.is_boolean() && v.get<bool>();
}

// Compared as a double, so both 1 and 1.0 announce the supported schema.
bool isOne(const Json& capabilities, const char* key)
{
    const Json& v = field(capabilities, key);
    return v.is_number() && v.get<double>() == 1.0;
}

Json channels(const Json& server, const char* key, const Json& serverIdValue, qint64 serverId)
{
    const Json& list = field(server, key);
    if (!list.is_array())
        throw QvFormatError(QStringLiteral("Missing server channels"));
    Json out = Json::array();
    for (const auto& channel : list) {
        if (!channel.is_object() || qvInt(field(channel, "id")) <= 0)
            throw QvFormatError(QStringLiteral("Invalid server channel"));
        // Only a listed id of 1 or more can contradict the server: under server 7, a channel
        // listing 8 throws, while one listing 0 is accepted and becomes 7 below.
        const qint64 listed = qvInt(field(channel, "server_id"));
        if (listed >= 1 && listed != serverId)
            throw QvFormatError(QStringLiteral("Channel belongs to another server"));
        Json copy = channel;
        // The server's raw id value is stored, so channel and server carry the same JSON type and
        // value.
        copy["server_id"] = serverIdValue;
        out.push_back(std::move(copy));
    }
    return out;
}
} // namespace

QvServerWorkspace QvServerWorkspace::fromRooms(const Json& reply)
{
    const Json& c = field(reply, "capabilities");
    QvServerWorkspace w;
    const bool isMap = c.is_object();
    w._enabled = isMap && isTrue(c, "server_workspaces") && isOne(c, "schema_version");
    w._contentAudiences = isMap && isTrue(c, "content_audiences");
    // Leaving here skips the server list, even a malformed one, and keeps the remaining flags
    // false whatever was announced.
    if (!w._enabled)
        return w;
    w._channelThemes = isTrue(c, "server_channel_themes");
    const Json& servers = field(reply, "servers");
    if (!servers.is_array())
        throw QvFormatError(QStringLiteral("Missing server workspace list"));
    for (const auto& server : servers) {
        const auto id = server.is_object() ? qvNullableInt(field(server, "id")) : std::nullopt;
        if (!id || *id < 1)
            throw QvFormatError(QStringLiteral("Invalid server workspace"));
        Json entry = server;
        std::optional<QvChannelTheme> theme;
        if (w._channelThemes)
            theme = QvChannelTheme::tryParse(field(server, "channel_theme"));
        // Overwritten in every case: a refused theme, or any theme while the capability is off,
        // becomes null instead of rejecting the server.
        entry["channel_theme"] = theme ? theme->toJson() : Json();
        const Json& idValue = server["id"];
        entry["text_channels"] = channels(server, "text_channels", idValue, *id);
        entry["voice_channels"] = channels(server, "voice_channels", idValue, *id);
        w._servers.push_back(std::move(entry));
    }
    w._profiles = isTrue(c, "server_profiles");
    w._moderation = isTrue(c, "server_moderation") && isOne(c, "server_moderation_schema_version");
    w._management = isTrue(c, "server_management") && isOne(c, "management_schema_version");
    return w;
}

QvServerWorkspace QvServerWorkspace::withServers(const std::vector<Json>& servers) const
{
    Json capabilities = Json::object();
    capabilities["server_workspaces"] = _enabled;
    // The schema versions can be 1 regardless of the flags, since a false flag keeps its feature
    // off by itself. If _enabled is false, fromRooms ignores the new list and the result has no
    // servers.
    capabilities["schema_version"] = 1;
    capabilities["content_audiences"] = _contentAudiences;
    capabilities["server_channel_themes"] = _channelThemes;
    capabilities["server_profiles"] = _profiles;
    capabilities["server_moderation"] = _moderation;
    capabilities["server_moderation_schema_version"] = 1;
    capabilities["server_management"] = _management;
    capabilities["management_schema_version"] = 1;
    Json list = Json::array();
    for (const Json& server : servers)
        list.push_back(server);
    Json reply = Json::object();
    reply["capabilities"] = std::move(capabilities);
    reply["servers"] = std::move(list);
    return fromRooms(reply);
}

bool qvServerPermission(const Json& server, const QString& key)
{
    const Json& permissions = field(server, "permissions");
    return permissions.is_object() && qvBool(field(permissions, key.toUtf8().constData()));
}
