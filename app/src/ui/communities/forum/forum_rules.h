#pragma once
// The rules the forum screens share: whether a forum screen still belongs to the open room, member and
// session; the date line of a thread or a reply; the subject check; how replies of several pages fold into
// one list; and the text of a failure.
#include "core/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace qv::communities {

// A room as the forum screens compare it: the forum channel they were opened for, or the room open now.
struct ForumRoomRef
{
    qint64 id = 0;
    QString type;
    std::optional<qint64> serverId;
    QString name;
    bool canPostForum = false;
    Json permissions = Json::object();
};

// True only while the screen is mounted for a signed-in owner who is still the member signed in, the
// session generation is the one it started with, and the room open now is the same channel (id, type and
// server).
bool forumScopeCurrent(bool mounted, std::optional<qint64> memberNow, qint64 generationNow,
                       const std::optional<ForumRoomRef>& openRoom, const ForumRoomRef& room, qint64 owner, qint64 revision);

// A creation time as "dd/MM/yyyy · HH:mm" in local time; a time without a zone is UTC. Empty for anything
// that is no date and time.
QString forumDate(const Json& value);

// The subject's lower limits: a trimmed title of at least 2 code points and a first message not blank.
bool forumSubjectComplete(const QString& title, const QString& content);

// Thread and reply fields that count only as exactly the boolean true ("can_edit", "can_delete").
bool forumExactlyTrue(const Json& map, const char* key);

// Folds `incoming` into `held`: one entry per id (read leniently, none as 0), an incoming entry replacing a
// held one and a later one an earlier, sorted by id.
std::vector<Json> mergeForumPosts(const std::vector<Json>& held, const std::vector<Json>& incoming);

// The failure as the forum shows it: the server client's French message, else "Impossible de joindre le
// forum. Réessayez.".
QString forumFailureText(std::exception_ptr failure);

extern const QString forumUnreachable;
// The longest title and message (first message or reply) a box holds, in code points.
inline constexpr qsizetype forumTitleLimit = 120;
inline constexpr qsizetype forumContentLimit = 12000;

} // namespace qv::communities
