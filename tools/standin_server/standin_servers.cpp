// Servers on the stand-in: each server with its members and their function, categories, text channels (rooms
// of the rooms table, so that their messages work as any room's), voice channels, roles, invitations and the
// reports members send. The demo seeds two servers. Every server action answers the member's whole list.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QUrlQuery>

#include <algorithm>

namespace qv::standin {

namespace {

const QString kServerNotFound = QStringLiteral("Serveur introuvable.");

// Every permission key of a server.
const char* const kAllKeys[] = {
    "can_view", "can_send", "can_connect", "can_speak", "can_share_screen", "can_invite", "can_mention_everyone",
    "can_manage_messages", "can_manage_channels", "can_manage_members", "can_manage_roles", "can_manage_server",
    "can_manage_events", "can_mute_members", "can_deafen_members", "can_disconnect_members", "can_kick_members",
    "can_ban_members", "can_view_infractions", "can_manage_infractions", "can_view_audit_log"};

struct TemplateChannel
{
    const char* category;
    const char* name;
    const char* kind;
};

// What each template prepares; an unknown template prepares the blank one.
std::vector<TemplateChannel> templateChannels(const QString& id)
{
    if (id == QLatin1String("community"))
        return {{"Accueil", "bienvenue", "text"}, {"Accueil", "annonces", "announcement"},
                {"Échanges", "général", "text"}, {"Échanges", "discussions", "forum"},
                {"Échanges", "Salon vocal", "voice"}};
    if (id == QLatin1String("friends"))
        return {{"Entre amis", "général", "text"}, {"Entre amis", "photos-et-liens", "text"},
                {"Vocaux", "Salon vocal", "voice"}, {"Vocaux", "En jeu", "voice"}};
    if (id == QLatin1String("classroom"))
        return {{"La classe", "informations", "text"}, {"La classe", "ressources", "text"},
                {"La classe", "questions", "forum"}, {"Cours", "Salle de cours", "voice"}};
    return {{"Général", "général", "text"}};
}

QStringList templateRoles(const QString& id)
{
    if (id == QLatin1String("community"))
        return {QStringLiteral("Membre"), QStringLiteral("Modération")};
    if (id == QLatin1String("friends"))
        return {QStringLiteral("Ami")};
    if (id == QLatin1String("classroom"))
        return {QStringLiteral("Élève"), QStringLiteral("Enseignant")};
    return {};
}

} // namespace

bool StandinService::serverPermissionKey(const QString& key)
{
    return std::any_of(std::begin(kAllKeys), std::end(kAllKeys), [&key](const char* known) { return key == QLatin1String(known); });
}

void StandinService::ensureServerTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS servers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                             "description TEXT NOT NULL DEFAULT '', icon_path TEXT NOT NULL DEFAULT '', banner_path TEXT "
                             "NOT NULL DEFAULT '', is_official INTEGER NOT NULL DEFAULT 0, owner_id INTEGER NOT NULL, "
                             "created_at TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_members (server_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                             "role TEXT NOT NULL, joined_at TEXT NOT NULL, PRIMARY KEY (server_id, user_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "server_id INTEGER NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL)"));
    // A text channel's id is its room's id; a voice channel's is its own row id.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_channels (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "server_id INTEGER NOT NULL, channel_type TEXT NOT NULL, room_id INTEGER, kind TEXT NOT NULL, "
                             "name TEXT NOT NULL, category_id INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_roles (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "server_id INTEGER NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_invites (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "server_id INTEGER NOT NULL, code TEXT NOT NULL UNIQUE, created_by INTEGER NOT NULL, "
                             "created_at TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY AUTOINCREMENT, reporter_id INTEGER "
                             "NOT NULL, target_type TEXT NOT NULL, target_id INTEGER NOT NULL, reason TEXT NOT NULL, "
                             "details TEXT NOT NULL, created_at TEXT NOT NULL)"));
}

bool StandinService::isServerChannelRoom(qint64 roomId)
{
    return _db->one(QStringLiteral("SELECT 1 FROM server_channels WHERE room_id = ?"), {roomId}).has_value();
}

Json StandinService::serverCapabilities() const
{
    Json capabilities = Json::object();
    capabilities["server_workspaces"] = _options.serverWorkspaces;
    capabilities["schema_version"] = 1;
    capabilities["content_audiences"] = true;   // stories and gallery images (standin_gallery.cpp)
    capabilities["server_templates"] = true;
    capabilities["server_role_preview"] = true;
    capabilities["server_profiles"] = true;
    capabilities["server_moderation"] = true;
    capabilities["server_moderation_schema_version"] = 1;
    // Server settings: the welcome and inactivity settings (and channel kinds) are served.
    capabilities["server_management"] = true;
    capabilities["management_schema_version"] = 1;
    // Each server's channel-list colours, stored through "update_server".
    capabilities["server_channel_themes"] = true;
    return capabilities;
}

Json StandinService::serverList(qint64 viewerId)
{
    Json list = Json::array();
    if (!_options.serverWorkspaces)
        return list;
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT s.id, s.name, s.description, s.icon_path, s.banner_path, s.is_official, m.role, "
                       "(SELECT COUNT(*) FROM server_members WHERE server_id = s.id) FROM servers s JOIN server_members m "
                       "ON m.server_id = s.id AND m.user_id = ? ORDER BY m.joined_at, s.id"),
        {viewerId});
    struct Row { qint64 id; Json server; QString function; };
    std::vector<Row> servers;
    while (rows.next()) {
        const QString function = rows.value(6).toString();
        Json server = Json::object();
        server["id"] = rows.value(0).toLongLong();
        server["name"] = toStd(rows.value(1).toString());
        server["description"] = toStd(rows.value(2).toString());
        server["icon_path"] = toStd(rows.value(3).toString());
        server["banner_path"] = toStd(rows.value(4).toString());
        server["is_official"] = rows.value(5).toInt() != 0;
        server["role"] = toStd(function);
        server["is_owner"] = function == QLatin1String("owner");
        server["member_count"] = rows.value(7).toLongLong();
        server["permissions"] = serverRightsOf(rows.value(0).toLongLong(), viewerId);
        servers.push_back({rows.value(0).toLongLong(), std::move(server), function});
    }
    for (Row& row : servers) {
        const bool manage = serverGrants(row.id, viewerId, "can_manage_channels");
        Json categories = Json::array();
        QSqlQuery cats = _db->exec(QStringLiteral("SELECT id, name FROM server_categories WHERE server_id = ? ORDER BY position, id"),
                                   {row.id});
        while (cats.next())
            categories.push_back(Json{{"id", cats.value(0).toLongLong()}, {"name", toStd(cats.value(1).toString())}});
        Json text = Json::array();
        Json voice = Json::array();
        QSqlQuery channels = _db->exec(
            QStringLiteral("SELECT c.seq, c.channel_type, c.room_id, c.kind, c.name, c.category_id, COALESCE(s.icon, ''), "
                           "COALESCE(s.access_mode, 'public'), COALESCE(s.allowed_member_ids, '[]'), COALESCE(s.is_nsfw, 0), "
                           "COALESCE(s.slowmode_seconds, 0) FROM server_channels c LEFT JOIN server_channel_settings s ON "
                           "s.seq = c.seq WHERE c.server_id = ? ORDER BY c.position, c.seq"),
            {row.id});
        while (channels.next()) {
            const bool isText = channels.value(1).toString() == QLatin1String("text");
            const QString access = channels.value(7).toString();
            Json allowed = Json::parse(channels.value(8).toString().toStdString(), nullptr, false);
            if (!allowed.is_array())
                allowed = Json::array();
            // A private channel shows only to its allowed members and to those who manage channels; a member's
            // own denial of viewing hides a channel from them.
            if (access == u"whitelist" && !manage && std::find(allowed.begin(), allowed.end(), Json(viewerId)) == allowed.end())
                continue;
            const qint64 channelId = isText ? channels.value(2).toLongLong() : channels.value(0).toLongLong();
            if (channelHiddenFrom(row.id, channels.value(1).toString(), channelId, channels.value(5).toLongLong(), viewerId))
                continue;
            Json channel = Json::object();
            if (isText) {
                const auto room = roomById(channels.value(2).toLongLong());
                if (!room)
                    continue;
                channel = roomJson(*room, viewerId);
            } else {
                channel["id"] = channels.value(0).toLongLong();
                channel["participants"] = Json::array();
                channel["participant_count"] = 0;
            }
            channel["name"] = toStd(channels.value(4).toString());
            channel["server_id"] = row.id;
            channel["channel_kind"] = toStd(channels.value(3).toString());
            channel["category_id"] = channels.value(5).toLongLong();
            channel["icon"] = toStd(channels.value(6).toString());
            channel["access_mode"] = toStd(access);
            channel["allowed_member_ids"] = allowed;
            if (isText) {
                channel["is_nsfw"] = channels.value(9).toInt() != 0;
                channel["slowmode_seconds"] = channels.value(10).toLongLong();
            }
            Json permissions = channelRightsOf(row.id, viewerId, channels.value(1).toString(), channelId);
            channel["can_manage"] = permissions["can_manage_channels"];
            channel["permissions"] = std::move(permissions);
            addForumChannelKeys(channel); // server forums
            (isText ? text : voice).push_back(std::move(channel));
        }
        row.server["categories"] = std::move(categories);
        row.server["text_channels"] = std::move(text);
        row.server["voice_channels"] = std::move(voice);
        addServerChannelTheme(row.id, row.server);
        addServerSettingsKeys(row.id, row.server); // server settings
        list.push_back(std::move(row.server));
    }
    return list;
}

void StandinService::addServerWorkspace(Json& reply, qint64 viewerId)
{
    reply["capabilities"] = serverCapabilities();
    reply["servers"] = serverList(viewerId);
}

qint64 StandinService::createServer(qint64 ownerId, const QString& name, const QString& description,
                                    const QString& templateId, const QString& iconPath, const QString& bannerPath)
{
    const QString now = nowText();
    const qint64 server = _db->insert(
        QStringLiteral("INSERT INTO servers (name, description, icon_path, banner_path, owner_id, created_at) "
                       "VALUES (?, COALESCE(?, ''), COALESCE(?, ''), COALESCE(?, ''), ?, ?)"),
        {name, description, iconPath, bannerPath, ownerId, now});
    _db->exec(QStringLiteral("INSERT INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)"),
              {server, ownerId, now});
    everyoneRoleOf(server);
    QHash<QString, qint64> categories;
    int position = 0;
    for (const TemplateChannel& channel : templateChannels(templateId)) {
        const QString category = QString::fromUtf8(channel.category);
        if (!categories.contains(category))
            categories.insert(category, _db->insert(QStringLiteral("INSERT INTO server_categories (server_id, name, position) "
                                                                   "VALUES (?, ?, ?)"),
                                                    {server, category, qint64(categories.size())}));
        addServerChannel(server, QString::fromUtf8(channel.name), QString::fromUtf8(channel.kind), categories.value(category),
                         ownerId, ++position);
    }
    int rolePosition = 0;
    for (const QString& role : templateRoles(templateId))
        _db->exec(QStringLiteral("INSERT INTO server_roles (server_id, name, position) VALUES (?, ?, ?)"),
                  {server, role, ++rolePosition});
    return server;
}

qint64 StandinService::addServerChannel(qint64 serverId, const QString& name, const QString& kind, qint64 categoryId,
                                        qint64 creatorId, int position)
{
    const bool voice = kind == QLatin1String("voice") || kind == QLatin1String("conference");
    std::optional<qint64> room;
    if (!voice)
        room = createRoom(QStringLiteral("public"), name, false, QStringLiteral("public"), creatorId, {});
    const qint64 seq = _db->insert(
        QStringLiteral("INSERT INTO server_channels (server_id, channel_type, room_id, kind, name, category_id, position) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {serverId, voice ? QStringLiteral("voice") : QStringLiteral("text"), room ? QVariant(*room) : QVariant(), kind,
         name, categoryId, position});
    return room.value_or(seq);
}

void StandinService::addServerMember(qint64 serverId, qint64 userId, const QString& function)
{
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)"),
              {serverId, userId, function, nowText()});
}

QString StandinService::serverFunction(qint64 serverId, qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT role FROM server_members WHERE server_id = ? AND user_id = ?"),
                              {serverId, userId});
    if (!row)
        throw ApiError{404, kServerNotFound};
    return row->value(0).toString();
}

void StandinService::actionCreateServer(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const QString name = requireText(ctx.body, "name").trimmed();
    if (name.isEmpty())
        throw ApiError{422, QStringLiteral("Le nom du serveur est obligatoire.")};
    if (name.toUcs4().size() > 80)
        throw ApiError{422, QStringLiteral("Le nom du serveur est trop long.")};
    const QString description = optionalText(ctx.body, "description").value_or(QString()).trimmed();
    if (description.toUcs4().size() > 500)
        throw ApiError{422, QStringLiteral("La description du serveur est trop longue.")};
    // Pictures are only the member's own server uploads.
    const auto ownImage = [&](const char* key, const char* kind) {
        const QString path = optionalText(ctx.body, key).value_or(QString());
        if (path.isEmpty())
            return QString();
        if (!_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = ?"),
                      {path, self, QString::fromLatin1(kind)}))
            throw ApiError{422, invalidFieldText(key)};
        return path;
    };
    const QString icon = ownImage("icon_path", "server_icon");
    const QString banner = ownImage("banner_path", "server_banner");
    createServer(self, name, description, optionalText(ctx.body, "template_id").value_or(QStringLiteral("blank")), icon,
                 banner);
    addServerWorkspace(ctx.reply.body, self);
}

void StandinService::actionLeaveServer(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    if (serverFunction(server, self) == QLatin1String("owner"))
        throw ApiError{422, QStringLiteral("Le fondateur ne peut pas quitter son serveur.")};
    _db->exec(QStringLiteral("DELETE FROM server_members WHERE server_id = ? AND user_id = ?"), {server, self});
    addServerWorkspace(ctx.reply.body, self);
}

// Removes a channel of a server for everyone: a text channel with its room, a voice channel's row; only a
// member whose function manages channels.
void StandinService::actionDeleteServerChannel(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const QString type = requireText(ctx.body, "channel_type");
    if (type != u"text" && type != u"voice")
        throw ApiError{422, invalidFieldText("channel_type")};
    const qint64 channel = requireInt(ctx.body, "channel_id");
    if (!channelRightsOf(server, self, type, channel).value("can_manage_channels", false))
        throw ApiError{403, kNotAllowed};
    const QString column = type == u"text" ? QStringLiteral("room_id") : QStringLiteral("seq");
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_channels WHERE server_id = ? AND channel_type = ? AND ") + column +
                      QStringLiteral(" = ?"),
                  {server, type, channel}))
        throw ApiError{404, QStringLiteral("Salon introuvable.")};
    _db->exec(QStringLiteral("DELETE FROM server_channels WHERE server_id = ? AND channel_type = ? AND ") + column +
                  QStringLiteral(" = ?"),
              {server, type, channel});
    if (type == u"text")
        _db->exec(QStringLiteral("DELETE FROM rooms WHERE id = ?"), {channel});
    addServerWorkspace(ctx.reply.body, self);
}

void StandinService::actionCreateServerInvite(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    if (!serverGrants(server, self, "can_invite"))
        throw ApiError{403, QStringLiteral("Vous ne pouvez pas inviter dans ce serveur.")};
    const QString code = randomHex(5);
    _db->insert(QStringLiteral("INSERT INTO server_invites (server_id, code, created_by, created_at) VALUES (?, ?, ?, ?)"),
                {server, code, self, nowText()});
    QUrl page = _baseUrl.resolved(QUrl(QStringLiteral("app.html")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("invite"), code);
    page.setQuery(query);
    ctx.reply.body["code"] = toStd(code);
    ctx.reply.body["url"] = toStd(page.toString(QUrl::FullyEncoded));
    ctx.reply.body["max_uses"] = 0;
    ctx.reply.body["expires_at"] = nullptr;
}

void StandinService::actionCreateReport(ActionContext& ctx)
{
    const QString targetType = requireText(ctx.body, "target_type");
    const qint64 targetId = requireInt(ctx.body, "target_id");
    const QString reason = requireText(ctx.body, "reason").trimmed();
    if (reason.isEmpty())
        throw ApiError{422, QStringLiteral("Indiquez le motif du signalement.")};
    if (targetType == QLatin1String("server"))
        serverFunction(targetId, ctx.session->userId);
    _db->insert(QStringLiteral("INSERT INTO reports (reporter_id, target_type, target_id, reason, details, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {ctx.session->userId, targetType, targetId, reason.left(500),
                 optionalText(ctx.body, "details").value_or(QString()).left(2000), nowText()});
    ctx.reply.body["ok"] = true;
}

void StandinService::seedDemoServers(const QList<qint64>& members)
{
    if (members.size() < 2 || _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM servers")) > 0)
        return;
    const qint64 studio = createServer(members[0], QStringLiteral("Atelier Quorvane"),
                                       QStringLiteral("Le serveur des démos : annonces, entraide et vocaux."),
                                       QStringLiteral("community"), {}, {});
    addServerMember(studio, members[1], QStringLiteral("moderator"));
    const qint64 general = _db->scalarInt(QStringLiteral("SELECT room_id FROM server_channels WHERE server_id = ? AND "
                                                         "name = 'général'"), {studio});
    addMessage(general, members[0], QStringLiteral("Bienvenue dans l’atelier !"));
    addServerChannel(studio, QStringLiteral("hors-sujet"), QStringLiteral("text"), 0, members[0], 10);
    const qint64 club = createServer(members[1], QStringLiteral("Club de lecture"),
                                     QStringLiteral("Un livre par mois, on en parle le vendredi."),
                                     QStringLiteral("friends"), {}, {});
    addServerMember(club, members[0], QStringLiteral("member"));
    seedServerChannelThemeDemo(club);
}

} // namespace qv::standin
