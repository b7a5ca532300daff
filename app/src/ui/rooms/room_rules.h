#pragma once
// The rules of the room list, the private messages page and the friend and group dialogs: which rooms go in
// which section, the order a drop gives, the creation limit and its texts, the relationship labels, the
// badges and the subtitles. Pure functions over the controller's lists, so the views only lay them out.
#include "core/json.h"
#include "models/group_call_presence.h"
#include "models/qv_room.h"
#include "models/qv_user.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qv::rooms {

// The five sections of the room list, always in this order.
enum class Section { officialRooms = 0, officialVoice = 1, publicRooms = 2, voiceRooms = 3, privateRooms = 4 };
inline constexpr int sectionCount = 5;

// The rows of each section, filtered from the controller's public rooms and voice channels.
struct RoomSections
{
    std::vector<QvRoom> officialRooms;
    std::vector<qv::Json> officialVoice;
    std::vector<QvRoom> publicRooms;
    std::vector<qv::Json> voiceRooms;
    // Whitelist rooms (default or not) first, then the whitelist voice rooms.
    std::vector<QvRoom> privateRooms;
    std::vector<qv::Json> privateVoice;
};

RoomSections sortIntoSections(const std::vector<QvRoom>& publicRooms, const std::vector<qv::Json>& voiceChannels);
// The empty state shows when no room of the three room sections is listed and there is no voice channel at
// all (an official voice channel that no section lists still counts).
bool nothingToList(const RoomSections& sections, const std::vector<qv::Json>& voiceChannels);
// Sections 1, 2 start expanded, the others collapsed.
bool initiallyExpanded(Section section);
// The section titles, the tooltips, the empty texts, the relationship labels and the fallback subtitles below
// are translation keys: the view-models translate them.
const QString& sectionTitle(Section section);

// The ids after a drop: the toolkit reports the new index counting the dragged row itself, so a move down
// lands at new index − 1. Indices out of range leave the order as it was.
QList<qint64> reorderedIds(QList<qint64> ids, int oldIndex, int newIndex);

// Creation of public rooms: three own non-default rooms at most.
inline constexpr qint64 roomCreationLimit = 3;
bool roomLimitReached(qint64 createdCount);
QString publicRoomCreateTooltip(qint64 createdCount);
extern const QString roomLimitNotice;
// The official creation buttons: only for a member whose role is exactly "admin".
bool canCreateOfficial(const std::optional<QvUser>& user);

// The text the empty state shows: the room-list status text, else the loading text while a refresh runs,
// else the empty text.
QString emptyStateText(const QString& status, bool refreshing);

// The unread badge's text: empty (no badge) for 0 or less, else the count in digits with no cap.
QString counterText(qint64 count);

// Server channel actions (right click or long press) exist only for a server channel the member manages.
bool serverChannelActionsOffered(const QvRoom& room);
// The room management menu of a tile: a room outside any server that the member manages or created.
bool roomMenuShown(const QvRoom& room, std::optional<qint64> userId);
// The leading mark of a public room tile: "nsfw", "text" (its icon text), "forum", "announcement", "lock",
// "hash"; "avatar" for a group with a picture.
QString tileLeading(const QvRoom& room);

// The label of a member directory relationship.
QString relationshipLabel(const QString& relationship);

// Pending friend requests, each group in directory order.
struct FriendRequests
{
    std::vector<qv::Json> received;
    std::vector<qv::Json> sent;
    bool any() const { return !received.empty() || !sent.empty(); }
};
FriendRequests friendRequests(const std::vector<qv::Json>& directory);
// The members the conversation dialog lists: friends only.
std::vector<qv::Json> friendsOf(const std::vector<qv::Json>& directory);
// The members the group dialog offers: everyone but "blocked" and "blocked_by".
std::vector<qv::Json> groupCandidates(const std::vector<qv::Json>& directory);
// A member entry's display defaults. The name is the username, or the key "Membre" when there is none (the
// view-model translates it).
QString memberName(const qv::Json& member);
QString memberColor(const qv::Json& member);

// The subtitle of a conversation card on the page: the preview unless blank, else "Groupe" or
// "Discussion privée".
QString pageSubtitle(const QvRoom& room);
// The subtitle of a row of the navigation pane: the group call label, else the custom status unless blank,
// else the preview when there is one (even blank), else "Conversation privée".
QString navigationSubtitle(const QvRoom& room, const GroupCallPresence* groupCall);

// The group dialog refuses a name shorter than 2 characters once trimmed, or no member.
bool groupInputAccepted(const QString& name, const QList<qint64>& memberIds);
extern const QString groupInputNotice;

} // namespace qv::rooms
