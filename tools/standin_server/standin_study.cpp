// Study mode on the stand-in: private classes of subjects and topics (flash cards or one PDF), the member's
// roles (owner, write, read), invitations by 64-hexadecimal code, personal card progress, the PDF upload
// (api/study-upload.php) and the protected download (api/study-media.php), which only members of the
// document's class may read.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/multipart.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace qv::standin {

namespace {

// 20 × 1024 × 1024 bytes, so 20 MiB. The upload handler compares with a strict greater-than, so a
// file of exactly this size still passes.
constexpr qint64 kStudyPdfBytes = 20'971'520;
// The invitation links the client's build opens (its default invitation host).
const QString kStudyInviteLink = QStringLiteral("https://invite.quorvane.example/study/");
// Sent both for a class id with no rows and for a class the caller does not belong to, so the
// reply does not tell the two apart.
const QString kStudyClassGone = QStringLiteral("Classe introuvable.");
const QString kStudyGone = QStringLiteral("Élément introuvable.");
const QString kStudyDocumentGone = QStringLiteral("Document introuvable.");

// Trimming comes before the length check, so a name made of spaces is refused with 422 while
// padding does not count toward the limit. The limit is inclusive and counts UTF-16 units, so an
// emoji such as 📚 uses two.
QString studyRequireName(const Json& body, const char* key, int max)
{
    const QString name = requireText(body, key).trimmed();
    if (name.isEmpty() || name.size() > max)
        throw ApiError{422, invalidFieldText(key)};
    return name;
}

// Names a card by its place and its content, since cards have no id of their own. The third card
// gets "c2-" followed by the first 12 hexadecimal digits of the SHA-256 of question, newline,
// answer. The position keeps two identical cards apart. Moving or rewording a card gives it a new
// key, so marks saved under the old key stop counting, and a change to this format would do the
// same to every saved mark.
QString studyCardKey(int position, const QString& question, const QString& answer)
{
    const QByteArray digest = QCryptographicHash::hash((question + QLatin1Char('\n') + answer).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("c%1-%2").arg(position).arg(QString::fromLatin1(digest.toHex().left(12)));
}

// Returns a rebuilt list rather than the caller's own: each card is copied with its trimmed
// question and answer alone, so extra fields in the request are not stored. One bad card refuses
// the whole list with 422, before the calling action has written anything.
Json studyCheckedCards(const Json& body)
{
    const auto cards = body.find("cards");
    if (cards == body.end() || !cards->is_array() || cards->empty() || cards->size() > 300)
        throw ApiError{422, QStringLiteral("Ajoutez entre 1 et 300 cartes.")};
    Json checked = Json::array();
    for (const Json& card : *cards) {
        if (!card.is_object())
            throw ApiError{422, invalidFieldText("cards")};
        const QString question = optionalText(card, "question").value_or(QString()).trimmed();
        const QString answer = optionalText(card, "answer").value_or(QString()).trimmed();
        // The limits apply to the trimmed text and are inclusive: a question of 1000 units passes
        // and one of 1001 does not.
        if (question.isEmpty() || answer.isEmpty() || question.size() > 1000 || answer.size() > 2000)
            throw ApiError{422, QStringLiteral("Chaque carte doit avoir une question et une réponse.")};
        checked.push_back({{"question", toStd(question)}, {"answer", toStd(answer)}});
    }
    return checked;
}

} // namespace

// Each statement uses IF NOT EXISTS, so running this at each start keeps existing rows, but a
// column added to the text here does not reach a table that already exists. No foreign keys are
// declared, so deleting a parent row leaves its children in place unless the code deletes them
// too.
void StandinService::ensureStudyTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS study_classes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                             "description TEXT NOT NULL, owner_id INTEGER NOT NULL)"));
    // The primary key allows one role per user and class. This table, not owner_id in
    // study_classes, is what studyRole reads to grant rights.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS study_members (class_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                             "role TEXT NOT NULL, PRIMARY KEY (class_id, user_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS study_subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, class_id INTEGER NOT NULL, "
                             "name TEXT NOT NULL, icon TEXT NOT NULL, position INTEGER NOT NULL)"));
    // cards holds the list as JSON text and is "[]" for a PDF topic; pdf_token is NULL for a card
    // topic. A topic has no class id, so its class is found through its subject.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS study_topics (id INTEGER PRIMARY KEY AUTOINCREMENT, subject_id INTEGER NOT NULL, "
                             "title TEXT NOT NULL, kind TEXT NOT NULL, cards TEXT NOT NULL, pdf_token TEXT, position INTEGER NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS study_documents (token TEXT PRIMARY KEY, class_id INTEGER NOT NULL, "
                             "name TEXT NOT NULL, path TEXT NOT NULL)"));
    // revoked_at stays NULL while the invitation is live; a value in it ends the invitation
    // whatever expires_at says.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS study_invites (id INTEGER PRIMARY KEY AUTOINCREMENT, class_id INTEGER NOT NULL, "
                             "code TEXT NOT NULL UNIQUE, expires_at TEXT NOT NULL, revoked_at TEXT, uses_count INTEGER NOT NULL DEFAULT 0)"));
    // A row means "known" and its absence means "not known", so there is no flag column. The
    // primary key is what lets the same card be marked twice without a second row.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS study_progress (user_id INTEGER NOT NULL, topic_id INTEGER NOT NULL, "
                             "card_key TEXT NOT NULL, PRIMARY KEY (user_id, topic_id, card_key))"));
}

void StandinService::registerStudyActions()
{
    ensureStudyTables();
    // QFile creates a file but not its parent folders, so the folder must exist before the first
    // upload or the demo PDF is written.
    QDir(_options.dataDir).mkpath(QStringLiteral("uploads/study"));
    const char* names[] = {"study_classes", "study_class", "study_class_create", "study_class_update", "study_class_delete",
                           "study_class_leave", "study_subject_create", "study_subject_update", "study_subject_delete",
                           "study_subject_reorder", "study_topic_create", "study_topic_update", "study_topic_delete",
                           "study_invite_create", "study_invite_revoke", "study_invite_join", "study_members_update",
                           "study_card_progress"};
    // All the names share one handler, which picks its branch by the action text in the body. A
    // name added here without a matching branch in actionStudy would answer with an empty object
    // instead of an error.
    for (const char* name : names)
        _actions.insert(QString::fromLatin1(name), {&StandinService::actionStudy, true, true});
}

// The member's role in the class ("owner", "write", "read"), or a refusal as if the class did not exist.
QString StandinService::studyRole(qint64 classId, qint64 userId)
{
    // Callers use this as the membership check itself: it returns only for members, and the
    // exception ends the action for others. It must therefore run before a class is read or
    // changed.
    const auto row = _db->one(QStringLiteral("SELECT role FROM study_members WHERE class_id = ? AND user_id = ?"), {classId, userId});
    if (!row)
        throw ApiError{404, kStudyClassGone};
    return row->value(0).toString();
}

// Reads columns by number, so each query that feeds it must select id, title, kind, cards,
// pdf_token in that order, and the row must already be positioned with next(). The progress part
// is computed for viewerId, so the result must not be reused for another member.
Json StandinService::studyTopicJson(const QSqlQuery& row, qint64 viewerId)
{
    const qint64 id = row.value(0).toLongLong();
    Json topic = {{"id", id}, {"title", toStd(row.value(1).toString())}, {"kind", toStd(row.value(2).toString())}};
    // Exceptions are switched off for this parse. Text that is not valid JSON gives a discarded
    // value, which fails the is_array test below and becomes an empty list instead of failing the
    // whole class view.
    const Json cards = Json::parse(row.value(3).toString().toStdString(), nullptr, false);
    topic["cards"] = cards.is_array() ? cards : Json::array();
    // PDF topics return before the progress part is built. study_card_progress depends on this:
    // the missing "progress" field is how it recognises a topic without cards.
    if (row.value(2).toString() == QLatin1String("pdf")) {
        const QString token = row.value(4).toString();
        topic["pdf_token"] = toStd(token);
        topic["pdf_url"] = toStd(QStringLiteral("api/study-media.php?token=") + token);
        if (const auto doc = _db->one(QStringLiteral("SELECT name FROM study_documents WHERE token = ?"), {token}))
            topic["pdf_name"] = toStd(doc->value(0).toString());
        return topic;
    }
    Json keys = Json::array();
    int position = 0;
    // Keys are worked out on each read from the stored cards and their order, starting at position
    // 0; they are not saved with the topic.
    for (const Json& card : topic["cards"])
        keys.push_back(toStd(studyCardKey(position++, toQString(card.value("question", Json(""))), toQString(card.value("answer", Json(""))))));
    Json known = Json::array();
    QSqlQuery marks = _db->exec(QStringLiteral("SELECT card_key FROM study_progress WHERE user_id = ? AND topic_id = ?"), {viewerId, id});
    while (marks.next()) {
        const std::string key = toStd(marks.value(0).toString());
        // Marks left from cards since reworded or moved match no current key and are skipped. With
        // five saved marks and one of those cards edited, known_count is 4.
        if (std::find(keys.begin(), keys.end(), Json(key)) != keys.end())
            known.push_back(key);
    }
    topic["progress"] = {{"available", true}, {"known_count", known.size()}, {"card_keys", keys}, {"known_keys", known}};
    return topic;
}

// Builds the whole class as one member sees it. The role lookup comes first and refuses
// non-members, so actions that return this view without a check of their own, such as study_class,
// are still covered.
Json StandinService::studyClassJson(qint64 classId, qint64 viewerId)
{
    const QString role = studyRole(classId, viewerId);
    const auto row = _db->one(QStringLiteral("SELECT name, description FROM study_classes WHERE id = ?"), {classId});
    if (!row)
        throw ApiError{404, kStudyClassGone};
    Json klass = {{"id", classId}, {"name", toStd(row->value(0).toString())}, {"my_role", toStd(role)},
                  {"subject_ordering_available", true}};
    if (!row->value(1).toString().isEmpty())
        klass["description"] = toStd(row->value(1).toString());
    Json subjects = Json::array();
    QSqlQuery subjectRows = _db->exec(
        QStringLiteral("SELECT id, name, icon FROM study_subjects WHERE class_id = ? ORDER BY position, id"), {classId});
    // One further query runs per subject, and each card topic adds another for its progress.
    // Ordering by position and then id keeps the order stable when two rows share a position.
    while (subjectRows.next()) {
        const qint64 subjectId = subjectRows.value(0).toLongLong();
        Json topics = Json::array();
        QSqlQuery topicRows = _db->exec(QStringLiteral("SELECT id, title, kind, cards, pdf_token FROM study_topics "
                                                       "WHERE subject_id = ? ORDER BY position, id"), {subjectId});
        while (topicRows.next())
            topics.push_back(studyTopicJson(topicRows, viewerId));
        subjects.push_back({{"id", subjectId}, {"name", toStd(subjectRows.value(1).toString())},
                            {"icon", toStd(subjectRows.value(2).toString())}, {"topics", topics}});
    }
    klass["subjects"] = subjects;
    Json invites = Json::array();
    // Members who are not the owner get an empty list rather than no field at all. The code is not
    // selected even for the owner, so the link can be read only in the reply that creates it.
    if (role == QLatin1String("owner")) {
        QSqlQuery inviteRows = _db->exec(
            QStringLiteral("SELECT id, uses_count, expires_at, revoked_at FROM study_invites WHERE class_id = ? ORDER BY id"), {classId});
        while (inviteRows.next()) {
            Json invite = {{"id", inviteRows.value(0).toLongLong()}, {"uses_count", inviteRows.value(1).toLongLong()},
                           {"expires_at", toStd(inviteRows.value(2).toString())}};
            if (!inviteRows.value(3).isNull())
                invite["revoked_at"] = toStd(inviteRows.value(3).toString());
            invites.push_back(invite);
        }
    }
    klass["invites"] = invites;
    Json members = Json::array();
    // In SQLite the comparison m.role = 'owner' yields 1 or 0, so sorting it in descending order
    // puts the owner first and the others after by username. The inner join drops a member whose
    // user row no longer exists.
    QSqlQuery memberRows = _db->exec(QStringLiteral("SELECT m.user_id, u.username, m.role FROM study_members m JOIN users u "
                                                    "ON u.id = m.user_id WHERE m.class_id = ? ORDER BY m.role = 'owner' DESC, u.username"),
                                     {classId});
    while (memberRows.next())
        members.push_back({{"user_id", memberRows.value(0).toLongLong()}, {"username", toStd(memberRows.value(1).toString())},
                           {"role", toStd(memberRows.value(2).toString())}});
    klass["members"] = members;
    return klass;
}

// Writes the class and the owner's membership together. Without the second row studyRole would
// refuse the owner too, because the actions take rights from study_members and not from owner_id.
qint64 StandinService::studyCreateClass(qint64 ownerId, const QString& name, const QString& description)
{
    const qint64 id = _db->insert(QStringLiteral("INSERT INTO study_classes (name, description, owner_id) VALUES (?, ?, ?)"),
                                  {name, description, ownerId});
    _db->exec(QStringLiteral("INSERT INTO study_members (class_id, user_id, role) VALUES (?, ?, 'owner')"), {id, ownerId});
    return id;
}

void StandinService::actionStudy(ActionContext& ctx)
{
    const QString action = toQString(ctx.body["action"]);
    const qint64 me = ctx.session->userId;
    const Json& body = ctx.body;
    // Two different refusals come out of this: studyRole throws 404 for someone outside the class,
    // and a member with the read role gets 403.
    const auto requireWriter = [&](qint64 classId) {
        const QString role = studyRole(classId, me);
        if (role != QLatin1String("owner") && role != QLatin1String("write"))
            throw ApiError{403, kNotAllowed};
    };
    const auto requireOwner = [&](qint64 classId) {
        if (studyRole(classId, me) != QLatin1String("owner"))
            throw ApiError{403, kNotAllowed};
    };
    // Checks that the subject belongs to the class whose role was just verified. The id alone is
    // not enough: a writer in class 1 could otherwise name a subject of class 2. Call it after the
    // role check, with the same classId.
    const auto subjectOf = [&](qint64 classId) {
        const qint64 subjectId = requireInt(body, "subject_id");
        if (!_db->one(QStringLiteral("SELECT 1 FROM study_subjects WHERE id = ? AND class_id = ?"), {subjectId, classId}))
            throw ApiError{404, kStudyGone};
        return subjectId;
    };
    // The same rule for topics, reached through a join because study_topics stores only the
    // subject.
    const auto topicOf = [&](qint64 classId) {
        const qint64 topicId = requireInt(body, "topic_id");
        if (!_db->one(QStringLiteral("SELECT 1 FROM study_topics t JOIN study_subjects s ON s.id = t.subject_id "
                                     "WHERE t.id = ? AND s.class_id = ?"), {topicId, classId}))
            throw ApiError{404, kStudyGone};
        return topicId;
    };
    // Branches that set nothing, such as the deletions, answer with this empty object.
    Json reply = Json::object();
    if (action == QLatin1String("study_classes")) {
        Json classes = Json::array();
        // The join on the caller's own membership limits the list to their classes and supplies
        // their role in the same row. The two subqueries count all members and all subjects,
        // independent of the caller.
        QSqlQuery rows = _db->exec(QStringLiteral(
            "SELECT c.id, c.name, c.description, m.role, (SELECT COUNT(*) FROM study_members x WHERE x.class_id = c.id), "
            "(SELECT COUNT(*) FROM study_subjects s WHERE s.class_id = c.id) FROM study_classes c JOIN study_members m "
            "ON m.class_id = c.id AND m.user_id = ? ORDER BY c.id"), {me});
        while (rows.next()) {
            Json summary = {{"id", rows.value(0).toLongLong()}, {"name", toStd(rows.value(1).toString())},
                            {"member_count", rows.value(4).toLongLong()}, {"subject_count", rows.value(5).toLongLong()},
                            {"my_role", toStd(rows.value(3).toString())}};
            if (!rows.value(2).toString().isEmpty())
                summary["description"] = toStd(rows.value(2).toString());
            classes.push_back(summary);
        }
        reply["classes"] = classes;
    } else if (action == QLatin1String("study_class")) {
        reply["class"] = studyClassJson(requireInt(body, "class_id"), me);
    } else if (action == QLatin1String("study_class_create")) {
        const QString name = studyRequireName(body, "name", 100);
        // An overlong description is cut to 1000 units, whereas an overlong name is refused.
        const QString description = optionalText(body, "description").value_or(QString()).trimmed().left(1000);
        // The class is created first because studyClassJson needs the owner's membership row to
        // exist.
        reply["class"] = studyClassJson(studyCreateClass(me, name, description), me);
    } else if (action == QLatin1String("study_class_update")) {
        const qint64 classId = requireInt(body, "class_id");
        requireOwner(classId);
        _db->exec(QStringLiteral("UPDATE study_classes SET name = ?, description = ? WHERE id = ?"),
                  {studyRequireName(body, "name", 100), optionalText(body, "description").value_or(QString()).trimmed().left(1000), classId});
    } else if (action == QLatin1String("study_class_delete")) {
        const qint64 classId = requireInt(body, "class_id");
        requireOwner(classId);
        // Topics must go first: they are found through the subjects of the class, and once the
        // loop below has removed those subjects this query would match nothing.
        _db->exec(QStringLiteral("DELETE FROM study_topics WHERE subject_id IN (SELECT id FROM study_subjects WHERE class_id = ?)"), {classId});
        // A table name cannot be a bound parameter, so it is put into the text. The names come
        // from this fixed list, and the class id stays bound.
        for (const char* table : {"study_subjects", "study_members", "study_invites", "study_documents"})
            _db->exec(QStringLiteral("DELETE FROM %1 WHERE class_id = ?").arg(QLatin1String(table)), {classId});
        _db->exec(QStringLiteral("DELETE FROM study_classes WHERE id = ?"), {classId});
    } else if (action == QLatin1String("study_class_leave")) {
        const qint64 classId = requireInt(body, "class_id");
        // This keeps every class with its owner, who can end it only through study_class_delete. A
        // caller who is not a member is stopped by the 404 inside studyRole.
        if (studyRole(classId, me) == QLatin1String("owner"))
            throw ApiError{403, QStringLiteral("Le créateur ne peut pas quitter sa classe.")};
        _db->exec(QStringLiteral("DELETE FROM study_members WHERE class_id = ? AND user_id = ?"), {classId, me});
    } else if (action == QLatin1String("study_subject_create") || action == QLatin1String("study_subject_update")) {
        const qint64 classId = requireInt(body, "class_id");
        requireWriter(classId);
        const QString name = studyRequireName(body, "name", 100);
        QString icon = optionalText(body, "icon").value_or(QString()).trimmed();
        if (icon.isEmpty())
            icon = QStringLiteral("📚");
        // Counted in UTF-16 units, not visible symbols. The default icon takes two, and emoji
        // joined from several code points take more, so 32 leaves room for them.
        if (icon.size() > 32)
            throw ApiError{422, invalidFieldText("icon")};
        // A new subject goes last: with positions 1, 2 and 5 it gets 6, and COALESCE gives 1 in an
        // empty class. An update leaves the position alone, since only study_subject_reorder
        // changes it.
        if (action == QLatin1String("study_subject_create"))
            _db->insert(QStringLiteral("INSERT INTO study_subjects (class_id, name, icon, position) VALUES (?, ?, ?, "
                                       "(SELECT COALESCE(MAX(position), 0) + 1 FROM study_subjects WHERE class_id = ?))"),
                        {classId, name, icon, classId});
        else
            _db->exec(QStringLiteral("UPDATE study_subjects SET name = ?, icon = ? WHERE id = ?"), {name, icon, subjectOf(classId)});
    } else if (action == QLatin1String("study_subject_delete")) {
        const qint64 classId = requireInt(body, "class_id");
        requireWriter(classId);
        const qint64 subjectId = subjectOf(classId);
        // Topics are removed before their subject, so no topic is left pointing at a subject that
        // is gone.
        _db->exec(QStringLiteral("DELETE FROM study_topics WHERE subject_id = ?"), {subjectId});
        _db->exec(QStringLiteral("DELETE FROM study_subjects WHERE id = ?"), {subjectId});
    } else if (action == QLatin1String("study_subject_reorder")) {
        const qint64 classId = requireInt(body, "class_id");
        requireWriter(classId);
        const auto ids = body.find("subject_ids");
        std::vector<qint64> order;
        // Entries that are not integers are skipped here, not refused at once. The count check
        // then catches them: for three subjects, [4, "x", 6] leaves two ids and is refused.
        if (ids != body.end() && ids->is_array())
            for (const Json& id : *ids)
                if (id.is_number_integer())
                    order.push_back(id.get<qint64>());
        const qint64 count = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM study_subjects WHERE class_id = ?"), {classId});
        // adjacent_find sees only neighbouring duplicates, so it needs sorted input, while order
        // must keep the sequence the client asked for. Hence the copy.
        std::vector<qint64> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // The right count, no repeats and, in the loop below, membership in this class together
        // mean the list names each subject exactly once. For three subjects, [7, 7, 9] has the
        // right length but fails on the repeat.
        if (static_cast<qint64>(order.size()) != count || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            throw ApiError{422, invalidFieldText("subject_ids")};
        // Positions are renumbered from 1 without gaps: the list [9, 4, 7] gives subject 9
        // position 1, subject 4 position 2 and subject 7 position 3.
        int position = 1;
        for (const qint64 id : order) {
            if (!_db->one(QStringLiteral("SELECT 1 FROM study_subjects WHERE id = ? AND class_id = ?"), {id, classId}))
                throw ApiError{422, invalidFieldText("subject_ids")};
            _db->exec(QStringLiteral("UPDATE study_subjects SET position = ? WHERE id = ?"), {position++, id});
        }
        reply["class"] = studyClassJson(classId, me);
    } else if (action == QLatin1String("study_topic_create") || action == QLatin1String("study_topic_update")) {
        const qint64 classId = requireInt(body, "class_id");
        requireWriter(classId);
        // On an update this is the subject the topic will be in afterwards. topicOf asks only that
        // the topic is in the same class, so sending another subject_id moves the topic there; its
        // position number is kept.
        const qint64 subjectId = subjectOf(classId);
        const QString title = studyRequireName(body, "title", 120);
        // Only the exact text "pdf" selects a PDF topic. Other text is treated as "cards" and must
        // then come with a valid card list.
        const QString kind = requireText(body, "kind") == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("cards");
        Json cards = Json::array();
        // Left unset for a card topic, so the column is stored as NULL; this also clears the old
        // token when a PDF topic is turned into cards.
        QVariant token;
        if (kind == QLatin1String("cards")) {
            cards = studyCheckedCards(body);
        } else {
            const QString pdf = requireText(body, "pdf_token");
            // The document must have been uploaded to this same class. The download checks
            // membership of the document's class, so a token from another class would give members
            // a link they cannot open.
            if (!_db->one(QStringLiteral("SELECT 1 FROM study_documents WHERE token = ? AND class_id = ?"), {pdf, classId}))
                throw ApiError{422, kStudyDocumentGone};
            token = pdf;
        }
        // For a PDF topic this is "[]", which satisfies the NOT NULL column and replaces cards
        // left from before the change of kind.
        const QString text = QString::fromStdString(cards.dump());
        if (action == QLatin1String("study_topic_create")) {
            reply["topic_id"] = _db->insert(
                QStringLiteral("INSERT INTO study_topics (subject_id, title, kind, cards, pdf_token, position) VALUES (?, ?, ?, ?, ?, "
                               "(SELECT COALESCE(MAX(position), 0) + 1 FROM study_topics WHERE subject_id = ?))"),
                {subjectId, title, kind, text, token, subjectId});
        } else {
            const qint64 topicId = topicOf(classId);
            _db->exec(QStringLiteral("UPDATE study_topics SET subject_id = ?, title = ?, kind = ?, cards = ?, pdf_token = ? WHERE id = ?"),
                      {subjectId, title, kind, text, token, topicId});
            reply["topic_id"] = topicId;
        }
    } else if (action == QLatin1String("study_topic_delete")) {
        const qint64 classId = requireInt(body, "class_id");
        requireWriter(classId);
        subjectOf(classId);
        _db->exec(QStringLiteral("DELETE FROM study_topics WHERE id = ?"), {topicOf(classId)});
    } else if (action == QLatin1String("study_invite_create")) {
        const qint64 classId = requireInt(body, "class_id");
        requireOwner(classId);
        const qint64 hours = requireInt(body, "expires_hours");
        // One hour to 30 days (720 / 24). The bound is checked before the multiplication below,
        // whose largest result is 720 × 3600 = 2,592,000 seconds.
        if (hours < 1 || hours > 720)
            throw ApiError{422, invalidFieldText("expires_hours")};
        // study_invite_join accepts only 64 lowercase hexadecimal characters, so a change to the
        // form of the code must be made in both places.
        const QString code = randomHex(32);
        const QString expires = now().addSecs(hours * 3600).toString(Qt::ISODate);
        const qint64 id = _db->insert(QStringLiteral("INSERT INTO study_invites (class_id, code, expires_at) VALUES (?, ?, ?)"),
                                      {classId, code, expires});
        // This is the owner's one chance to copy the code or link, since the class view lists
        // invitations without them.
        reply = {{"invite_id", id}, {"invite_code", toStd(code)}, {"invite_url", toStd(kStudyInviteLink + code)},
                 {"expires_at", toStd(expires)}};
    } else if (action == QLatin1String("study_invite_revoke")) {
        const qint64 classId = requireInt(body, "class_id");
        requireOwner(classId);
        const qint64 inviteId = requireInt(body, "invite_id");
        if (!_db->one(QStringLiteral("SELECT 1 FROM study_invites WHERE id = ? AND class_id = ?"), {inviteId, classId}))
            throw ApiError{404, kStudyGone};
        // COALESCE keeps the first revocation time, so revoking twice succeeds and changes
        // nothing.
        _db->exec(QStringLiteral("UPDATE study_invites SET revoked_at = COALESCE(revoked_at, ?) WHERE id = ?"), {nowText(), inviteId});
    } else if (action == QLatin1String("study_invite_join")) {
        // \z matches only at the very end, whereas $ would also accept a newline after the code.
        // The pattern is static, so it is built once and reused.
        static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}\\z"));
        const QString code = requireText(body, "invite_code");
        // Text of the wrong form skips the query and becomes nullopt, ending in the same refusal
        // as an unknown code.
        const auto invite = pattern.match(code).hasMatch()
            ? _db->one(QStringLiteral("SELECT id, class_id, expires_at, revoked_at FROM study_invites WHERE code = ?"), {code})
            : std::nullopt;
        // Unknown, revoked and expired codes share one message. The test for an empty result must
        // stay first, because the others dereference it. Expiry is inclusive: an invitation stored
        // as ending at 12:00:00 is already refused at 12:00:00.
        if (!invite || !invite->value(3).isNull() || QDateTime::fromString(invite->value(2).toString(), Qt::ISODate) <= now())
            throw ApiError{404, QStringLiteral("Invitation invalide ou expirée.")};
        const qint64 classId = invite->value(1).toLongLong();
        // Someone already in the class keeps their role, so a writer or owner who opens the link
        // is not lowered to read. uses_count therefore counts memberships created, not openings,
        // and the reply still names the class so the client can open it.
        if (!_db->one(QStringLiteral("SELECT 1 FROM study_members WHERE class_id = ? AND user_id = ?"), {classId, me})) {
            _db->exec(QStringLiteral("INSERT INTO study_members (class_id, user_id, role) VALUES (?, ?, 'read')"), {classId, me});
            _db->exec(QStringLiteral("UPDATE study_invites SET uses_count = uses_count + 1 WHERE id = ?"), {invite->value(0)});
        }
        reply["class_id"] = classId;
    } else if (action == QLatin1String("study_members_update")) {
        const qint64 classId = requireInt(body, "class_id");
        requireOwner(classId);
        const qint64 target = requireInt(body, "target_user_id");
        const QString role = requireText(body, "role");
        // "owner" is not accepted, so this action cannot create a second owner.
        if (role != QLatin1String("read") && role != QLatin1String("write"))
            throw ApiError{422, invalidFieldText("role")};
        // Looking up the target also refuses users outside the class with 404, so the update below
        // always has a member to change. The owner's own role cannot be lowered here.
        if (studyRole(classId, target) == QLatin1String("owner"))
            throw ApiError{403, kNotAllowed};
        _db->exec(QStringLiteral("UPDATE study_members SET role = ? WHERE class_id = ? AND user_id = ?"), {role, classId, target});
        reply["class"] = studyClassJson(classId, me);
    } else if (action == QLatin1String("study_card_progress")) {
        const qint64 classId = requireInt(body, "class_id");
        // Called only for its refusal: every role may mark cards, since progress is personal, but
        // a non-member stops here.
        studyRole(classId, me);
        const qint64 topicId = topicOf(classId);
        const QString key = requireText(body, "card_key");
        const auto known = body.find("known");
        if (known == body.end() || !known->is_boolean())
            throw ApiError{422, invalidFieldText("known")};
        QSqlQuery row = _db->exec(QStringLiteral("SELECT id, title, kind, cards, pdf_token FROM study_topics WHERE id = ?"), {topicId});
        // A QSqlQuery starts before its first row, so studyTopicJson would read nothing without
        // this step. topicOf has just confirmed that the topic exists.
        row.next();
        const Json before = studyTopicJson(row, me);
        // The contains test must come first: a PDF topic has no "progress", and reading a missing
        // key of a const Json is undefined. The key must match a card as stored now, so a client
        // still showing an older version of the cards gets 422 and no stray mark is saved.
        if (!before.contains("progress") || std::find(before["progress"]["card_keys"].begin(), before["progress"]["card_keys"].end(),
                                                      Json(toStd(key))) == before["progress"]["card_keys"].end())
            throw ApiError{422, invalidFieldText("card_key")};
        // Both directions can be repeated without harm: marking a known card is ignored by the
        // primary key, and clearing an unknown one deletes no row.
        if (known->get<bool>())
            _db->exec(QStringLiteral("INSERT OR IGNORE INTO study_progress (user_id, topic_id, card_key) VALUES (?, ?, ?)"), {me, topicId, key});
        else
            _db->exec(QStringLiteral("DELETE FROM study_progress WHERE user_id = ? AND topic_id = ? AND card_key = ?"), {me, topicId, key});
        QSqlQuery after = _db->exec(QStringLiteral("SELECT id, title, kind, cards, pdf_token FROM study_topics WHERE id = ?"), {topicId});
        after.next();
        // Built again after the write, because the copy in before still holds the old count and
        // list.
        reply["progress"] = studyTopicJson(after, me)["progress"];
    }
    // Reached only when no branch has thrown, so a refused action leaves the reply body untouched
    // by this function.
    ctx.reply.body = reply;
}

// Takes the form apart first, then checks session, CSRF token, expected account, role, size and
// content, in that order. Nothing is written to disk or to the database until all of them have
// passed.
HttpReply StandinService::handleStudyUpload(const HttpRequest& request)
{
    if (request.method != "POST")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    const auto parts = parseMultipart(request.header("content-type"), request.body);
    if (!parts)
        throw ApiError{400, kInvalidRequest};
    const FormPart* file = nullptr;
    QByteArray csrf;
    qint64 classId = 0;
    std::optional<qint64> expected;
    for (const FormPart& part : *parts) {
        // The pointer refers into parts, which must stay alive until the file is written.
        // Requiring a filename here is also what allows it to be dereferenced further down. If a
        // field is repeated, the last one wins.
        if (part.name == QLatin1String("file") && part.filename)
            file = &part;
        else if (part.name == QLatin1String("csrf"))
            csrf = part.data;
        else if (part.name == QLatin1String("class_id"))
            classId = part.data.toLongLong();
        else if (part.name == QLatin1String("expected_user_id"))
            expected = part.data.toLongLong();
    }
    const auto session = sessionOf(request);
    if (!session)
        throw ApiError{401, kSignedOut};
    // The session has to be found first, since it holds the token to compare with.
    if (!constantTimeEquals(csrf, session->csrf.toUtf8()))
        throw ApiError{419, kCsrfExpired};
    // Optional: it stops an upload prepared under one account from being stored under another
    // after a switch in the same browser.
    if (expected && *expected != session->userId)
        throw ApiError{409, kOtherAccount};
    const QString role = studyRole(classId, session->userId);
    if (role != QLatin1String("owner") && role != QLatin1String("write"))
        throw ApiError{403, kNotAllowed};
    // A missing file, an empty one and one over the limit all give the same 413.
    if (!file || file->data.isEmpty() || file->data.size() > kStudyPdfBytes)
        throw ApiError{413, kFileTooLarge};
    // Judges by the leading bytes of the content, not by the file name or the type declared in the
    // form.
    if (!file->data.startsWith("%PDF-"))
        throw ApiError{422, QStringLiteral("Seuls les fichiers PDF sont acceptés.")};
    const QString token = randomHex(32);
    // The name on disk comes from the token alone; the name sent by the client is stored only as
    // text to show. The path is relative, so the data folder can be moved without changing rows.
    const QString path = QStringLiteral("uploads/study/%1.pdf").arg(token);
    QFile out(QDir(_options.dataDir).filePath(path));
    // The file is written before its row is inserted, so a failure to open or a short write leaves
    // no document pointing at an incomplete file.
    if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size())
        throw ApiError{500, QStringLiteral("Envoi du fichier impossible.")};
    // Some clients send a whole path. Keeping the part after the last slash and then after the
    // last backslash turns "C:\docs\cours.pdf" into "cours.pdf". A name ending in a separator
    // becomes empty and gets the default below.
    QString name = file->filename->section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).left(120);
    if (name.isEmpty())
        name = QStringLiteral("document.pdf");
    _db->exec(QStringLiteral("INSERT INTO study_documents (token, class_id, name, path) VALUES (?, ?, ?, ?)"), {token, classId, name, path});
    HttpReply reply;
    // The upload creates no topic. The client passes this token as pdf_token to study_topic_create
    // or study_topic_update, and until then the document does not appear in the class.
    reply.body = QByteArray::fromStdString(Json({{"pdf_token", toStd(token)}}).dump());
    return reply;
}

HttpReply StandinService::handleStudyMedia(const HttpRequest& request)
{
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    const auto session = sessionOf(request);
    if (!session)
        throw ApiError{401, kSignedOut};
    const QByteArray expected = request.header("x-quorvane-expected-user");
    // Compared as decimal text, and only when the header is present, so a plain link without it
    // still works.
    if (!expected.isEmpty() && expected != QByteArray::number(session->userId))
        throw ApiError{409, kOtherAccount};
    const QString token = request.query.queryItemValue(QStringLiteral("token"));
    const auto doc = _db->one(QStringLiteral("SELECT class_id, path FROM study_documents WHERE token = ?"), {token});
    // Membership is looked up on each request, so holding the token is not enough and a member who
    // leaves loses access at once. An unknown token and a caller outside the class get the same
    // 404. The first test guards the use of doc in the second.
    if (!doc || !_db->one(QStringLiteral("SELECT 1 FROM study_members WHERE class_id = ? AND user_id = ?"),
                          {doc->value(0), session->userId}))
        throw ApiError{404, kStudyDocumentGone};
    QFile file(QDir(_options.dataDir).filePath(doc->value(1).toString()));
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError{404, kStudyDocumentGone};
    HttpReply reply;
    reply.contentType = "application/pdf";
    reply.body = file.readAll();
    // no-store keeps a members-only document out of caches, where it could outlast the membership;
    // nosniff holds the browser to the declared PDF type.
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("private, no-store")));
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

// Needs the tables and the upload folder, so it must run after registerStudyActions. The two ids
// must differ, as study_members allows one row per user and class.
void StandinService::seedStudyDemo(qint64 owner, qint64 writer)
{
    // Makes repeated starts harmless. An owner with any class at all is skipped, including one
    // they created themselves.
    if (_db->one(QStringLiteral("SELECT 1 FROM study_classes WHERE owner_id = ?"), {owner}))
        return;
    const qint64 classId = studyCreateClass(owner, QStringLiteral("Terminale — Sciences"),
                                            QStringLiteral("Révisions du bac entre amis : fiches, cartes et cours."));
    _db->exec(QStringLiteral("INSERT INTO study_members (class_id, user_id, role) VALUES (?, ?, 'write')"), {classId, writer});
    const qint64 biology = _db->insert(QStringLiteral("INSERT INTO study_subjects (class_id, name, icon, position) VALUES (?, ?, ?, 1)"),
                                       {classId, QStringLiteral("Biologie"), QStringLiteral("🧬")});
    const qint64 history = _db->insert(QStringLiteral("INSERT INTO study_subjects (class_id, name, icon, position) VALUES (?, ?, ?, 2)"),
                                       {classId, QStringLiteral("Histoire"), QStringLiteral("🏛️")});
    // These cards go straight to the table without studyCheckedCards, so they must keep its form:
    // objects with a non-empty question and answer. studyCardKey reads those same two names.
    const Json cells = Json::array({{{"question", "Organite de la respiration cellulaire"}, {"answer", "La mitochondrie"}},
                                    {{"question", "Support de l’information génétique"}, {"answer", "L’ADN"}},
                                    {{"question", "Lieu de la photosynthèse"}, {"answer", "Le chloroplaste"}},
                                    {{"question", "Enveloppe qui délimite la cellule"}, {"answer", "La membrane plasmique"}}});
    _db->insert(QStringLiteral("INSERT INTO study_topics (subject_id, title, kind, cards, position) VALUES (?, ?, 'cards', ?, 1)"),
                {biology, QStringLiteral("La cellule"), QString::fromStdString(cells.dump())});
    // A small real PDF of one page.
    const QByteArray pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 144]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
                           "4 0 obj<</Length 55>>stream\nBT /F1 18 Tf 30 70 Td (Photosynthese - fiche) Tj ET\nendstream endobj\n"
                           "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    const QString token = randomHex(32);
    // Must follow the same layout as the upload handler, because the download opens whatever path
    // the document row holds.
    const QString path = QStringLiteral("uploads/study/%1.pdf").arg(token);
    QFile out(QDir(_options.dataDir).filePath(path));
    if (out.open(QIODevice::WriteOnly))
        out.write(pdf);
    _db->exec(QStringLiteral("INSERT INTO study_documents (token, class_id, name, path) VALUES (?, ?, ?, ?)"),
              {token, classId, QStringLiteral("photosynthese.pdf"), path});
    // The empty list fills the NOT NULL cards column, and position 2 places this topic after "La
    // cellule".
    _db->insert(QStringLiteral("INSERT INTO study_topics (subject_id, title, kind, cards, pdf_token, position) VALUES (?, ?, 'pdf', '[]', ?, 2)"),
                {biology, QStringLiteral("Photosynthèse (fiche)"), token});
    const Json dates = Json::array({{{"question", "Prise de la Bastille"}, {"answer", "1789"}},
                                    {{"question", "Fin de la Seconde Guerre mondiale en Europe"}, {"answer", "1945"}}});
    // pdf_token is left out and so stays NULL. Positions start again at 1 because they count
    // within each subject.
    _db->insert(QStringLiteral("INSERT INTO study_topics (subject_id, title, kind, cards, position) VALUES (?, ?, 'cards', ?, 1)"),
                {history, QStringLiteral("Dates clés"), QString::fromStdString(dates.dump())});
}

} // namespace qv::standin
