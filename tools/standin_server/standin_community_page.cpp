// The community page on the stand-in: the service listings of the member's servers (created, changed and
// deleted by those who manage the server, with a logo and a banner kept apart and shown only to the server's
// members), and the community teams with their three-question quiz. Demo data: three listings on the
// workshop server and two teams.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace qv::standin {

namespace {

const QString kPostMissing = QStringLiteral("Publication introuvable.");
const QString kPostServerRefused = QStringLiteral("Vous ne gérez pas ce serveur.");
const QString kPostFileMissing = QStringLiteral("Fichier introuvable.");
const QString kTeamsAdminsOnly = QStringLiteral("Action réservée aux administrateurs.");
const QString kTeamMissing = QStringLiteral("Équipe introuvable.");
// Compared after the status sent by the client is trimmed and lower-cased, so entries here must
// stay lower-case. "custom" is the one that makes actionSaveServerPost ask for a text in
// custom_status.
const QStringList kPostStatuses{QStringLiteral("online"), QStringLiteral("offline"), QStringLiteral("maintenance"),
                                QStringLiteral("custom")};
// A closed list checked by exact match when a team is saved. "star" must remain in it, since it is
// the value taken when the request names no icon.
const QStringList kTeamIcons{QStringLiteral("star"), QStringLiteral("sun"), QStringLiteral("bolt"), QStringLiteral("shield"),
                             QStringLiteral("rocket"), QStringLiteral("heart")};
// The quiz's answers, question by question; an answer's place in its question is its vote.
const QList<QStringList> kQuizAnswers{
    {QStringLiteral("discover"), QStringLiteral("create"), QStringLiteral("build")},
    {QStringLiteral("spark"), QStringLiteral("vision"), QStringLiteral("craft")},
    {QStringLiteral("explore"), QStringLiteral("imagine"), QStringLiteral("deliver")},
};

// An empty text bound as such, never as NULL.
QString notNull(const QString& text)
{
    // trimmed() of a null QString stays null, and Qt SQL binds a null QString as NULL, which the
    // NOT NULL columns of this page's tables would refuse.
    return text.isNull() ? QStringLiteral("") : text;
}

// Counts Unicode code points, where QString::size() counts UTF-16 units. A lone rocket emoji has
// size() 2 but counts as 1 here, so it is too short for a title of at least 2. An emoji built from
// several joined code points still counts as several.
qsizetype codePoints(const QString& text)
{
    return text.toUcs4().size();
}

// A text field of a listing, trimmed, within its length in characters.
QString postText(const Json& body, const char* key, qsizetype min, qsizetype max, const QString& problem)
{
    // Trimming comes before measuring, so "  a  " counts as 1 character. An absent field becomes
    // an empty text: with min 0 that makes it optional, with min 2 it ends in the 422 carrying the
    // caller's message.
    const QString text = notNull(optionalText(body, key).value_or(QString()).trimmed());
    if (codePoints(text) < min || codePoints(text) > max)
        throw ApiError{422, problem};
    return text;
}

// The shape of a stored picture name: 48 lower-case hex digits and one of four extensions. No
// slash or ".." can match, which matters because handleCommunityMedia joins the name to a disk
// path. \z is used since $ would also accept a trailing newline. The pattern is built once, on
// first use.
const QRegularExpression& postMediaName()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[a-f0-9]{48}\\.(png|jpg|gif|webp)\\z"));
    return pattern;
}

// Unlike postMediaName, this matches the whole relative path, because a team logo is stored,
// requested and looked up in uploads under that path rather than through a file parameter.
const QRegularExpression& teamIconPath()
{
    static const QRegularExpression pattern(QStringLiteral("\\Auploads/community-teams/[a-f0-9]{48}\\.(png|jpg|gif|webp)\\z"));
    return pattern;
}

} // namespace

// Creates the page's tables, then binds the action names to their handlers. It has to run before
// seedCommunityPageDemo, which queries these tables at once.
void StandinService::registerCommunityPageActions()
{
    // IF NOT EXISTS keeps the data of an earlier run, but it also means that a column added to
    // this statement does not reach a table already on disk. Optional texts are stored as empty
    // strings, never NULL.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_posts (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER "
                             "NOT NULL, user_id INTEGER NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL, prerequisites "
                             "TEXT NOT NULL, banner_path TEXT NOT NULL, logo_path TEXT NOT NULL, status TEXT NOT NULL, "
                             "custom_status TEXT NOT NULL, connection_address TEXT NOT NULL, restart_schedule TEXT NOT NULL, "
                             "whitelist_enabled INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)"));
    // Ties each uploaded picture to the server it was sent for. Both the check when a listing is
    // saved and the right to download the picture rest on this server_id.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_post_media (file TEXT PRIMARY KEY, server_id INTEGER NOT NULL, "
                             "owner_id INTEGER NOT NULL, mime_type TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS community_teams (id TEXT PRIMARY KEY, name TEXT NOT NULL, description "
                             "TEXT NOT NULL, color TEXT NOT NULL, icon TEXT NOT NULL, icon_path TEXT NOT NULL, position INTEGER "
                             "NOT NULL)"));
    // user_id alone is the primary key, so a member belongs to one team at most. The INSERT OR
    // REPLACE of the join action relies on this to move someone from one team to another.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS community_team_members (user_id INTEGER PRIMARY KEY, team_id TEXT NOT "
                             "NULL, joined_at TEXT NOT NULL)"));
    _actions.insert(QStringLiteral("server_posts"), {&StandinService::actionServerPosts, true, true});
    // Both names share one handler, which reads "action" from the body again to tell an update
    // from a creation.
    for (const char* name : {"create_server_post", "update_server_post"})
        _actions.insert(QString::fromLatin1(name), {&StandinService::actionSaveServerPost, true, true});
    _actions.insert(QStringLiteral("delete_server_post"), {&StandinService::actionDeleteServerPost, true, true});
    _actions.insert(QStringLiteral("community_teams"), {&StandinService::actionCommunityTeamState, true, true});
    // The handler tests for leave, join and delete by name and treats what remains as a save. A
    // name added here without its own branch there would therefore end up in the save path.
    for (const char* name : {"save_community_team", "delete_community_team", "join_community_team", "leave_community_team"})
        _actions.insert(QString::fromLatin1(name), {&StandinService::actionCommunityTeamChange, true, true});
}

// --- listings --------------------------------------------------------------------------------------------

void StandinService::actionServerPosts(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    // The inner join on server_members with the caller's id is what limits the list to the servers
    // they belong to. The LEFT JOIN on users keeps a listing whose author has no row any more. The
    // loop below reads columns by index, so a change in the SELECT order must be carried over to
    // it.
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT p.id, p.server_id, s.name, u.username, p.title, p.description, p.prerequisites, p.banner_path, "
                       "p.logo_path, p.status, p.custom_status, p.connection_address, p.restart_schedule, p.whitelist_enabled, "
                       "p.created_at FROM server_posts p JOIN servers s ON s.id = p.server_id JOIN server_members m ON "
                       "m.server_id = p.server_id AND m.user_id = ? LEFT JOIN users u ON u.id = p.user_id ORDER BY p.id DESC"),
        {self});
    Json posts = Json::array();
    while (rows.next()) {
        const qint64 server = rows.value(1).toLongLong();
        Json post = Json::object();
        post["id"] = rows.value(0).toLongLong();
        post["server_id"] = server;
        post["server_name"] = toStd(rows.value(2).toString());
        // Null when the LEFT JOIN found no user, which a client can tell apart from an empty name.
        post["author"] = rows.value(3).isNull() ? Json(nullptr) : Json(toStd(rows.value(3).toString()));
        post["title"] = toStd(rows.value(4).toString());
        post["description"] = toStd(rows.value(5).toString());
        post["prerequisites"] = toStd(rows.value(6).toString());
        post["banner_path"] = toStd(rows.value(7).toString());
        post["logo_path"] = toStd(rows.value(8).toString());
        post["status"] = toStd(rows.value(9).toString());
        post["custom_status"] = toStd(rows.value(10).toString());
        post["connection_address"] = toStd(rows.value(11).toString());
        post["restart_schedule"] = toStd(rows.value(12).toString());
        post["whitelist_enabled"] = rows.value(13).toInt() != 0;
        post["created_at"] = toStd(rows.value(14).toString());
        // The same grant that saving and deleting demand, worked out for each row because the
        // caller may manage one server and be a plain member of another.
        post["can_manage"] = serverGrants(server, self, "can_manage_server");
        posts.push_back(std::move(post));
    }
    ctx.reply.body["posts"] = std::move(posts);
}

// An image of a listing must have been sent for the listing's server.
QString StandinService::checkedPostMedia(const Json& body, const char* key, qint64 serverId)
{
    // Returns the path as sent once it is accepted, or an empty text, which means no picture and
    // needs no lookup.
    const QString path = notNull(optionalText(body, key).value_or(QString()).trimmed());
    if (path.isEmpty())
        return path;
    const QString prefix = QStringLiteral("api/server-post-media.php?file=");
    // A path without the expected prefix gives an empty name, which the pattern then refuses, so
    // one test covers both a foreign address and a badly formed name. The query runs only for a
    // well-formed name, and a picture sent for another server fails there with the same 422.
    const QString file = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    if (!postMediaName().match(file).hasMatch() ||
        !_db->one(QStringLiteral("SELECT 1 FROM server_post_media WHERE file = ? AND server_id = ?"), {file, serverId}))
        throw ApiError{422, invalidFieldText(key)};
    return path;
}

// Creates or rewrites a listing. The server is settled first, then the caller's right over it,
// then the fields, and the write comes last, so a refused request changes nothing in the table. An
// update replaces the whole listing: a field left out is not kept, so omitting logo_path clears
// the logo and omitting prerequisites empties them.
void StandinService::actionSaveServerPost(ActionContext& ctx)
{
    const Json& body = ctx.body;
    const qint64 self = ctx.session->userId;
    const bool update = toQString(body.value("action", Json())) == u"update_server_post";
    qint64 server = 0;
    std::optional<qint64> postId;
    if (update) {
        // The server comes from the stored row and a server_id in the body is not read, so the
        // right checked below is the one over the listing's real server.
        postId = requireInt(body, "post_id");
        const auto row = _db->one(QStringLiteral("SELECT server_id FROM server_posts WHERE id = ?"), {*postId});
        if (!row)
            throw ApiError{404, kPostMissing};
        // A listing keeps its server.
        server = row->value(0).toLongLong();
    } else {
        server = requireInt(body, "server_id");
    }
    // Checked before the fields, so someone without the right gets 403 whatever else the request
    // contains. The right belongs to the server and not to the author: another manager may edit
    // the listing, and user_id keeps the first author.
    if (!serverGrants(server, self, "can_manage_server"))
        throw ApiError{403, kPostServerRefused};
    const QString title = postText(body, "title", 2, 120, QStringLiteral("Indiquez un titre et une description."));
    const QString description = postText(body, "description", 2, 5000, QStringLiteral("Indiquez un titre et une description."));
    const QString prerequisites = postText(body, "prerequisites", 0, 5000, invalidFieldText("prerequisites"));
    // " Online " becomes "online" before the comparison and is stored in that form. An absent
    // status becomes an empty text, which is not in the list, so the field is in effect required.
    const QString status = optionalText(body, "status").value_or(QString()).trimmed().toLower();
    if (!kPostStatuses.contains(status))
        throw ApiError{422, QStringLiteral("Choisissez un état pour le serveur.")};
    // Up to 64 characters are accepted and stored under any status. The minimum of 2 applies only
    // when the status is "custom", hence the separate test.
    const QString custom = postText(body, "custom_status", 0, 64, invalidFieldText("custom_status"));
    if (status == u"custom" && codePoints(custom) < 2)
        throw ApiError{422, QStringLiteral("Indiquez l’état personnalisé du serveur.")};
    const QString address = postText(body, "connection_address", 0, 255, invalidFieldText("connection_address"));
    const QString schedule = postText(body, "restart_schedule", 0, 255, invalidFieldText("restart_schedule"));
    const bool whitelist = optionalBool(body, "whitelist_enabled", false);
    // Both pictures are checked against the server settled above, so this cannot move ahead of
    // that step.
    const QString logo = checkedPostMedia(body, "logo_path", server);
    const QString banner = checkedPostMedia(body, "banner_path", server);
    // The order is shared by the two statements below: title to whitelist_enabled, then
    // updated_at. The UPDATE adds the id after these eleven values; the INSERT puts server and
    // author before them and created_at after them, which is why its column list ends with
    // updated_at, created_at.
    const QVariantList values{title, description, prerequisites, banner, logo, status, custom, address, schedule,
                              whitelist ? 1 : 0, nowText()};
    if (postId) {
        QVariantList bound = values;
        bound.append(*postId);
        _db->exec(QStringLiteral("UPDATE server_posts SET title = ?, description = ?, prerequisites = ?, banner_path = ?, "
                                 "logo_path = ?, status = ?, custom_status = ?, connection_address = ?, restart_schedule = ?, "
                                 "whitelist_enabled = ?, updated_at = ? WHERE id = ?"),
                  bound);
        ctx.reply.body["post_id"] = *postId;
    } else {
        QVariantList bound{server, self};
        bound.append(values);
        bound.append(nowText());
        ctx.reply.body["post_id"] = _db->insert(
            QStringLiteral("INSERT INTO server_posts (server_id, user_id, title, description, prerequisites, banner_path, "
                           "logo_path, status, custom_status, connection_address, restart_schedule, whitelist_enabled, "
                           "updated_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            bound);
    }
}

// Looks the listing up first because the right depends on its server: an unknown id gives 404, a
// known one without the right gives 403. Only the listing's row is removed. The picture files and
// their server_post_media rows stay, so another listing of the same server can still use them.
void StandinService::actionDeleteServerPost(ActionContext& ctx)
{
    const qint64 postId = requireInt(ctx.body, "post_id");
    const auto row = _db->one(QStringLiteral("SELECT server_id FROM server_posts WHERE id = ?"), {postId});
    if (!row)
        throw ApiError{404, kPostMissing};
    if (!serverGrants(row->value(0).toLongLong(), ctx.session->userId, "can_manage_server"))
        throw ApiError{403, kPostServerRefused};
    _db->exec(QStringLiteral("DELETE FROM server_posts WHERE id = ?"), {postId});
}

// Stores a picture and returns its address, size and type under "media". Kind "team_icon" asks for
// a site administrator and ignores serverId; any other kind is taken as a listing picture and
// needs a server the user manages. The url returned is the value to send back later as logo_path,
// banner_path or icon_path.
Json StandinService::storeCommunityUpload(qint64 userId, const QString& kind, std::optional<qint64> serverId,
                                          const QByteArray& bytes, const QString& extension, const QByteArray& mime)
{
    // Exactly 4 MiB, 4194304 bytes, is still accepted; one byte more is refused.
    if (bytes.size() > 4 * 1024 * 1024)
        throw ApiError{413, QStringLiteral("Maximum 4 Mo.")};
    const bool teamIcon = kind == u"team_icon";
    if (teamIcon && !isSiteAdmin(userId))
        throw ApiError{403, kTeamsAdminsOnly};
    if (!teamIcon && (!serverId || !serverGrants(*serverId, userId, "can_manage_server")))
        throw ApiError{403, kPostServerRefused};
    // The stored name is the server's own random choice.
    const QString fileName = randomHex(24) + QLatin1Char('.') + extension;
    // The name has to fit postMediaName or teamIconPath, so the extension must be png, jpg, gif or
    // webp: a file with another one would be stored but could be neither attached nor served.
    const QString path = (teamIcon ? QStringLiteral("uploads/community-teams/") : QStringLiteral("uploads/server-posts/")) + fileName;
    // Sections 0 to 1 are the folder part, such as "uploads/server-posts". QSaveFile does not
    // create missing folders, so this has to come before open().
    QDir(_options.dataDir).mkpath(path.section(u'/', 0, 1));
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failed or
    // short write leaves no partial picture under the final name. The database row is written
    // after this succeeds, so it never points to a file that was not saved.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    QString url = path;
    if (teamIcon) {
        // The generated name fills original_name too, as the client's own file name is not passed
        // to this method. The kind 'team_icon' is what the later lookups filter on, so other rows
        // of uploads cannot serve as team logos.
        _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, "
                                   "created_at) VALUES (?, ?, ?, 'team_icon', ?, ?, ?, ?)"),
                    {path, fileName, userId, fileName, QString::fromLatin1(mime), bytes.size(), nowText()});
    } else {
        _db->insert(QStringLiteral("INSERT INTO server_post_media (file, server_id, owner_id, mime_type) VALUES (?, ?, ?, ?)"),
                    {fileName, *serverId, userId, QString::fromLatin1(mime)});
        url = QStringLiteral("api/server-post-media.php?file=") + fileName;
    }
    Json media = Json::object();
    media["url"] = toStd(url);
    media["mime_type"] = mime.toStdString();
    media["size"] = bytes.size();
    return Json{{"media", media}};
}

// A listing's picture: only for members of the server it was sent for; a team's logo: for anyone.
HttpReply StandinService::handleCommunityMedia(const HttpRequest& request)
{
    // Serves both sorts of picture. Each branch finds a database row before settling the disk path
    // and the type; the reading and the headers are common to both.
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    QString file;
    QByteArray mime;
    if (request.path == u"api/server-post-media.php") {
        const auto session = sessionOf(request);
        if (!session)
            throw ApiError{401, kSignedOut};
        const QString name = request.query.queryItemValue(QStringLiteral("file"));
        // The membership is part of the query, so a member who leaves the server loses access at
        // the next request. An unknown file, a malformed name and a picture of a server the caller
        // is not in all give the same 404, which does not reveal whether the file exists.
        const auto row = postMediaName().match(name).hasMatch()
                             ? _db->one(QStringLiteral("SELECT m.mime_type FROM server_post_media m JOIN server_members s ON "
                                                       "s.server_id = m.server_id AND s.user_id = ? WHERE m.file = ?"),
                                        {session->userId, name})
                             : std::nullopt;
        if (!row)
            throw ApiError{404, kPostFileMissing};
        file = QStringLiteral("uploads/server-posts/") + name;
        mime = row->value(0).toString().toLatin1();
    } else {
        // The request path becomes the disk path below, so it must both fit the pattern and have
        // its team_icon row.
        const auto row = teamIconPath().match(request.path).hasMatch()
                             ? _db->one(QStringLiteral("SELECT mime_type FROM uploads WHERE path = ? AND kind = 'team_icon'"),
                                        {request.path})
                             : std::nullopt;
        if (!row)
            throw ApiError{404, kPostFileMissing};
        file = request.path;
        mime = row->value(0).toString().toLatin1();
    }
    // A row whose file has gone from the disk ends in the same 404.
    QFile stored(QDir(_options.dataDir).filePath(file));
    if (!stored.open(QIODevice::ReadOnly))
        throw ApiError{404, kPostFileMissing};
    HttpReply reply;
    reply.contentType = mime;
    reply.body = stored.readAll();
    // Access depends on who asks, so no cache may keep a copy that would outlive a membership.
    // nosniff holds the browser to the type recorded at upload instead of guessing one from the
    // bytes.
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("private, no-store")));
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

// --- teams -----------------------------------------------------------------------------------------------

Json StandinService::communityTeamState(qint64 userId)
{
    Json state = Json::object();
    // With no team the large query is skipped and "teams" is an empty array, not null.
    const bool any = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM community_teams")) > 0;
    state["available"] = true;
    state["can_manage"] = isSiteAdmin(userId);
    const auto mine = _db->one(QStringLiteral("SELECT team_id FROM community_team_members WHERE user_id = ?"), {userId});
    state["my_team"] = mine ? Json(toStd(mine->value(0).toString())) : Json(nullptr);
    Json teams = Json::array();
    if (any) {
        // created_at is compared as text. With year first and zero-padded parts, text order is
        // time order, provided the messages are stored in this same layout.
        const QString since = now().addDays(-30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The figures follow present membership: a member's earlier messages count for the team as
        // soon as they join and stop counting when they leave. "messages" has no time limit, while
        // "active_members" counts distinct authors since the bound date, so five recent messages
        // from one person make 1. The order by position, then id, is also the one the quiz uses to
        // number the teams.
        QSqlQuery rows = _db->exec(
            QStringLiteral("SELECT t.id, t.name, t.description, t.color, t.icon, t.icon_path, "
                           "(SELECT COUNT(*) FROM community_team_members c WHERE c.team_id = t.id), "
                           "(SELECT COUNT(*) FROM messages g JOIN community_team_members c ON c.user_id = g.author_id "
                           "WHERE c.team_id = t.id), "
                           "(SELECT COUNT(DISTINCT g.author_id) FROM messages g JOIN community_team_members c ON "
                           "c.user_id = g.author_id WHERE c.team_id = t.id AND g.created_at >= ?) "
                           "FROM community_teams t ORDER BY t.position, t.id"),
            {since});
        while (rows.next()) {
            Json team = Json::object();
            team["id"] = toStd(rows.value(0).toString());
            team["name"] = toStd(rows.value(1).toString());
            team["description"] = toStd(rows.value(2).toString());
            team["color"] = toStd(rows.value(3).toString());
            team["icon"] = toStd(rows.value(4).toString());
            team["icon_path"] = toStd(rows.value(5).toString());
            team["members"] = rows.value(6).toLongLong();
            team["messages"] = rows.value(7).toLongLong();
            team["active_members"] = rows.value(8).toLongLong();
            teams.push_back(std::move(team));
        }
    }
    state["teams"] = std::move(teams);
    return state;
}

void StandinService::actionCommunityTeamState(ActionContext& ctx)
{
    ctx.reply.body = communityTeamState(ctx.session->userId);
}

// Handles leave, join, delete and save. A branch either throws or falls through to the last line,
// which answers with the state read again after the change. Leaving and joining act on the caller
// alone; the rest is for site administrators.
void StandinService::actionCommunityTeamChange(ActionContext& ctx)
{
    const Json& body = ctx.body;
    const qint64 self = ctx.session->userId;
    const QString action = toQString(body.value("action", Json()));
    if (action == u"leave_community_team") {
        // Leaving without being in a team deletes nothing and still succeeds.
        _db->exec(QStringLiteral("DELETE FROM community_team_members WHERE user_id = ?"), {self});
    } else if (action == u"join_community_team") {
        const QStringList answers = optionalTextList(body, "answers");
        // The size must be settled here, because the loop below indexes answers from 0 to 2.
        if (answers.size() != 3)
            throw ApiError{422, QStringLiteral("Répondez aux trois questions.")};
        QStringList teams;
        // Must keep the same order as communityTeamState, since a team's rank in this list decides
        // which answers vote for it.
        QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM community_teams ORDER BY position, id"));
        while (rows.next())
            teams << rows.value(0).toString();
        // Also protects the modulo below, which would divide by zero with no team.
        if (teams.isEmpty())
            throw ApiError{409, QStringLiteral("Aucune équipe n’est ouverte pour le moment.")};
        // Each answer votes for the team at its place; the first team with the most votes wins.
        QList<int> votes(teams.size(), 0);
        for (int question = 0; question < 3; ++question) {
            // An answer counts only within its own question: "spark" given to the first question
            // is not found and is refused.
            const qsizetype place = kQuizAnswers[question].indexOf(answers[question]);
            if (place < 0)
                throw ApiError{422, invalidFieldText("answers")};
            // The modulo folds the three places onto the teams there are. With two teams, "build",
            // "vision", "explore" have places 2, 1, 0 and vote for teams 0, 1, 0, so team 0 wins
            // by 2 to 1. With three teams the same answers give one vote each.
            ++votes[int(place % teams.size())];
        }
        // max_element returns the first of equal maxima, which is what settles a tie in favour of
        // the team with the lowest rank.
        const qsizetype winner = std::max_element(votes.begin(), votes.end()) - votes.begin();
        // Taking the quiz again replaces the earlier row, so both the team and joined_at change.
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO community_team_members (user_id, team_id, joined_at) VALUES (?, ?, ?)"),
                  {self, teams[winner], nowText()});
    } else {
        if (!isSiteAdmin(self))
            throw ApiError{403, kTeamsAdminsOnly};
        const QString id = requireText(body, "team_id").trimmed();
        if (action == u"delete_community_team") {
            if (!_db->one(QStringLiteral("SELECT 1 FROM community_teams WHERE id = ?"), {id}))
                throw ApiError{404, kTeamMissing};
            // The members go first, so that no row is left naming a team that no longer exists;
            // my_team would otherwise still return the deleted id.
            _db->exec(QStringLiteral("DELETE FROM community_team_members WHERE team_id = ?"), {id});
            _db->exec(QStringLiteral("DELETE FROM community_teams WHERE id = ?"), {id});
        } else {
            // One letter or digit, then 1 to 31 more characters, makes the 2 to 32 of the message.
            // The first character cannot be a dash or an underscore.
            static const QRegularExpression idPattern(QStringLiteral("\\A[a-z0-9][a-z0-9_-]{1,31}\\z"));
            static const QRegularExpression colorPattern(QStringLiteral("\\A#[0-9a-fA-F]{6}\\z"));
            if (!idPattern.match(id).hasMatch())
                throw ApiError{422, QStringLiteral("L’identifiant compte 2 à 32 lettres minuscules, chiffres, - ou _.")};
            const QString name = requireText(body, "name").trimmed();
            if (codePoints(name) < 2 || codePoints(name) > 80)
                throw ApiError{422, QStringLiteral("Le nom compte 2 à 80 caractères.")};
            const QString description = notNull(optionalText(body, "description").value_or(QString()).trimmed());
            if (codePoints(description) > 2000)
                throw ApiError{422, invalidFieldText("description")};
            const QString color = optionalText(body, "color").value_or(QString()).trimmed();
            if (!colorPattern.match(color).hasMatch())
                throw ApiError{422, QStringLiteral("La couleur s’écrit # suivi de six chiffres hexadécimaux.")};
            const QString icon = optionalText(body, "icon").value_or(QStringLiteral("star"));
            if (!kTeamIcons.contains(icon))
                throw ApiError{422, invalidFieldText("icon")};
            // Empty means the team shows no uploaded logo. Otherwise the path must be that of a
            // picture already recorded as a team icon, so the upload comes before the save.
            const QString iconPath = notNull(optionalText(body, "icon_path").value_or(QString()).trimmed());
            if (!iconPath.isEmpty() &&
                (!teamIconPath().match(iconPath).hasMatch() ||
                 !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND kind = 'team_icon'"), {iconPath})))
                throw ApiError{422, invalidFieldText("icon_path")};
            // Saving is a creation or an update depending on whether the id exists, so the id
            // cannot be renamed here: a new id makes a new team. An update leaves position alone,
            // which keeps the team's place in the list and in the quiz.
            if (_db->one(QStringLiteral("SELECT 1 FROM community_teams WHERE id = ?"), {id})) {
                _db->exec(QStringLiteral("UPDATE community_teams SET name = ?, description = ?, color = ?, icon = ?, icon_path = ? "
                                         "WHERE id = ?"),
                          {name, description, color, icon, iconPath, id});
            } else {
                // A new team goes last. With positions 1 and 2 taken it gets 3; COALESCE turns the
                // NULL of an empty table into 0, so the first team gets 1.
                const qint64 position = _db->scalarInt(QStringLiteral("SELECT COALESCE(MAX(position), 0) + 1 FROM community_teams"));
                _db->exec(QStringLiteral("INSERT INTO community_teams (id, name, description, color, icon, icon_path, position) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                          {id, name, description, color, icon, iconPath, position});
            }
        }
    }
    // Read after the change, so the counts and my_team already include it.
    ctx.reply.body = communityTeamState(self);
}

// --- demo ------------------------------------------------------------------------------------------------

void StandinService::seedCommunityPageDemo()
{
    // Placed before the listings because the returns below would otherwise skip the teams when
    // listings exist or the workshop server is missing.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM community_teams")) == 0) {
        _db->exec(QStringLiteral("INSERT INTO community_teams (id, name, description, color, icon, icon_path, position) VALUES "
                                 "('phoenix', 'Phénix', 'Les curieux qui lancent les idées et les discussions.', '#E4572E', "
                                 "'rocket', '', 1), ('lagon', 'Lagon', 'Ceux qui bâtissent, livrent et font avancer les projets.', "
                                 "'#2A9D8F', 'shield', '', 2)"));
    }
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM server_posts")) > 0)
        return;
    // The server must already be seeded under this exact name; without it the listings are left
    // out without an error. Its owner becomes their author.
    const auto server = _db->one(QStringLiteral("SELECT id, owner_id FROM servers WHERE name = 'Atelier Quorvane'"));
    if (!server)
        return;
    const qint64 serverId = server->value(0).toLongLong();
    const qint64 owner = server->value(1).toLongLong();
    const auto post = [&](const QString& title, const QString& description, const QString& prerequisites,
                          const QString& status, const QString& custom, const QString& address, const QString& schedule,
                          bool whitelist) {
        // Writes straight to the table, without the trimming, lower-casing and checks of
        // actionSaveServerPost, so the texts are stored exactly as given. notNull covers the
        // arguments that the calls below pass as QString(), which the NOT NULL columns would
        // refuse.
        _db->insert(QStringLiteral("INSERT INTO server_posts (server_id, user_id, title, description, prerequisites, banner_path, "
                                   "logo_path, status, custom_status, connection_address, restart_schedule, whitelist_enabled, "
                                   "created_at, updated_at) VALUES (?, ?, ?, ?, ?, '', '', ?, ?, ?, ?, ?, ?, ?)"),
                    {serverId, owner, title, description, notNull(prerequisites), status, notNull(custom), address,
                     notNull(schedule), whitelist ? 1 : 0, nowText(), nowText()});
    };
    post(QStringLiteral("Serveur Minecraft de l’atelier"),
         QStringLiteral("Survie coopérative, un monde neuf chaque saison. Les constructions communes sont protégées."),
         QStringLiteral("Java 1.20 et le pack de textures : https://exemple.fr/atelier/pack.zip (facultatif)."),
         QStringLiteral("online"), QString(), QStringLiteral("play.atelier.exemple:25565"),
         QStringLiteral("tous les jours à 06:00 et 18h30"), true);
    // The spaces around the custom status are stored as they stand, whereas the same text sent
    // through the save action would be trimmed.
    post(QStringLiteral("Wiki de l’atelier"),
         QStringLiteral("Guides, tutoriels et comptes rendus des ateliers passés."),
         QString(), QStringLiteral("custom"), QStringLiteral("  Lecture seule pendant l’archivage  "),
         QStringLiteral("https://wiki.atelier.exemple/accueil"), QString(), false);
    // The status keeps its capital and trailing space in the table, so actionServerPosts returns
    // "Maintenance " and not the "maintenance" that a save would have stored. A client reading the
    // demo listings meets both forms.
    post(QStringLiteral("Serveur vocal de secours"),
         QStringLiteral("Quand les salons vocaux sont pleins, on se retrouve ici."),
         QStringLiteral("Un casque avec micro. Règles : https://exemple.fr/regles."),
         QStringLiteral("Maintenance "), QString(), QStringLiteral("voix.atelier.exemple:64738"),
         QStringLiteral("Redémarrage à 4h00"), false);
}

} // namespace qv::standin
