// The gallery on the stand-in, and the files of stories and gallery images: members publish images for an
// audience (friends, members of chosen servers, or both), other members in that audience see them, open them
// (one view per member) and like them. The publisher and site administrators manage a publication; only the
// publisher changes its audience. Files live in "uploads/stories/" and "uploads/gallery/" and are served only
// to members who may see what they belong to.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/multipart.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace qv::standin {

namespace {

// Stores uploaded pictures and lets each member reach only those whose audience includes them. An
// upload passes through contentAudienceServers, then is written to disk and to the database by
// storeContentUpload. Every later action on an image starts at requireVisibleGalleryImage or
// requireManagedGalleryImage, and both end in inContentAudience, the same test that
// handleContentMedia applies before sending a gallery file. The content_audiences table is keyed
// by a kind as well as an id, so several sorts of publication can share it.
constexpr int kGalleryCaptionMax = 240;
const QString kGalleryGone = QStringLiteral("Image introuvable.");
const QString kGalleryNoServer = QStringLiteral("Sélectionnez au moins un serveur.");
const QString kGalleryFileGone = QStringLiteral("Fichier introuvable.");

// Exact, case-sensitive match. Values have to be checked on the way in because inContentAudience
// treats anything other than "friends" and "servers" as both together.
bool galleryVisibilityKnown(const QString& visibility)
{
    return visibility == QLatin1String("friends") || visibility == QLatin1String("servers") ||
           visibility == QLatin1String("friends_and_servers");
}

} // namespace

void StandinService::ensureGalleryTables()
{
    // AUTOINCREMENT keeps SQLite from giving a deleted image's id to a new one.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS gallery_images (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "user_id INTEGER NOT NULL REFERENCES users(id), path TEXT NOT NULL, caption TEXT NOT NULL, "
                             "visibility TEXT NOT NULL, created_at TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS content_audiences (kind TEXT NOT NULL, content_id INTEGER NOT NULL, "
                             "server_id INTEGER NOT NULL, PRIMARY KEY (kind, content_id, server_id))"));
    // The pair keys on views and likes are what limit each member to one of each per image: the
    // actions insert with OR IGNORE and count rows, with no separate counter to keep in step.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS gallery_views (image_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                             "PRIMARY KEY (image_id, user_id))"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS gallery_likes (image_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                             "PRIMARY KEY (image_id, user_id))"));
}

// The audience's server ids as sent (a list, or the JSON text of one): distinct, positive, and each a server
// of the author; "friends" keeps none.
std::vector<qint64> StandinService::contentAudienceServers(qint64 authorId, const QString& visibility, const Json& ids)
{
    if (!galleryVisibilityKnown(visibility))
        throw ApiError{422, invalidFieldText("visibility")};
    Json list = ids;
    // Upload forms can only carry text, so a string is parsed as JSON here. Parsing runs without
    // exceptions: bad text gives a discarded value, neither null nor an array, which the next
    // check turns into a 422.
    if (list.is_string())
        list = Json::parse(list.get<std::string>(), nullptr, false);
    if (!list.is_null() && !list.is_array())
        throw ApiError{422, invalidFieldText("audience_server_ids")};
    std::vector<qint64> servers;
    // The ids are checked even when the visibility is "friends" and the result will be empty, so a
    // malformed list is refused in that case too.
    if (list.is_array()) {
        for (const Json& id : list) {
            if (!id.is_number_integer() || id.get<qint64>() <= 0)
                throw ApiError{422, invalidFieldText("audience_server_ids")};
            const qint64 server = id.get<qint64>();
            // Repeats are dropped quietly: [4, 4, 9] gives 4 and 9. setContentAudience depends on
            // this, as its plain INSERT would break the primary key on a second 4.
            if (std::find(servers.begin(), servers.end(), server) != servers.end())
                continue;
            // Membership is checked when the audience is chosen. An author cannot address a server
            // they do not belong to, and one such id refuses the whole list.
            if (!_db->one(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"), {server, authorId}))
                throw ApiError{422, invalidFieldText("audience_server_ids")};
            servers.push_back(server);
        }
    }
    if (visibility == QLatin1String("friends"))
        return {};
    // Reached for "servers" and for "friends_and_servers": both need at least one server, even
    // though the second would also have friends to show the image to.
    if (servers.empty())
        throw ApiError{422, kGalleryNoServer};
    return servers;
}

// Replaces the whole audience instead of merging it. An empty list, as returned for "friends",
// therefore clears the servers of an earlier choice. The ids must be distinct.
void StandinService::setContentAudience(const QString& kind, qint64 contentId, const std::vector<qint64>& servers)
{
    ensureGalleryTables();
    _db->exec(QStringLiteral("DELETE FROM content_audiences WHERE kind = ? AND content_id = ?"), {kind, contentId});
    for (const qint64 server : servers)
        _db->exec(QStringLiteral("INSERT INTO content_audiences (kind, content_id, server_id) VALUES (?, ?, ?)"),
                  {kind, contentId, server});
}

Json StandinService::contentAudienceJson(const QString& kind, qint64 contentId)
{
    // Starts as an array so that an audience without servers is sent as [] and not as null.
    // Sorting by id keeps the reply the same whatever order the servers were chosen in.
    Json ids = Json::array();
    QSqlQuery rows = _db->exec(
        QStringLiteral("SELECT server_id FROM content_audiences WHERE kind = ? AND content_id = ? ORDER BY server_id"),
        {kind, contentId});
    while (rows.next())
        ids.push_back(rows.value(0).toLongLong());
    return ids;
}

// Whether `viewerId` is in the audience of a publication of `authorId`: the author, a friend (a shared
// one-to-one conversation) for the friend visibilities, a member of a listed server for the server ones.
bool StandinService::inContentAudience(const QString& kind, qint64 contentId, qint64 authorId, const QString& visibility,
                                       qint64 viewerId)
{
    // The author is let through before any query, so a publication stays visible to its author
    // whatever its audience.
    if (viewerId == authorId)
        return true;
    // Runs for "friends" and "friends_and_servers". Joining room_members twice on the same room
    // finds a private, non-group room that holds both members. A miss does not settle the matter
    // yet: "friends_and_servers" still goes on to the server test.
    if (visibility != QLatin1String("servers") &&
        _db->one(QStringLiteral("SELECT 1 FROM rooms r JOIN room_members a ON a.room_id = r.id AND a.user_id = ? "
                                "JOIN room_members b ON b.room_id = r.id AND b.user_id = ? "
                                "WHERE r.type = 'private' AND r.is_group = 0"),
                 {authorId, viewerId}))
        return true;
    if (visibility == QLatin1String("friends"))
        return false;
    ensureGalleryTables();
    // One listed server in common is enough. The viewer's membership is read at the time of the
    // call, so joining or leaving a server changes what they see from the next request.
    return _db->one(QStringLiteral("SELECT 1 FROM content_audiences a JOIN server_members m ON m.server_id = a.server_id "
                                   "AND m.user_id = ? WHERE a.kind = ? AND a.content_id = ?"),
                    {viewerId, kind, contentId})
        .has_value();
}

// An unknown id gives false, just like an image outside the viewer's audience, and callers can
// answer both in the same way.
bool StandinService::canSeeGalleryImage(qint64 imageId, qint64 viewerId)
{
    ensureGalleryTables();
    const auto row = _db->one(QStringLiteral("SELECT user_id, visibility FROM gallery_images WHERE id = ?"), {imageId});
    return row && inContentAudience(QStringLiteral("gallery"), imageId, row->value(0).toLongLong(), row->value(1).toString(),
                                    viewerId);
}

// Builds the entry without checking the audience, so callers have to do that first. An unknown
// image gives a null value instead of an object. `viewerId` affects only "can_manage" and "liked";
// the other values are the same for everyone.
Json StandinService::galleryEntry(qint64 imageId, qint64 viewerId)
{
    const auto row = _db->one(QStringLiteral("SELECT g.user_id, g.path, g.caption, g.visibility, g.created_at, u.username "
                                             "FROM gallery_images g JOIN users u ON u.id = g.user_id WHERE g.id = ?"),
                              {imageId});
    if (!row)
        return Json();
    const qint64 author = row->value(0).toLongLong();
    Json entry = Json::object();
    entry["id"] = imageId;
    entry["user_id"] = author;
    entry["username"] = toStd(row->value(5).toString());
    entry["caption"] = toStd(row->value(2).toString());
    entry["url"] = toStd(row->value(1).toString());
    entry["file_path"] = toStd(row->value(1).toString());
    entry["created_at"] = toStd(row->value(4).toString());
    // Same rule as requireManagedGalleryImage. Change them together, or the client will offer
    // actions that the server refuses.
    entry["can_manage"] = author == viewerId || isSiteAdmin(viewerId);
    entry["visibility"] = toStd(row->value(3).toString());
    entry["audience_server_ids"] = contentAudienceJson(QStringLiteral("gallery"), imageId);
    entry["likes_count"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM gallery_likes WHERE image_id = ?"), {imageId});
    entry["views_count"] = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM gallery_views WHERE image_id = ?"), {imageId});
    entry["liked"] =
        _db->one(QStringLiteral("SELECT 1 FROM gallery_likes WHERE image_id = ? AND user_id = ?"), {imageId, viewerId}).has_value();
    entry["engagement_available"] = true;
    return entry;
}

void StandinService::actionGallery(ActionContext& ctx)
{
    ensureGalleryTables();
    Json images = Json::array();
    QSqlQuery rows = _db->exec(QStringLiteral("SELECT id FROM gallery_images ORDER BY id DESC"));
    // The ids are read out completely before the loop below runs its own queries for each image.
    // Ids grow with each publication, so descending order puts the newest first.
    std::vector<qint64> ids;
    while (rows.next())
        ids.push_back(rows.value(0).toLongLong());
    for (const qint64 id : ids)
        if (canSeeGalleryImage(id, ctx.session->userId))
            images.push_back(galleryEntry(id, ctx.session->userId));
    ctx.reply.body["images"] = std::move(images);
}

// Answers 404 both for an image that does not exist and for one the member may not see, so an id
// reveals nothing about hidden images.
qint64 StandinService::requireVisibleGalleryImage(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "image_id");
    if (!canSeeGalleryImage(id, ctx.session->userId))
        throw ApiError{404, kGalleryGone};
    return id;
}

qint64 StandinService::requireManagedGalleryImage(ActionContext& ctx)
{
    // Visibility comes first: a member outside the audience gets 404, and only someone who can see
    // the image gets 403 for not managing it. This applies to site administrators as well.
    const qint64 id = requireVisibleGalleryImage(ctx);
    const qint64 author = _db->scalarInt(QStringLiteral("SELECT user_id FROM gallery_images WHERE id = ?"), {id});
    if (author != ctx.session->userId && !isSiteAdmin(ctx.session->userId))
        throw ApiError{403, kNotAllowed};
    return id;
}

void StandinService::actionUpdateGalleryImage(ActionContext& ctx)
{
    const qint64 id = requireManagedGalleryImage(ctx);
    // A request without "caption" counts as an empty caption and clears the stored one, so a
    // client changing only the visibility must send the caption again. The limit is applied after
    // trimming: 240 characters pass, 241 do not.
    const QString caption = optionalText(ctx.body, "caption").value_or(QString()).trimmed();
    if (caption.size() > kGalleryCaptionMax)
        throw ApiError{422, invalidFieldText("caption")};
    const qint64 author = _db->scalarInt(QStringLiteral("SELECT user_id FROM gallery_images WHERE id = ?"), {id});
    // Without "visibility" the audience stays as it is. An administrator who sends one gets 403
    // before anything is written, so the caption in the same request is not saved either.
    if (const auto visibility = optionalText(ctx.body, "visibility")) {
        // Only the publisher chooses who sees the image.
        if (author != ctx.session->userId)
            throw ApiError{403, kNotAllowed};
        // Checks the new audience before the two writes below. The visibility and the server list
        // have to change together, because inContentAudience reads both.
        const auto servers = contentAudienceServers(author, *visibility, ctx.body.value("audience_server_ids", Json()));
        _db->exec(QStringLiteral("UPDATE gallery_images SET visibility = ? WHERE id = ?"), {*visibility, id});
        setContentAudience(QStringLiteral("gallery"), id, servers);
    }
    // Qt binds a null QString as SQL NULL, which the NOT NULL caption column would reject; a
    // missing field gives such a string.
    _db->exec(QStringLiteral("UPDATE gallery_images SET caption = ? WHERE id = ?"), {caption.isNull() ? QStringLiteral("") : caption, id});
    ctx.reply.body["image"] = galleryEntry(id, ctx.session->userId);
}

void StandinService::actionDeleteGalleryImage(ActionContext& ctx)
{
    const qint64 id = requireManagedGalleryImage(ctx);
    // Likes, views and audience rows are removed explicitly, since their tables declare no foreign
    // key that would cascade from the image.
    _db->exec(QStringLiteral("DELETE FROM gallery_likes WHERE image_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM gallery_views WHERE image_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM content_audiences WHERE kind = 'gallery' AND content_id = ?"), {id});
    _db->exec(QStringLiteral("DELETE FROM gallery_images WHERE id = ?"), {id});
    ctx.reply.body["deleted"] = true;
}

// Takes the figures from a full galleryEntry so that they match the gallery list. The image must
// exist, because a null entry has no such fields; both callers make sure of it through
// requireVisibleGalleryImage.
Json StandinService::galleryCounters(qint64 imageId, qint64 viewerId)
{
    const Json entry = galleryEntry(imageId, viewerId);
    return Json{{"likes_count", entry["likes_count"]}, {"views_count", entry["views_count"]}, {"liked", entry["liked"]}};
}

void StandinService::actionGalleryOpen(ActionContext& ctx)
{
    const qint64 id = requireVisibleGalleryImage(ctx);
    // Opening the image again leaves the count unchanged. The publisher is not treated apart, so
    // their own opening counts as a view.
    _db->exec(QStringLiteral("INSERT OR IGNORE INTO gallery_views (image_id, user_id) VALUES (?, ?)"), {id, ctx.session->userId});
    ctx.reply.body = galleryCounters(id, ctx.session->userId);
}

void StandinService::actionGalleryLike(ActionContext& ctx)
{
    const qint64 id = requireVisibleGalleryImage(ctx);
    // "liked" is the wanted state, not a toggle: sending true twice keeps one like, and sending
    // false without a like changes nothing. It must be a JSON boolean, so 1 or "true" gives 422.
    const auto liked = ctx.body.find("liked");
    if (liked == ctx.body.end() || !liked->is_boolean())
        throw ApiError{422, invalidFieldText("liked")};
    if (liked->get<bool>())
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO gallery_likes (image_id, user_id) VALUES (?, ?)"), {id, ctx.session->userId});
    else
        _db->exec(QStringLiteral("DELETE FROM gallery_likes WHERE image_id = ? AND user_id = ?"), {id, ctx.session->userId});
    ctx.reply.body = galleryCounters(id, ctx.session->userId);
}

// A story picture or a gallery image, already checked as an image: stored under its own folder with a name of
// the stand-in's choosing; a gallery image becomes a publication at once.
Json StandinService::storeContentUpload(qint64 userId, const QString& kind, const QList<FormPart>& parts,
                                        const QByteArray& bytes, const QString& extension, const QString& mime,
                                        const QString& originalName)
{
    ensureGalleryTables();
    // Returns the first part with that name that is not a file, or a null string when there is
    // none. A file part named "caption" is passed over.
    const auto text = [&](const char* name) {
        for (const FormPart& part : parts)
            if (part.name == QLatin1String(name) && !part.filename)
                return QString::fromUtf8(part.data);
        return QString();
    };
    const bool gallery = kind == QLatin1String("gallery");
    const QString caption = text("caption").trimmed();
    const QString visibility = gallery ? text("visibility") : QString();
    std::vector<qint64> servers;
    // These checks come before the file is written, so a refused caption or audience leaves
    // nothing on disk. They apply to the gallery only; for other kinds the caption is not stored
    // here.
    if (gallery) {
        if (caption.size() > kGalleryCaptionMax)
            throw ApiError{422, invalidFieldText("caption")};
        servers = contentAudienceServers(userId, visibility, Json(toStd(text("audience_server_ids"))));
    }
    const QString folder = gallery ? QStringLiteral("uploads/gallery/") : QStringLiteral("uploads/stories/");
    QDir(_options.dataDir).mkpath(folder);
    // The name must fit the pattern in handleContentMedia, which expects 48 hexadecimal digits and
    // an extension of one to eight lowercase letters or digits. A file named otherwise would be
    // stored but never served.
    const QString fileName = randomHex(24) + QLatin1Char('.') + extension;
    const QString path = folder + fileName;
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    // QSaveFile writes to a temporary file and moves it into place on commit. A failed open, a
    // short write or a failed commit therefore leaves no partial file under the final name.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    // The caller runs this in a transaction: the file's row and its publication come together or not at all.
    try {
        _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, "
                                   "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {path, fileName, userId, kind, originalName, mime, bytes.size(), nowText()});
        // A gallery image gets its row and its audience here. For a story only the file is
        // recorded, and the row in "stories" is inserted separately with the returned url as its
        // media path.
        if (gallery) {
            const qint64 id = _db->insert(QStringLiteral("INSERT INTO gallery_images (user_id, path, caption, visibility, "
                                                         "created_at) VALUES (?, ?, ?, ?, ?)"),
                                          {userId, path, caption.isNull() ? QStringLiteral("") : caption, visibility, nowText()});
            setContentAudience(QStringLiteral("gallery"), id, servers);
        }
    } catch (...) {
        // Rolling back the transaction undoes the rows but not the file, so it is removed by hand.
        // The exception is then passed on so that the caller's transaction fails too.
        QFile::remove(QDir(_options.dataDir).filePath(path));
        throw;
    }
    Json media = Json::object();
    media["url"] = toStd(path);
    media["name"] = toStd(originalName);
    media["mime_type"] = toStd(mime);
    media["size"] = bytes.size();
    return Json{{"media", media}};
}

HttpReply StandinService::handleContentMedia(const HttpRequest& request)
{
    // The whole path has to match: one of two folders, a generated name and a short extension.
    // That leaves no room for "..", or for a deeper folder, when the path is joined to the data
    // directory below.
    static const QRegularExpression pattern(QStringLiteral(R"(^uploads/(stories|gallery)/[a-f0-9]{48}\.[a-z0-9]{1,8}$)"));
    const Session session = mediaReader(request, pattern, kGalleryFileGone);
    const auto upload = _db->one(QStringLiteral("SELECT owner_id, mime_type FROM uploads WHERE path = ?"), {request.path});
    if (!upload)
        throw ApiError{404, kGalleryFileGone};
    // The uploader can read the file even when no story or gallery image uses it, for instance
    // between uploading a story picture and publishing the story.
    bool allowed = upload->value(0).toLongLong() == session.userId;
    if (!allowed && request.path.startsWith(QLatin1String("uploads/gallery/"))) {
        ensureGalleryTables();
        // Access follows the publications that use the file. If several rows share the path, one
        // that the member may see is enough, and the loop stops there.
        QSqlQuery images = _db->exec(QStringLiteral("SELECT id FROM gallery_images WHERE path = ?"), {request.path});
        while (!allowed && images.next())
            allowed = canSeeGalleryImage(images.value(0).toLongLong(), session.userId);
    } else if (!allowed) {
        ensureStoryTables();
        QSqlQuery stories = _db->exec(QStringLiteral("SELECT id FROM stories WHERE media_path = ?"), {request.path});
        while (!allowed && stories.next())
            allowed = canSeeStory(stories.value(0).toLongLong(), session.userId);
    }
    // Same status and text as for an unknown path, so a refusal does not confirm that the file
    // exists.
    if (!allowed)
        throw ApiError{404, kGalleryFileGone};
    QFile file(QDir(_options.dataDir).filePath(request.path));
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError{404, kGalleryFileGone};
    HttpReply reply;
    // The type is the one recorded at upload, not one derived from the extension in the request.
    reply.contentType = upload->value(1).toString().toLatin1();
    reply.body = file.readAll();
    // With no-store, a browser or proxy keeps no copy, so each view goes through the audience
    // check again. The nosniff header makes the browser keep to the declared type.
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("private, no-store")));
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return reply;
}

// Demo: a picture story of noah seen by nobody yet, a text story of camille's, and gallery images of both
// (camille's for friends, noah's for a server they share), made from the pictures of the media showcase.
void StandinService::seedStoriesAndGallery(qint64 camille, qint64 noah)
{
    ensureStoryTables();
    ensureGalleryTables();
    // Makes a second run do nothing: one gallery image, from the demo or from a member, is enough
    // to skip the stories as well.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM gallery_images")) > 0)
        return;
    std::vector<QByteArray> pictures;
    // Pictures sent in messages: members' own pictures are uploads under the same folder, and the first of
    // those made the demo's photos an avatar.
    QSqlQuery files = _db->exec(QStringLiteral("SELECT path FROM uploads WHERE mime_type = 'image/png' AND path LIKE "
                                               "'uploads/chat/%' AND path IN (SELECT path FROM message_media WHERE "
                                               "is_image = 1) AND path NOT IN (SELECT path FROM member_avatars) "
                                               "ORDER BY created_at, path LIMIT 4"));
    while (files.next()) {
        QFile file(QDir(_options.dataDir).filePath(files.value(0).toString()));
        if (file.open(QIODevice::ReadOnly))
            pictures.push_back(file.readAll());
    }
    // Without a readable picture nothing is seeded, not even the text story.
    if (pictures.empty())
        return;
    // Goes through storeContentUpload with the parts a form would contain, so demo images meet the
    // same checks as real ones. The parts carry no filename, which is how that method recognises
    // text fields. An index beyond the pictures wraps round: with three pictures, index 3 uses the
    // first again.
    const auto store = [&](qint64 owner, const QString& kind, const QString& caption, const QString& visibility,
                           const std::vector<qint64>& servers, size_t index) {
        QList<FormPart> parts;
        parts.append(FormPart{QStringLiteral("caption"), std::nullopt, {}, caption.toUtf8()});
        parts.append(FormPart{QStringLiteral("visibility"), std::nullopt, {}, visibility.toUtf8()});
        Json ids = Json::array();
        for (const qint64 id : servers)
            ids.push_back(id);
        parts.append(FormPart{QStringLiteral("audience_server_ids"), std::nullopt, {}, QByteArray::fromStdString(ids.dump())});
        return toQString(storeContentUpload(owner, kind, parts, pictures[index % pictures.size()], QStringLiteral("png"),
                                            QStringLiteral("image/png"), QStringLiteral("photo.png"))["media"]["url"]);
    };
    // The caller holds the transaction.
    const QString storyPicture = store(noah, QStringLiteral("story_media"), {}, {}, {}, 0);
    const QString earlier = now().addSecs(-2 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    _db->insert(QStringLiteral("INSERT INTO stories (user_id, body, media_path, visibility, created_at) VALUES (?, ?, ?, ?, ?)"),
                {noah, QStringLiteral("Vue du sommet ce matin"), storyPicture, QStringLiteral("friends"), earlier});
    _db->insert(QStringLiteral("INSERT INTO stories (user_id, body, media_path, visibility, created_at) VALUES (?, ?, ?, ?, ?)"),
                {camille, QStringLiteral("Atelier photo samedi à 14 h, qui vient ?"), QStringLiteral(""),
                 QStringLiteral("friends"), nowText()});
    store(camille, QStringLiteral("gallery"), QStringLiteral("Coucher de soleil sur la baie"), QStringLiteral("friends"), {}, 1);
    // Finds the lowest id among the servers both belong to. Noah has to be a member, or
    // contentAudienceServers would refuse the server for him.
    const qint64 shared = _db->scalarInt(QStringLiteral("SELECT a.server_id FROM server_members a JOIN server_members b "
                                                        "ON b.server_id = a.server_id AND b.user_id = ? WHERE a.user_id = ? "
                                                        "ORDER BY a.server_id LIMIT 1"),
                                         {camille, noah});
    // Without a shared server the image falls back to "friends", because a server visibility with
    // an empty list would throw and stop the seeding.
    if (shared > 0)
        store(noah, QStringLiteral("gallery"), QStringLiteral("La randonnée du week-end"),
              QStringLiteral("friends_and_servers"), {shared}, 2);
    else
        store(noah, QStringLiteral("gallery"), QStringLiteral("La randonnée du week-end"), QStringLiteral("friends"), {}, 2);
    // One image has no caption, so the demo also covers an entry whose caption is empty.
    store(noah, QStringLiteral("gallery"), QString(), QStringLiteral("friends"), {}, 3);
}

} // namespace qv::standin
