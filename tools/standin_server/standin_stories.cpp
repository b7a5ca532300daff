// Stories on the stand-in: short publications that members see for 24 hours, with their views and the
// reactions of each member. Every story action answers the whole list the asking member may see. The stand-in
// has no friend list: a member's friends are those who share a one-to-one conversation with them; it has no
// server membership either, so an audience of servers reaches nobody but the author.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

constexpr int kStoryLifetimeHours = 24;
constexpr int kStoryMaxLength = 500;
constexpr int kEmojiMaxLength = 16;

const QString kStoryGone = QStringLiteral("Story introuvable.");
const QString kNoServer = QStringLiteral("Sélectionnez au moins un serveur.");

// A null text would be refused by the NOT NULL columns.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

void StandinService::ensureStoryTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stories (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "user_id INTEGER NOT NULL REFERENCES users(id), body TEXT NOT NULL, "
                             "media_path TEXT NOT NULL DEFAULT '', visibility TEXT NOT NULL, created_at TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS story_views (story_id INTEGER NOT NULL REFERENCES "
                             "stories(id) ON DELETE CASCADE, user_id INTEGER NOT NULL, viewed_at TEXT NOT NULL, "
                             "PRIMARY KEY (story_id, user_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS story_reactions (story_id INTEGER NOT NULL REFERENCES "
                             "stories(id) ON DELETE CASCADE, user_id INTEGER NOT NULL, emoji TEXT NOT NULL, "
                             "PRIMARY KEY (story_id, user_id, emoji))"));
}

QString StandinService::storyCutoffText() const
{
    return now().addSecs(-kStoryLifetimeHours * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A story `viewerId` may see: their own, or a friend's shared with friends, while it has not expired.
bool StandinService::canSeeStory(qint64 storyId, qint64 viewerId)
{
    return _db->one(QStringLiteral("SELECT 1 FROM stories s WHERE s.id = ? AND s.created_at > ? AND (s.user_id = ? OR "
                                   "(s.visibility IN ('friends', 'friends_and_servers') AND EXISTS ("
                                   "SELECT 1 FROM rooms r JOIN room_members a ON a.room_id = r.id AND a.user_id = s.user_id "
                                   "JOIN room_members b ON b.room_id = r.id AND b.user_id = ? "
                                   "WHERE r.type = 'private' AND r.is_group = 0)))"),
                    {storyId, storyCutoffText(), viewerId, viewerId})
        .has_value();
}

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
        story["reaction_count"] =
            _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM story_reactions WHERE story_id = ?"), {id});
        // Who saw a story is for its author alone.
        if (author == viewerId)
            story["view_count"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM story_views WHERE story_id = ?"), {id});
        list.push_back(std::move(story));
    }
    return list;
}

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
    const QString body = optionalText(ctx.body, "body").value_or(QString()).trimmed();
    const QString media = optionalText(ctx.body, "media_path").value_or(QString());
    const QString visibility = requireText(ctx.body, "visibility");
    if (visibility != QLatin1String("friends") && visibility != QLatin1String("servers") &&
        visibility != QLatin1String("friends_and_servers"))
        throw ApiError{422, invalidFieldText("visibility")};
    if (body.size() > kStoryMaxLength || (body.isEmpty() && media.isEmpty()))
        throw ApiError{422, invalidFieldText("body")};
    // Only a picture this member uploaded can be a story's image.
    if (!media.isEmpty() &&
        !_db->one(QStringLiteral("SELECT 1 FROM uploads WHERE path = ? AND owner_id = ?"), {media, self}))
        throw ApiError{422, invalidFieldText("media_path")};
    const auto servers = ctx.body.find("audience_server_ids");
    if (servers != ctx.body.end() && !servers->is_null() && !servers->is_array())
        throw ApiError{422, invalidFieldText("audience_server_ids")};
    const bool noServer = servers == ctx.body.end() || !servers->is_array() || servers->empty();
    if (visibility != QLatin1String("friends") && noServer)
        throw ApiError{422, kNoServer};
    _db->insert(QStringLiteral("INSERT INTO stories (user_id, body, media_path, visibility, created_at) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {self, notNull(body), notNull(media), visibility, nowText()});
    ctx.reply.body["stories"] = storiesFor(self);
}

void StandinService::actionDeleteStory(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    if (_db->scalarInt(QStringLiteral("SELECT user_id FROM stories WHERE id = ?"), {id}) != ctx.session->userId)
        throw ApiError{403, kNotAllowed};
    _db->exec(QStringLiteral("DELETE FROM story_views WHERE story_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM story_reactions WHERE story_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM stories WHERE id = ?"), {id});
    ctx.reply.body["stories"] = storiesFor(ctx.session->userId);
}

void StandinService::actionToggleStoryReaction(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    const QString emoji = requireText(ctx.body, "emoji").trimmed();
    if (emoji.isEmpty() || emoji.size() > kEmojiMaxLength)
        throw ApiError{422, invalidFieldText("emoji")};
    const QVariantList key = {id, ctx.session->userId, emoji};
    if (_db->one(QStringLiteral("SELECT 1 FROM story_reactions WHERE story_id = ? AND user_id = ? AND emoji = ?"), key))
        _db->exec(QStringLiteral("DELETE FROM story_reactions WHERE story_id = ? AND user_id = ? AND emoji = ?"), key);
    else
        _db->exec(QStringLiteral("INSERT INTO story_reactions (story_id, user_id, emoji) VALUES (?, ?, ?)"), key);
    ctx.reply.body["stories"] = storiesFor(ctx.session->userId);
}

void StandinService::actionStoryView(ActionContext& ctx)
{
    const qint64 id = requireVisibleStory(ctx);
    // The author's own look is not a view.
    if (_db->scalarInt(QStringLiteral("SELECT user_id FROM stories WHERE id = ?"), {id}) != ctx.session->userId)
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO story_views (story_id, user_id, viewed_at) VALUES (?, ?, ?)"),
                  {id, ctx.session->userId, nowText()});
    ctx.reply.body["stories"] = storiesFor(ctx.session->userId);
}

} // namespace qv::standin
