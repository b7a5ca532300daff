/*
 * Checks the plain functions that decide what the room list, the private page and the group dialog
 * show: sections, drop order, creation limits, labels and subtitles. Rooms, members and channels
 * are built in place from small JSON objects, passed to a function, and the result is compared
 * with ids or French texts. No backend, clock or view model is created here, so the tests share no
 * state and can run in any order.
 */
#include "fake_rooms_backend.h"

#include "ui/rooms/room_rules.h"

#include <gtest/gtest.h>

using namespace qv::rooms;
using qv::Json;
using qv::test::member;
using qv::test::privateRoom;
using qv::test::publicRoom;

namespace {

QList<qint64> idsOf(const std::vector<QvRoom>& rooms)
{
    QList<qint64> ids;
    for (const QvRoom& room : rooms)
        ids.push_back(room.id());
    return ids;
}

// Reads the id strictly: `at` throws for a row without one and `get` for one held as text, so rows
// given to it need a numeric id.
QList<qint64> idsOf(const std::vector<Json>& rows)
{
    QList<qint64> ids;
    for (const Json& row : rows)
        ids.push_back(row.at("id").get<qint64>());
    return ids;
}

TEST(RoomSectionsTest, RoomsAndVoiceChannelsGoToTheirSections)
{
    // The sections overlap: room 2 is expected under both the official and the private rooms, and
    // being either keeps a room out of the public ones. A creator, as on room 5, changes nothing.
    const std::vector<QvRoom> rooms = {
        publicRoom(1, {{"is_default", true}}),
        publicRoom(2, {{"is_default", 1}, {"access_mode", "whitelist"}}), // official and private
        publicRoom(3),
        publicRoom(4, {{"access_mode", "whitelist"}}),
        publicRoom(5, {{"created_by", 9}}),
    };
    // An official channel is known by its slug: 11 and 15 get there without the flag, and the
    // whitelist does not send 15 to the private ones. The text "0" must read as false, or 13 would
    // be hidden as 12 is.
    const std::vector<Json> voices = {
        {{"id", 10}, {"slug", "vocal-1"}, {"is_official", true}},
        {{"id", 11}, {"slug", "inactive"}},
        {{"id", 12}, {"slug", "quiz"}, {"is_official", "1"}}, // official under another slug: nowhere
        {{"id", 13}, {"slug", "jeux"}, {"is_official", "0"}},
        {{"id", 14}, {"slug", "staff"}, {"access_mode", "whitelist"}},
        {{"id", 15}, {"slug", "vocal-2"}, {"access_mode", "whitelist"}},
    };
    const RoomSections sections = sortIntoSections(rooms, voices);
    EXPECT_EQ(idsOf(sections.officialRooms), (QList<qint64>{1, 2}));
    EXPECT_EQ(idsOf(sections.publicRooms), (QList<qint64>{3, 5}));
    EXPECT_EQ(idsOf(sections.privateRooms), (QList<qint64>{2, 4}));
    EXPECT_EQ(idsOf(sections.officialVoice), (QList<qint64>{10, 11, 15}));
    EXPECT_EQ(idsOf(sections.voiceRooms), (QList<qint64>{13}));
    EXPECT_EQ(idsOf(sections.privateVoice), (QList<qint64>{14}));
    EXPECT_FALSE(nothingToList(sections, voices));

    // Only an official voice channel that no section shows: still not the empty state.
    const std::vector<Json> hidden = {{{"id", 12}, {"slug", "quiz"}, {"is_official", true}}};
    // The sections are empty here; it is the list of channels, passed beside them, that keeps the
    // answer false.
    EXPECT_FALSE(nothingToList(sortIntoSections({}, hidden), hidden));
    EXPECT_TRUE(nothingToList(sortIntoSections({}, {}), {}));

    EXPECT_TRUE(initiallyExpanded(Section::officialRooms));
    EXPECT_TRUE(initiallyExpanded(Section::officialVoice));
    EXPECT_FALSE(initiallyExpanded(Section::publicRooms));
    EXPECT_FALSE(initiallyExpanded(Section::voiceRooms));
    EXPECT_FALSE(initiallyExpanded(Section::privateRooms));
}

TEST(RoomReorderTest, DropsGiveTheSectionsNewOrder)
{
    struct Case
    {
        int oldIndex;
        // Counted as the gap the row is dropped into, before the row is taken out: with three rows
        // it runs from 0 to 3.
        int newIndex;
        QList<qint64> expected;
    };
    const QList<qint64> ids = {1, 2, 3};
    // Moving down loses one place once the row is out: 0 to 3 ends at index 2, 0 to 2 at index 1.
    // Moving up needs no such step. An index outside the list, here -1, 4 or an old index of 3,
    // gives the ids back unchanged.
    const Case cases[] = {
        {0, 3, {2, 3, 1}}, // first row onto position 3: the new index counts the dragged row
        {0, 2, {2, 1, 3}},
        {2, 0, {3, 1, 2}},
        {1, 1, {1, 2, 3}},
        {1, 2, {1, 2, 3}}, // just below itself: no move
        {-1, 1, {1, 2, 3}},
        {0, 4, {1, 2, 3}},
        {3, 0, {1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reorderedIds(ids, c.oldIndex, c.newIndex), c.expected) << c.oldIndex << "→" << c.newIndex;
}

TEST(RoomCreationTest, LimitTooltipAndOfficialRights)
{
    EXPECT_EQ(publicRoomCreateTooltip(0), u"Créer un salon public");
    EXPECT_EQ(publicRoomCreateTooltip(2), u"Créer un salon public");
    EXPECT_EQ(publicRoomCreateTooltip(3), u"Limite de 3 salons créés atteinte");
    EXPECT_EQ(publicRoomCreateTooltip(7), u"Limite de 3 salons créés atteinte");
    EXPECT_EQ(roomLimitNotice, u"Limite de 3 salons créés atteinte. Supprimez un de vos salons pour en créer un autre.");

    EXPECT_TRUE(canCreateOfficial(QvUser::fromJson({{"id", 1}, {"role", "admin"}})));
    EXPECT_FALSE(canCreateOfficial(QvUser::fromJson({{"id", 1}, {"role", "Admin"}})));
    EXPECT_FALSE(canCreateOfficial(QvUser::fromJson({{"id", 1}, {"role", "moderator"}})));
    EXPECT_FALSE(canCreateOfficial(std::nullopt));
}

TEST(RoomTileTest, CounterEmptyStateAndActions)
{
    // Zero and negative counts give an empty text, and large ones are written in full, without a
    // cap.
    EXPECT_EQ(counterText(0), QString());
    EXPECT_EQ(counterText(-3), QString());
    EXPECT_EQ(counterText(1), u"1");
    EXPECT_EQ(counterText(250), u"250");

    // A status text wins even while loading; the flag chooses between the other two texts when
    // there is none.
    EXPECT_EQ(emptyStateText(QStringLiteral("Serveur injoignable."), true), u"Serveur injoignable.");
    EXPECT_EQ(emptyStateText({}, true), u"Chargement des discussions…");
    EXPECT_EQ(emptyStateText({}, false), u"Aucun salon accessible pour le moment.");

    // Server channel actions need both a server and the right to manage it.
    EXPECT_FALSE(serverChannelActionsOffered(publicRoom(1, {{"can_manage", true}})));
    EXPECT_FALSE(serverChannelActionsOffered(publicRoom(1, {{"server_id", 4}})));
    EXPECT_TRUE(serverChannelActionsOffered(publicRoom(1, {{"server_id", 4}, {"can_manage", true}})));
    // The room menu: rooms outside servers that the member manages or created.
    EXPECT_TRUE(roomMenuShown(publicRoom(1, {{"created_by", 7}}), 7));
    EXPECT_FALSE(roomMenuShown(publicRoom(1, {{"created_by", 7}}), 8));
    // Managing the room is enough without a known user, while a server's room does not get this
    // menu even when managed.
    EXPECT_TRUE(roomMenuShown(publicRoom(1, {{"can_manage", true}}), std::nullopt));
    EXPECT_FALSE(roomMenuShown(publicRoom(1, {{"can_manage", true}, {"server_id", 2}}), 7));

    struct Leading
    {
        Json room;
        const char* expected;
    };
    // The rows run down the order of precedence: a group's picture, then nsfw, the icon, the
    // channel kind, the lock of a whitelist, and the hash when nothing else applies. An icon is
    // trimmed first, so one made of spaces gives way to the kind.
    const Leading leading[] = {
        {{{"is_group", true}, {"avatar_path", "uploads/a.png"}, {"is_nsfw", true}}, "avatar"},
        {{{"is_nsfw", true}, {"icon", "🎮"}}, "nsfw"},
        {{{"icon", " 🎮 "}, {"channel_kind", "forum"}}, "text"},
        {{{"icon", "  "}, {"channel_kind", "forum"}}, "forum"},
        {{{"channel_kind", "announcement"}, {"access_mode", "whitelist"}}, "announcement"},
        {{{"access_mode", "whitelist"}}, "lock"},
        {Json::object(), "hash"},
    };
    for (const Leading& c : leading)
        EXPECT_EQ(tileLeading(publicRoom(1, c.room)), QString::fromUtf8(c.expected)) << c.room.dump();
}

TEST(PrivatePageRulesTest, RelationshipLabelsAndRequests)
{
    // Matching is exact: an unknown, empty or capitalised value falls back to the neutral label.
    // The two directions of a block read differently.
    const std::pair<const char*, const char*> labels[] = {
        {"friends", "Ami"},          {"incoming", "Demande d’ami reçue"}, {"outgoing", "Demande envoyée"},
        {"blocked", "Bloqué"},       {"blocked_by", "Indisponible"},       {"stranger", "Membre Quorvane"},
        {"", "Membre Quorvane"},     {"Friends", "Membre Quorvane"},
    };
    for (const auto& [relationship, label] : labels)
        EXPECT_EQ(relationshipLabel(QString::fromUtf8(relationship)), QString::fromUtf8(label)) << relationship;

    // Member 8 has no relationship at all and must still be accepted as a row. For a group, just
    // the two kinds of block exclude someone: 4 and 6 drop out, while 7, 8 and the pending
    // requests remain.
    const std::vector<Json> directory = {member(1, "outgoing"), member(2, "friends"), member(3, "incoming"),
                                         member(4, "blocked"),  member(5, "outgoing"), member(6, "blocked_by"),
                                         member(7, "none"),     {{"id", 8}}};
    const FriendRequests requests = friendRequests(directory);
    EXPECT_EQ(idsOf(requests.received), (QList<qint64>{3}));
    EXPECT_EQ(idsOf(requests.sent), (QList<qint64>{1, 5}));
    EXPECT_FALSE(friendRequests({member(2, "friends")}).any());
    EXPECT_EQ(idsOf(friendsOf(directory)), (QList<qint64>{2}));
    EXPECT_EQ(idsOf(groupCandidates(directory)), (QList<qint64>{1, 2, 3, 5, 7, 8}));

    EXPECT_EQ(memberName(member(1, "friends")), u"Membre");
    EXPECT_EQ(memberColor(member(1, "friends")), u"#94a5ff");
    EXPECT_EQ(memberName(member(1, "friends", "lea")), u"lea");
}

TEST(PrivatePageRulesTest, SubtitlesOfPageAndPane)
{
    GroupCallPresence call;
    call.participants = {Json::object(), Json::object()};
    struct Case
    {
        Json room;
        bool inCall;
        const char* page;
        const char* pane;
    };
    // The page treats a blank message as none and falls back to the kind of conversation. The pane
    // puts a group call or a non-blank custom status before the last message, which it takes as it
    // is, spaces included.
    const Case cases[] = {
        {{{"last_message", "Salut"}}, false, "Salut", "Salut"},
        {{{"last_message", "   "}}, false, "Discussion privée", "   "},
        {{{"last_message", "   "}, {"is_group", true}}, false, "Groupe", "   "},
        {{{"last_message", "   "}, {"custom_status", "En vacances"}}, false, "Discussion privée", "En vacances"},
        {{{"custom_status", "  "}}, false, "Discussion privée", "Conversation privée"},
        {{{"is_group", true}, {"last_message", "On lance ?"}}, true, "On lance ?", "2 membres en appel"},
        // A call map entry for a one-to-one conversation is not a group call.
        {{{"last_message", "ok"}}, true, "ok", "ok"},
    };
    for (const Case& c : cases) {
        const QvRoom room = privateRoom(1, c.room);
        EXPECT_EQ(pageSubtitle(room), QString::fromUtf8(c.page)) << c.room.dump();
        EXPECT_EQ(navigationSubtitle(room, c.inCall ? &call : nullptr), QString::fromUtf8(c.pane)) << c.room.dump();
    }
}

TEST(GroupDialogRulesTest, NameAndMembersAreRequired)
{
    // The name is trimmed before it is counted: "  A  " has five characters but counts as one, and
    // two are needed. A good name is not enough without a member.
    EXPECT_FALSE(groupInputAccepted(QStringLiteral("A"), {1}));
    EXPECT_FALSE(groupInputAccepted(QStringLiteral("  A  "), {1}));
    EXPECT_FALSE(groupInputAccepted(QStringLiteral("🎮"), {1})); // one character, two UTF-16 units
    EXPECT_FALSE(groupInputAccepted(QStringLiteral("Ab"), {}));
    EXPECT_TRUE(groupInputAccepted(QStringLiteral(" Ab "), {1}));
}

} // namespace
