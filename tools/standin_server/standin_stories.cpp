// Stories on the stand-in: short publications that members see for 24 hours, with their views and the
// reactions of each member. Every story action answers the whole list the asking member may see. A member's
// friends are those who share a one-to-one conversation with them; an audience of servers reaches the
// members of the listed servers (standin_gallery.cpp keeps the audiences). The author pages through who saw
// a story; other members answer it privately in their one-to-one conversation.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <limits>

namespace qv::standin {

namespace {

constexpr int kStoryLifetimeHours = 24;
// Text limits are compared with QString::size, which counts UTF-16 units: an emoji outside the
// basic plane counts for two.
constexpr int kStoryMaxLength = 500;
// Leaves room for joined emoji: a family of four people takes 4 × 2 units plus 3 joiners, 11 in
// all.
constexpr int kEmojiMaxLength = 16;
constexpr int kStoryReplyMaxLength = 1000;
constexpr int kStoryViewersPage = 20;

const QString kStoryGone = QStringLiteral("Story introuvable.");

// A null text would be refused by the NOT NULL columns.
QString notNull(const QString& text)
{
    // Qt binds a null QString as SQL NULL, while an empty one is stored as an empty text. A story
    // with only a picture or only words relies on this.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

// Safe to repeat. storiesFor, requireVisibleStory and actionCreateStory call it before their first
// query, so the other actions are covered through them.
void StandinService::ensureStoryTables()
{
    // AUTOINCREMENT keeps SQLite from giving a deleted story's id to a new one, so an audience
    // still recorded under an old id cannot pass to another story.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stories (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "user_id INTEGER NOT NULL REFERENCES users(id), body TEXT NOT NULL, "
                             "media_path TEXT NOT NULL DEFAULT '', visibility TEXT NOT NULL, created_at TEXT NOT NULL)"));
    // One row per member and story, which lets a repeated view be ignored and makes the row count
    // a number of members.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS story_views (story_id INTEGER NOT NULL REFERENCES "
                             "stories(id) ON DELETE CASCADE, user_id INTEGER NOT NULL, viewed_at TEXT NOT NULL, "
                             "PRIMARY KEY (story_id, user_id))"));
    // The emoji is part of the key: a member may leave several different reactions on a story, but
    // each of them once.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS story_reactions (story_id INTEGER NOT NULL REFERENCES "
                             "stories(id) ON DELETE CASCADE, user_id INTEGER NOT NULL, emoji TEXT NOT NULL, "
                             "PRIMARY KEY (story_id, user_id, emoji))"));
}

// The result is compared with created_at as text, so its pattern must stay the one the stories are
// saved with. At 09:00:00 on the 2nd the cutoff is 09:00:00 on the 1st, and a story created at
// that very second is already gone, the comparison being strict.
QString StandinService::storyCutoffText() const
{
    return now().addSecs(-kStoryLifetimeHours * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A story `viewerId` may see: their own, or one whose audience holds them, while it has not expired.
bool StandinService::canSeeStory(qint64 storyId, qint64 viewerId)
{
    // The expiry is part of the query, so an old story is refused to its author as well, although
    // its row is still in the table.
    const auto story = _db->one(QStringLiteral("SELECT user_id, visibility FROM stories WHERE id = ? AND created_at > ?"),
                                {storyId, storyCutoffText()});
    return story && inContentAudience(QStringLiteral("story"), storyId, story->value(0).toLongLong(),
                                      story->value(1).toString(), viewerId);
}

// Builds the list for one viewer, newest first. Several fields depend on who asks, so a list made
// for one member must not be sent to another.
Json StandinService::storiesFor(qint64 viewerId)
{
    ensureStoryTables();
    Json list = Json::array();
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT s.id, s.user_id, s.body, s.media_path, s.created_at, u.username, u.profile_color "
                       "FROM stories s JOIN users u ON u.id = s.user_id WHERE s.created_at > ? ORDER BY s.id DESC"),
        {storyCutoffText()});
    while (rows.next()) {
        const qint64 id = rows.value(0).toLongLong();
        const qint64 author = rows.value(1).toLongLong();
        // Uses the same test as the single-story actions, so a story in the list is one the member
        // can also open. The test reads the clock again, and a story that expires meanwhile is
        // left out.
        if (!canSeeStory(id, viewerId))
            continue;
        Json story = Json::object();
        story["id"] = id;
        story["user_id"] = author;
        story["username"] = toStd(rows.value(5).toString());
        story["profile_color"] = toStd(rows.value(6).toString());
        story["avatar_path"] = avatarPathOf(author);
        story["body"] = toStd(rows.value(2).toString());
        story["media_path"] = toStd(rows.value(3).toString());
        story["created_at"] = toStd(rows.value(4).toString());
        // Stays false on the author's own stories, since actionStoryView records nothing for them.
        story["viewed_by_me"] =
            _db->one(QStringLiteral("SELECT 1 FROM story_views WHERE story_id = ? AND user_id = ?"), {id, viewerId})
                .has_value();
        Json mine = Json::array();
        QSqlQuery emojis = _db->exec(
            QStringLiteral("SELECT emoji FROM story_reactions WHERE story_id = ? AND user_id = ? ORDER BY emoji"),
            {id, viewerId});
        while (emojis.next())
            mine.push_back(toStd(emojis.value(0).toString()));
        story["my_reactions"] = std::move(mine);
        // Counts reactions, not members: one person with three emojis adds three.
        story["reaction_count"] =
            _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM story_reactions WHERE story_id = ?"), {id});
        // Who saw a story is for its author alone.
        if (author == viewerId)
            story["view_count"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM story_views WHERE story_id = ?"), {id});
        list.push_back(std::move(story));
    }
    return list;
}

// The common entry check of the actions on one story. A story that does not exist, has expired or
// is hidden from the member gives the same 404, so the answer does not reveal which it is.
qint64 StandinService::requireVisibleStory(ActionContext& ctx)
{
    ensureStoryTables();
    const qint64 id = requireInt(ctx.body, "story_id");
    if (!canSeeStory(id, ctx.session->userId))
        throw ApiError{404, kStoryGone};
    return id;
}

void StandinService::actionStories(ActionContext& ctx)
{
    ctx.reply.body["stories"] = storiesFor(ctx.session->userId);
}

void StandinService::actionCreateStory(ActionContext& ctx)
{
    ensureStoryTables();
    const qint64 self = ctx.session->userId;
    // Trimmed before the checks, so a text of spaces counts as empty and needs a picture beside
    // it.
    const QString body = optionalText(ctx.body, "body").value_or(QString()).trimmed();
    const QString media = optionalText(ctx.body, "media_path").value_or(QString());
    const QString visibility = requireText(ctx.body, "visibility");
    if (body.size() > kStoryMaxLength || (body.isEmpty() && media.isEmpty()))
        throw ApiError{422, invalidFieldText("body")};
    // Only a story picture this member uploaded can be a story's image.
    if (!media.isEmpty() &&
        !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ? AND kind = 'story_media'"),
                  {media, self}))
        throw ApiError{422, invalidFieldText("media_path")};
    // Worked out before the insert, while the saving of the audience has to wait for the new
    // story's id.
    const auto servers = contentAudienceServers(self, visibility, ctx.body.value("audience_server_ids", Json()));
    // Every action runs in one transaction: the story and its audience come together.
    const qint64 id = _db->insert(QStringLiteral("INSERT INTO stories (user_id, body, media_path, visibility, created_at) "
                                                 "VALUES (?, ?, ?, ?, ?)"),
                                  {self, notNull(body), notNull(media), visibility, nowText()});
    // Has to come before the list is built, because storiesFor tests each story against its
    // audience, this one included.
    setContentAudience(QStringLiteral("story"), id, servers);
    ctx.reply.body["stories"] = storiesFor(self);
}

void StandinService::actionDeleteStory(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    // The story is visible to the member at this point, so 403 gives nothing away. An author whose
    // story has expired is stopped earlier with the 404.
    if (_db->scalarInt(QStringLiteral("SELECT user_id FROM stories WHERE id = ?"), {id}) != ctx.session->userId)
        throw ApiError{403, kNotAllowed};
    // Views and reactions are removed by hand, children first, so the result does not depend on
    // foreign keys being enforced, which SQLite sets per connection.
    _db->exec(QStringLiteral("DELETE FROM story_views WHERE story_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM story_reactions WHERE story_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM stories WHERE id = ?"), {id});
    ctx.reply.body["stories"] = storiesFor(ctx.session->userId);
}

// The same request adds the reaction or takes it away, depending on whether the row exists, so
// sending it twice brings back the first state.
void StandinService::actionToggleStoryReaction(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    const QString emoji = requireText(ctx.body, "emoji").trimmed();
    if (emoji.isEmpty() || emoji.size() > kEmojiMaxLength)
        throw ApiError{422, invalidFieldText("emoji")};
    // The three statements below share this list, so their placeholders must keep the order story,
    // member, emoji.
    const QVariantList key = {id, ctx.session->userId, emoji};
    if (_db->one(QStringLiteral("SELECT 1 FROM story_reactions WHERE story_id = ? AND user_id = ? AND emoji = ?"), key))
        _db->exec(QStringLiteral("DELETE FROM story_reactions WHERE story_id = ? AND user_id = ? AND emoji = ?"), key);
    else
        _db->exec(QStringLiteral("INSERT INTO story_reactions (story_id, user_id, emoji) VALUES (?, ?, ?)"), key);
    ctx.reply.body["stories"] = storiesFor(ctx.session->userId);
}

// A repeated view is ignored, so viewed_at keeps the time of the first look.
void StandinService::actionStoryView(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    // The author's own look is not a view.
    if (_db->scalarInt(QStringLiteral("SELECT user_id FROM stories WHERE id = ?"), {id}) != ctx.session->userId)
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO story_views (story_id, user_id, viewed_at) VALUES (?, ?, ?)"),
                  {id, ctx.session->userId, nowText()});
    ctx.reply.body["stories"] = storiesFor(ctx.session->userId);
}

void StandinService::actionStoryViewers(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    if (_db->scalarInt(QStringLiteral("SELECT user_id FROM stories WHERE id = ?"), {id}) != ctx.session->userId)
        throw ApiError{403, kNotAllowed};
    // Pages of members, newest id first; the cursor is the last id of the previous page.
    const qint64 before = optionalInt(ctx.body, "before_viewer_id").value_or(std::numeric_limits<qint64>::max());
    // Asks for one row more than a page, which tells whether another page follows. With viewers 45
    // down to 1, the pages are 45–26, 25–6 and 5–1, with cursors 26 and 6 and none after the last.
    // Without a cursor the bound is the largest integer, so the first page starts at the top.
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT v.user_id, v.viewed_at, u.username, u.profile_color FROM story_views v "
                                              "JOIN users u ON u.id = v.user_id WHERE v.story_id = ? AND v.user_id < ? "
                                              "ORDER BY v.user_id DESC LIMIT ?"),
                               {id, before, kStoryViewersPage + 1});
    Json viewers = Json::array();
    qint64 last = 0;
    bool more = false;
    while (rows.next()) {
        // The extra row must be noticed before "last" changes: as the cursor it would be excluded
        // by the strict comparison, and that member would appear on no page.
        if (int(viewers.size()) == kStoryViewersPage) {
            more = true;
            break;
        }
        last = rows.value(0).toLongLong();
        Json viewer = Json::object();
        viewer["id"] = last;
        viewer["username"] = toStd(rows.value(2).toString());
        viewer["profile_color"] = toStd(rows.value(3).toString());
        viewer["avatar_path"] = avatarPathOf(last);
        viewer["viewed_at"] = toStd(rows.value(1).toString());
        viewers.push_back(std::move(viewer));
    }
    // The total over all pages, whatever the cursor.
    ctx.reply.body["count"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM story_views WHERE story_id = ?"), {id});
    ctx.reply.body["viewers"] = std::move(viewers);
    // A missing cursor tells the reader that this was the last page.
    if (more)
        ctx.reply.body["next_before_viewer_id"] = last;
}

// Turns the answer into an ordinary message in a private room. Unlike the other actions that
// change something here, it replies with a simple confirmation and not with the stories.
void StandinService::actionReplyToStory(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    const qint64 self = ctx.session->userId;
    const qint64 author = _db->scalarInt(QStringLiteral("SELECT user_id FROM stories WHERE id = ?"), {id});
    // Without this, the search below would look for a room with the same member on both sides.
    if (author == self)
        throw ApiError{403, kNotAllowed};
    const QString body = requireText(ctx.body, "body").trimmed();
    // The limit applies to the member's own words. The introduction added later is 24 characters
    // long, so the stored message can reach 1024.
    if (body.isEmpty() || body.size() > kStoryReplyMaxLength)
        throw ApiError{422, invalidFieldText("body")};
    // The answer goes to the author's one-to-one conversation with the member, opened when there is none.
    const auto existing = _db->one(
        QStringLiteral("SELECT r.id FROM rooms r WHERE r.type = 'private' AND r.is_group = 0 AND "
                       "EXISTS (SELECT 1 FROM room_members WHERE room_id = r.id AND user_id = ?) AND "
                       "EXISTS (SELECT 1 FROM room_members WHERE room_id = r.id AND user_id = ?) ORDER BY r.id LIMIT 1"),
        {self, author});
    // Group rooms are excluded by the query, and the lowest id is taken if several rooms match, so
    // successive answers land in the same one.
    const qint64 room = existing ? existing->value(0).toLongLong()
                                 : createRoom(QStringLiteral("private"), QStringLiteral("Discussion"), false,
                                              QStringLiteral("private"), self, {author});
    // The entry removed is the author's, not the sender's, and this is done for a room just
    // created as well as for one that was found.
    _closedRooms.remove({author, room});
    _db->insert(QStringLiteral("INSERT INTO messages (room_id, author_id, body, created_at) VALUES (?, ?, ?, ?)"),
                {room, self, QStringLiteral("Réponse à votre story : ") + body, nowText()});
    ctx.reply.body["sent"] = true;
}

} // namespace qv::standin
