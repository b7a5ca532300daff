/*
 * Drives the forum screens: a channel's thread list, one open thread with its replies, and the
 * editor that writes a subject. The list and the thread pin the member, session generation and
 * room when they start; their requests carry a check against those pins, and a reply that arrives
 * after they moved is dropped. The editor pins nothing itself and asks its opener instead.
 * Counters settle which of several overlapping loads counts. Accepted replies are kept as JSON and
 * turned into keyed rows for display. Dialogs are asked for by signal, and their outcome comes
 * back through methods such as `editorClosed`.
 */
#include "ui/communities/forum/forum_models.h"

#include "core/detached_task.h"
#include "core/text_cut.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "state/app_controller.h"

namespace qv::communities {

namespace {

using qv::models::field;
using qv::models::textOf;

// The author line's values of a thread or a reply: name (empty for none: "Membre" shows), colour, member
// id, picture address and date line.
QList<QVariant> forumAuthorValues(const Json& entry, const ForumAccess& access)
{
    // The order is fixed: `forumRoles` names these five values in the same order, and `subject`
    // reads them by position.
    const QString color = textOf(entry, "profile_color");
    const QString avatar = textOf(entry, "avatar_path");
    return {textOf(entry, "author"), color.isEmpty() ? QStringLiteral("#7c8cff") : color, qvInt(field(entry, "user_id")),
            avatar.isEmpty() || !access.mediaImage ? QString() : access.mediaImage(avatar), forumDate(field(entry, "created_at"))};
}

// Three roles of the list's own, then the five author roles. Each `show` must fill its values in
// this order, id at 0 and date at 7, or the screen reads one value under another's name.
QList<QByteArray> forumRoles(QByteArray idRole, QByteArray textRole, QByteArray extraRole)
{
    return {std::move(idRole), std::move(textRole), std::move(extraRole), "author", "profileColor", "userId", "avatar", "date"};
}

// A missing or null "server_id" stays "no server" rather than becoming server 0, and
// `forumRoomToMap` writes it back as an invalid variant, so the round trip keeps it. Posting right
// and permissions do not travel in the map, which is why those questions go to the room open now.
ForumRoomRef forumRoomFromMap(const QVariantMap& map)
{
    ForumRoomRef room;
    room.id = map.value(QStringLiteral("id")).toLongLong();
    room.type = map.value(QStringLiteral("type")).toString();
    const QVariant server = map.value(QStringLiteral("server_id"));
    if (server.isValid() && !server.isNull())
        room.serverId = server.toLongLong();
    room.name = map.value(QStringLiteral("name")).toString();
    return room;
}

QVariantMap forumRoomToMap(const ForumRoomRef& room)
{
    return {{QStringLiteral("id"), room.id},
            {QStringLiteral("type"), room.type},
            {QStringLiteral("server_id"), room.serverId ? QVariant(*room.serverId) : QVariant()},
            {QStringLiteral("name"), room.name}};
}

// The room open now has forum posting, and (for deletions) lets the member manage messages.
bool openRoomCanPost(const ForumAccess& access)
{
    // Asks the live room, not the pinned one, so a right withdrawn while the screen is open counts
    // at the next call. No room open means no posting.
    const std::optional<ForumRoomRef> open = access.openRoom ? access.openRoom() : std::nullopt;
    return open && open->canPostForum;
}

} // namespace

// --- lists

ForumThreadListModel::ForumThreadListModel(QObject* parent)
    : KeyedListModel(forumRoles("threadId", "title", "replyCount"), parent)
{
}

void ForumThreadListModel::show(const std::vector<Json>& threads, const ForumAccess& access)
{
    std::vector<Row> rows;
    rows.reserve(threads.size());
    int index = 0;
    for (const Json& thread : threads) {
        const qint64 id = qvInt(field(thread, "id"));
        // Pages are shown as received: the same id twice stays twice, so the key holds the place too.
        QList<QVariant> values{id, textOf(thread, "title"), qvInt(field(thread, "reply_count"))};
        values.append(forumAuthorValues(thread, access));
        // Ids 12, 7, 12 give the keys "0:12", "1:7" and "2:12". A new thread on top shifts the
        // place, and so the key, of all rows under it.
        rows.push_back({QStringLiteral("%1:%2").arg(index++).arg(id), std::move(values)});
    }
    applyRows(std::move(rows));
}

ForumPostListModel::ForumPostListModel(QObject* parent)
    : KeyedListModel(forumRoles("postId", "content", "bodyKey"), parent)
{
}

void ForumPostListModel::show(const std::vector<Json>& posts, const ForumAccess& access)
{
    std::vector<Row> rows;
    rows.reserve(posts.size());
    for (const Json& post : posts) {
        const qint64 id = qvInt(field(post, "id"));
        // The id alone makes the key, so a reply keeps it when others are inserted before it. The
        // same text goes out as the "bodyKey" role.
        const QString key = QStringLiteral("forum-post-%1").arg(id);
        QList<QVariant> values{id, textOf(post, "content"), key};
        values.append(forumAuthorValues(post, access));
        rows.push_back({key, std::move(values)});
    }
    applyRows(std::move(rows));
}

// --- forum body

ServerForumModel::ServerForumModel(QObject* parent) : QObject(parent), _threads(new ForumThreadListModel(this)) {}

ServerForumModel::ServerForumModel(ForumAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access)), _threads(new ForumThreadListModel(this))
{
}

ServerForumModel::~ServerForumModel() = default;

// Ignored once opened: the pinned member and generation came from the access held at that moment,
// and another controller's values could not be compared with them.
void ServerForumModel::setController(QObject* controller)
{
    if (_controller == controller || _opened)
        return;
    _controller = controller;
    _access = ForumAccess::over(qobject_cast<AppController*>(controller));
    emit changed();
}

// `memberId` stands for the whole access here. An access that sets it must also set
// `sessionGeneration` and `openRoom`, since calling an empty std::function throws.
bool ServerForumModel::current() const
{
    if (!_opened || !_access.memberId)
        return false;
    return forumScopeCurrent(_mounted, _access.memberId(), _access.sessionGeneration(), _access.openRoom(), _room, _owner,
                             _revision);
}

bool ServerForumModel::canCreate() const
{
    return current() && openRoomCanPost(_access);
}

QVariantMap ServerForumModel::roomMap() const
{
    return forumRoomToMap(_room);
}

// "loading" lasts only until the first outcome, good or bad. A refresh resets neither the result
// nor the error, so the present list or error stays on screen until the new reply. An error hides
// threads that are still held.
QString ServerForumModel::phase() const
{
    if (!_haveResult)
        return QStringLiteral("loading");
    if (!_error.isEmpty())
        return QStringLiteral("error");
    return _shown.empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

// A room without a server sends an explicit null "server_id" instead of leaving the field out.
Json ServerForumModel::scope() const
{
    Json fields = Json::object();
    fields["server_id"] = _room.serverId ? Json(*_room.serverId) : Json(nullptr);
    fields["channel_id"] = _room.id;
    return fields;
}

void ServerForumModel::open()
{
    // Without an access nothing is marked, so `open` can be called again once a controller is set.
    // The pins below must be taken before the first `current()`, which compares against them.
    if (_opened || !_access.memberId)
        return;
    _opened = true;
    _owner = _access.memberId().value_or(0);
    _revision = _access.sessionGeneration();
    if (const std::optional<ForumRoomRef> room = _access.openRoom())
        _room = *room;
    // The first page loads at the first moment the forum is current (at once, normally).
    const auto startWhenCurrent = [this] {
        // Runs now and again at each change heard of. `_started` keeps it to one first load, and
        // `refresh` sets it too, so a late change cannot start a second one.
        if (!_started && current()) {
            _started = true;
            startDetached(loadFirst(++_dataSerial));
        }
    };
    if (_access.watch)
        _access.watch(this, [this, startWhenCurrent] {
            startWhenCurrent();
            emit changed();
        });
    startWhenCurrent();
    emit changed();
}

void ServerForumModel::dispose()
{
    _mounted = false;
    emit changed();
}

// Outdates both kinds of load: the generation drops an older page still on its way, the serial
// drops an earlier first page. The dropped older page returns without touching `_loadingOlder`, so
// the flag is reset here, or `next` would stay refused.
void ServerForumModel::refresh()
{
    if (!current())
        return;
    ++_generation;
    _loadingOlder = false;
    _started = true;
    startDetached(loadFirst(++_dataSerial));
    emit changed();
}

// The serial names this load. If a refresh raises it from 1 to 2 while load 1 waits, the reply of
// load 1 finds 2 and is dropped, in whichever order the two arrive.
QCoro::Task<void> ServerForumModel::loadFirst(int serial)
{
    // The model may be destroyed during the wait, so `self` is tested before any member is touched
    // afterwards.
    const QPointer<ServerForumModel> self(this);
    const auto valid = [self] { return self && self->current(); };
    Json reply;
    std::exception_ptr failure;
    try {
        reply = co_await _access.action(_owner, valid, QStringLiteral("server_forum_threads"), scope());
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the newest load counts, and nothing once the member, the session or the room moved.
    if (!self || !self->current() || self->_dataSerial != serial)
        co_return;
    // The threads held are left as they are. The error shows over them until a later load succeeds
    // and `show` clears it.
    if (failure) {
        _haveResult = true;
        _error = forumFailureText(failure);
        emit changed();
        co_return;
    }
    show(qv::models::mapList(field(reply, "threads")), qvBool(field(reply, "has_more")));
}

void ServerForumModel::show(std::vector<Json> threads, bool hasMore)
{
    _haveResult = true;
    _error.clear();
    _shown = std::move(threads);
    _hasMore = hasMore;
    _threads->show(_shown, _access);
    emit changed();
}

void ServerForumModel::next()
{
    if (_loadingOlder || !current() || _shown.empty())
        return;
    // The list is passed by value: a first page arriving during the wait may replace `_shown`, but
    // the older page must be appended to the list whose last id was asked for.
    startDetached(loadOlder(_shown));
}

QCoro::Task<void> ServerForumModel::loadOlder(std::vector<Json> shown)
{
    const QPointer<ServerForumModel> self(this);
    // Only a refresh raises the generation, so a first page arriving meanwhile does not cancel
    // this load. If `next` is called just after a refresh, this load takes the new generation, and
    // whichever reply comes last decides the list, unless the older page came first and raised the
    // serial.
    const int generation = _generation;
    _loadingOlder = true;
    emit changed();
    Json fields = scope();
    // The page continues below the last thread shown. `back()` needs a non-empty list, which
    // `next` has checked.
    fields["before_id"] = qvInt(field(shown.back(), "id"));
    const auto valid = [self] { return self && self->current(); };
    Json reply;
    std::exception_ptr failure;
    try {
        reply = co_await _access.action(_owner, valid, QStringLiteral("server_forum_threads"), fields);
    } catch (...) {
        failure = std::current_exception();
    }
    // A refresh since then has already dropped this page (and reset the flag).
    if (!self || !self->current() || self->_generation != generation)
        co_return;
    _loadingOlder = false;
    // A failed older page is only a notice: `_error` stays empty, so the list is not replaced by
    // the error phase, and `next` may be tried again.
    if (failure) {
        emit changed();
        emit notice(forumFailureText(failure));
        co_return;
    }
    for (Json& thread : qv::models::mapList(field(reply, "threads")))
        shown.push_back(std::move(thread));
    // The older page is now what the content shows, even over a first page still on its way.
    ++_dataSerial;
    show(std::move(shown), qvBool(field(reply, "has_more")));
}

void ServerForumModel::openThread(qint64 id)
{
    if (current() && id > 0)
        emit threadRequested(id);
}

// The thread may have gained replies or been deleted while it was open. The reload brings the
// first page only, so older pages fetched before must be asked for again.
void ServerForumModel::threadClosed()
{
    if (current())
        refresh();
}

void ServerForumModel::create()
{
    if (canCreate())
        emit editorRequested();
}

// An invalid or null reply means nothing was saved, and the list is left alone. Otherwise the list
// is reloaded, and a "thread_id" above 0 opens the new thread at once.
void ServerForumModel::editorClosed(const QVariant& reply)
{
    const QVariantMap map = reply.toMap();
    if (!reply.isValid() || reply.isNull() || !current())
        return;
    refresh();
    const qint64 created = qvInt(variantToJson(map.value(QStringLiteral("thread_id"))));
    if (created > 0)
        openThread(created);
}

// --- thread view

ForumThreadModel::ForumThreadModel(QObject* parent) : QObject(parent), _postRows(new ForumPostListModel(this)) {}

ForumThreadModel::ForumThreadModel(ForumAccess access, ForumRoomRef room, qint64 threadId, QObject* parent)
    : QObject(parent), _access(std::move(access)), _postRows(new ForumPostListModel(this)), _room(std::move(room)),
      _threadId(threadId)
{
}

ForumThreadModel::~ForumThreadModel() = default;

void ForumThreadModel::setController(QObject* controller)
{
    if (_controller == controller || _started)
        return;
    _controller = controller;
    _access = ForumAccess::over(qobject_cast<AppController*>(controller));
    emit changed();
}

QVariantMap ForumThreadModel::roomMap() const
{
    return forumRoomToMap(_room);
}

// Frozen after the start, like the thread id and the controller: `scope` and `current` read the
// room afresh for each request, so a change would send later requests elsewhere than the first.
void ForumThreadModel::setRoomMap(const QVariantMap& room)
{
    if (_started)
        return;
    _room = forumRoomFromMap(room);
    emit changed();
}

void ForumThreadModel::setThreadId(qint64 id)
{
    if (_started || id == _threadId)
        return;
    _threadId = id;
    emit changed();
}

bool ForumThreadModel::current() const
{
    if (!_started || !_access.memberId)
        return false;
    return forumScopeCurrent(_mounted, _access.memberId(), _access.sessionGeneration(), _access.openRoom(), _room, _owner,
                             _revision);
}

bool ForumThreadModel::canPost() const
{
    return current() && openRoomCanPost(_access);
}

// Takes posting right in the room open now, the "can_edit" mark received with the thread, and the
// pinned member as its author. Managing messages does not let a member edit another's subject.
bool ForumThreadModel::canEdit() const
{
    return canPost() && _thread && forumExactlyTrue(*_thread, "can_edit") && qvInt(field(*_thread, "user_id")) == _owner;
}

// Unlike editing, this does not ask for posting right: authors may delete their thread in a room
// where they can no longer write, provided it came marked "can_delete".
bool ForumThreadModel::canDelete() const
{
    if (!current() || !_thread || !forumExactlyTrue(*_thread, "can_delete"))
        return false;
    if (qvInt(field(*_thread, "user_id")) == _owner)
        return true;
    // Another member's thread: unless the room's permissions say the member manages no messages.
    const std::optional<ForumRoomRef> open = _access.openRoom();
    // Only a key that is present can refuse. With no permissions object or no such key,
    // "can_delete" decides alone; true allows, while false, null or the number 1 refuses, since
    // only a JSON boolean counts.
    const Json permissions = open ? open->permissions : Json::object();
    const Json& manage = field(permissions, "can_manage_messages");
    return !permissions.is_object() || !permissions.contains("can_manage_messages") || (manage.is_boolean() && manage.get<bool>());
}

QVariantMap ForumThreadModel::subject() const
{
    if (!_thread)
        return {};
    const QList<QVariant> author = forumAuthorValues(*_thread, _access);
    return {{QStringLiteral("title"), textOf(*_thread, "title")},
            {QStringLiteral("content"), textOf(*_thread, "content")},
            {QStringLiteral("key"), QStringLiteral("forum-subject-%1").arg(qvInt(field(*_thread, "id")))},
            {QStringLiteral("author"), author.at(0)},
            {QStringLiteral("profileColor"), author.at(1)},
            {QStringLiteral("userId"), author.at(2)},
            {QStringLiteral("avatar"), author.at(3)},
            {QStringLiteral("date"), author.at(4)}};
}

// The comparison comes after the cut: with the field at its limit, one more character at the end
// cuts back to the same text and nothing is emitted.
void ForumThreadModel::setReplyText(const QString& text)
{
    const QString held = qv::cutCodePoints(text, forumContentLimit);
    if (held == _replyText)
        return;
    _replyText = held;
    emit replyTextChanged();
}

QString ForumThreadModel::deleteQuestion() const
{
    if (!canDelete())
        return QStringLiteral(QV_TR_KEY("Votre accès au sujet a changé. Fermez cette fenêtre."));
    // The screen puts the thread's title ("Sujet" when none) in place of {title}.
    return QStringLiteral(QV_TR_KEY("« {title} » et toutes ses réponses seront définitivement supprimés."));
}

Json ForumThreadModel::scope() const
{
    Json fields = Json::object();
    fields["server_id"] = _room.serverId ? Json(*_room.serverId) : Json(nullptr);
    fields["channel_id"] = _room.id;
    fields["thread_id"] = _threadId;
    return fields;
}

// Without an access or a signed-in member, the pin is 0.
void ForumThreadModel::takeAccount()
{
    _owner = _access.memberId ? _access.memberId().value_or(0) : 0;
    _revision = _access.sessionGeneration ? _access.sessionGeneration() : 0;
}

// `_started` and the pins come before `load`, which does nothing while `current()` is false. The
// watcher only passes changes on: unlike the forum list, it does not retry the first load.
void ForumThreadModel::start()
{
    if (_started)
        return;
    _started = true;
    takeAccount();
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
    load(false);
    emit changed();
}

void ForumThreadModel::dispose()
{
    _mounted = false;
    emit changed();
}

void ForumThreadModel::load(bool more)
{
    // `_loading` is not among the guards, so a second full load may overlap the first; the
    // generation in `loadNow` then drops the earlier reply.
    if (!current() || _loadingMore || _sending || _deleting)
        return;
    startDetached(loadNow(more));
}

QCoro::Task<void> ForumThreadModel::loadNow(bool more)
{
    const QPointer<ForumThreadModel> self(this);
    // Only a full load opens a new generation. A further page joins the present one, so a later
    // full load makes its reply void.
    if (!more)
        ++_generation;
    const int generation = _generation;
    _error.clear();
    (more ? _loadingMore : _loading) = true;
    emit changed();
    Json fields = scope();
    if (more)
        fields["after_id"] = _afterId;
    const auto valid = [self] { return self && self->current(); };
    Json reply;
    std::exception_ptr failure;
    try {
        reply = co_await _access.action(_owner, valid, QStringLiteral("server_forum_posts"), fields);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->current() || self->_generation != generation)
        co_return;
    if (failure) {
        _error = forumFailureText(failure);
    } else {
        // Cleared only once the new page is here: the old replies stay readable during a reload
        // and after one that failed.
        if (!more)
            _posts.clear();
        merge(reply, true);
    }
    _loading = false;
    _loadingMore = false;
    showPosts();
}

// Adds a reply to what is held. A reply without a "thread" object keeps the present one, so a bare
// list of posts can be merged too. `cursor` tells whether these posts continue the page sequence.
void ForumThreadModel::merge(const Json& reply, bool cursor)
{
    const Json& thread = field(reply, "thread");
    if (thread.is_object())
        _thread = thread;
    const std::vector<Json> incoming = qv::models::mapList(field(reply, "posts"));
    _posts = mergeForumPosts(_posts, incoming);
    // A reply fetched out of sequence must not move the cursor. With `_afterId` at 40 and new
    // reply 95 merged alone, a cursor of 95 would make the next page skip replies 41 to 94.
    if (cursor) {
        _afterId = qvInt(field(reply, "last_post_id"));
        // When "last_post_id" reads as 0, the last post received marks the place instead.
        if (_afterId == 0 && !incoming.empty())
            _afterId = qvInt(field(incoming.back(), "id"));
        _hasMore = qvBool(field(reply, "has_more"));
    }
}

void ForumThreadModel::showPosts()
{
    _postRows->show(_posts, _access);
    emit changed();
}

void ForumThreadModel::send()
{
    if (_sending || _loadingMore || !canPost() || _replyText.trimmed().isEmpty())
        return;
    startDetached(sendNow());
}

QCoro::Task<void> ForumThreadModel::sendNow()
{
    const QPointer<ForumThreadModel> self(this);
    // Kept to compare after the wait: the field is emptied only if it still holds the text that
    // was sent, so words typed meanwhile are not lost.
    const QString typed = _replyText;
    _sending = true;
    _error.clear();
    emit changed();
    Json fields = scope();
    fields["content"] = qv::toStd(typed.trimmed());
    // The answer is merged as the page after this cursor, which is why that merge may move the
    // cursor on.
    fields["after_id"] = _afterId;
    // Publishing needs posting right throughout; the read that may follow needs only the same
    // member, session and room.
    const auto mayPost = [self] { return self && self->canPost(); };
    const auto valid = [self] { return self && self->current(); };
    try {
        const Json reply = co_await _access.action(_owner, mayPost, QStringLiteral("create_server_forum_post"), fields);
        if (!self || !self->current())
            co_return;
        if (_replyText == typed) {
            _replyText.clear();
            emit replyTextChanged();
            emit replyCleared();
        }
        merge(reply, true);
        const qint64 postId = qvInt(field(reply, "post_id"));
        const Json& post = field(reply, "post");
        // The post returned is used only when its id matches "post_id". It is wrapped as a
        // one-post reply so that `merge` can take it, without moving the cursor.
        if (post.is_object() && postId > 0 && qvInt(field(post, "id")) == postId) {
            Json single = Json::object();
            single["posts"] = Json::array({post});
            merge(single, false);
        }
        showPosts();
        emit bottomRequested();
        const bool held = std::any_of(_posts.begin(), _posts.end(),
                                      [postId](const Json& entry) { return qvInt(field(entry, "id")) == postId; });
        if (postId > 0 && !held) {
            // Accepted but not in the reply: the single page that starts at the new reply.
            Json page = scope();
            // Pages start after the given id, so 94 is sent to have reply 95 come first.
            page["after_id"] = postId - 1;
            // Has its own handler because the reply is already published: a failed read here must
            // not be shown as a failed send, which would invite the member to post it twice.
            try {
                const Json followUp = co_await _access.action(_owner, valid, QStringLiteral("server_forum_posts"), page);
                if (self && self->current()) {
                    merge(followUp, false);
                    showPosts();
                    emit bottomRequested();
                }
            } catch (...) {
                if (self && self->current())
                    _error = QStringLiteral(QV_TR_KEY("Réponse publiée. Actualisez pour la retrouver."));
            }
        }
    } catch (...) {
        if (self && self->current())
            _error = forumFailureText(std::current_exception());
    }
    if (!self || !self->current())
        co_return;
    // Released only after the extra read as well, so loading, editing and deleting stay refused
    // until the replies have settled.
    _sending = false;
    emit changed();
}

void ForumThreadModel::edit()
{
    if (canEdit() && !_sending && !_loadingMore && !_deleting)
        emit editorRequested();
}

void ForumThreadModel::editorClosed(const QVariant& reply)
{
    if (!reply.isValid() || reply.isNull() || !current())
        return;
    const Json answer = variantToJson(reply);
    const Json& thread = field(answer, "thread");
    // An answer carrying the thread replaces the subject in place and leaves the replies and the
    // cursor alone. Without one, everything is loaded again from the first page.
    if (thread.is_object()) {
        _thread = thread;
        emit changed();
    } else {
        load(false);
    }
}

void ForumThreadModel::remove()
{
    if (canDelete() && !_sending && !_loadingMore && !_deleting)
        emit deleteRequested();
}

// The rights are checked again because they may have changed while the question was on screen.
void ForumThreadModel::deleteConfirmed()
{
    if (!canDelete() || _sending || _loadingMore || _deleting)
        return;
    startDetached(deleteNow());
}

QCoro::Task<void> ForumThreadModel::deleteNow()
{
    const QPointer<ForumThreadModel> self(this);
    _deleting = true;
    _error.clear();
    emit changed();
    const auto mayDelete = [self] { return self && self->canDelete(); };
    try {
        co_await _access.action(_owner, mayDelete, QStringLiteral("delete_server_forum_thread"), scope());
        if (self && self->current())
            emit closeRequested();
    } catch (...) {
        if (self && self->current())
            _error = forumFailureText(std::current_exception());
    }
    // Tested afresh after the signal: whoever handled `closeRequested` may already have disposed
    // of this model or destroyed it.
    if (!self || !self->current())
        co_return;
    _deleting = false;
    emit changed();
}

// --- subject editor

ForumSubjectEditorModel::ForumSubjectEditorModel(QObject* parent) : QObject(parent) {}

ForumSubjectEditorModel::~ForumSubjectEditorModel() = default;

// The opener arrives as a plain QObject and must also inherit ForumEditorOpener. The result is
// null when it does not, when none was set, and once it is destroyed.
ForumEditorOpener* ForumSubjectEditorModel::openerInterface() const
{
    return dynamic_cast<ForumEditorOpener*>(_openerObject.data());
}

// Copies the opener's text once. Its later changes only repeat `changed` and do not overwrite what
// the member has typed. The connection is made by name because QObject itself declares no such
// signal, so an opener must have a `changed()` of its own.
void ForumSubjectEditorModel::setOpener(QObject* opener)
{
    if (_openerObject == opener)
        return;
    _openerObject = opener;
    ForumEditorOpener* source = openerInterface();
    const std::optional<Json> thread = source ? source->editorThread() : std::nullopt;
    // A thread given by the opener means its text is being edited; none means a new subject with
    // empty fields. `saveNow` picks its action from this.
    _editing = thread.has_value();
    _title = thread ? textOf(*thread, "title") : QString();
    _content = thread ? textOf(*thread, "content") : QString();
    // The opener notifies on every change of the application: a lost permission shows at once.
    if (opener)
        connect(opener, SIGNAL(changed()), this, SIGNAL(changed()));
    emit changed();
}

// An opener that is gone counts as a refusal, so the editor cannot save without one.
bool ForumSubjectEditorModel::allowed() const
{
    const ForumEditorOpener* source = openerInterface();
    return source && source->editorMayContinue();
}

void ForumSubjectEditorModel::setTitle(const QString& title)
{
    const QString held = qv::cutCodePoints(title, forumTitleLimit);
    if (held == _title)
        return;
    _title = held;
    emit changed();
}

void ForumSubjectEditorModel::setContent(const QString& content)
{
    const QString held = qv::cutCodePoints(content, forumContentLimit);
    if (held == _content)
        return;
    _content = held;
    emit changed();
}

// Counts code points, the unit `setTitle` cuts by. An emoji stored as two UTF-16 units counts as 1
// here but as 2 in `QString::size()`.
int ForumSubjectEditorModel::titleLength() const
{
    return int(qv::codePointCount(_title));
}

int ForumSubjectEditorModel::contentLength() const
{
    return int(qv::codePointCount(_content));
}

void ForumSubjectEditorModel::save()
{
    if (_saving)
        return;
    // Comes before the check of the text: a member who lost access is told to close the editor
    // rather than to complete a text that cannot be sent.
    if (!allowed()) {
        _error = QStringLiteral(QV_TR_KEY("Votre accès au sujet a changé. Fermez cet éditeur."));
        emit changed();
        return;
    }
    if (!forumSubjectComplete(_title, _content)) {
        _error = QStringLiteral(QV_TR_KEY("Ajoutez un titre (au moins 2 caractères) et un message."));
        emit changed();
        return;
    }
    startDetached(saveNow());
}

QCoro::Task<void> ForumSubjectEditorModel::saveNow()
{
    const QPointer<ForumSubjectEditorModel> self(this);
    // Used below without a null test: `save` has just seen `allowed()` pass, which needs a living
    // opener. Scope, owner and access are all taken from it before the wait.
    ForumEditorOpener* source = openerInterface();
    const QPointer<QObject> openerObject = _openerObject;
    _saving = true;
    _error.clear();
    emit changed();
    Json fields = source->editorScope();
    fields["title"] = qv::toStd(_title.trimmed());
    fields["content"] = qv::toStd(_content.trimmed());
    const QString action = _editing ? QStringLiteral("update_server_forum_thread") : QStringLiteral("create_server_forum_thread");
    const auto mayContinue = [self] { return self && self->allowed(); };
    // The access is the opener's; a copy keeps it whatever happens to the opener during the wait.
    const ForumAccess access = source->editorAccess();
    try {
        const Json reply = co_await access.action(source->editorOwner(), mayContinue, action, fields);
        // This path leaves `_saving` set, so a second press cannot send the subject again while
        // the dialog closes. If the access was lost meanwhile, no result is given and the flag is
        // released below.
        if (self && self->_open && self->allowed()) {
            emit finished(jsonToVariant(reply));
            co_return;
        }
    } catch (...) {
        if (self && self->_open)
            _error = forumFailureText(std::current_exception());
    }
    if (!self || !self->_open)
        co_return;
    _saving = false;
    emit changed();
}

} // namespace qv::communities
