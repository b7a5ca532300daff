// A server's settings on the stand-in: its identity (name, description, pictures) and deletion, its welcome,
// departure and inactivity settings with the detector switch, and each member's profile inside it. Every
// change is checked against the member's function on the server; the settings keys go into each server
// entry of the member's list.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

// Handles the requests that read or change a server's identity, settings and member profiles, with
// the SQLite tables as the state they share. A handler reads fields from the JSON body, throws
// ApiError to refuse, writes through _db and fills ctx.reply. Identity lives in servers, while
// server_settings and server_profiles hold optional rows: readers turn a missing row into defaults
// or nulls, so the tables must exist but the rows need not. The detector functions take a text's
// scope, find the server behind it and read that server's switch.
const QList<qint64> kSettingsDelays{1, 5, 10, 15, 30, 60};

// A value the member sent as null or left out.
bool settingsNull(const Json& body, const char* key)
{
    // The contains test has to come first, because at() throws on a key that is absent.
    return !body.contains(key) || body.at(key).is_null();
}

// Code points, as the client counts them.
qsizetype settingsCodePoints(const QString& text)
{
    // UCS-4 joins surrogate pairs, so one emoji outside the basic plane counts as 1 here although
    // QString::size() gives 2.
    return text.toUcs4().size();
}

// A text field sent as text or null (none); anything else is refused.
std::optional<QString> settingsTextOrNull(const Json& body, const char* key, qsizetype limit)
{
    // None and empty stay distinct here: null gives nullopt, while "   " is trimmed to an empty
    // string. actionUpdateServerProfile later treats both as nothing set.
    if (settingsNull(body, key))
        return std::nullopt;
    const QString value = requireText(body, key).trimmed();
    // The length is taken after trimming, so outer spaces do not count, and a text of exactly
    // limit code points passes. One message names both limits because the display name and the bio
    // share this helper.
    if (settingsCodePoints(value) > limit)
        throw ApiError{422, QStringLiteral("Le pseudo est limité à 80 caractères et la description à 500.")};
    return value;
}

} // namespace

void StandinService::ensureServerSettingsTables()
{
    // A server has at most one row, and none until its settings are first written. The defaults
    // given here (15 minutes, switch off) are what addServerSettingsKeys reports for a missing
    // row, so the two must change together. IF NOT EXISTS leaves an existing table as it is, so a
    // column added here does not reach an older database.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_settings (server_id INTEGER PRIMARY KEY, default_role_id "
                             "INTEGER, welcome_channel_id INTEGER, departure_channel_id INTEGER, inactive_voice_channel_id "
                             "INTEGER, inactive_timeout_minutes INTEGER NOT NULL DEFAULT 15, kestrive_enabled INTEGER NOT NULL "
                             "DEFAULT 0)"));
    // The two-column key allows one profile per member and server, and it is what makes the INSERT
    // OR REPLACE in actionUpdateServerProfile overwrite instead of adding a second row.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_profiles (server_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                             "display_name TEXT, bio TEXT, avatar_path TEXT, PRIMARY KEY (server_id, user_id))"));
}

void StandinService::addServerSettingsKeys(qint64 serverId, Json& entry)
{
    // The lambda and the lines below read by position, 0 to 5, so the order of this SELECT
    // matters.
    const auto row = _db->one(QStringLiteral("SELECT default_role_id, welcome_channel_id, departure_channel_id, "
                                             "inactive_voice_channel_id, inactive_timeout_minutes, kestrive_enabled FROM "
                                             "server_settings WHERE server_id = ?"),
                              {serverId});
    // A missing row and a NULL column both come out as JSON null, so the keys are present in the
    // entry either way.
    const auto idOrNull = [&row](int column) { return row && !row->value(column).isNull() ? Json(row->value(column).toLongLong()) : Json(nullptr); };
    entry["default_role_id"] = idOrNull(0);
    entry["welcome_channel_id"] = idOrNull(1);
    entry["departure_channel_id"] = idOrNull(2);
    entry["inactive_voice_channel_id"] = idOrNull(3);
    entry["inactive_timeout_minutes"] = row ? row->value(4).toLongLong() : 15;
    entry["kestrive_enabled"] = row && row->value(5).toInt() != 0;
    // The tag has its own table and is added even when the server has no settings row.
    addServerTagKey(serverId, entry);
}

void StandinService::requireServerManager(qint64 serverId, qint64 userId)
{
    // Refuses by throwing, so callers place it ahead of their first write and need no result.
    if (!serverGrants(serverId, userId, "can_manage_server"))
        throw ApiError{403, kNotAllowed};
}

void StandinService::actionUpdateServer(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireServerManager(server, self);
    // Only the fields sent change; each is checked before anything is written.
    std::optional<QString> name;
    // A key that was not sent leaves its optional disengaged, and the write loop at the end skips
    // it. A name of spaces only is refused, because the empty test follows the trim.
    if (ctx.body.contains("name")) {
        name = requireText(ctx.body, "name").trimmed();
        if (name->isEmpty())
            throw ApiError{422, QStringLiteral("Le nom du serveur est obligatoire.")};
        if (settingsCodePoints(*name) > 80)
            throw ApiError{422, QStringLiteral("Le nom du serveur est trop long.")};
    }
    std::optional<QString> description;
    if (ctx.body.contains("description")) {
        // A description without a value becomes an engaged empty text, so it is written and clears
        // the old one. Only a missing key keeps the stored description.
        description = optionalText(ctx.body, "description").value_or(QString()).trimmed();
        if (settingsCodePoints(*description) > 500)
            throw ApiError{422, QStringLiteral("La description du serveur est trop longue.")};
    }
    // A picture stays, is removed (empty), or is one of the member's own uploads of its kind.
    const auto picture = [&](const char* key, const char* kind) -> std::optional<QString> {
        // nullopt means "leave the column alone", whereas an empty path returned below means
        // "remove the picture".
        if (!ctx.body.contains(key))
            return std::nullopt;
        const QString path = optionalText(ctx.body, key).value_or(QString());
        // The key doubles as the column name and is joined into the SQL, since a column cannot be
        // bound as a parameter. Only the two literals passed below reach it.
        const QString column = QString::fromLatin1(key);
        // The path already stored is accepted without looking at uploads. Otherwise a manager
        // sending back an icon that another manager uploaded would be refused for not owning it.
        if (path.isEmpty() || _db->one(QStringLiteral("SELECT 1 FROM servers WHERE id = ? AND ") + column + QStringLiteral(" = ?"),
                                       {server, path}))
            return path;
        // Owner and kind must both match, so a picture uploaded as server_banner cannot become the
        // icon.
        if (!_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = ?"),
                      {path, self, QString::fromLatin1(kind)}))
            throw ApiError{422, invalidFieldText(key)};
        return path;
    };
    const std::optional<QString> icon = picture("icon_path", "server_icon");
    const std::optional<QString> banner = picture("banner_path", "server_banner");
    // The action runs in one transaction: a refused theme leaves the other fields unwritten too.
    if (ctx.body.contains("channel_theme"))
        storeServerChannelTheme(server, ctx.body.at("channel_theme"));
    // Pointers avoid copying the optionals, and the column names come from this fixed list because
    // they are inserted into the statement as text.
    const std::pair<const char*, const std::optional<QString>*> columns[] = {
        {"name", &name}, {"description", &description}, {"icon_path", &icon}, {"banner_path", &banner}};
    // *value is the optional and **value its text. The test is whether the optional is engaged,
    // not whether the text is empty, which is how a removed picture or cleared description gets
    // written.
    for (const auto& [column, value] : columns)
        if (*value)
            _db->exec(QStringLiteral("UPDATE servers SET %1 = ? WHERE id = ?").arg(QLatin1String(column)), {**value, server});
    addServerWorkspace(ctx.reply.body, self);
}

void StandinService::actionDeleteServer(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    // This asks for the owner function itself, so holding can_manage_server is not enough to
    // delete.
    if (serverFunction(server, self) != QLatin1String("owner"))
        throw ApiError{403, QStringLiteral("Seul le propriétaire peut supprimer ce serveur.")};
    // Applies to the owner too, since the ownership test has already passed.
    if (_db->scalarInt(QStringLiteral("SELECT is_official FROM servers WHERE id = ?"), {server}) != 0)
        throw ApiError{403, QStringLiteral("Un serveur officiel ne peut pas être supprimé.")};
    // The rooms must be found before server_channels is emptied, as that table is the link from
    // the server to its rooms. Channels with a NULL room_id have no room to delete.
    QSqlQuery rooms = _db->exec(QStringLiteral("SELECT room_id FROM server_channels WHERE server_id = ? AND room_id IS NOT NULL"),
                                {server});
    // The ids are copied into a list first, so no DELETE runs while the SELECT is still being
    // read.
    QList<qint64> roomIds;
    while (rooms.next())
        roomIds << rooms.value(0).toLongLong();
    for (qint64 room : roomIds)
        _db->exec(QStringLiteral("DELETE FROM rooms WHERE id = ?"), {room});
    // These tables are all cleared by server_id. Their names are inserted as text because SQL
    // parameters can stand for values only.
    for (const char* table : {"server_channels", "server_categories", "server_roles", "server_invites", "server_members",
                              "server_settings", "server_profiles", "server_channel_themes"})
        _db->exec(QStringLiteral("DELETE FROM %1 WHERE server_id = ?").arg(QLatin1String(table)), {server});
    _db->exec(QStringLiteral("DELETE FROM servers WHERE id = ?"), {server});
    addServerWorkspace(ctx.reply.body, self);
}

void StandinService::actionUpdateServerSettings(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireServerManager(server, self);
    // Creates the row with its defaults if it is missing and leaves an existing one untouched.
    // Without it the UPDATE statements below would match no row and silently store nothing. Fields
    // are then checked and written one after another, so a refusal can come after earlier updates
    // have run.
    _db->exec(QStringLiteral("INSERT OR IGNORE INTO server_settings (server_id) VALUES (?)"), {server});
    // Each key only when sent; an id names a thing of this server, null clears it.
    const auto setId = [&](const char* key, const QString& check, QVariantList checkArgs) {
        if (!ctx.body.contains(key))
            return;
        // Stays a null QVariant when the body holds null, and is then bound as SQL NULL, which
        // clears the setting.
        QVariant value;
        if (!ctx.body.at(key).is_null()) {
            const qint64 id = requireInt(ctx.body, key);
            // Each check query expects the id first and the server second, so {server} becomes
            // {id, server}. The list is taken by value, so the caller's arguments do not change.
            checkArgs.prepend(id);
            if (!_db->one(check, checkArgs))
                throw ApiError{422, invalidFieldText(key)};
            value = id;
        }
        _db->exec(QStringLiteral("UPDATE server_settings SET %1 = ? WHERE server_id = ?").arg(QLatin1String(key)), {value, server});
    };
    // Choosing the default role needs the right over roles as well as over the server. The test is
    // on the key's presence, so clearing the role with null needs it too.
    if (ctx.body.contains("default_role_id") && !serverGrants(server, self, "can_manage_roles"))
        throw ApiError{403, kNotAllowed};
    setId("default_role_id", QStringLiteral("SELECT 1 FROM server_roles WHERE id = ? AND server_id = ?"), {server});
    // Welcome and departure channels are stored as room ids, and must be text channels of this
    // server other than forums.
    const QString textChannel = QStringLiteral("SELECT 1 FROM server_channels WHERE room_id = ? AND server_id = ? AND "
                                               "channel_type = 'text' AND kind != 'forum'");
    setId("welcome_channel_id", textChannel, {server});
    setId("departure_channel_id", textChannel, {server});
    // Voice channels are named by seq, not by room_id as the two text settings are, so the ids of
    // these settings are not interchangeable.
    setId("inactive_voice_channel_id",
          QStringLiteral("SELECT 1 FROM server_channels WHERE seq = ? AND server_id = ? AND channel_type = 'voice' AND "
                         "kind = 'voice'"),
          {server});
    if (ctx.body.contains("inactive_timeout_minutes")) {
        const qint64 minutes = requireInt(ctx.body, "inactive_timeout_minutes");
        // Only the listed delays pass: 15 is stored, 20 is refused even though it lies within the
        // range.
        if (!kSettingsDelays.contains(minutes))
            throw ApiError{422, invalidFieldText("inactive_timeout_minutes")};
        _db->exec(QStringLiteral("UPDATE server_settings SET inactive_timeout_minutes = ? WHERE server_id = ?"), {minutes, server});
    }
    if (ctx.body.contains("kestrive_enabled")) {
        const Json& value = ctx.body.at("kestrive_enabled");
        // Only a JSON true or false is accepted; 1 or "true" is refused.
        if (!value.is_boolean())
            throw ApiError{422, invalidFieldText("kestrive_enabled")};
        _db->exec(QStringLiteral("UPDATE server_settings SET kestrive_enabled = ? WHERE server_id = ?"),
                  {value.get<bool>() ? 1 : 0, server});
    }
    // The caller's id goes along because a new tag icon must be one of that member's own uploads.
    if (ctx.body.contains("server_tag"))
        updateServerTag(server, self, ctx.body.at("server_tag"));
    ctx.reply.body["ok"] = true;
}

void StandinService::actionServerProfile(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    // The returned function is not used; the call is there for its check on the caller.
    serverFunction(server, self);
    const qint64 user = optionalInt(ctx.body, "user_id").value_or(self);
    // The member looked at gets the same check, and is the caller when user_id is not given.
    serverFunction(server, user);
    const auto row = _db->one(QStringLiteral("SELECT display_name, bio, avatar_path FROM server_profiles WHERE server_id = ? "
                                             "AND user_id = ?"),
                              {server, user});
    // A member without a row gets three nulls, the same answer as a row whose columns are NULL.
    const auto textOrNull = [&row](int column) {
        return row && !row->value(column).isNull() ? Json(toStd(row->value(column).toString())) : Json(nullptr);
    };
    ctx.reply.body["server_profile"] = Json{{"display_name", textOrNull(0)}, {"bio", textOrNull(1)}, {"avatar_path", textOrNull(2)}};
    // The account's own name and picture are sent beside the server profile, so null fields there
    // still have something to fall back on.
    ctx.reply.body["profile"] = Json{{"global_username", toStd(usernameOf(user))}, {"global_avatar_path", avatarPathOf(user)}};
}

void StandinService::actionUpdateServerProfile(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    serverFunction(server, self);
    // The profile is replaced as a whole, unlike the fields of actionUpdateServer. A body with
    // only a bio leaves name and avatar as nullopt, and the row written below then has NULL for
    // both.
    const std::optional<QString> name = settingsTextOrNull(ctx.body, "display_name", 80);
    const std::optional<QString> bio = settingsTextOrNull(ctx.body, "bio", 500);
    std::optional<QString> avatar;
    if (!settingsNull(ctx.body, "avatar_path")) {
        avatar = requireText(ctx.body, "avatar_path");
        // Sending back the avatar already in the profile is accepted without an upload check; a
        // different one must be the member's own upload of the right kind.
        const bool kept = _db->one(QStringLiteral("SELECT 1 FROM server_profiles WHERE server_id = ? AND user_id = ? AND "
                                                  "avatar_path = ?"),
                                   {server, self, *avatar})
                              .has_value();
        if (!kept && !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = "
                                              "'server_profile_avatar'"),
                               {*avatar, self}))
            throw ApiError{422, invalidFieldText("avatar_path")};
    }
    // Nothing of its own left: the member is back to the account's profile.
    const bool empty = name.value_or(QString()).isEmpty() && bio.value_or(QString()).isEmpty() && !avatar;
    // Removing the row gives the same result for readers as three NULL columns. A name or bio of
    // spaces only was trimmed to empty and counts as nothing here.
    if (empty) {
        _db->exec(QStringLiteral("DELETE FROM server_profiles WHERE server_id = ? AND user_id = ?"), {server, self});
    } else {
        // Empty texts are stored as NULL, because actionServerProfile answers null for NULL only
        // and would send an empty string as it is.
        const auto orNull = [](const std::optional<QString>& value) {
            return value && !value->isEmpty() ? QVariant(*value) : QVariant();
        };
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_profiles (server_id, user_id, display_name, bio, avatar_path) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {server, self, orNull(name), orNull(bio), orNull(avatar)});
    }
    ctx.reply.body["ok"] = true;
}

// The server whose channel a text goes to ("public:<room>", "poll:public:<room>"), or none elsewhere.
std::optional<qint64> StandinService::kestriveServerOf(const QString& scope)
{
    // For example "poll:public:12" loses "poll:" and then "public:", leaving "12", which is looked
    // up as room 12.
    QString rest = scope;
    if (rest.startsWith(QLatin1String("poll:")))
        rest = rest.mid(5);
    if (!rest.startsWith(QLatin1String("public:")))
        return std::nullopt;
    // Text after the prefix that is not a number, as in "public:abc", leaves valid false, so no
    // query runs and the scope has no server.
    bool valid = false;
    const qint64 room = rest.mid(7).toLongLong(&valid);
    const auto row = valid ? _db->one(QStringLiteral("SELECT server_id FROM server_channels WHERE room_id = ?"), {room}) : std::nullopt;
    if (!row)
        return std::nullopt;
    return row->value(0).toLongLong();
}

bool StandinService::kestriveApplies(const QString& scope)
{
    // A server's channels follow their server's switch; private conversations, rooms of no server and voice
    // chats are always checked.
    const std::optional<qint64> server = kestriveServerOf(scope);
    if (!server)
        return true;
    return _db->scalarInt(QStringLiteral("SELECT kestrive_enabled FROM server_settings WHERE server_id = ?"), {*server}) != 0;
}

// Both tests in the condition are needed: kestriveApplies also returns true for scopes without a
// server, so on its own it would let private conversations be rewritten.
QString StandinService::kestriveSoftened(const QString& scope, const QString& body)
{
    // Only where a server turned the detector on: coarse words become kind expressions.
    if (!kestriveServerOf(scope) || !kestriveApplies(scope))
        return body;
    // Static, so the patterns are built once, on the first call that gets this far, and then
    // reused.
    static const QList<QPair<QRegularExpression, QString>> words = [] {
        const QList<QPair<const char*, const char*>> table{
            {"putain", "punaise"}, {"merde", "mince"},     {"bordel", "pagaille"}, {"connard", "chenapan"},
            {"connasse", "chenapan"}, {"salaud", "vilain"}, {"enfoiré", "galopin"}, {"con", "coquin"}};
        // The \b on both sides limits a match to whole words, so "contact" is untouched by the
        // shortest entry. Unicode properties make é a word character; without them the boundary
        // after a final é followed by a space would not be found. Case is ignored, but the
        // replacement keeps the table's lower case.
        QList<QPair<QRegularExpression, QString>> list;
        for (const auto& [coarse, kind] : table)
            list.append({QRegularExpression(QStringLiteral("\\b%1\\b").arg(QString::fromUtf8(coarse)),
                                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption),
                         QString::fromUtf8(kind)});
        return list;
    }();
    QString softened = body;
    // No replacement is itself a word to replace, so the order of the table does not change the
    // result.
    for (const auto& [pattern, kind] : words)
        softened.replace(pattern, kind);
    return softened;
}

void StandinService::seedServerSettingsDemo()
{
    // The demo workshop greets its arrivals in its welcome channel (once).
    const auto workshop = _db->one(QStringLiteral("SELECT id FROM servers WHERE name = 'Atelier Quorvane' ORDER BY id LIMIT 1"));
    if (!workshop)
        return;
    const qint64 server = workshop->value(0).toLongLong();
    // Any existing row stops the seeding, so settings already changed by a manager are not
    // overwritten.
    if (_db->one(QStringLiteral("SELECT 1 FROM server_settings WHERE server_id = ?"), {server}))
        return;
    const auto welcome = _db->one(QStringLiteral("SELECT room_id FROM server_channels WHERE server_id = ? AND name = 'bienvenue'"),
                                  {server});
    // Without a channel named 'bienvenue' the row is still inserted, with a NULL welcome channel.
    _db->exec(QStringLiteral("INSERT INTO server_settings (server_id, welcome_channel_id) VALUES (?, ?)"),
              {server, welcome ? welcome->value(0) : QVariant()});
}

} // namespace qv::standin
