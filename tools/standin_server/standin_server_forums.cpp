// Server forums on the stand-in: the threads of a server's forum channels (a title and a first message) and
// their replies. Members of the server read them; a member who may send in the server opens threads and
// answers; the author edits their own thread while they may still post; the author, or a member who manages
// messages, deletes a thread or a reply. Threads come newest first a page at a time ("before_id"), replies
// oldest first from a cursor ("after_id"). Texts with personal data go through the detector's confirmation.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

// Both page queries ask for one row more than the page holds; that extra row only tells whether
// more follow and is never sent.
constexpr int kForumThreadPage = 8;
constexpr int kForumPostPage = 10;
constexpr int kForumTitleMax = 120;
// Counted in code points after trimming, for a thread's message and for a reply alike.
constexpr int kForumContentMax = 12000;
// The same 404 answers a channel that is no forum, a server the user is not in and a forum they
// may not view, so the reply does not tell which one it was.
const QString kForumNotFound = QStringLiteral("Forum introuvable.");
const QString kForumThreadGone = QStringLiteral("Sujet introuvable.");
const QString kForumPostGone = QStringLiteral("Réponse introuvable.");

int forumCodePoints(const QString& text)
{
    return int(text.toUcs4().size());
}

} // namespace

// Creates the tables and sends all nine action names to one handler, actionForum, which tells them
// apart by the request's "action".
void StandinService::registerForumActions()
{
    // With AUTOINCREMENT SQLite does not give a deleted row's id to a new one, so ids grow with
    // age and can serve both as the newest-first order and as the "before_id" cursor.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS forum_threads (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER "
                             "NOT NULL, channel_id INTEGER NOT NULL, user_id INTEGER NOT NULL, title TEXT NOT NULL, content "
                             "TEXT NOT NULL, created_at TEXT NOT NULL)"));
    // The link to a thread is a plain number without a foreign key, so deleting a thread has to
    // delete its replies itself.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS forum_posts (id INTEGER PRIMARY KEY AUTOINCREMENT, thread_id INTEGER "
                             "NOT NULL, user_id INTEGER NOT NULL, content TEXT NOT NULL, created_at TEXT NOT NULL)"));
    // A new name here also needs its own branch in actionForum: a name that no branch tests for
    // ends in the last one, which deletes a reply.
    for (const char* name : {"server_forum_threads", "server_forum_posts", "server_forum_thread", "create_server_forum_thread",
                             "update_server_forum_thread", "delete_server_forum_thread", "create_server_forum_post",
                             "update_server_forum_post", "delete_server_forum_post"})
        _actions.insert(QString::fromLatin1(name), {&StandinService::actionForum, true, true});
}

// A forum channel's entry carries whether the member may open threads there and whether they manage its
// messages (the member's rights in that channel, which its entry already holds).
void StandinService::addForumChannelKeys(Json& channel)
{
    // Entries of other kinds are left untouched.
    if (!channel.is_object() || channel.value("channel_kind", std::string()) != "forum")
        return;
    // The lookup creates the key when it is missing, with null as its value, which the next check
    // turns into an empty object. An entry without permissions thus ends up with each right false.
    Json& permissions = channel["permissions"];
    if (!permissions.is_object())
        permissions = Json::object();
    // Opening threads has no right of its own and follows "can_send": {"can_send": true} gives
    // can_post_forum and can_create_threads true, and can_manage_messages false.
    const bool post = permissions.value("can_send", false);
    channel["can_post_forum"] = post;
    permissions["can_create_threads"] = post;
    permissions["can_manage_messages"] = permissions.value("can_manage_messages", false);
}

// The checks at the top hold for all nine actions: the channel is a forum of this server, the user
// is a member and may view it. The branches then test only what is special to them, and build
// their replies with the helpers defined in between.
void StandinService::actionForum(ActionContext& ctx)
{
    const QString action = toQString(ctx.body.value("action", Json()));
    const qint64 self = ctx.session->userId;
    const qint64 server = requireInt(ctx.body, "server_id");
    const qint64 channel = requireInt(ctx.body, "channel_id");
    // Only a member of the server reaches its forum channels.
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_channels WHERE server_id = ? AND room_id = ? AND kind = 'forum'"),
                  {server, channel}))
        throw ApiError{404, kForumNotFound};
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {server, self}))
        throw ApiError{404, kForumNotFound};
    // The member's rights in this channel: roles and exceptions included; a channel they may not view is not there.
    const Json rights = channelRightsOf(server, self, QStringLiteral("text"), channel);
    // A right missing from the answer counts as refused, here and in the two values below.
    if (!rights.value("can_view", false))
        throw ApiError{404, kForumNotFound};
    const bool mayPost = rights.value("can_send", false);
    const bool managesMessages = rights.value("can_manage_messages", false);
    // Names this channel for the confirmation and the softening, for example "public:40" for
    // channel 40. Both calls for a text must get the same scope.
    const QString scope = QStringLiteral("public:") + QString::number(channel);

    // Adds the author's fields to a thread or a reply. If the user's row is gone the name and
    // colour are null but the id stays; an empty colour also becomes null.
    const auto author = [this](Json& entry, qint64 userId) {
        const auto row = _db->one(QStringLiteral("SELECT username, profile_color FROM users WHERE id = ?"), {userId});
        entry["user_id"] = userId;
        entry["author"] = row ? Json(toStd(row->value(0).toString())) : Json(nullptr);
        entry["avatar_path"] = avatarPathOf(userId);
        entry["profile_color"] = row && !row->value(1).toString().isEmpty() ? Json(toStd(row->value(1).toString())) : Json(nullptr);
    };
    // Reads the thread afresh from the database on each call, so a reply built after a write shows
    // the stored text and the current number of replies. Looking within the channel makes a thread
    // of another forum answer 404.
    const auto threadJson = [&](qint64 id) {
        const auto row = _db->one(QStringLiteral("SELECT id, title, content, user_id, created_at, (SELECT COUNT(*) FROM forum_posts "
                                                 "WHERE thread_id = t.id) FROM forum_threads t WHERE id = ? AND channel_id = ?"),
                                  {id, channel});
        if (!row)
            throw ApiError{404, kForumThreadGone};
        const qint64 owner = row->value(3).toLongLong();
        Json entry = Json::object();
        entry["id"] = row->value(0).toLongLong();
        entry["title"] = toStd(row->value(1).toString());
        entry["content"] = toStd(row->value(2).toString());
        entry["reply_count"] = row->value(5).toLongLong();
        author(entry, owner);
        entry["created_at"] = toStd(row->value(4).toString());
        // The two flags repeat the tests of the update and delete branches and must change with
        // them. An author who has lost the right to send can no longer edit but can still delete.
        entry["can_edit"] = owner == self && mayPost;
        entry["can_delete"] = owner == self || managesMessages;
        return entry;
    };
    // Gives the thread's id and its owner's. The channel condition matters: the rights were worked
    // out for this channel, and must not be applied to a thread elsewhere.
    const auto requireThread = [&]() {
        const qint64 id = requireInt(ctx.body, "thread_id");
        const auto row = _db->one(QStringLiteral("SELECT user_id FROM forum_threads WHERE id = ? AND channel_id = ?"), {id, channel});
        if (!row)
            throw ApiError{404, kForumThreadGone};
        return std::pair<qint64, qint64>(id, row->value(0).toLongLong());
    };
    // One page of replies after `after` (oldest first) with the thread, in the reply `into`.
    const auto postPage = [&](qint64 thread, qint64 after, Json& into) {
        // Asks for 11 rows to fill a page of 10. For a thread whose replies have ids 1 to 14,
        // cursor 0 reads 1 to 11, keeps 1 to 10 and sets has_more; cursor 10 then reads 11 to 14
        // and has_more is false.
        QSqlQuery rows = _db->exec(QStringLiteral("SELECT id, user_id, content, created_at FROM forum_posts WHERE thread_id = ? AND "
                                                  "id > ? ORDER BY id LIMIT ?"),
                                   {thread, after, kForumPostPage + 1});
        Json posts = Json::array();
        while (rows.next()) {
            Json post = Json::object();
            post["id"] = rows.value(0).toLongLong();
            post["content"] = toStd(rows.value(2).toString());
            author(post, rows.value(1).toLongLong());
            post["created_at"] = toStd(rows.value(3).toString());
            posts.push_back(std::move(post));
        }
        const bool more = posts.size() > std::size_t(kForumPostPage);
        if (more)
            posts.erase(posts.end() - 1);
        into["thread"] = threadJson(thread);
        // Taken before the list is moved away on the next line. An empty page hands the cursor
        // back unchanged, so the client can ask again later from the same place.
        into["last_post_id"] = posts.empty() ? after : posts.back()["id"].get<qint64>();
        into["posts"] = std::move(posts);
        into["has_more"] = more;
    };
    // Trims first, then measures, so spaces alone do not reach the minimum. A title and a message
    // share the one error text.
    const auto checkedText = [&](const char* key, int minimum, int maximum) {
        const QString text = requireText(ctx.body, key).trimmed();
        const int length = forumCodePoints(text);
        if (length < minimum || length > maximum)
            throw ApiError{422, QStringLiteral("Ajoutez un titre (au moins 2 caractères) et un message.")};
        return text;
    };

    if (action == u"server_forum_threads") {
        // 0 stands for "from the newest", which is why the value is bound twice below: once to
        // switch the id limit off, once as the limit.
        const qint64 before = optionalInt(ctx.body, "before_id").value_or(0);
        QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM forum_threads WHERE channel_id = ? AND (? = 0 OR id < ?) "
                                                  "ORDER BY id DESC LIMIT ?"),
                                   {channel, before, before, kForumThreadPage + 1});
        // The ids are collected first, since threadJson runs its own queries for each thread.
        std::vector<qint64> ids;
        while (rows.next())
            ids.push_back(rows.value(0).toLongLong());
        // With threads 1 to 11, the first page reads 11 down to 3, drops 3 and sends 11 to 4.
        // "before_id" 4 then gives 3 to 1, with has_more false.
        const bool more = ids.size() > std::size_t(kForumThreadPage);
        if (more)
            ids.pop_back();
        Json threads = Json::array();
        for (const qint64 id : ids)
            threads.push_back(threadJson(id));
        ctx.reply.body["threads"] = std::move(threads);
        ctx.reply.body["has_more"] = more;
    } else if (action == u"server_forum_posts" || action == u"server_forum_thread") {
        // Both names give the same reply, the thread with a page of its replies. A missing or
        // negative "after_id" starts at the first reply.
        const auto [thread, owner] = requireThread();
        Q_UNUSED(owner);
        postPage(thread, std::max<qint64>(0, optionalInt(ctx.body, "after_id").value_or(0)), ctx.reply.body);
    } else if (action == u"create_server_forum_thread") {
        if (!mayPost)
            throw ApiError{403, kNotAllowed};
        // A title has 2 to 120 code points and a message 1 to 12000; a title of one letter gives
        // 422.
        const QString title = checkedText("title", 2, kForumTitleMax);
        const QString content = checkedText("content", 1, kForumContentMax);
        // Title and message are joined so that one confirmation covers both. When it answers false
        // the action ends here with nothing stored.
        if (!requireKestriveConsent(ctx, scope, title + QLatin1Char('\n') + content))
            return;
        // What is stored is the softened text, not the text as sent; the limits above were
        // measured on the latter.
        const qint64 id = _db->insert(QStringLiteral("INSERT INTO forum_threads (server_id, channel_id, user_id, title, content, "
                                                     "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                                      {server, channel, self, kestriveSoftened(scope, title), kestriveSoftened(scope, content),
                                       nowText()});
        ctx.reply.body["thread_id"] = id;
        ctx.reply.body["thread"] = threadJson(id);
    } else if (action == u"update_server_forum_thread") {
        // The thread is looked up before the right is checked, so an unknown one gives 404 and
        // someone else's 403.
        const auto [thread, owner] = requireThread();
        if (owner != self || !mayPost)
            throw ApiError{403, kNotAllowed};
        const QString title = checkedText("title", 2, kForumTitleMax);
        const QString content = checkedText("content", 1, kForumContentMax);
        if (!requireKestriveConsent(ctx, scope, title + QLatin1Char('\n') + content))
            return;
        // The author and creation time stay, and as threads are listed by id, an edit does not
        // move one up the list.
        _db->exec(QStringLiteral("UPDATE forum_threads SET title = ?, content = ? WHERE id = ?"),
                  {kestriveSoftened(scope, title), kestriveSoftened(scope, content), thread});
        ctx.reply.body["thread"] = threadJson(thread);
    } else if (action == u"delete_server_forum_thread") {
        const auto [thread, owner] = requireThread();
        // Does not ask for the right to send, so that authors can take their own thread down after
        // losing it.
        if (owner != self && !managesMessages)
            throw ApiError{403, kNotAllowed};
        // Replies first, then their thread: in the other order, a failure in between would leave
        // replies that no action can reach, since each one starts from the thread.
        _db->exec(QStringLiteral("DELETE FROM forum_posts WHERE thread_id = ?"), {thread});
        _db->exec(QStringLiteral("DELETE FROM forum_threads WHERE id = ?"), {thread});
        ctx.reply.body["ok"] = true;
    } else if (action == u"create_server_forum_post") {
        const auto [thread, owner] = requireThread();
        Q_UNUSED(owner);
        if (!mayPost)
            throw ApiError{403, kNotAllowed};
        // Checked here and not with checkedText, whose error text speaks of a title.
        const QString content = requireText(ctx.body, "content").trimmed();
        if (content.isEmpty() || forumCodePoints(content) > kForumContentMax)
            throw ApiError{422, QStringLiteral("Le message est vide ou trop long.")};
        // Must come before the INSERT: without the confirmation no reply is stored and no page is
        // sent.
        if (!requireKestriveConsent(ctx, scope, content))
            return;
        const qint64 id = _db->insert(QStringLiteral("INSERT INTO forum_posts (thread_id, user_id, content, created_at) VALUES "
                                                     "(?, ?, ?, ?)"),
                                      {thread, self, kestriveSoftened(scope, content), nowText()});
        // The page that follows the member's cursor, so that replies of others in between come along.
        postPage(thread, std::max<qint64>(0, optionalInt(ctx.body, "after_id").value_or(0)), ctx.reply.body);
        // The new reply is also sent on its own because the page may not reach it: with 14 older
        // replies and cursor 0, the page ends at the tenth.
        Json post = Json::object();
        post["id"] = id;
        // Softened with the same scope as the stored text, so that the client is shown what was
        // kept and not what was typed.
        post["content"] = toStd(kestriveSoftened(scope, content));
        author(post, self);
        post["created_at"] = toStd(nowText());
        ctx.reply.body["post"] = std::move(post);
        ctx.reply.body["post_id"] = id;
    } else {
        // A reply: its author edits it while they may post; its author or a message manager deletes it.
        const auto [thread, threadOwner] = requireThread();
        Q_UNUSED(threadOwner);
        // What is left are the two actions on an existing reply, which share this lookup.
        const qint64 postId = requireInt(ctx.body, "post_id");
        // Requires the reply to be in the thread, which requireThread has tied to the channel. An
        // id from another forum therefore gives 404, and the rights of this channel cannot reach
        // it.
        const auto row = _db->one(QStringLiteral("SELECT user_id FROM forum_posts WHERE id = ? AND thread_id = ?"), {postId, thread});
        if (!row)
            throw ApiError{404, kForumPostGone};
        const bool own = row->value(0).toLongLong() == self;
        if (action == u"update_server_forum_post") {
            // Managing messages is not enough to edit: only the author may change the words of a
            // reply.
            if (!own || !mayPost)
                throw ApiError{403, kNotAllowed};
            const QString content = requireText(ctx.body, "content").trimmed();
            if (content.isEmpty() || forumCodePoints(content) > kForumContentMax)
                throw ApiError{422, QStringLiteral("Le message est vide ou trop long.")};
            if (!requireKestriveConsent(ctx, scope, content))
                return;
            _db->exec(QStringLiteral("UPDATE forum_posts SET content = ? WHERE id = ?"), {kestriveSoftened(scope, content), postId});
        } else {
            // Reached by each action without a branch above, so whatever arrives here is treated
            // as a deletion.
            if (!own && !managesMessages)
                throw ApiError{403, kNotAllowed};
            _db->exec(QStringLiteral("DELETE FROM forum_posts WHERE id = ?"), {postId});
        }
        // Neither action sends a page or the changed reply, only this mark.
        ctx.reply.body["ok"] = true;
    }
}

// The workshop's forum "discussions": eleven threads (two pages), the newest with fourteen replies (two
// pages), markup and a spoiler; and an empty forum "questions". Once.
void StandinService::seedForumDemo(qint64 first, qint64 second)
{
    // Needs the demo server and its forum to exist already, and does nothing without them. Taking
    // the lowest seq settles which forum is filled once there are two.
    const auto channel = _db->one(QStringLiteral("SELECT c.server_id, c.room_id FROM server_channels c JOIN servers s ON "
                                                 "s.id = c.server_id WHERE s.name = 'Atelier Quorvane' AND c.kind = 'forum' "
                                                 "ORDER BY c.seq LIMIT 1"));
    if (!channel)
        return;
    const qint64 server = channel->value(0).toLongLong();
    const qint64 room = channel->value(1).toLongLong();
    // A second forum, "questions", left empty.
    if (!_db->one(QStringLiteral("SELECT 1 FROM server_channels WHERE server_id = ? AND name = 'questions'"), {server})) {
        // Puts the new forum in the same category as the first one.
        const qint64 category = _db->scalarInt(QStringLiteral("SELECT category_id FROM server_channels WHERE room_id = ?"), {room});
        addServerChannel(server, QStringLiteral("questions"), QStringLiteral("forum"), category, first, 5);
    }
    // Counts the threads of all servers, so a single thread anywhere stops the seeding. The forum
    // above has its own check by name and is still added to a database that has threads.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM forum_threads")) > 0)
        return;
    // The first entry is dated three hours after this and each further one three hours later. The
    // 11 threads and 18 replies make 29 steps, or 87 hours, so the last one is still more than
    // eight days old.
    const QDateTime start = now().addDays(-12);
    int step = 0;
    const auto at = [&] { return start.addSecs(qint64(++step) * 3 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    const auto thread = [&](qint64 user, const QString& title, const QString& content) {
        return _db->insert(QStringLiteral("INSERT INTO forum_threads (server_id, channel_id, user_id, title, content, created_at) "
                                          "VALUES (?, ?, ?, ?, ?, ?)"),
                           {server, room, user, title, content, at()});
    };
    const auto reply = [&](qint64 threadId, qint64 user, const QString& content) {
        _db->insert(QStringLiteral("INSERT INTO forum_posts (thread_id, user_id, content, created_at) VALUES (?, ?, ?, ?)"),
                    {threadId, user, content, at()});
    };
    const QStringList titles{QStringLiteral("Vos outils de dessin préférés"), QStringLiteral("Idées pour le prochain atelier"),
                             QStringLiteral("Entraide : exporter en PDF"), QStringLiteral("Sortie au musée samedi ?"),
                             QStringLiteral("Bugs repérés dans la démo"), QStringLiteral("Lectures du mois"),
                             QStringLiteral("Recettes pour les longues soirées"), QStringLiteral("Photos du dernier atelier"),
                             QStringLiteral("Questions sur les salons vocaux"), QStringLiteral("Propositions de thèmes")};
    // The two users take turns: even indexes belong to `second`, odd ones to `first`. Indexes 0,
    // 3, 6 and 9 also get one answer, from the other user.
    for (int i = 0; i < titles.size(); ++i) {
        const qint64 id = thread(i % 2 ? first : second, titles[i],
                                 QStringLiteral("Partagez vos idées sur ce sujet, en quelques lignes."));
        if (i % 3 == 0)
            reply(id, i % 2 ? second : first, QStringLiteral("Bonne idée, je m’en occupe."));
    }
    // Inserted after the ten others so that it has the highest id and heads the list. Together
    // they fill a page of 8 and leave 3 for the next.
    const qint64 welcome = thread(first, QStringLiteral("Bienvenue sur le forum de l’atelier"),
                                  QStringLiteral("Présentez-vous ici : **qui êtes-vous** et sur quoi travaillez-vous ?\n"
                                                 "Les règles restent celles du serveur. ||Un café offert au centième message.||"));
    // Fourteen replies make a full page of 10 and one of 4. Odd numbers come from `second`, even
    // ones from `first`, who opened the thread.
    for (int i = 1; i <= 14; ++i)
        reply(welcome, i % 2 ? second : first,
              i % 2 ? QStringLiteral("Réponse %1 : bonjour à toutes et à tous !").arg(i)
                    : QStringLiteral("Réponse %1 : bienvenue, *ravie* de vous lire.").arg(i));
}

} // namespace qv::standin
