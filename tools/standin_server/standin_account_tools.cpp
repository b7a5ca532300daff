// The member's account tools on the stand-in: the device sessions of an account (listed with their device,
// last activity and persistence, revoked one by one or all but the current one), the deletion of a whole
// account (what it removes, the identity proved by password or by a code "sent by e-mail" — written to the
// data folder's outbox —, and the fate of every server the member owns), and bug reports with their private
// screenshots (api/bug-report-media.php), the member's list and the administrators' follow-up.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/multipart.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace qv::standin {

namespace {

// 3 * 1024 * 1024 bytes; a file of exactly this size is still accepted.
constexpr qint64 kScreenshotBytes = 3'145'728;
// The reply of request_account_deletion states 15 minutes in its own text, so the two have to
// change together.
constexpr int kDeletionCodeMinutes = 15;
// Reports in one page; the query asks for one more to learn whether another page follows.
constexpr int kReportPage = 20;
const QString kAdminsOnlyReports = QStringLiteral("Action réservée aux administrateurs.");
const QString kSessionGone = QStringLiteral("Session introuvable.");
const QString kReportGone = QStringLiteral("Signalement introuvable.");
const QString kBadIdentity = QStringLiteral("Vérification d’identité refusée.");
// The statuses accepted both as a list filter and as the new status in an update. "new" is also
// the default of the table's status column.
const QStringList kReportStatuses = {QStringLiteral("new"), QStringLiteral("triaged"), QStringLiteral("in_progress"),
                                     QStringLiteral("resolved"), QStringLiteral("closed")};

// Keeps SQL NULL apart from an empty text: NULL becomes a JSON null, while an empty text stays "".
Json textOrNull(const QVariant& value)
{
    return value.isNull() ? Json() : Json(toStd(value.toString()));
}

// The kind of a complete enough image by its first bytes: "png", "jpg", "webp", or empty.
QString screenshotKind(const QByteArray& bytes)
{
    // Only the leading signature is compared; the image itself is not decoded, so a truncated
    // picture with the right start still passes.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    // A WebP file holds RIFF in bytes 0 to 3, a size in 4 to 7, which is skipped here, and WEBP in
    // 8 to 11; hence the minimum of 12 bytes.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return {};
}

// A bounded text of a report (trimmed, CR LF as LF, a length in code points).
QString reportText(const Json& body, const char* key, qsizetype minimum, qsizetype maximum)
{
    // An absent field is read as an empty text, so it passes when the minimum is 0 and is refused
    // for the title and the description.
    QString value = optionalText(body, key).value_or(QString());
    // The pair has to be replaced before the lone carriage return; the other way round, each CR LF
    // would become two line feeds.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    value = value.trimmed();
    // QString counts UTF-16 units, so an emoji outside the basic plane has size 2. Converting to
    // UCS-4 counts it once.
    const qsizetype length = value.toUcs4().size();
    if (length < minimum || length > maximum)
        throw ApiError{422, QStringLiteral("Vérifiez le titre (5–160 caractères), la description (10–8000) et les "
                                           "champs facultatifs (4000 maximum).")};
    return value;
}

} // namespace

// Prepares the tables and the upload folder, then sends ten action names to the one handler
// actionAccountTools. A new action needs its name in the list here and a branch there.
void StandinService::registerAccountToolsActions()
{
    // The table declares no reference to sessions, so a session's row here is not removed with it;
    // the code that deletes sessions has to delete these rows too.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS device_session_info (session_id INTEGER PRIMARY KEY, "
                             "label TEXT, platform TEXT, created_at TEXT, last_seen_at TEXT)"));
    // One row for each member, holding the hash of the latest code and not the code itself.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account_deletion_codes (user_id INTEGER PRIMARY KEY, "
                             "code_hash TEXT NOT NULL, expires_at TEXT NOT NULL)"));
    // The pair of member and client_report_id is unique, which backs the lookup that
    // submit_bug_report makes for a report sent again.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bug_reports (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, "
                             "client_report_id TEXT NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL, "
                             "steps TEXT NOT NULL, expected TEXT NOT NULL, actual TEXT NOT NULL, platform TEXT NOT NULL, "
                             "app_version TEXT NOT NULL, consent_diagnostics INTEGER NOT NULL, diagnostics TEXT, "
                             "screenshot_path TEXT, status TEXT NOT NULL DEFAULT 'new', admin_note TEXT NOT NULL "
                             "DEFAULT '', created_at TEXT NOT NULL, UNIQUE (user_id, client_report_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bug_report_media (token TEXT PRIMARY KEY, user_id INTEGER "
                             "NOT NULL, path TEXT NOT NULL, created_at TEXT NOT NULL)"));
    // The upload code opens its file without creating the folder, so it has to exist beforehand.
    // mkpath also makes the missing parents and accepts a folder that is already there.
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/bug-reports"));
    const char* names[] = {"device_sessions", "revoke_device_session", "revoke_other_device_sessions",
                           "account_deletion_info", "request_account_deletion", "delete_account",
                           "submit_bug_report", "my_bug_reports", "admin_bug_reports", "update_bug_report"};
    for (const char* name : names)
        _actions.insert(QString::fromLatin1(name), {&StandinService::actionAccountTools, true, true});
}

// Reads back the code that request_account_deletion wrote for this member, without its final line
// feed; nothing when the file cannot be opened. The file says nothing about expiry, which is kept
// in the database.
std::optional<QString> StandinService::accountDeletionOutbox(qint64 userId) const
{
    QFile mail(QDir(_options.dataDir).filePath(QStringLiteral("outbox/account-deletion-%1.txt").arg(userId)));
    if (!mail.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(mail.readAll()).trimmed();
}

// Runs one of the account tools, chosen by the action name. Each branch fills the reply and
// returns, or throws an ApiError to refuse. The member acted for is the session's own and is never
// taken from the body.
void StandinService::actionAccountTools(ActionContext& ctx)
{
    const QString action = toQString(ctx.body["action"]);
    const qint64 me = ctx.session->userId;
    const Json& body = ctx.body;
    Json& reply = ctx.reply.body;

    if (action == u"device_sessions") {
        // The current session is seen now; one that signed in before this table existed gets its row here.
        const QString seenAt = nowText();
        // IGNORE leaves an existing row alone, so its label and its first created_at survive; the
        // update after it then moves last_seen_at in either case.
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO device_session_info (session_id, created_at) VALUES (?, ?)"),
                  {ctx.session->id, seenAt});
        _db->exec(QStringLiteral("UPDATE device_session_info SET last_seen_at = ? WHERE session_id = ?"),
                  {seenAt, ctx.session->id});
        Json sessions = Json::array();
        // The outer join keeps sessions that have no details row. "s.id = ?" is 1 for the current
        // session and 0 for the others, so descending order puts it first; the rest follow by
        // latest activity, and sessions never seen come last.
        auto rows = _db->exec(QStringLiteral("SELECT s.id, s.persistent, i.label, i.platform, i.created_at, i.last_seen_at "
                                             "FROM sessions s LEFT JOIN device_session_info i ON i.session_id = s.id "
                                             "WHERE s.user_id = ? AND s.expires_at > ? ORDER BY s.id = ? DESC, "
                                             "i.last_seen_at DESC, s.id DESC"),
                              {me, now().toString(Qt::ISODate), ctx.session->id});
        while (rows.next()) {
            Json session = {{"id", rows.value(0).toLongLong()}};
            // An unknown label or platform is left out of the entry, whereas an unknown time is
            // given as null.
            if (!rows.value(2).isNull())
                session["label"] = toStd(rows.value(2).toString());
            if (!rows.value(3).isNull())
                session["platform"] = toStd(rows.value(3).toString());
            session["is_current"] = rows.value(0).toLongLong() == ctx.session->id;
            session["last_seen_at"] = textOrNull(rows.value(5));
            session["created_at"] = textOrNull(rows.value(4));
            session["remembered"] = rows.value(1).toInt() != 0;
            sessions.push_back(std::move(session));
        }
        reply["sessions"] = std::move(sessions);
        return;
    }
    if (action == u"revoke_device_session") {
        const qint64 sessionId = requireInt(body, "session_id");
        // The condition on user_id makes another member's session look exactly like one that does
        // not exist, and neither can be revoked from here.
        if (!_db->one(QStringLiteral("SELECT 1 FROM sessions WHERE id = ? AND user_id = ?"), {sessionId, me}))
            throw ApiError{404, kSessionGone};
        _db->exec(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {sessionId});
        _db->exec(QStringLiteral("DELETE FROM device_session_info WHERE session_id = ?"), {sessionId});
        const bool current = sessionId == ctx.session->id;
        // When members revoke the session they are using, the reply also clears their cookie,
        // since it would name a session that is gone.
        if (current)
            ctx.reply.setCookies.append(clearedSessionCookie());
        reply["current_revoked"] = current;
        return;
    }
    if (action == u"revoke_other_device_sessions") {
        // The details go first, because their subquery finds them through the sessions. Once those
        // were deleted it would match nothing, and the details would stay behind.
        _db->exec(QStringLiteral("DELETE FROM device_session_info WHERE session_id IN (SELECT id FROM sessions WHERE "
                                 "user_id = ? AND id != ?)"), {me, ctx.session->id});
        _db->exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ? AND id != ?"), {me, ctx.session->id});
        reply["current_revoked"] = false;
        return;
    }

    if (action == u"account_deletion_info") {
        // Gathers what a member needs to see before deleting the account; nothing is changed here.
        // The two methods listed are the ones delete_account accepts: "password" as a password,
        // "email" as a challenge_token.
        reply["verification_methods"] = Json::array({"password", "email"});
        reply["message_count"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM messages WHERE author_id = ?"), {me});
        reply["data_effects"] = Json::array({"Vos messages, stories et publications seront supprimés.",
                                             "Vos sessions sur tous les appareils seront fermées.",
                                             "Vos signalements de bug seront supprimés."});
        const auto email = _db->one(QStringLiteral("SELECT email FROM users WHERE id = ?"), {me});
        const QString address = email ? email->value(0).toString() : QString();
        // Shows the first character, three dots and everything from the "@" on, enough to
        // recognise the mailbox without spelling it out.
        reply["email_hint"] = toStd(address.left(1) + QStringLiteral("•••") + address.mid(address.indexOf(u'@')));
        Json owned = Json::array();
        auto servers = _db->exec(QStringLiteral("SELECT id, name, is_official FROM servers WHERE owner_id = ? ORDER BY id"), {me});
        while (servers.next()) {
            const qint64 serverId = servers.value(0).toLongLong();
            const bool official = servers.value(2).toInt() != 0;
            Json candidates = Json::array();
            // The member is left out, and an empty list means the server has nobody to take it
            // over. deleteAccountData applies the same conditions to the chosen heir.
            auto members = _db->exec(QStringLiteral("SELECT u.id, u.username FROM server_members m JOIN users u ON "
                                                    "u.id = m.user_id WHERE m.server_id = ? AND m.user_id != ? ORDER BY u.id"),
                                     {serverId, me});
            while (members.next())
                candidates.push_back({{"id", members.value(0).toLongLong()}, {"username", toStd(members.value(1).toString())}});
            // These flags mirror the branches of deleteAccountData: an ordinary server can be
            // deleted, an official one can instead be kept without an owner, and both can be
            // transferred. A change to either place has to be made in the other.
            owned.push_back({{"id", serverId}, {"name", toStd(servers.value(1).toString())}, {"can_delete", !official},
                             {"is_official", official}, {"can_retain_unavailable_owner", official},
                             {"transfer_candidates", std::move(candidates)}});
        }
        reply["owned_servers"] = std::move(owned);
        return;
    }
    if (action == u"request_account_deletion") {
        // 16 random bytes, written as 32 hexadecimal characters. Only the hash goes to the
        // database; the code itself goes to the outbox file.
        const QString code = randomHex(16);
        // REPLACE on the member's key makes a new request cancel the code before it, so at most
        // one is valid at a time.
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO account_deletion_codes (user_id, code_hash, expires_at) VALUES (?, ?, ?)"),
                  {me, sha256Hex(code), now().addSecs(kDeletionCodeMinutes * 60).toString(Qt::ISODate)});
        // The stand-in sends no mail: the message lands in the outbox of its data folder.
        QDir(_options.dataDir).mkpath(QStringLiteral("outbox"));
        QFile mail(QDir(_options.dataDir).filePath(QStringLiteral("outbox/account-deletion-%1.txt").arg(me)));
        // Truncating removes the code of an earlier request, so the file holds just the one that
        // can still match.
        if (!mail.open(QIODevice::WriteOnly | QIODevice::Truncate) || mail.write(code.toUtf8() + '\n') < 0)
            throw ApiError{500, QStringLiteral("Envoi du code impossible.")};
        reply["message"] = "Code envoyé. Il est valable 15 minutes.";
        return;
    }
    if (action == u"delete_account") {
        // Compared without trimming or case folding: "supprimer" or a trailing space is refused.
        // This comes before the identity check, so neither way of proving it skips the
        // confirmation.
        if (optionalText(body, "confirmation").value_or(QString()) != u"SUPPRIMER")
            throw ApiError{422, QStringLiteral("Saisissez exactement SUPPRIMER.")};
        // An absent list is treated as empty, which is enough for a member who owns no server; for
        // an owner deleteAccountData then refuses.
        const Json actions = body.contains("ownership_actions") ? body["ownership_actions"] : Json::array();
        if (!actions.is_array())
            throw ApiError{422, invalidFieldText("ownership_actions")};
        // A token, when given, decides alone: a wrong or expired one is refused, even if a
        // password came with it.
        if (const std::optional<QString> token = optionalText(body, "challenge_token")) {
            const auto row = _db->one(QStringLiteral("SELECT code_hash FROM account_deletion_codes WHERE user_id = ? AND expires_at > ?"),
                                      {me, now().toString(Qt::ISODate)});
            // The submitted token is hashed and compared with the stored hash. No code, an expired
            // code and a wrong code give the same answer.
            if (!row || !constantTimeEquals(row->value(0).toString().toLatin1(), sha256Hex(*token).toLatin1()))
                throw ApiError{422, kBadIdentity};
            // The code's row carries user_id and is removed with the rest of the account, so it
            // cannot be used again.
            const bool mediaLeft = deleteAccountData(me, actions);
            ctx.reply.setCookies.append(clearedSessionCookie());
            reply["deleted"] = true;
            reply["media_cleanup_pending"] = mediaLeft;
            return;
        }
        const QString password = requireText(body, "password");
        const auto row = _db->one(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {me});
        // With no account row, the verification still runs on a stand-by record instead of ending
        // early.
        const QString record = row ? row->value(0).toString() : _dummyRecord;
        // The work is handed over in two steps. The first captures just the password and the
        // record, touches neither the service nor the database, and answers a non-empty text on
        // success. The second receives that text and deletes the account or refuses. Both capture
        // by value, because this call has returned by the time its locals would be needed; the
        // second writes to the context it is given, not to ctx.
        ctx.passwordStep = PasswordStep{
            [password, record] { return verifyPassword(password, record) ? QStringLiteral("ok") : QString(); },
            [this, me, actions](ActionContext& done, const QString& verified) {
                if (verified.isEmpty())
                    throw ApiError{422, kBadIdentity};
                const bool mediaLeft = deleteAccountData(me, actions);
                done.reply.setCookies.append(clearedSessionCookie());
                done.reply.body["deleted"] = true;
                done.reply.body["media_cleanup_pending"] = mediaLeft;
            }};
        return;
    }

    if (action == u"submit_bug_report") {
        const QString clientId = requireText(body, "client_report_id");
        // The client's id must be a version 4 UUID in lower case: the third group starts with 4,
        // the fourth with 8, 9, a or b. Anchoring makes the whole text match, and static compiles
        // the pattern once.
        static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        if (!uuid.match(clientId).hasMatch())
            throw ApiError{422, invalidFieldText("client_report_id")};
        // The same report sent again (a retry after a lost reply) answers the report already stored.
        if (const auto known = _db->one(QStringLiteral("SELECT id FROM bug_reports WHERE user_id = ? AND client_report_id = ?"),
                                        {me, clientId})) {
            // The repeated request is answered before its texts are checked, and it changes
            // nothing in the stored report.
            reply["report"] = {{"id", known->value(0).toLongLong()}, {"status", "new"}};
            return;
        }
        // All texts are checked before the insert, so a refused field stores no part of the
        // report. The limits match those named in the refusal of reportText.
        const QString title = reportText(body, "title", 5, 160);
        const QString description = reportText(body, "description", 10, 8000);
        const QString steps = reportText(body, "steps", 0, 4000);
        const QString expected = reportText(body, "expected", 0, 4000);
        const QString actual = reportText(body, "actual", 0, 4000);
        const bool consent = optionalBool(body, "consent_diagnostics", false);
        QVariant diagnostics;
        // Diagnostics are kept only with consent and only as a JSON object. In other cases the
        // variant stays null and the column holds NULL, with no error for the sender.
        if (consent && body.contains("diagnostics") && body["diagnostics"].is_object())
            diagnostics = QString::fromStdString(body["diagnostics"].dump());
        QVariant screenshot;
        if (const std::optional<QString> path = optionalText(body, "screenshot_path")) {
            // Takes everything after the first colon: "bug-report-media:ab12" gives "ab12".
            const QString token = path->section(QLatin1Char(':'), 1);
            // The token must belong to an upload of this same member, so a report cannot point to
            // somebody else's screenshot. The prefix is checked as well, since the section alone
            // would accept any word before the colon.
            if (!path->startsWith(QLatin1String("bug-report-media:"))
                || !_db->one(QStringLiteral("SELECT 1 FROM bug_report_media WHERE token = ? AND user_id = ?"), {token, me}))
                throw ApiError{422, invalidFieldText("screenshot_path")};
            screenshot = *path;
        }
        // An absent optional text can arrive as a null QString, which is bound as SQL NULL.
        // COALESCE turns it into an empty text, as these columns are NOT NULL. The platform needs
        // none when absent, because it then becomes "unknown"; it is cut to 16 characters and the
        // version to 64, without a refusal.
        const qint64 id = _db->insert(
            QStringLiteral("INSERT INTO bug_reports (user_id, client_report_id, title, description, steps, expected, actual, "
                           "platform, app_version, consent_diagnostics, diagnostics, screenshot_path, created_at) "
                           "VALUES (?, ?, ?, ?, COALESCE(?, ''), COALESCE(?, ''), COALESCE(?, ''), ?, COALESCE(?, ''), ?, ?, ?, ?)"),
            {me, clientId, title, description, steps, expected, actual,
             optionalText(body, "platform").value_or(QStringLiteral("unknown")).left(16),
             optionalText(body, "app_version").value_or(QString()).left(64), consent ? 1 : 0, diagnostics, screenshot,
             nowText()});
        reply["report"] = {{"id", id}, {"status", "new"}};
        return;
    }
    // One query serves both lists. The administrators' list leaves out the condition on the member
    // and adds the author's name to each report.
    if (action == u"my_bug_reports" || action == u"admin_bug_reports") {
        const bool all = action == u"admin_bug_reports";
        if (all && !isSiteAdmin(me))
            throw ApiError{403, kAdminsOnlyReports};
        // "WHERE 1 = 1" lets each filter below be appended with AND, whichever come first. The
        // column order matters, since the rows are read by position further down.
        QString sql = QStringLiteral("SELECT id, title, status, platform, app_version, description, steps, expected, actual, "
                                     "admin_note, consent_diagnostics, diagnostics, screenshot_path, user_id FROM bug_reports "
                                     "WHERE 1 = 1");
        // Values are added in the same order as their question marks are added to the text; a new
        // filter has to extend both together.
        QVariantList binds;
        if (!all) {
            sql += QStringLiteral(" AND user_id = ?");
            binds << me;
        }
        if (const std::optional<QString> status = optionalText(body, "status")) {
            if (!kReportStatuses.contains(*status))
                throw ApiError{422, invalidFieldText("status")};
            sql += QStringLiteral(" AND status = ?");
            binds << *status;
        }
        // The cursor of the next page: only reports older than this id. Unlike an offset, it does
        // not shift when new reports arrive between two requests.
        if (const std::optional<qint64> before = optionalInt(body, "before_id")) {
            sql += QStringLiteral(" AND id < ?");
            binds << *before;
        }
        sql += QStringLiteral(" ORDER BY id DESC LIMIT %1").arg(kReportPage + 1);
        auto rows = _db->exec(sql, binds);
        Json reports = Json::array();
        while (rows.next()) {
            // The query returns up to 21 rows. Reaching the 21st proves that more exist, so the id
            // of the 20th becomes the cursor and the extra row is dropped; it opens the next page.
            // With exactly 20 rows left, no next_before_id is given.
            if (reports.size() == kReportPage) {
                reply["next_before_id"] = reports.back()["id"];
                break;
            }
            Json report = {{"id", rows.value(0).toLongLong()}};
            const char* keys[] = {"title", "status", "platform", "app_version", "description", "steps", "expected", "actual",
                                  "admin_note"};
            // Key i belongs to column i + 1, because column 0 is the id; keys and columns must
            // stay in the same order.
            for (int i = 0; i < 9; ++i)
                report[keys[i]] = toStd(rows.value(i + 1).toString());
            report["consent_diagnostics"] = rows.value(10).toInt() != 0;
            // Parsing without exceptions gives a discarded value for an empty or broken text. That
            // is not an object, so the client receives {} rather than a failed request.
            Json diagnostics = Json::parse(rows.value(11).toString().toStdString(), nullptr, false);
            report["diagnostics"] = diagnostics.is_object() ? std::move(diagnostics) : Json::object();
            report["screenshot_path"] = textOrNull(rows.value(12));
            if (all)
                report["username"] = toStd(usernameOf(rows.value(13).toLongLong()));
            reports.push_back(std::move(report));
        }
        reply["reports"] = std::move(reports);
        return;
    }
    if (action == u"update_bug_report") {
        // The role is checked before the fields, so other members learn nothing about which ids or
        // values would be accepted.
        if (!isSiteAdmin(me))
            throw ApiError{403, kAdminsOnlyReports};
        const qint64 id = requireInt(body, "id");
        const QString status = requireText(body, "status");
        if (!kReportStatuses.contains(status))
            throw ApiError{422, invalidFieldText("status")};
        // An absent note counts as empty and overwrites the stored one: to keep a note while
        // changing the status, the client has to send it again.
        const QString note = optionalText(body, "note").value_or(QString());
        if (note.toUcs4().size() > 4000)
            throw ApiError{422, invalidFieldText("note")};
        // An update of an unknown id would change no row and go unnoticed, so its existence is
        // checked first.
        if (!_db->one(QStringLiteral("SELECT 1 FROM bug_reports WHERE id = ?"), {id}))
            throw ApiError{404, kReportGone};
        _db->exec(QStringLiteral("UPDATE bug_reports SET status = ?, admin_note = COALESCE(?, '') WHERE id = ?"), {status, note, id});
        reply["report"] = {{"id", id}, {"status", toStd(status)}, {"admin_note", toStd(note)}};
        return;
    }
    // Reached when a name is registered for this handler but has no branch above.
    throw ApiError{400, kInvalidRequest};
}

// Removes the member and everything that names them, after settling the servers they own: deleted, given to
// a member of the server, or kept without an owner (official servers). Any server left unsettled refuses the
// whole deletion. The files of the member's bug report screenshots are left to a later sweep: answers
// whether there were any (the media still to clean up).
bool StandinService::deleteAccountData(qint64 userId, const Json& ownershipActions)
{
    // Counted now, because the loop below deletes these rows along with the others that carry
    // user_id.
    const bool mediaLeft = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM bug_report_media WHERE user_id = ?"), {userId}) > 0;
    // Choices by server id. If a server appears twice, the later entry wins; an entry without an
    // id is filed under 0. Choices for servers the member does not own are never looked up, so
    // they have no effect.
    std::map<qint64, Json> chosen;
    for (const Json& entry : ownershipActions) {
        if (!entry.is_object())
            throw ApiError{422, invalidFieldText("ownership_actions")};
        chosen[optionalInt(entry, "server_id").value_or(0)] = entry;
    }
    auto owned = _db->exec(QStringLiteral("SELECT id, name, is_official FROM servers WHERE owner_id = ?"), {userId});
    // The rows are copied out before the loop, which deletes and updates the same table the query
    // reads.
    std::vector<std::tuple<qint64, QString, bool>> servers;
    while (owned.next())
        servers.emplace_back(owned.value(0).toLongLong(), owned.value(1).toString(), owned.value(2).toInt() != 0);
    for (const auto& [serverId, name, official] : servers) {
        const auto found = chosen.find(serverId);
        const QString unresolved = QStringLiteral("Choisissez quoi faire du serveur « %1 ».").arg(name);
        if (found == chosen.end())
            throw ApiError{422, unresolved};
        const QString what = optionalText(found->second, "action").value_or(QString());
        // An official server cannot be deleted this way: the request falls through to the last
        // branch and is refused like an unknown choice.
        if (what == u"delete" && !official) {
            _db->exec(QStringLiteral("DELETE FROM server_members WHERE server_id = ?"), {serverId});
            _db->exec(QStringLiteral("DELETE FROM servers WHERE id = ?"), {serverId});
        } else if (what == u"retain_unavailable_owner" && official) {
            // Owner 0 stands for no owner, and so the server no longer refers to the member.
            _db->exec(QStringLiteral("UPDATE servers SET owner_id = 0 WHERE id = ?"), {serverId});
        } else if (what == u"transfer") {
            // A missing heir becomes 0, which then has to pass the same membership test. Naming
            // oneself is refused, since the server would be left with the account being deleted.
            const qint64 heir = optionalInt(found->second, "transfer_user_id").value_or(0);
            if (heir == userId || !_db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"),
                                            {serverId, heir}))
                throw ApiError{422, unresolved};
            _db->exec(QStringLiteral("UPDATE servers SET owner_id = ? WHERE id = ?"), {heir, serverId});
            // Ownership is held in two places, the server's owner_id and the role of the
            // membership row, and both have to name the heir.
            _db->exec(QStringLiteral("UPDATE server_members SET role = 'owner' WHERE server_id = ? AND user_id = ?"),
                      {serverId, heir});
        } else {
            throw ApiError{422, unresolved};
        }
    }
    // Every row that names the member: columns declared as references to users, and the member columns of
    // the tables that declare none. Table and column names come from the schema, never from a request.
    _db->exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    // This table has neither a reference to users nor one of the member columns, so the loop below
    // would pass it by. It must be cleared while the sessions still exist, as they are its only
    // link to the member.
    _db->exec(QStringLiteral("DELETE FROM device_session_info WHERE session_id IN (SELECT id FROM sessions WHERE user_id = ?)"),
              {userId});
    // All names are read before anything is deleted, which keeps the listing apart from the
    // changes that follow. SQLite's own tables are left out.
    QStringList tables;
    auto names = _db->exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    while (names.next())
        tables << names.value(0).toString();
    for (const QString& table : tables) {
        // The member's own row goes last, after the rows that refer to it.
        if (table == u"users")
            continue;
        // A set, because user_id is often both a declared reference and one of the known names,
        // and one deletion is enough.
        QSet<QString> columns;
        // "from" and "table" are SQL keywords and are quoted to be read as column names; the
        // table's name is bound as an ordinary value.
        auto references = _db->exec(QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?) WHERE \"table\" = 'users'"),
                                    {table});
        while (references.next())
            columns.insert(references.value(0).toString());
        auto all = _db->exec(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
        while (all.next()) {
            const QString column = all.value(0).toString();
            // A new table is covered when it declares a reference to users or uses one of these
            // three names. The whole row is deleted, not just the column emptied, so a column that
            // merely mentions a member should not take such a name.
            if (column == u"user_id" || column == u"author_id" || column == u"sender_id")
                columns.insert(column);
        }
        for (const QString& column : columns) {
            // Identifiers cannot be bound with a question mark, so they are put in the text inside
            // double quotes. A quote within a name is doubled: a"b becomes "a""b".
            const QString quotedTable = QLatin1Char('"') + QString(table).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
            const QString quotedColumn = QLatin1Char('"') + QString(column).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
            _db->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quotedTable, quotedColumn), {userId});
        }
    }
    _db->exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
    return mediaLeft;
}

// The private screenshots of bug reports: POST stores one for the member (PNG, JPEG or WebP, at most 3 MiB),
// GET with "id" gives it to its author and to administrators only.
HttpReply StandinService::handleBugReportMedia(const HttpRequest& request)
{
    // Looked up once for both methods, but tested inside each, so that another method gets 405
    // whether or not the caller is signed in.
    const auto session = sessionOf(request);
    if (request.method == "GET") {
        if (!session)
            throw ApiError{401, kSignedOut};
        // An optional check: a request that names another account than the session's is refused
        // with 409 before anything is read. Without the header it is skipped.
        const QByteArray expected = request.header("x-quorvane-expected-user");
        if (!expected.isEmpty() && expected != QByteArray::number(session->userId))
            throw ApiError{409, kOtherAccount};
        const QString token = request.query.queryItemValue(QStringLiteral("id"));
        const auto media = _db->one(QStringLiteral("SELECT user_id, path FROM bug_report_media WHERE token = ?"), {token});
        // An unknown token and somebody else's screenshot give the same 404, so the answer does
        // not reveal that the token exists.
        if (!media || (media->value(0).toLongLong() != session->userId && !isSiteAdmin(session->userId)))
            throw ApiError{404, QStringLiteral("Capture introuvable.")};
        // The path comes from the stored row, so the request can choose a token but not a file
        // name.
        QFile file(QDir(_options.dataDir).filePath(media->value(1).toString()));
        if (!file.open(QIODevice::ReadOnly))
            throw ApiError{404, QStringLiteral("Capture introuvable.")};
        HttpReply reply;
        reply.body = file.readAll();
        // The type is worked out from the bytes again, because the table does not record it.
        // Uploads are limited to three kinds, which leaves WebP once PNG and JPEG are ruled out.
        const QString kind = screenshotKind(reply.body);
        reply.contentType = kind == u"png" ? "image/png" : kind == u"jpg" ? "image/jpeg" : "image/webp";
        // Keeps the private image out of shared and browser caches; the next header stops a
        // browser from guessing another type.
        reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("private, no-store")));
        reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
        return reply;
    }
    if (request.method != "POST")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    // The body has to be parsed before the remaining checks, because the csrf value and the
    // expected account are form fields.
    const auto parts = parseMultipart(request.header("content-type"), request.body);
    if (!parts)
        throw ApiError{400, kInvalidRequest};
    // Points into the parsed list, which has to outlive its use below. When a field is repeated,
    // the last one counts.
    const FormPart* file = nullptr;
    QByteArray csrf;
    // Optional so that an absent field, which is allowed, differs from an empty one, which matches
    // no account and is refused.
    std::optional<QByteArray> expected;
    for (const FormPart& part : *parts) {
        // Only a part with a filename counts as the upload; a plain text field of the same name is
        // ignored.
        if (part.name == QLatin1String("screenshot") && part.filename)
            file = &part;
        else if (part.name == QLatin1String("csrf"))
            csrf = part.data;
        else if (part.name == QLatin1String("expected_user_id"))
            expected = part.data;
    }
    // Has to come before the csrf and account checks, which read from the session.
    if (!session)
        throw ApiError{401, kSignedOut};
    if (!constantTimeEquals(csrf, session->csrf.toUtf8()))
        throw ApiError{419, kCsrfExpired};
    if (expected && *expected != QByteArray::number(session->userId))
        throw ApiError{409, kOtherAccount};
    // A missing file, an empty one and one over the limit are all answered with 413.
    if (!file || file->data.isEmpty() || file->data.size() > kScreenshotBytes)
        throw ApiError{413, kFileTooLarge};
    // The file's own bytes decide, not the content type or filename sent with it; the same result
    // gives the extension.
    const QString kind = screenshotKind(file->data);
    if (kind.isEmpty())
        throw ApiError{422, QStringLiteral("Choisissez une image PNG, JPEG ou WebP valide.")};
    // 24 random bytes, so 48 hexadecimal characters. The token names the file as well as the row.
    const QString token = randomHex(24);
    // Stored relative to the data folder, so the folder can be moved without touching the rows.
    const QString path = QStringLiteral("uploads/bug-reports/%1.%2").arg(token, kind);
    QFile out(QDir(_options.dataDir).filePath(path));
    // A short write counts as a failure too, so a partly written image is never registered.
    if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size())
        throw ApiError{500, QStringLiteral("Envoi du fichier impossible.")};
    // The row is added after the file is complete: a failed write leaves no row that points to a
    // missing image.
    _db->exec(QStringLiteral("INSERT INTO bug_report_media (token, user_id, path, created_at) VALUES (?, ?, ?, ?)"),
              {token, session->userId, path, nowText()});
    HttpReply reply;
    // The answer is not the file's path but the prefixed token, the form that submit_bug_report
    // expects in screenshot_path.
    reply.body = QByteArray::fromStdString(Json({{"screenshot_path", toStd(QStringLiteral("bug-report-media:") + token)}}).dump());
    return reply;
}

// Demo data: sessions of the first member on three other devices, and a few bug reports of both members, one
// of them followed up (once).
void StandinService::seedAccountToolsDemo(qint64 first, qint64 second)
{
    // A single report of the first member is enough to skip the whole seeding, so a restart adds
    // no second set of devices and reports.
    if (_db->one(QStringLiteral("SELECT 1 FROM bug_reports WHERE user_id = ?"), {first}))
        return;
    struct DemoDevice
    {
        const char* label;
        const char* platform;
        // 1 or 0, as in the sessions table; the session list shows it as "remembered".
        int persistent;
        // Hours since the last activity. They have to stay under the 12 days set as creation time
        // below: 200 hours is a little over 8 days.
        int hoursAgo;
    };
    const DemoDevice devices[] = {{"PC du bureau", "windows", 1, 3}, {"iPhone de Camille", "ios", 1, 26},
                                  {"Tablette du salon", "android", 0, 200}};
    for (const DemoDevice& device : devices) {
        // A session nobody can present: its token is never handed out.
        const qint64 id = _db->insert(QStringLiteral("INSERT INTO sessions (token_hash, user_id, csrf, persistent, expires_at) "
                                                     "VALUES (?, ?, ?, ?, ?)"),
                                      {sha256Hex(randomHex(32)), first, randomHex(32), device.persistent,
                                       now().addDays(30).toString(Qt::ISODate)});
        // 26 hours gives -93,600 seconds, so the times are relative to the seeding and not fixed
        // dates.
        const QString seen = now().addSecs(-3600LL * device.hoursAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString created = now().addDays(-12).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Uses the id that the session insert returned, the only link between the two tables.
        _db->exec(QStringLiteral("INSERT INTO device_session_info (session_id, label, platform, created_at, last_seen_at) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {id, QString::fromUtf8(device.label), QString::fromUtf8(device.platform), created, seen});
    }
    // Inserts directly, without the checks of submit_bug_report, so it can set a status and a note
    // at once. The random client id keeps each member's reports distinct for the UNIQUE pair,
    // though it is not in the UUID form that a client must send. COALESCE stores an empty note
    // where none is given.
    const auto report = [this](qint64 userId, const QString& title, const QString& description, const QString& status,
                               const QString& note) {
        _db->insert(QStringLiteral("INSERT INTO bug_reports (user_id, client_report_id, title, description, steps, expected, "
                                   "actual, platform, app_version, consent_diagnostics, diagnostics, status, admin_note, "
                                   "created_at) VALUES (?, ?, ?, ?, '', '', '', 'windows', '1.0.99', 1, ?, ?, COALESCE(?, ''), ?)"),
                    {userId, randomHex(16), title, description,
                     QStringLiteral(R"({"version":"1.0.99","os":"Windows","appRoute":"settings","view":"settings","width":1280,"height":720})"),
                     status, note, nowText()});
    };
    // The first member gets one report with an administrator's note and one untouched, the second
    // a triaged one, so both the personal and the administrators' list have something to show.
    report(first, QStringLiteral("Le son de notification se répète"),
           QStringLiteral("Après une mise en veille, chaque message joue le son deux fois."), QStringLiteral("in_progress"),
           QStringLiteral("Reproduit chez nous, correctif en préparation."));
    report(first, QStringLiteral("Aperçu de lien vide"), QStringLiteral("Certains liens affichent une carte vide dans le salon."),
           QStringLiteral("new"), QString());
    report(second, QStringLiteral("Fenêtre d’appel hors écran"),
           QStringLiteral("Avec deux écrans, la fenêtre d’appel s’ouvre hors de la zone visible."), QStringLiteral("triaged"),
           QString());
}

} // namespace qv::standin
