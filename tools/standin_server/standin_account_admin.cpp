// What site administrators (role "admin") manage on the stand-in: bans of whole accounts (for some hours or
// for good; a banned member is signed out and cannot sign in until the ban ends or is lifted, and the
// directory shows administrators when each ban ends), official public rooms, and the codes that registration
// asks for (listed, created with a label and a number of uses, revoked). Kept in tables of their own.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

const QString kAdminsOnly = QStringLiteral("Action réservée aux administrateurs.");
// A permanent ban ends at the end of time.
const QString kForever = QStringLiteral("9999-12-31 23:59:59");
// 24 * 366 = 8784 hours, a leap year. The bound also keeps hours * 3600 small, at most 31,622,400
// seconds.
constexpr qint64 kMaxBanHours = 24 * 366;
constexpr qint64 kMaxCodeUses = 100000;
constexpr qsizetype kMaxLabel = 80;
constexpr qsizetype kMaxBanReason = 255;

} // namespace

// Creates the tables before the actions that use them can be called; IF NOT EXISTS keeps the rows
// of an earlier start. The primary key on user_id allows one ban for each member, and a NULL
// max_uses stands for a code without a limit.
void StandinService::registerAccountAdminActions()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account_bans (user_id INTEGER PRIMARY KEY, mode TEXT NOT NULL, "
                             "banned_until TEXT NOT NULL, reason TEXT NOT NULL, banned_by INTEGER NOT NULL, "
                             "created_at TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS registration_codes (id INTEGER PRIMARY KEY, code TEXT NOT NULL "
                             "UNIQUE, label TEXT NOT NULL, max_uses INTEGER, uses_count INTEGER NOT NULL DEFAULT 0, "
                             "created_by INTEGER NOT NULL, created_at TEXT NOT NULL, revoked_at TEXT)"));
    // "directory" and "create_public" point to wrappers here, which call actionFriendsDirectory
    // and actionCreatePublic and add the administrators' part around them.
    const QList<std::pair<QString, Handler>> actions = {
        {QStringLiteral("directory"), &StandinService::actionAdminDirectory},
        {QStringLiteral("set_user_ban"), &StandinService::actionSetUserBan},
        {QStringLiteral("clear_user_ban"), &StandinService::actionClearUserBan},
        {QStringLiteral("create_public"), &StandinService::actionCreatePublicChecked},
        {QStringLiteral("registration_invite_codes"), &StandinService::actionRegistrationCodes},
        {QStringLiteral("create_registration_invite_code"), &StandinService::actionCreateRegistrationCode},
        {QStringLiteral("revoke_registration_invite_code"), &StandinService::actionRevokeRegistrationCode},
    };
    for (const auto& [name, handler] : actions)
        _actions.insert(name, {handler, true, true});
}

// Gives the end of a ban that is still running, or nothing. A ban whose end has passed simply
// stops matching, and its row may stay in the table. The comparison is between texts, so the
// stored ends and nowText() must keep the same year-first layout.
std::optional<QString> StandinService::accountBannedUntil(qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT banned_until FROM account_bans WHERE user_id = ? AND banned_until > ?"),
                              {userId, nowText()});
    return row ? std::optional<QString>(row->value(0).toString()) : std::nullopt;
}

// Throws instead of answering, so an action calls it before it reads or writes anything that needs
// the role. It dereferences the session, which must therefore be present.
void StandinService::requireSiteAdmin(const ActionContext& ctx)
{
    if (!isSiteAdmin(ctx.session->userId))
        throw ApiError{403, kAdminsOnly};
}

// The directory with each member's relationship, and for administrators the end of each running ban.
void StandinService::actionAdminDirectory(ActionContext& ctx)
{
    // The ordinary directory is built first because the loop below adds to its "members" list.
    // Anyone but an administrator gets that list unchanged.
    actionFriendsDirectory(ctx);
    if (!isSiteAdmin(ctx.session->userId))
        return;
    for (Json& member : ctx.reply.body["members"]) {
        // The key is added only for a running ban, so its absence means the member is not banned
        // at this moment.
        if (const std::optional<QString> until = accountBannedUntil(member.at("id").get<qint64>()))
            member["banned_until"] = toStd(*until);
    }
}

// Checks the whole request before the first write, so a refused field leaves both the ban and the
// member's sessions as they were.
void StandinService::actionSetUserBan(ActionContext& ctx)
{
    requireSiteAdmin(ctx);
    const qint64 target = requireInt(ctx.body, "user_id");
    // Administrators cannot ban themselves, and an unknown member is refused in the same way, with
    // status 422 on user_id.
    if (target == ctx.session->userId || !_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {target}))
        throw ApiError{422, invalidFieldText("user_id")};
    const QString mode = requireText(ctx.body, "mode");
    if (mode != u"temporary" && mode != u"permanent")
        throw ApiError{422, invalidFieldText("mode")};
    // Required and range-checked in both modes, although a permanent ban takes its end from
    // kForever instead.
    const qint64 hours = requireInt(ctx.body, "hours");
    if (hours < 1 || hours > kMaxBanHours)
        throw ApiError{422, invalidFieldText("hours")};
    const QString reason = optionalText(ctx.body, "reason").value_or(QString()).trimmed();
    if (reason.size() > kMaxBanReason)
        throw ApiError{422, invalidFieldText("reason")};
    // A temporary ban counts from now: 24 hours adds 86,400 seconds.
    const QString until = mode == u"permanent" ? kForever : now().addSecs(hours * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Since user_id is the primary key, a second ban replaces the first with its mode, end and
    // reason; the durations do not add up.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO account_bans (user_id, mode, banned_until, reason, banned_by, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?)"),
              {target, mode, until, reason, ctx.session->userId, nowText()});
    // Banned from the whole service: every session of the member ends now.
    _db->exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {target});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionClearUserBan(ActionContext& ctx)
{
    requireSiteAdmin(ctx);
    // Lifting a ban that does not exist deletes no row and still answers ok. The sessions ended by
    // the ban are not restored, so the member has to sign in again.
    _db->exec(QStringLiteral("DELETE FROM account_bans WHERE user_id = ?"), {requireInt(ctx.body, "user_id")});
    ctx.reply.body["ok"] = true;
}

// Official rooms are the administrators' to create; they are the service's own (default) rooms.
void StandinService::actionCreatePublicChecked(ActionContext& ctx)
{
    // The role is checked before the room is made; checked afterwards, a refusal would come with
    // the room already created.
    const bool official = optionalBool(ctx.body, "official", false);
    if (official)
        requireSiteAdmin(ctx);
    actionCreatePublic(ctx);
    if (!official)
        return;
    // The id comes from the reply that actionCreatePublic has just filled in, so this must follow
    // that call.
    const qint64 id = ctx.reply.body.at("room").at("id").get<qint64>();
    _db->exec(QStringLiteral("UPDATE rooms SET is_default = 1 WHERE id = ?"), {id});
    // The room is read again because the reply was built before is_default changed.
    ctx.reply.body["room"] = roomJson(*roomById(id), ctx.session->userId);
}

// Builds the list that the three code actions answer, so that a client gets the whole current
// state after a change. Revoked codes stay in it with their revoked_at, newest code first.
Json StandinService::registrationCodesJson()
{
    Json codes = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id, code, label, max_uses, uses_count, created_at, revoked_at FROM "
                                              "registration_codes ORDER BY id DESC"));
    while (rows.next()) {
        Json code = {{"id", rows.value(0).toLongLong()},
                     {"code", toStd(rows.value(1).toString())},
                     {"label", toStd(rows.value(2).toString())},
                     {"uses_count", rows.value(4).toLongLong()},
                     {"created_at", toStd(rows.value(5).toString())},
                     {"revoked_at", rows.value(6).isNull() ? Json(nullptr) : Json(toStd(rows.value(6).toString()))}};
        // No limit: the key is left out.
        if (!rows.value(3).isNull())
            code["max_uses"] = rows.value(3).toLongLong();
        codes.push_back(std::move(code));
    }
    return codes;
}

void StandinService::actionRegistrationCodes(ActionContext& ctx)
{
    requireSiteAdmin(ctx);
    ctx.reply.body["codes"] = registrationCodesJson();
}

void StandinService::actionCreateRegistrationCode(ActionContext& ctx)
{
    requireSiteAdmin(ctx);
    const QString label = optionalText(ctx.body, "label").value_or(QString()).trimmed();
    if (label.size() > kMaxLabel)
        throw ApiError{422, invalidFieldText("label")};
    // An absent limit and an explicit 0 both become 0, which is stored as NULL below: no limit.
    const qint64 uses = optionalInt(ctx.body, "max_uses").value_or(0);
    if (uses < 0 || uses > kMaxCodeUses)
        throw ApiError{422, invalidFieldText("max_uses")};
    // The table has no column for an expiry, so anything but an absent or blank value is refused
    // rather than dropped silently.
    const QString expires = optionalText(ctx.body, "expires_at").value_or(QString()).trimmed();
    if (!expires.isEmpty())
        throw ApiError{422, invalidFieldText("expires_at")};
    // Six random bytes give 12 hexadecimal characters in upper case. The UNIQUE column rules out
    // storing the same code twice.
    const QString code = randomHex(6).toUpper();
    // 0 uses: no limit.
    _db->exec(QStringLiteral("INSERT INTO registration_codes (code, label, max_uses, created_by, created_at) VALUES (?, ?, ?, ?, ?)"),
              {code, label, uses > 0 ? QVariant(uses) : QVariant(), ctx.session->userId, nowText()});
    ctx.reply.body["code"] = toStd(code);
    ctx.reply.body["codes"] = registrationCodesJson();
}

void StandinService::actionRevokeRegistrationCode(ActionContext& ctx)
{
    requireSiteAdmin(ctx);
    const qint64 id = requireInt(ctx.body, "code_id");
    // Without this lookup an unknown id would update no row and still look like a success.
    if (!_db->one(QStringLiteral("SELECT 1 FROM registration_codes WHERE id = ?"), {id}))
        throw ApiError{404, QStringLiteral("Code d’invitation introuvable.")};
    // COALESCE keeps the time of the first revocation when a code is revoked again. The row is
    // marked and not deleted, so its label and use count remain in the list.
    _db->exec(QStringLiteral("UPDATE registration_codes SET revoked_at = COALESCE(revoked_at, ?) WHERE id = ?"), {nowText(), id});
    ctx.reply.body["codes"] = registrationCodesJson();
}

void StandinService::seedAccountAdminDemo(qint64 adminId, qint64 bannedId, qint64 officialOwnerId)
{
    // One code of any kind stops the whole seeding, including the ban and the official server
    // below, so a restart on the same data folder does not insert the fixed codes a second time.
    if (_db->one(QStringLiteral("SELECT 1 FROM registration_codes")))
        return;
    const QString at = nowText();
    // The three codes show the states a list can hold: this one is partly used (12 of 50), the
    // next is used up and revoked, and the last leaves out max_uses and so has no limit.
    _db->exec(QStringLiteral("INSERT INTO registration_codes (code, label, max_uses, uses_count, created_by, created_at) "
                             "VALUES ('BIENVENUE24', 'Rentrée', 50, 12, ?, ?)"),
              {adminId, at});
    _db->exec(QStringLiteral("INSERT INTO registration_codes (code, label, max_uses, uses_count, created_by, created_at, "
                             "revoked_at) VALUES ('ANCIEN-CODE', 'Bêta fermée', 10, 10, ?, ?, ?)"),
              {adminId, at, at});
    _db->exec(QStringLiteral("INSERT INTO registration_codes (code, label, uses_count, created_by, created_at) VALUES "
                             "('PARTENAIRES', '', 3, ?, ?)"),
              {adminId, at});
    // An id of 0 or less means no member to ban. The ban ends three days after the seeding.
    if (bannedId > 0)
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO account_bans (user_id, mode, banned_until, reason, banned_by, created_at) "
                                 "VALUES (?, 'temporary', ?, 'Spam', ?, ?)"),
                  {bannedId, now().addDays(3).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), adminId, at});
    // An official server with an invitation of fixed code, for the official preview.
    ensureModerationTables();
    // The fixed invitation code is the mark that the official server exists, so it is looked up
    // before a second one is made.
    if (officialOwnerId > 0 && !_db->one(QStringLiteral("SELECT 1 FROM server_invites WHERE code = 'quorvane-officiel'"))) {
        const qint64 server = createServer(officialOwnerId, QStringLiteral("Quorvane officiel"),
                                           QStringLiteral("Annonces et nouveautés de l’équipe."), QStringLiteral("friends"), {}, {});
        _db->exec(QStringLiteral("UPDATE servers SET is_official = 1 WHERE id = ?"), {server});
        _db->insert(QStringLiteral("INSERT INTO server_invites (server_id, code, created_by, created_at) VALUES (?, ?, ?, ?)"),
                    {server, QStringLiteral("quorvane-officiel"), officialOwnerId, at});
    }
}

} // namespace qv::standin
