// A member's profile as the profile dialog asks for it: the public fields of the account (never the e-mail),
// with what the profile card shows (badges, links, connections, statistics, recent public activity, the date
// the member joined) and, scoped to a server, only when both the asker and the member belong to that server,
// with the member's function and roles there. Also the page a friend link opens ("app.html?add_friend=").
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QSqlQuery>

namespace qv::standin {

namespace {

// One text serves two refusals in actionProfile, an unknown account and a failed server check, so
// the reply does not tell the asker which of them applied.
const QString kProfileUnavailable = QStringLiteral("Le profil demandé est indisponible.");

// The extra fields of the demo members' cards, merged into their profiles (bio, links, badges, activity).
Json demoProfileDetails(const QString& username)
{
    // A key returned here replaces the key of the same name when actionProfile merges the stored
    // copy into the profile, so these objects should hold no account field such as "username"
    // unless it is meant to be overridden.
    if (username == u"camille")
        return Json{{"bio", "Je fais tourner l’atelier Quorvane : annonces, entraide et soirées jeux."},
                    {"pronouns", "elle"},
                    {"custom_status", "Prépare la soirée jeux"},
                    {"profile_color", "#b36bff"},
                    {"team_id", "aurora"},
                    {"is_quorvane_founder", 1},
                    {"stoat_handle", "camille"},
                    {"profile_links", Json::array({"https://www.atelier.example/", "https://blog.camille.example/notes?x=1",
                                                   "mailto:camille@demo.quorvane.example"})},
                    {"profile_connections",
                     Json::array({Json{{"platform", "github"}, {"url", "https://github.com/camille-demo"}},
                                  Json{{"platform", "twitch"}, {"url", "https://www.twitch.tv/camille_demo"}}})},
                    {"live_activity", Json{{"platform", "twitch"}, {"title", "Soirée jeux de l’atelier"},
                                           {"url", "https://www.twitch.tv/camille_demo"}}}};
    if (username == u"noah")
        return Json{{"bio", "Photographe du dimanche, fan de jeux de plateau."},
                    {"custom_status", "En vadrouille"},
                    {"team_id", "forge"},
                    {"discord_id", "102030405060708090"},
                    {"discord_username", "noah.demo"},
                    {"profile_links", Json::array({"https://noah.example/photos"})},
                    {"profile_connections", Json::array({Json{{"platform", "github"}, {"url", "https://github.com/noah-demo"}}})},
                    {"game_activity", "Stardew Valley"},
                    {"game_activity_steam_app_id", 413150},
                    {"spotify_activity", Json{{"track_name", "Clair de lune"}, {"artists", "Claude Debussy"}}}};
    // An empty object, not null, so that the merge loop simply has nothing to copy.
    return Json::object();
}

} // namespace

// Holds one row per member, with the extra fields as JSON text in a single column, so a new card
// field needs no schema change. Repeated calls change nothing, which lets both the seeding and
// each profile request start with it.
void StandinService::ensureMemberProfileTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS member_profile_details (user_id INTEGER PRIMARY KEY "
                             "REFERENCES users(id) ON DELETE CASCADE, details TEXT NOT NULL)"));
}

void StandinService::seedMemberProfilesDemo()
{
    ensureMemberProfileTables();
    ensureModerationTables();
    for (const char* name : {"camille", "noah"}) {
        const QString username = QString::fromLatin1(name);
        const std::optional<qint64> id = userIdByUsername(username);
        // The details row doubles as the mark that this member was seeded. Skipping here also
        // skips the roles below, so a later run neither overwrites the card nor gives back a role
        // that was removed since.
        if (!id || _db->one(QStringLiteral("SELECT 1 FROM member_profile_details WHERE user_id = ?"), {*id}))
            continue;
        _db->exec(QStringLiteral("INSERT INTO member_profile_details (user_id, details) VALUES (?, ?)"),
                  {*id, QString::fromStdString(demoProfileDetails(username).dump())});
        // A role on each server the member belongs to, where the server has one and the member holds none.
        QSqlQuery servers = _db->exec(QStringLiteral("SELECT server_id FROM server_members WHERE user_id = ?"), {*id});
        // The cursor on server_members stays open while the loop writes; the inserts go to
        // server_member_roles, so they do not disturb the rows being walked.
        while (servers.next()) {
            const qint64 server = servers.value(0).toLongLong();
            // Picks the role with the highest position, and the lowest id on a tie: with roles 4,
            // 7 and 9 at positions 1, 3 and 3, the member gets role 7. A server without roles
            // gives no row and is passed over.
            const auto role = _db->one(QStringLiteral("SELECT id FROM server_roles WHERE server_id = ? ORDER BY position DESC, id LIMIT 1"),
                                       {server});
            if (role && !_db->one(QStringLiteral("SELECT 1 FROM server_member_roles WHERE server_id = ? AND user_id = ?"), {server, *id}))
                _db->exec(QStringLiteral("INSERT INTO server_member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)"),
                          {server, *id, role->value(0).toLongLong()});
        }
    }
}

// Builds the profile in layers, each able to overwrite the one before: account fields, stored
// details, the member's own edits, then live activity. Statistics, recent activity and server
// fields are set last, so no layer can replace them. Moving a step changes which value wins.
void StandinService::actionProfile(ActionContext& ctx)
{
    ensureMemberProfileTables();
    ensureModerationTables();
    ensureFriendTables();
    const qint64 profileId = requireInt(ctx.body, "profile_id");
    // Ids below 1 skip the query and end in the same 404 as an id that matches no account.
    const auto account = profileId < 1 ? std::nullopt
                                       : _db->one(QStringLiteral("SELECT created_at FROM users WHERE id = ?"), {profileId});
    if (!account)
        throw ApiError{404, kProfileUnavailable};
    Json profile = userJson(profileId, false);
    profile["user_id"] = profileId;
    // Copied before the merges, so it keeps the account's username even if a later layer sets
    // "username".
    profile["global_username"] = profile["username"];
    profile["created_at"] = toStd(account->value(0).toString());
    if (const auto details = _db->one(QStringLiteral("SELECT details FROM member_profile_details WHERE user_id = ?"), {profileId})) {
        // With exceptions turned off, malformed text yields a discarded value instead of a throw.
        // That value is not an object, so the test below drops it and the profile goes out without
        // the extra fields.
        const Json extra = Json::parse(details->value(0).toString().toStdString(), nullptr, false);
        if (extra.is_object())
            for (const auto& [key, value] : extra.items())
                profile[key] = value;
    }
    // What the member saved last stands over the demo cards.
    applyProfileEdits(profileId, profile);
    addStreamingActivity(profileId, profile); // Spotify and live streams, observed now
    profile["personalization"] = personalizationShown(profileId);
    // What the member did in public, newest first: messages in public rooms.
    Json stats = Json::object();
    // Counts messages in rooms of all types, unlike the activity list below, which is limited to
    // public ones; the two can therefore differ.
    stats["messages"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM messages WHERE author_id = ?"), {profileId});
    stats["images"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM message_media m JOIN messages g ON g.id = m.message_id "
                                                    "WHERE g.author_id = ? AND m.is_image = 1"), {profileId});
    stats["advertisements"] = 0;
    // A friendship is one row whichever side asked, so both columns are tested: an accepted row
    // from 3 to 8 counts once for each of them. Pending requests are left out.
    stats["friends"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM friendships WHERE accepted = 1 AND "
                                                     "(requester_id = ? OR addressee_id = ?)"), {profileId, profileId});
    profile["stats"] = std::move(stats);
    Json activities = Json::array();
    // Newest is decided by message id, not by the stored time. The entries carry the room's name
    // and the time, never the message text.
    QSqlQuery recent = _db->exec(QStringLiteral("SELECT r.name, m.created_at FROM messages m JOIN rooms r ON r.id = m.room_id "
                                                "WHERE m.author_id = ? AND r.type = 'public' ORDER BY m.id DESC LIMIT 4"),
                                 {profileId});
    while (recent.next())
        activities.push_back(Json{{"activity_type", "message"}, {"context", toStd(recent.value(0).toString())},
                                  {"occurred_at", toStd(recent.value(1).toString())}});
    profile["activities"] = std::move(activities);
    // A server_id that is absent, zero or negative leaves the profile unscoped, without the three
    // server fields.
    if (const std::optional<qint64> serverId = optionalInt(ctx.body, "server_id"); serverId && *serverId > 0) {
        const QString sql = QStringLiteral("SELECT role FROM server_members WHERE server_id = ? AND user_id = ?");
        const auto asker = _db->one(sql, {*serverId, ctx.session->userId});
        const auto member = _db->one(sql, {*serverId, profileId});
        // Both memberships are required. The throw comes before the reply body is touched, so a
        // refused request does not return the unscoped profile either.
        if (!asker || !member)
            throw ApiError{404, kProfileUnavailable};
        profile["server_id"] = *serverId;
        profile["server_function"] = toStd(member->value(0).toString());
        Json roles = Json::array();
        // The LEFT JOIN keeps roles that have no settings row, and COALESCE then gives them the
        // default colour. Highest position comes first, the same order the seeding uses to choose
        // a role.
        QSqlQuery held = _db->exec(QStringLiteral("SELECT r.id, r.name, r.position, COALESCE(s.color, '#7c8cff') FROM "
                                                  "server_member_roles h JOIN server_roles r ON r.id = h.role_id LEFT JOIN "
                                                  "server_role_settings s ON s.role_id = r.id WHERE h.server_id = ? AND "
                                                  "h.user_id = ? ORDER BY r.position DESC, r.id"),
                                   {*serverId, profileId});
        while (held.next())
            roles.push_back(Json{{"id", held.value(0).toLongLong()}, {"name", toStd(held.value(1).toString())},
                                 {"position", held.value(2).toLongLong()}, {"color", toStd(held.value(3).toString())}});
        profile["server_roles"] = std::move(roles);
    }
    ctx.reply.body["profile"] = std::move(profile);
}

HttpReply StandinService::handleFriendLinkPage(const HttpRequest& request)
{
    // Percent escapes are decoded, so "no%61h" looks up "noah". A missing parameter and an empty
    // one both give an empty string, hence the single test below.
    const QString name = request.query.queryItemValue(QStringLiteral("add_friend"), QUrl::FullyDecoded);
    if (name.isEmpty())
        return htmlPage(404, QStringLiteral("Lien inconnu"), QString());
    const auto id = userIdByUsername(name);
    // The name comes from the link, so it is escaped before it enters the markup: "<b>" is shown
    // as typed instead of being read as a tag.
    if (!id)
        return htmlPage(404, QStringLiteral("Membre introuvable"),
                              QStringLiteral("<p>Aucun membre ne porte le pseudo %1.</p>").arg(name.toHtmlEscaped()));
    // The page only invites the visitor to confirm in the application; opening the link writes no
    // friend request.
    return htmlPage(200, QStringLiteral("Ajouter %1 en ami").arg(name),
                          QStringLiteral("<p>Ouvrez Quorvane et confirmez la demande d’ami à %1.</p>").arg(name.toHtmlEscaped()));
}

} // namespace qv::standin
