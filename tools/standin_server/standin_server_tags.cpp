// Server tags on the stand-in: a server's own tag (label, icon, whether it lets members join), each member's
// choice of one of their servers' tags, the tag on the member's messages, the preview of the server behind a
// tag and the join through it, and the tag icons (public pictures under uploads/server-tags/).
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

namespace qv::standin {

namespace {

// Keeps at most one tag per server and one chosen tag per member, and lets a shown tag lead to its
// server. memberServerTag decides whether a choice still counts, and the preview and the join both
// reach it through shownServerTag, so they agree on what is shown. An icon is first stored by
// storeServerTagIcon, then attached by updateServerTag and served by handleServerTagIcon. These
// three are tied together by the same relative path and its uploads row.
const QString kTagFileMissing = QStringLiteral("Fichier introuvable.");
const QString kTagServerMissing = QStringLiteral("Serveur introuvable.");
const QString kTagLabelText = QStringLiteral("Le tag doit compter 2 à 8 lettres ou chiffres, sans espace.");

// 2 to 8 code points, letters, digits and symbols, no space, angle bracket or control character.
bool tagLabelAccepted(const QString& label)
{
    // Length is counted in code points, so two emoji outside the basic plane make 2 and are
    // accepted, although they take four QChars.
    const QList<uint> points = label.toUcs4();
    if (points.size() < 2 || points.size() > 8)
        return false;
    for (const uint point : points) {
        // Callers trim only the ends, so this is what refuses a space inside, as in "A B".
        // QChar::isSpace also covers Unicode spaces such as the no-break space.
        if (point <= 0x1F || point == 0x7F || point == '<' || point == '>' || QChar::isSpace(char32_t(point)))
            return false;
    }
    return true;
}

const QRegularExpression& tagIconPattern()
{
    // \A and \z tie the pattern to the whole string, with no trailing newline allowed as $ would.
    // The 48 hex digits and the four suffixes mirror the names built in storeServerTagIcon, so
    // both must change together. A path with ".." or a further directory does not match.
    static const QRegularExpression pattern(QStringLiteral(R"(\Auploads/server-tags/[a-f0-9]{48}\.(jpg|png|gif|webp)\z)"));
    return pattern;
}

} // namespace

void StandinService::ensureServerTagTables()
{
    // A server without a tag has no row at all, rather than an empty label.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_tags (server_id INTEGER PRIMARY KEY, label TEXT NOT NULL, "
                             "icon_path TEXT, allow_join INTEGER NOT NULL DEFAULT 0)"));
    // user_id alone is the key, so choosing another tag replaces the earlier choice.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS member_server_tags (user_id INTEGER PRIMARY KEY, server_id INTEGER NOT NULL)"));
    // mkpath also creates missing parents and succeeds if the directory exists. QSaveFile does not
    // create directories, so icons cannot be stored without this step.
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/server-tags"));
}

void StandinService::addServerTagKey(qint64 serverId, Json& entry)
{
    const auto row = _db->one(QStringLiteral("SELECT label, icon_path, allow_join FROM server_tags WHERE server_id = ?"), {serverId});
    if (!row) {
        // The key is set to null rather than left out, so the entry has it in both cases.
        entry["server_tag"] = nullptr;
        return;
    }
    // A tag without an icon gives an empty string here, while memberServerTag gives null for the
    // same state.
    entry["server_tag"] = Json{{"label", toStd(row->value(0).toString())},
                               {"icon_path", toStd(row->value(1).toString())},
                               {"allow_join", row->value(2).toInt() != 0}};
}

Json StandinService::memberServerTag(qint64 userId)
{
    // The member's chosen tag, while they still belong to its server and the server still has one.
    const auto row = _db->one(QStringLiteral("SELECT t.server_id, t.label, t.icon_path, s.name FROM member_server_tags c JOIN "
                                             "server_tags t ON t.server_id = c.server_id JOIN servers s ON s.id = t.server_id "
                                             "JOIN server_members m ON m.server_id = t.server_id AND m.user_id = c.user_id "
                                             "WHERE c.user_id = ?"),
                              {userId});
    // The inner joins drop the row as soon as the tag, the server or the membership is gone. The
    // choice itself is not deleted, so a member who leaves and comes back shows the tag again
    // without choosing it anew.
    if (!row)
        return nullptr;
    Json tag{{"server_id", row->value(0).toLongLong()}, {"label", toStd(row->value(1).toString())},
             {"server_name", toStd(row->value(3).toString())}};
    const QString icon = row->value(2).toString();
    tag["icon_path"] = icon.isEmpty() ? Json(nullptr) : Json(toStd(icon));
    return tag;
}

void StandinService::updateServerTag(qint64 serverId, qint64 userId, const Json& tag)
{
    if (!tag.is_object())
        throw ApiError{422, invalidFieldText("server_tag")};
    const auto label = tag.find("label");
    // The label is required on each update, even one meant only to change the icon or allow_join.
    if (label == tag.end() || !label->is_string())
        throw ApiError{422, kTagLabelText};
    const QString text = toQString(*label).trimmed();
    // An empty label turns the tag off.
    if (text.isEmpty()) {
        // The icon and the join permission go with the row. Members' choices stay in
        // member_server_tags but show nothing until the server has a tag again.
        _db->exec(QStringLiteral("DELETE FROM server_tags WHERE server_id = ?"), {serverId});
        return;
    }
    if (!tagLabelAccepted(text))
        throw ApiError{422, kTagLabelText};
    const auto iconField = tag.find("icon_path");
    // A missing, null or non-text icon_path means no icon. Since the whole row is replaced below,
    // leaving the key out removes the current icon.
    const QString icon = iconField != tag.end() && iconField->is_string() ? toQString(*iconField) : QString();
    if (!icon.isEmpty()) {
        // The server's current icon, or one of the member's own tag icon uploads.
        const bool kept = _db->one(QStringLiteral("SELECT 1 FROM server_tags WHERE server_id = ? AND icon_path = ?"), {serverId, icon})
                              .has_value();
        // The pattern applies to a kept icon as well; being kept only spares it the upload lookup.
        if (!tagIconPattern().match(icon).hasMatch()
            || (!kept && !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = 'server_tag_icon'"),
                                   {icon, userId})))
            throw ApiError{422, invalidFieldText("icon_path")};
    }
    const auto allow = tag.find("allow_join");
    if (allow != tag.end() && !allow->is_boolean())
        throw ApiError{422, invalidFieldText("allow_join")};
    // Leaving allow_join out stores false, so an update that omits it turns joining off.
    const bool allowJoin = allow != tag.end() && allow->get<bool>();
    // server_id is the primary key, so this overwrites the server's previous tag in full. An empty
    // icon is stored as NULL.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_tags (server_id, label, icon_path, allow_join) VALUES (?, ?, ?, ?)"),
              {serverId, text, icon.isEmpty() ? QVariant() : QVariant(icon), allowJoin ? 1 : 0});
}

Json StandinService::storeServerTagIcon(qint64 userId, const QByteArray& bytes, const QString& extension, const QByteArray& mime,
                                        const QString& originalName)
{
    // Exactly 1,048,576 bytes still pass; one more is refused.
    if (bytes.size() > 1024 * 1024)
        throw ApiError{413, QStringLiteral("Maximum 1 Mo.")};
    // tagIconPattern knows jpg but not jpeg, so a name kept with "jpeg" could be neither attached
    // nor served.
    const QString suffix = extension == u"jpeg" ? QStringLiteral("jpg") : extension;
    if (!QStringList{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("webp")}.contains(suffix))
        throw ApiError{422, QStringLiteral("Format d’image non pris en charge.")};
    // The stored name is the server's own random choice.
    const QString fileName = randomHex(24) + QLatin1Char('.') + suffix;
    // This one relative path is the place under dataDir, the key in uploads, the url returned and
    // the path later requested.
    const QString path = QStringLiteral("uploads/server-tags/") + fileName;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no partial icon under the final name.
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    // The row is added only after the commit, so it does not point to a file that failed to save.
    // The owner and kind recorded here are what updateServerTag checks before attaching the icon.
    _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                               "VALUES (?, ?, ?, 'server_tag_icon', ?, ?, ?, ?)"),
                {path, fileName, userId, originalName, QString::fromLatin1(mime), bytes.size(), nowText()});
    Json media = Json::object();
    media["url"] = toStd(path);
    media["mime_type"] = mime.toStdString();
    media["size"] = bytes.size();
    return Json{{"media", media}};
}

HttpReply StandinService::handleServerTagIcon(const HttpRequest& request)
{
    // Tag icons are public: anyone who sees a tag may see its icon.
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    // Has to come before the path is joined to dataDir below, since the request's path is used
    // directly as a file path.
    if (!tagIconPattern().match(request.path).hasMatch())
        throw ApiError{404, kTagFileMissing};
    const auto upload = _db->one(QStringLiteral("SELECT mime_type FROM uploads WHERE path = ? AND kind = 'server_tag_icon'"),
                                 {request.path});
    QFile file(QDir(_options.dataDir).filePath(request.path));
    // Both the uploads row and the file must be there. The row is needed for the content type, and
    // a missing one gets the same 404 as a missing file.
    if (!upload || !file.open(QIODevice::ReadOnly))
        throw ApiError{404, kTagFileMissing};
    HttpReply reply;
    reply.contentType = upload->value(0).toString().toLatin1();
    reply.body = file.readAll();
    // Tells browsers to keep to the declared content type instead of guessing one from the bytes.
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

void StandinService::actionProfileServerTags(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    // Lists only servers that have a tag and count the caller as a member. The id breaks ties, so
    // servers with the same name keep a steady order.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT t.server_id, t.label, t.icon_path, s.name FROM server_tags t JOIN servers s "
                                              "ON s.id = t.server_id JOIN server_members m ON m.server_id = t.server_id WHERE "
                                              "m.user_id = ? ORDER BY s.name, s.id"),
                               {self});
    Json tags = Json::array();
    while (rows.next()) {
        const QString icon = rows.value(2).toString();
        tags.push_back(Json{{"server_id", rows.value(0).toLongLong()}, {"label", toStd(rows.value(1).toString())},
                            {"icon_path", icon.isEmpty() ? Json(nullptr) : Json(toStd(icon))},
                            {"server_name", toStd(rows.value(3).toString())}});
    }
    ctx.reply.body["tags"] = std::move(tags);
    const Json selected = memberServerTag(self);
    // server_id 0 stands for no tag, matching what actionSelectServerTag accepts to clear the
    // choice. A choice that no longer counts is also reported as 0.
    ctx.reply.body["selected"] = selected.is_null() ? Json{{"server_id", 0}} : selected;
}

void StandinService::actionSelectServerTag(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    // Clearing needs no membership check and succeeds even when nothing was chosen.
    if (server == 0) {
        _db->exec(QStringLiteral("DELETE FROM member_server_tags WHERE user_id = ?"), {self});
    } else {
        // Called for its check on the member; the returned function is not used.
        serverFunction(server, self);
        if (!_db->one(QStringLiteral("SELECT 1 FROM server_tags WHERE server_id = ?"), {server}))
            throw ApiError{422, QStringLiteral("Ce serveur n’a pas de tag.")};
        // Replaces any earlier choice, because the table holds one row per user.
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO member_server_tags (user_id, server_id) VALUES (?, ?)"), {self, server});
    }
    ctx.reply.body["ok"] = true;
}

// The tag a member shows, and whether the viewer belongs to its server or may join through it.
std::optional<StandinService::ShownServerTag> StandinService::shownServerTag(qint64 targetId, qint64 viewerId)
{
    const Json tag = memberServerTag(targetId);
    if (tag.is_null())
        return std::nullopt;
    ShownServerTag shown;
    shown.serverId = tag.at("server_id").get<qint64>();
    // Membership here is the viewer's. memberServerTag has already established that the target
    // belongs to the server.
    shown.member = _db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {shown.serverId, viewerId})
                       .has_value();
    const bool banned =
        _db->one(QStringLiteral("SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ?"), {shown.serverId, viewerId}).has_value();
    // canJoin is false for someone who is already a member, so callers have to look at member
    // before reading it as a refusal. The permission is read only for a viewer who is neither
    // member nor banned.
    shown.canJoin = !shown.member && !banned
                    && _db->scalarInt(QStringLiteral("SELECT allow_join FROM server_tags WHERE server_id = ?"), {shown.serverId}) != 0;
    return shown;
}

void StandinService::actionServerTagPreview(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    // The request names a member, not a server, so a server can be previewed here only through a
    // tag that someone currently shows.
    const std::optional<ShownServerTag> shown = shownServerTag(requireInt(ctx.body, "target_user_id"), self);
    if (!shown)
        throw ApiError{404, QStringLiteral("Ce membre n’affiche aucun tag.")};
    // The values are read by position below: 5 is the number of members, 6 the number whose
    // presence is not 'offline'.
    const auto row = _db->one(QStringLiteral("SELECT id, name, description, icon_path, banner_path, (SELECT COUNT(*) FROM "
                                             "server_members WHERE server_id = servers.id), (SELECT COUNT(*) FROM server_members m "
                                             "JOIN users u ON u.id = m.user_id WHERE m.server_id = servers.id AND u.presence_status "
                                             "!= 'offline') FROM servers WHERE id = ?"),
                              {shown->serverId});
    if (!row)
        throw ApiError{404, kTagServerMissing};
    // Empty text becomes null as well as NULL, so a cleared description or removed picture is sent
    // as null.
    const auto textOrNull = [&row](int column) {
        const QString value = row->value(column).toString();
        return value.isEmpty() ? Json(nullptr) : Json(toStd(value));
    };
    ctx.reply.body["server"] = Json{{"id", row->value(0).toLongLong()}, {"name", toStd(row->value(1).toString())},
                                    {"description", textOrNull(2)},      {"icon_path", textOrNull(3)},
                                    {"banner_path", textOrNull(4)},      {"member_count", row->value(5).toLongLong()},
                                    {"online_count", row->value(6).toLongLong()}};
    ctx.reply.body["member"] = shown->member;
    ctx.reply.body["can_join"] = shown->canJoin;
}

void StandinService::actionJoinServerTag(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    // The tag and the viewer's rights are worked out again at the moment of joining, so a tag
    // dropped or a ban added since the preview takes effect.
    const std::optional<ShownServerTag> shown = shownServerTag(requireInt(ctx.body, "target_user_id"), self);
    if (!shown)
        throw ApiError{404, QStringLiteral("Ce membre n’affiche aucun tag.")};
    // Someone who already belongs to the server skips the insert and still gets ok with the
    // server's id, so repeating the join changes nothing.
    if (!shown->member) {
        // Bans hold, and without the server's leave an invitation is still needed.
        if (!shown->canJoin)
            throw ApiError{403, QStringLiteral("Une invitation est nécessaire pour rejoindre ce serveur.")};
        addServerMember(shown->serverId, self, QStringLiteral("member"));
    }
    ctx.reply.body["ok"] = true;
    ctx.reply.body["server_id"] = shown->serverId;
}

void StandinService::seedServerTagsDemo()
{
    // The demo workshop has a tag that lets members join, and its owner shows it (once).
    const auto workshop = _db->one(QStringLiteral("SELECT id, owner_id FROM servers WHERE name = 'Atelier Quorvane' ORDER BY id LIMIT 1"));
    // An existing tag ends the seeding, whatever its label, so a tag changed since then is kept.
    if (!workshop || _db->one(QStringLiteral("SELECT 1 FROM server_tags WHERE server_id = ?"), {workshop->value(0)}))
        return;
    _db->exec(QStringLiteral("INSERT INTO server_tags (server_id, label, allow_join) VALUES (?, 'ATQ', 1)"), {workshop->value(0)});
    // Taken from server_members because memberServerTag shows a choice only to someone with a row
    // there. Without such an owner the tag exists but nobody is made to show it.
    const auto owner = _db->one(QStringLiteral("SELECT user_id FROM server_members WHERE server_id = ? AND role = 'owner'"),
                                {workshop->value(0)});
    if (owner)
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO member_server_tags (user_id, server_id) VALUES (?, ?)"),
                  {owner->value(0), workshop->value(0)});
}

} // namespace qv::standin
