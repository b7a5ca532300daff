/*
 * Decides what the room views show from the rooms, voice channels and directory entries passed in;
 * no function here keeps state between calls. Rooms arrive as QvRoom, while voice channels and
 * members are raw JSON read field by field. The directory filters share membersWhere, which tests
 * each entry's relationship text. Fixed display texts are returned as French translation keys, so
 * a changed wording also changes the key its translations are found by.
 */
#include "ui/rooms/room_rules.h"

#include "core/text_cut.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

#include <algorithm>

namespace qv::rooms {

namespace {

// The comparison is exact, case included: "Vocal-1" would not count as official.
bool isOfficialSlug(const QString& slug)
{
    return slug == u"vocal-1" || slug == u"vocal-2" || slug == u"inactive";
}

using qv::models::textOf;

QString relationshipOf(const Json& member)
{
    return textOf(member, "relationship");
}

// Copies the entries that pass, in directory order. The is_object() test runs before `keep`, so a
// null or a bare string is dropped even by a filter that accepts nearly everything, as
// groupCandidates does.
std::vector<Json> membersWhere(const std::vector<Json>& directory, auto keep)
{
    std::vector<Json> kept;
    std::copy_if(directory.begin(), directory.end(), std::back_inserter(kept),
                 [&keep](const Json& member) { return member.is_object() && keep(relationshipOf(member)); });
    return kept;
}

} // namespace

// The 3 is written out here and in publicRoomCreateTooltip: a change of roomCreationLimit needs
// both texts changed with it.
const QString roomLimitNotice =
    QStringLiteral(QV_TR_KEY("Limite de 3 salons créés atteinte. Supprimez un de vos salons pour en créer un autre."));
const QString groupInputNotice = QStringLiteral(QV_TR_KEY("Indiquez le nom et au moins un membre."));

RoomSections sortIntoSections(const std::vector<QvRoom>& publicRooms, const std::vector<Json>& voiceChannels)
{
    RoomSections sections;
    for (const QvRoom& room : publicRooms) {
        if (room.isDefault())
            sections.officialRooms.push_back(room);
        else if (!room.isWhitelist())
            sections.publicRooms.push_back(room);
    }
    // A pass of its own, not a third branch above: a default room that is also whitelist is listed
    // twice, under the official rooms and under the private ones.
    for (const QvRoom& room : publicRooms) {
        if (room.isWhitelist())
            sections.privateRooms.push_back(room);
    }
    for (const Json& channel : voiceChannels) {
        const QString slug = textOf(channel, "slug");
        // The slug is tested before the is_official flag, so "vocal-1" is listed as official even
        // when its record lacks the flag.
        if (isOfficialSlug(slug)) {
            sections.officialVoice.push_back(channel);
            continue;
        }
        // An official channel under another slug belongs to no section.
        if (qvBool(qv::models::field(channel, "is_official")))
            continue;
        if (textOf(channel, "access_mode") == u"whitelist")
            sections.privateVoice.push_back(channel);
        else
            sections.voiceRooms.push_back(channel);
    }
    return sections;
}

bool nothingToList(const RoomSections& sections, const std::vector<Json>& voiceChannels)
{
    return sections.officialRooms.empty() && sections.publicRooms.empty() && sections.privateRooms.empty()
        && voiceChannels.empty();
}

bool initiallyExpanded(Section section)
{
    return section == Section::officialRooms || section == Section::officialVoice;
}

const QString& sectionTitle(Section section)
{
    // Indexed by the enum's value, so the titles must stay in the order of Section. The array is
    // static because the function returns a reference into it.
    static const QString titles[sectionCount] = {
        QStringLiteral(QV_TR_KEY("Salons officiels")), QStringLiteral(QV_TR_KEY("Vocaux officiels")), QStringLiteral(QV_TR_KEY("Salons publics")),
        QStringLiteral(QV_TR_KEY("Salons vocaux")), QStringLiteral(QV_TR_KEY("Salons privés"))};
    return titles[static_cast<int>(section)];
}

QList<qint64> reorderedIds(QList<qint64> ids, int oldIndex, int newIndex)
{
    // newIndex may equal the size: that is a drop after the last row.
    if (oldIndex < 0 || oldIndex >= ids.size() || newIndex < 0 || newIndex > ids.size())
        return ids;
    const qint64 moved = ids.takeAt(oldIndex);
    // With ids 10, 20, 30, 40, a move from 0 to 3 takes 10 out and inserts it at 2, giving 20, 30,
    // 10, 40. A move from 3 to 1 inserts at 1 unchanged, giving 10, 40, 20, 30.
    ids.insert(oldIndex < newIndex ? newIndex - 1 : newIndex, moved);
    return ids;
}

bool roomLimitReached(qint64 createdCount)
{
    return createdCount >= roomCreationLimit;
}

QString publicRoomCreateTooltip(qint64 createdCount)
{
    return roomLimitReached(createdCount) ? QStringLiteral(QV_TR_KEY("Limite de 3 salons créés atteinte"))
                                          : QStringLiteral(QV_TR_KEY("Créer un salon public"));
}

bool canCreateOfficial(const std::optional<QvUser>& user)
{
    return user && user->isAdmin();
}

QString emptyStateText(const QString& status, bool refreshing)
{
    if (!status.isEmpty())
        return status;
    return refreshing ? QStringLiteral(QV_TR_KEY("Chargement des discussions…")) : QStringLiteral(QV_TR_KEY("Aucun salon accessible pour le moment."));
}

QString counterText(qint64 count)
{
    return count > 0 ? QString::number(count) : QString();
}

// WebRoomListModel::deleteChannel dereferences serverId() on the strength of this check, so the
// has_value() test must stay part of it.
bool serverChannelActionsOffered(const QvRoom& room)
{
    return room.serverId().has_value() && room.canManage();
}

bool roomMenuShown(const QvRoom& room, std::optional<qint64> userId)
{
    if (room.serverId())
        return false;
    // Without a user id the creator is not compared, and only canManage() can show the menu.
    return room.canManage() || (userId && room.createdBy() == userId);
}

// The first match wins, so the order of the tests is the priority of the marks. A whitelist forum
// with no icon shows "forum", not "lock"; an icon made only of spaces is passed over as if there
// were none.
QString tileLeading(const QvRoom& room)
{
    if (room.isGroup() && room.avatarPath() && !room.avatarPath()->isEmpty())
        return QStringLiteral("avatar");
    if (room.isNsfw())
        return QStringLiteral("nsfw");
    if (room.icon() && !room.icon()->trimmed().isEmpty())
        return QStringLiteral("text");
    if (room.channelKind() == u"forum")
        return QStringLiteral("forum");
    if (room.channelKind() == u"announcement")
        return QStringLiteral("announcement");
    return room.isWhitelist() ? QStringLiteral("lock") : QStringLiteral("hash");
}

QString relationshipLabel(const QString& relationship)
{
    if (relationship == u"friends")
        return QStringLiteral(QV_TR_KEY("Ami"));
    if (relationship == u"incoming")
        return QStringLiteral(QV_TR_KEY("Demande d’ami reçue"));
    if (relationship == u"outgoing")
        return QStringLiteral(QV_TR_KEY("Demande envoyée"));
    if (relationship == u"blocked")
        return QStringLiteral(QV_TR_KEY("Bloqué"));
    if (relationship == u"blocked_by")
        return QStringLiteral(QV_TR_KEY("Indisponible"));
    // An empty or unknown relationship ends here too.
    return QStringLiteral(QV_TR_KEY("Membre Quorvane"));
}

FriendRequests friendRequests(const std::vector<Json>& directory)
{
    // The braces fill FriendRequests in field order: received first, then sent.
    return {membersWhere(directory, [](const QString& r) { return r == u"incoming"; }),
            membersWhere(directory, [](const QString& r) { return r == u"outgoing"; })};
}

std::vector<Json> friendsOf(const std::vector<Json>& directory)
{
    return membersWhere(directory, [](const QString& r) { return r == u"friends"; });
}

std::vector<Json> groupCandidates(const std::vector<Json>& directory)
{
    // This excludes instead of listing what is allowed, so members with no relationship or an
    // unknown one are offered as well.
    return membersWhere(directory, [](const QString& r) { return r != u"blocked" && r != u"blocked_by"; });
}

QString memberName(const Json& member)
{
    const QString name = textOf(member, "username");
    return name.isEmpty() ? QStringLiteral(QV_TR_KEY("Membre")) : name;
}

QString memberColor(const Json& member)
{
    const QString color = textOf(member, "profile_color");
    return color.isEmpty() ? QStringLiteral("#94a5ff") : color;
}

QString pageSubtitle(const QvRoom& room)
{
    // The trim serves the test only: the preview is returned with its own spaces.
    if (room.lastMessage() && !room.lastMessage()->trimmed().isEmpty())
        return *room.lastMessage();
    return room.isGroup() ? QStringLiteral(QV_TR_KEY("Groupe")) : QStringLiteral(QV_TR_KEY("Discussion privée"));
}

QString navigationSubtitle(const QvRoom& room, const GroupCallPresence* groupCall)
{
    // A null groupCall means no call to show. A call passed for a room that is not a group is
    // ignored.
    if (room.isGroup() && groupCall)
        return groupCall->label();
    if (room.customStatus() && !room.customStatus()->trimmed().isEmpty())
        return *room.customStatus();
    if (room.lastMessage())
        return *room.lastMessage();
    return QStringLiteral(QV_TR_KEY("Conversation privée"));
}

bool groupInputAccepted(const QString& name, const QList<qint64>& memberIds)
{
    // Characters, not UTF-16 units: an emoji alone is one character.
    return qv::codePointCount(name.trimmed()) >= 2 && !memberIds.isEmpty();
}

} // namespace qv::rooms
