// A server's channels and categories on the stand-in: creating, changing, ordering and deleting them, and the
// member list the channel dialogs read. Only a member whose function manages channels changes anything; a
// channel's own settings (icon, access, allowed members, NSFW mark, slow mode) live in a table of their own.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

const QString kChannelNotFound = QStringLiteral("Salon introuvable.");
// One text answers both an id that does not exist and a category of another server, since each
// lookup asks for the id and the server together.
const QString kCategoryNotFound = QStringLiteral("Catégorie introuvable.");

// Forums and announcements are kinds of a text channel, not types, so "forum" is refused here. So
// is "category", which only the reordering accepts and checks for itself.
QString channelTypeOf(const Json& body)
{
    const QString type = requireText(body, "channel_type");
    if (type != u"text" && type != u"voice")
        throw ApiError{422, invalidFieldText("channel_type")};
    return type;
}

QString checkedChannelName(const Json& body)
{
    // Trimmed before both checks, so a name of spaces counts as empty and outer spaces do not use
    // up the limit.
    const QString name = requireText(body, "name").trimmed();
    if (name.isEmpty())
        throw ApiError{422, QStringLiteral("Le nom du salon est obligatoire.")};
    // Counted in code points, not UTF-16 units: an emoji stored as a surrogate pair counts once
    // here, where QString::size() would count 2.
    if (name.toUcs4().size() > 40)
        throw ApiError{422, QStringLiteral("Le nom du salon est trop long.")};
    return name;
}

QString checkedCategoryName(const Json& body)
{
    const QString name = requireText(body, "name").trimmed();
    if (name.isEmpty())
        throw ApiError{422, QStringLiteral("Le nom de la catégorie est obligatoire.")};
    // Code points again, after trimming: 60 pass, 61 are refused.
    if (name.toUcs4().size() > 60)
        throw ApiError{422, QStringLiteral("Le nom de la catégorie est trop long.")};
    return name;
}

// The fallback stands in for a missing "channel_kind" and goes through the same check. Creation
// passes the type itself, as "text" and "voice" are also valid kinds; an update passes the stored
// kind, so leaving the field out keeps it. Type "voice" with kind "forum" gives 422.
QString checkedKind(const Json& body, const QString& type, const QString& fallback)
{
    const QString kind = optionalText(body, "channel_kind").value_or(fallback);
    const QStringList allowed = type == u"voice" ? QStringList{QStringLiteral("voice"), QStringLiteral("conference")}
                                                 : QStringList{QStringLiteral("text"), QStringLiteral("announcement"),
                                                               QStringLiteral("forum")};
    if (!allowed.contains(kind))
        throw ApiError{422, invalidFieldText("channel_kind")};
    return kind;
}

// The allowed members as stored: ids above 0, once each, in the order sent.
QString memberIdsText(const Json& body)
{
    // A missing key gives an empty list, while a key that holds null is no array and is refused.
    const Json* ids = body.contains("member_ids") ? &body.at("member_ids") : nullptr;
    Json list = Json::array();
    if (ids && !ids->is_array())
        throw ApiError{422, invalidFieldText("member_ids")};
    if (ids)
        for (const Json& id : *ids) {
            if (!id.is_number_integer())
                throw ApiError{422, invalidFieldText("member_ids")};
            // Ids of 0 or below are dropped without an error, as are repeats: [5, 0, 5, -2, 7] is
            // stored as "[5,7]". A value that is no integer, such as "5" or 5.0, refuses the whole
            // request instead.
            if (id.get<qint64>() > 0 && std::find(list.begin(), list.end(), id) == list.end())
                list.push_back(id.get<qint64>());
        }
    return QString::fromStdString(list.dump());
}

// A channel's own settings as a request gives them, checked before anything is written; the NSFW mark and
// the slow mode only when the request carries them (a text channel's).
struct ChannelSettingsForm
{
    // Trimmed, at most 16 code points; empty when the request gives none.
    QString icon;
    QString access;
    // JSON array text, ready for the allowed_member_ids column; "[]" for a public channel.
    QString members;
    // Unset means "do not touch the column", which differs from false; the same holds between an
    // unset slow mode and 0.
    std::optional<bool> nsfw;
    std::optional<qint64> slowmode;
};

// Reads and checks without touching the database, so callers can run it before their first write.
// Icon, access and members always get a value: a request without them stores an empty icon and a
// public channel, on an update as well.
ChannelSettingsForm checkedChannelSettings(const Json& body, const QString& type)
{
    ChannelSettingsForm form;
    form.access = optionalText(body, "access_mode").value_or(QStringLiteral("public"));
    if (form.access != u"public" && form.access != u"whitelist")
        throw ApiError{422, invalidFieldText("access_mode")};
    form.icon = optionalText(body, "icon").value_or(QString()).trimmed();
    if (form.icon.toUcs4().size() > 16)
        throw ApiError{422, invalidFieldText("icon")};
    // The list counts only for a whitelist. For a public channel "member_ids" is not even read,
    // and saving it replaces an earlier list with "[]".
    form.members = form.access == u"whitelist" ? memberIdsText(body) : QStringLiteral("[]");
    if (type == u"text" && body.contains("is_nsfw"))
        form.nsfw = optionalBool(body, "is_nsfw", false);
    // Both bounds are allowed: 0 and 21600 pass, -1 and 21601 give 422. A voice channel's value is
    // ignored, not refused.
    if (type == u"text" && body.contains("slowmode_seconds")) {
        form.slowmode = optionalInt(body, "slowmode_seconds").value_or(0);
        if (*form.slowmode < 0 || *form.slowmode > 21600)
            throw ApiError{422, QStringLiteral("Le délai doit être compris entre 0 et 21 600 secondes.")};
    }
    return form;
}

// Rows are keyed by the channel's seq, not by the id clients send, so callers must resolve that id
// first.
void saveChannelSettingsRow(StandinDatabase& db, qint64 seq, const ChannelSettingsForm& form)
{
    // Makes a row of defaults if there is none and leaves an existing one alone, so the updates
    // below always have a row to change. Replacing the row instead would reset the NSFW mark and
    // slow mode that the request left out.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO server_channel_settings (seq) VALUES (?)"), {seq});
    db.exec(QStringLiteral("UPDATE server_channel_settings SET icon = ?, access_mode = ?, allowed_member_ids = ? WHERE seq = ?"),
            {form.icon, form.access, form.members, seq});
    // Settings a request leaves out stay as they were.
    if (form.nsfw)
        db.exec(QStringLiteral("UPDATE server_channel_settings SET is_nsfw = ? WHERE seq = ?"), {*form.nsfw ? 1 : 0, seq});
    // Tests whether a value was given, not whether it is above 0, so a 0 that was sent is still
    // written.
    if (form.slowmode)
        db.exec(QStringLiteral("UPDATE server_channel_settings SET slowmode_seconds = ? WHERE seq = ?"), {*form.slowmode, seq});
}

} // namespace

// Must run before a channel is saved. Each column but seq needs its default, because
// saveChannelSettingsRow first inserts the seq alone.
void StandinService::ensureServerChannelTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_channel_settings (seq INTEGER PRIMARY KEY, icon TEXT NOT "
                             "NULL DEFAULT '', access_mode TEXT NOT NULL DEFAULT 'public', allowed_member_ids TEXT NOT "
                             "NULL DEFAULT '[]', is_nsfw INTEGER NOT NULL DEFAULT 0, slowmode_seconds INTEGER NOT NULL "
                             "DEFAULT 0)"));
}

// Checks the right for the server as a whole. Updating one channel asks channelRightsOf instead,
// for the rights in that channel.
void StandinService::requireChannelManager(qint64 serverId, qint64 userId)
{
    if (!serverGrants(serverId, userId, "can_manage_channels"))
        throw ApiError{403, kNotAllowed};
}

// Answers 0 for "no category", also when the field is missing, so an update without "category_id"
// takes the channel out of its category. Another id must belong to this same server.
qint64 StandinService::checkedCategory(qint64 serverId, const Json& body)
{
    const qint64 category = optionalInt(body, "category_id").value_or(0);
    if (category != 0 && !_db->one(QStringLiteral("SELECT 1 FROM server_categories WHERE id = ? AND server_id = ?"),
                                   {category, serverId}))
        throw ApiError{404, kCategoryNotFound};
    return category;
}

// The right comes first, then every field is checked, and only then is something written: a wrong
// slow mode, for example, leaves no channel behind without settings.
void StandinService::actionCreateServerChannel(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireChannelManager(server, self);
    const QString type = channelTypeOf(ctx.body);
    const QString name = checkedChannelName(ctx.body);
    const QString kind = checkedKind(ctx.body, type, type);
    const qint64 category = checkedCategory(server, ctx.body);
    const ChannelSettingsForm settings = checkedChannelSettings(ctx.body, type);
    // Text and voice channels count together: if the highest position in the server is 6, the new
    // one gets 7. A server without channels starts at 1.
    const int position = int(_db->scalarInt(QStringLiteral("SELECT COALESCE(MAX(position), 0) + 1 FROM server_channels "
                                                           "WHERE server_id = ?"), {server}));
    const qint64 id = addServerChannel(server, name, kind, category, self, position);
    // Clients know a channel by its room_id, or by its seq when it has no room: seq 12 with room
    // 40 answers to 40, without a room to 12. The settings need the seq, so it is looked up. The
    // type is part of the search because a room id and another channel's seq can be the same
    // number.
    saveChannelSettingsRow(*_db, _db->scalarInt(QStringLiteral("SELECT seq FROM server_channels WHERE server_id = ? AND "
                                                      "channel_type = ? AND COALESCE(room_id, seq) = ?"),
                                       {server, type, id}),
                        settings);
    // Comes after the writes, so that the workspace in the reply is built from the new state.
    addServerWorkspace(ctx.reply.body, self);
}

void StandinService::actionUpdateServerChannel(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const QString type = channelTypeOf(ctx.body);
    const qint64 channel = requireInt(ctx.body, "channel_id");
    // A right missing from the answer counts as refused.
    if (!channelRightsOf(server, self, type, channel).value("can_manage_channels", false))
        throw ApiError{403, kNotAllowed};
    const auto row = _db->one(QStringLiteral("SELECT seq, kind FROM server_channels WHERE server_id = ? AND channel_type = ? "
                                             "AND COALESCE(room_id, seq) = ?"),
                              {server, type, channel});
    // The type is part of the lookup, so a voice channel's id sent as "text" finds nothing, and an
    // update cannot change a channel's type.
    if (!row)
        throw ApiError{404, kChannelNotFound};
    const qint64 seq = row->value(0).toLongLong();
    // These four checks all come before the first UPDATE, so a refused field leaves the channel as
    // it was.
    const QString name = checkedChannelName(ctx.body);
    const QString kind = checkedKind(ctx.body, type, row->value(1).toString());
    const qint64 category = checkedCategory(server, ctx.body);
    const ChannelSettingsForm settings = checkedChannelSettings(ctx.body, type);
    _db->exec(QStringLiteral("UPDATE server_channels SET name = ?, kind = ?, category_id = ? WHERE seq = ?"),
              {name, kind, category, seq});
    // A text channel's name is also held by its room, whose id is the channel id; both must change
    // together.
    if (type == u"text")
        _db->exec(QStringLiteral("UPDATE rooms SET name = ? WHERE id = ?"), {name, channel});
    saveChannelSettingsRow(*_db, seq, settings);
    addServerWorkspace(ctx.reply.body, self);
}

// The whole order of one kind: exactly the server's items of that kind, each once.
void StandinService::actionReorderServerChannels(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireChannelManager(server, self);
    const QString type = requireText(ctx.body, "channel_type");
    if (type != u"text" && type != u"voice" && type != u"category")
        throw ApiError{422, invalidFieldText("channel_type")};
    const Json* ids = ctx.body.contains("channel_ids") ? &ctx.body.at("channel_ids") : nullptr;
    if (!ids || !ids->is_array())
        throw ApiError{422, invalidFieldText("channel_ids")};
    QList<qint64> order;
    for (const Json& id : *ids) {
        if (!id.is_number_integer())
            throw ApiError{422, invalidFieldText("channel_ids")};
        order.append(id.get<qint64>());
    }
    const bool categories = type == u"category";
    QSqlQuery current = categories
        ? _db->exec(QStringLiteral("SELECT id FROM server_categories WHERE server_id = ?"), {server})
        : _db->exec(QStringLiteral("SELECT COALESCE(room_id, seq) FROM server_channels WHERE server_id = ? AND channel_type = ?"),
                    {server, type});
    QList<qint64> held;
    while (current.next())
        held.append(current.value(0).toLongLong());
    // The sorted copy is for comparing only; `order` keeps the sequence to be written.
    QList<qint64> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::sort(held.begin(), held.end());
    // Comparing sorted lists catches missing, foreign and repeated ids at once: with 3 and 5 held,
    // [5, 3] passes while [3], [3, 3] and [3, 5, 9] are refused. An empty list passes only when
    // the server has no such item.
    if (sorted != held)
        throw ApiError{422, QStringLiteral("L’ordre envoyé ne correspond pas aux salons du serveur.")};
    // Positions restart at 0 within the type: [9, 4, 7] gives 9 position 0, 4 position 1 and 7
    // position 2. Text and voice channels can therefore share a position.
    for (int i = 0; i < order.size(); ++i) {
        if (categories)
            _db->exec(QStringLiteral("UPDATE server_categories SET position = ? WHERE id = ? AND server_id = ?"),
                      {i, order[i], server});
        else
            _db->exec(QStringLiteral("UPDATE server_channels SET position = ? WHERE server_id = ? AND channel_type = ? AND "
                                     "COALESCE(room_id, seq) = ?"),
                      {i, server, type, order[i]});
    }
    addServerWorkspace(ctx.reply.body, self);
}

void StandinService::actionCreateServerCategory(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireChannelManager(server, self);
    const QString name = checkedCategoryName(ctx.body);
    // The position is worked out inside the INSERT, which is why the server is bound twice; the
    // first category gets 1.
    _db->insert(QStringLiteral("INSERT INTO server_categories (server_id, name, position) VALUES (?, ?, (SELECT "
                               "COALESCE(MAX(position), 0) + 1 FROM server_categories WHERE server_id = ?))"),
                {server, name, server});
    addServerWorkspace(ctx.reply.body, self);
}

void StandinService::actionUpdateServerCategory(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireChannelManager(server, self);
    const qint64 category = requireInt(ctx.body, "category_id");
    const QString name = checkedCategoryName(ctx.body);
    // Ties the category to the server whose right was checked. Without it, a manager of one server
    // could rename another's category; the UPDATE below goes by id alone.
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_categories WHERE id = ? AND server_id = ?"), {category, server}))
        throw ApiError{404, kCategoryNotFound};
    _db->exec(QStringLiteral("UPDATE server_categories SET name = ? WHERE id = ?"), {name, category});
    addServerWorkspace(ctx.reply.body, self);
}

// The category's channels stay in the server, without category.
void StandinService::actionDeleteServerCategory(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    requireChannelManager(server, self);
    const qint64 category = requireInt(ctx.body, "category_id");
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_categories WHERE id = ? AND server_id = ?"), {category, server}))
        throw ApiError{404, kCategoryNotFound};
    // Channels are detached before the category goes, so none keeps an id that no longer exists. 0
    // is the same "no category" that checkedCategory answers.
    _db->exec(QStringLiteral("UPDATE server_channels SET category_id = 0 WHERE server_id = ? AND category_id = ?"),
              {server, category});
    _db->exec(QStringLiteral("DELETE FROM server_categories WHERE id = ?"), {category});
    addServerWorkspace(ctx.reply.body, self);
}

// A server's members with their function; only for a member of that server. Without a server, none.
void StandinService::actionServerMembers(ActionContext& ctx)
{
    // Starts as an array, so that without a server the reply holds [] and not null.
    Json members = Json::array();
    if (const std::optional<qint64> server = optionalInt(ctx.body, "server_id")) {
        // The result is not used; the call stands before the query so that a refusal it throws
        // ends the request before a member is read.
        serverFunction(*server, ctx.session->userId);
        QSqlQuery rows = _db->exec(QStringLiteral("SELECT u.id, u.username, m.role FROM server_members m JOIN users u ON "
                                                  "u.id = m.user_id WHERE m.server_id = ? ORDER BY m.joined_at, u.id"),
                                   {*server});
        while (rows.next())
            members.push_back(Json{{"id", rows.value(0).toLongLong()},
                                   {"username", toStd(rows.value(1).toString())},
                                   {"role", toStd(rows.value(2).toString())}});
    }
    ctx.reply.body["members"] = std::move(members);
}

} // namespace qv::standin
