// The room tools' rules without a view: the options menu's entries by room, member and flags, the removal
// confirmations, the settings form built from the server's details, and the global search's filters.
#include "ui/conversations/room/room_tools_rules.h"

#include <gtest/gtest.h>

namespace qv::conversations {
namespace {

// Builds a room from its JSON map. The type is a separate argument because the map doesn't carry
// it, and the same id can exist under both types: the last test has a private room 3 and a public
// room 3.
QvRoom roomToolsRoom(Json map, const char* type)
{
    return QvRoom::fromJson(map, QString::fromLatin1(type));
}

// Keeps the entries' order, so a case that compares the joined values also pins the order in the
// menu, not just which entries are there.
QStringList valuesOf(const std::vector<RoomMenuEntry>& entries)
{
    QStringList values;
    for (const RoomMenuEntry& entry : entries)
        values << entry.value;
    return values;
}

// One row of the menu table: a room, the flags of the place where the menu is shown, and the
// outcome. The member isn't part of the row, since every row is judged for the same user.
struct MenuCase
{
    const char* name;
    Json room;
    const char* type;
    RoomMenuFlags flags;
    const char* expected; // entry values joined by spaces; "-" for no menu, "x" for the close button
};

// Walks the table and first checks the menu's shape, then its entries where the shape is a menu.
// Ownership is decided by comparing the room's created_by with the member's id, so a map without
// created_by counts as someone else's room.
TEST(RoomMenuRules, EntriesFollowTheRoomTheMemberAndTheFlags)
{
    // Id 7 matters: rows with created_by 7 are alice's own and get manage and delete, while
    // created_by 8 makes the group someone else's and gives leave instead.
    const QvUser alice = QvUser::fromJson(Json{{"id", 7}, {"username", "alice"}});
    // Left at its defaults, which stand for the room list: no tools, no call entries.
    RoomMenuFlags list;
    RoomMenuFlags header;
    header.tools = true;
    // Copied after tools is set, so this variant has the tools as well as the call entries.
    RoomMenuFlags headerWithCalls = header;
    headerWithCalls.startCall = true;
    RoomMenuFlags closeOnly;
    closeOnly.closeOnly = true;
    // The tools flag stays off here on purpose: compact alone has to bring the same six tool
    // entries as the header.
    RoomMenuFlags compact;
    compact.compact = true;
    const std::vector<MenuCase> cases = {
        {"public room of someone else, in the list", Json{{"id", 1}, {"name", "Général"}}, "public", list, "-"},
        {"same room in the header: tools, neither settings nor deletion", Json{{"id", 1}, {"name", "Général"}},
         "public", header, "mute pins media_library saved directory refresh"},
        {"compact counts as tools", Json{{"id", 1}, {"name", "Général"}}, "public", compact,
         "mute pins media_library saved directory refresh"},
        {"own public room in the list", Json{{"id", 2}, {"name", "Atelier"}, {"created_by", 7}}, "public", list,
         "manage delete"},
        {"one-to-one conversation in the list", Json{{"id", 3}, {"name", "bob"}}, "private", list, "close"},
        {"own group", Json{{"id", 4}, {"name", "Amis"}, {"is_group", true}, {"created_by", 7}}, "private", list,
         "manage close delete"},
        {"group of someone else", Json{{"id", 5}, {"name", "Club"}, {"is_group", true}, {"created_by", 8}},
         "private", list, "close leave"},
        {"private header with a call action", Json{{"id", 3}, {"name", "bob"}}, "private", headerWithCalls,
         "audio video mute pins media_library saved directory refresh close"},
        {"close-only instance", Json{{"id", 3}, {"name", "bob"}}, "private", closeOnly, "x"},
    };
    for (const MenuCase& c : cases) {
        // Adds the row's name to any failure inside the loop; without it, a failed expectation
        // would not say which room and flags were being tried.
        SCOPED_TRACE(c.name);
        const QvRoom room = roomToolsRoom(c.room, c.type);
        const RoomMenuShape shape = roomMenuShape(room, &alice, c.flags);
        // The two markers are handled before the general branch, otherwise "-" and "x" would be
        // compared with real entry values. For "-" the entry list must be empty too, so the shape
        // and the entries agree that there is nothing to show.
        if (QString::fromLatin1(c.expected) == u"-") {
            EXPECT_EQ(shape, RoomMenuShape::none);
            EXPECT_TRUE(roomMenuEntries(room, &alice, c.flags).empty());
        } else if (QString::fromLatin1(c.expected) == u"x") {
            EXPECT_EQ(shape, RoomMenuShape::closeButton);
        } else {
            EXPECT_EQ(shape, RoomMenuShape::menu);
            EXPECT_EQ(valuesOf(roomMenuEntries(room, &alice, c.flags)).join(u' '), QString::fromLatin1(c.expected));
        }
    }
}

// Checks entries by index, so the positions follow from the order pinned in the table above: audio
// 0, video 1, mute 2, four more tools and refresh up to 7, then manage 8, close 9 and delete 10.
TEST(RoomMenuRules, LabelsAndStatesOfTheEntries)
{
    const QvUser alice = QvUser::fromJson(Json{{"id", 7}, {"username", "alice"}});
    RoomMenuFlags flags;
    flags.tools = true;
    flags.startCall = true;
    flags.callActive = true;
    // Owned by alice and already muted: ownership brings manage and delete, and the muted state
    // turns the label of entry 2 into the one that switches notifications back on.
    const QvRoom group = roomToolsRoom(
        Json{{"id", 4}, {"name", "Amis"}, {"is_group", true}, {"created_by", 7}, {"notifications_muted", true}}, "private");
    const std::vector<RoomMenuEntry> entries = roomMenuEntries(group, &alice, flags);
    // An assertion that stops the test, because the lines below index up to 10 and reading past
    // the end of a vector is undefined behaviour.
    ASSERT_EQ(entries.size(), 11u);
    // A call under way: the call entries stay, disabled.
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_FALSE(entries[1].enabled);
    EXPECT_EQ(entries[2].label, "Réactiver les notifications");
    EXPECT_EQ(entries[8].label, "Paramètres du groupe");
    EXPECT_EQ(entries[10].label, "Supprimer le groupe");
    EXPECT_TRUE(entries[10].danger);
    // With the same flags, a public room gets no audio or video entry even though startCall is
    // set. Everything therefore moves up: mute is 0, manage is 6 and delete is 7.
    const QvRoom room = roomToolsRoom(Json{{"id", 2}, {"name", "Atelier"}, {"created_by", 7}}, "public");
    const std::vector<RoomMenuEntry> roomEntries = roomMenuEntries(room, &alice, flags);
    EXPECT_EQ(roomEntries[0].label, "Mettre en sourdine");
    EXPECT_EQ(roomEntries[6].label, "Paramètres du salon");
    EXPECT_EQ(roomEntries[7].label, "Supprimer le salon");
}

// The confirmation is looked up by the entry's value and returned as an optional: close, leave and
// delete have one, while an entry that removes nothing, such as mute, yields no value.
TEST(RoomMenuRules, EachRemovalHasItsConfirmation)
{
    const QvRoom group = roomToolsRoom(Json{{"id", 4}, {"name", "Amis"}, {"is_group", true}}, "private");
    const QvRoom direct = roomToolsRoom(Json{{"id", 3}, {"name", "bob"}}, "private");
    const QvRoom room = roomToolsRoom(Json{{"id", 2}, {"name", "Atelier"}}, "public");

    const RoomConfirmation closeGroup = *roomConfirmation(group, QStringLiteral("close"));
    EXPECT_EQ(closeGroup.title, "Fermer la conversation ?");
    EXPECT_TRUE(closeGroup.text.startsWith("Le groupe sera masqué uniquement pour vous, sans le quitter."));
    EXPECT_EQ(closeGroup.button, "Fermer la conversation");
    EXPECT_TRUE(closeGroup.close);
    // The same action on a one-to-one conversation has its own wording, since there is no group to
    // stay in.
    EXPECT_TRUE(roomConfirmation(direct, QStringLiteral("close"))->text.startsWith("La discussion sera masquée"));

    const RoomConfirmation leave = *roomConfirmation(group, QStringLiteral("leave"));
    EXPECT_EQ(leave.title, "Quitter le groupe ?");
    EXPECT_EQ(leave.button, "Quitter le groupe");
    EXPECT_TRUE(leave.leave);
    // The flags tell the caller which action was confirmed, so leaving must not also be marked as
    // closing.
    EXPECT_FALSE(leave.close);

    EXPECT_EQ(roomConfirmation(group, QStringLiteral("delete"))->title, "Supprimer le groupe ?");
    const RoomConfirmation deletion = *roomConfirmation(room, QStringLiteral("delete"));
    EXPECT_EQ(deletion.title, "Supprimer le salon ?");
    // The placeholder stays in the text and the room's name travels separately in the name field,
    // so the text alone is not ready to be displayed.
    EXPECT_EQ(deletion.text, "« {name} » et tous ses messages seront supprimés pour tous les membres. Cette action "
                             "est définitive.");
    EXPECT_EQ(deletion.name, "Atelier");
    EXPECT_EQ(deletion.button, "Supprimer");
    // A deletion is recognised by both flags being false.
    EXPECT_FALSE(deletion.close || deletion.leave);
    EXPECT_FALSE(roomConfirmation(room, QStringLiteral("mute")).has_value());
}

TEST(RoomSettingsRules, CandidatesAndSelectionFromTheDetailsAndTheDirectory)
{
    const QvRoom group = roomToolsRoom(Json{{"id", 4}, {"name", "Amis"}, {"is_group", true}}, "private");
    // Each entry tests one reason to keep or drop a candidate: alice is the creator, carla and dan
    // are blocked in one direction or the other, one has no id, and eve has no relationship field
    // at all, which does not exclude her.
    const std::vector<Json> directory = {
        Json{{"id", 7}, {"username", "alice"}, {"relationship", "self"}},
        Json{{"id", 8}, {"username", "bob"}, {"relationship", "friend"}},
        Json{{"id", 9}, {"username", "carla"}, {"relationship", "blocked"}},
        Json{{"id", 10}, {"username", "dan"}, {"relationship", "blocked_by"}},
        Json{{"username", "sans id"}},
        Json{{"id", 11}, {"username", "eve"}},
    };
    // The members disagree with the directory on purpose: carla is blocked there, bob has a newer
    // name here, and the last element is not an object and must be skipped.
    const Json details = {{"name", "Les amis"},
                          {"created_by", 7},
                          {"avatar_path", "uploads/g.png"},
                          {"members", Json::array({Json{{"id", 7}, {"username", "alice"}},
                                                   Json{{"id", 9}, {"username", "carla (membre)"}},
                                                   Json{{"id", 8}, {"username", "bob2"}}, "pas un membre"})}};
    // The directory leaves bob (8) and eve (11). The members are then merged in: alice is skipped
    // as creator, carla (9) is appended, and bob's map is replaced where it stands.
    const RoomSettingsValues values = roomSettingsFromDetails(group, details, directory);
    QStringList names;
    for (const Json& candidate : values.candidates)
        names << QString::fromStdString(candidate["username"].get<std::string>());
    // The creator and id 0 are gone; a blocked current member comes back from the members, at the end; a
    // member already listed keeps its place with the newer map.
    EXPECT_EQ(names, QStringList({"bob2", "eve", "carla (membre)"}));
    // The selection follows the order of the members in the details, not that of the candidates,
    // and leaves out the creator: 7, 9, 8 becomes 9, 8.
    EXPECT_EQ(values.selection, QList<qint64>({9, 8}));
    // The name in the details wins over the room's own "Amis"; further down, details without a
    // name fall back to the room's.
    EXPECT_EQ(values.name, "Les amis");
    EXPECT_EQ(values.avatarPath, QString("uploads/g.png"));
    // The details carry no access_mode, so the form starts from public.
    EXPECT_EQ(values.accessMode, "public");
    EXPECT_FALSE(values.official);

    const QvRoom official = roomToolsRoom(Json{{"id", 1}, {"name", "Général"}, {"is_default", true}}, "public");
    // For a default room the whitelist sent by the server is overridden, and the mode stays
    // public. The ordinary room below keeps its whitelist.
    const RoomSettingsValues fixed = roomSettingsFromDetails(official, Json{{"access_mode", "whitelist"}}, {});
    EXPECT_TRUE(fixed.official);
    EXPECT_EQ(fixed.accessMode, "public");
    EXPECT_EQ(fixed.name, "Général");
    const QvRoom room = roomToolsRoom(Json{{"id", 2}, {"name", "Atelier"}}, "public");
    EXPECT_EQ(roomSettingsFromDetails(room, Json{{"access_mode", "whitelist"}, {"default", false}}, {}).accessMode,
              "whitelist");
    EXPECT_EQ(roomNameLimit(group), 80);
    EXPECT_EQ(roomNameLimit(room), 40);
}

// Saving is allowed only when a load has succeeded once, no load or save is running, and the name
// is not empty. Spaces alone count as a name here, because this rule does not trim.
TEST(RoomSettingsRules, SavingNeedsALoadedFormAndAName)
{
    struct Case
    {
        bool loadedOnce, loading, saving;
        const char* name;
        bool enabled;
    };
    const Case cases[] = {
        {true, false, false, "Amis", true},  {true, false, false, "   ", true}, {true, false, false, "", false},
        {true, true, false, "Amis", false},  {true, false, true, "Amis", false},
        {false, false, false, "Amis", false}, // a first load failed: nothing was loaded to send
    };
    for (const Case& c : cases)
        EXPECT_EQ(roomSettingsSaveEnabled(c.loadedOnce, c.loading, c.saving, QString::fromUtf8(c.name)), c.enabled)
            << c.name << c.loadedOnce << c.loading << c.saving;
}

// Age is counted in whole elapsed days and compared with the limit, so an entry is dropped only
// once a full extra day has passed. Age 0 turns the filter off, and even an entry without a date
// is kept.
TEST(GlobalSearchRules, AgeFilterReadsServerTimesAsUtc)
{
    // A fixed clock keeps the boundary cases exact. The server's times have no zone marker: read
    // as local time five hours behind UTC, the entry of 30 April would be 7 days 19 hours old and
    // would wrongly pass the 7-day limit.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-05-08T10:00:00Z"), Qt::ISODate);
    struct Case
    {
        Json entry;
        int age;
        bool kept;
    };
    // With a filter on, a missing or unreadable date drops the entry, whereas a date in the future
    // gives a negative age and is kept.
    const Case cases[] = {
        {Json::object(), 0, true},
        {Json::object(), 7, false},
        {Json{{"created_at", "pas une date"}}, 30, false},
        {Json{{"created_at", "2024-05-01 10:00:00"}}, 7, true},   // exactly seven days
        {Json{{"created_at", "2024-05-01 09:59:59"}}, 7, true},   // seven days and a second: still 7 whole days
        {Json{{"created_at", "2024-04-30 10:00:00"}}, 7, false},  // eight days
        {Json{{"created_at", "2024-04-09 10:00:01"}}, 30, true},
        {Json{{"created_at", "2024-04-07 10:00:00"}}, 30, false}, // 31 days
        {Json{{"created_at", "2024-05-09 10:00:00"}}, 7, true},   // ahead of the clock
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchMatchesDate(c.entry, c.age, now), c.kept) << c.entry.dump() << " age " << c.age;
}

// Every filter starts from the same unfiltered answer, so switching kind or age needs no new
// search and never narrows an already narrowed result.
TEST(GlobalSearchRules, KindsNarrowTheHeldAnswer)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-05-08T10:00:00Z"), Qt::ISODate);
    // The two messages differ in attachment and age, so that kind and age can be told apart: one
    // is a day old without a file, the other is from March with one. The bare string among the
    // messages is skipped.
    const SearchResults held = searchResultsFromReply(Json{
        {"messages", Json::array({Json{{"body", "texte"}, {"created_at", "2024-05-07 10:00:00"}},
                                  Json{{"body", "fichier"}, {"has_attachment", true}, {"created_at", "2024-03-01 10:00:00"}},
                                  "pas un message"})},
        {"members", Json::array({Json{{"id", 8}, {"username", "bob"}}})},
        {"posts", Json::array({Json{{"title", "Club"}}})},
        {"gallery", Json::array({Json{{"caption", "Plage"}}})},
    });
    ASSERT_EQ(held.messages.size(), 2u);
    struct Case
    {
        const char* kind;
        int age;
        std::size_t messages, members, posts, gallery;
    };
    // For example, files with age 0 keeps the one message with an attachment, but files with age 7
    // keeps none because that message is from March. With all and 7, only the message of the day
    // before stays.
    const Case cases[] = {
        {"all", 0, 2, 1, 1, 1},    {"messages", 0, 2, 0, 0, 0}, {"files", 0, 1, 0, 0, 0},
        {"images", 0, 0, 0, 0, 1}, {"members", 7, 0, 1, 0, 0},  {"posts", 0, 0, 0, 1, 0},
        // Members and servers take no age filter; a gallery entry without a date goes.
        {"all", 7, 1, 1, 1, 0},    {"files", 7, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SearchResults shown = filterSearchResults(held, QString::fromLatin1(c.kind), c.age, now);
        EXPECT_EQ(shown.messages.size(), c.messages) << c.kind << c.age;
        EXPECT_EQ(shown.members.size(), c.members) << c.kind << c.age;
        EXPECT_EQ(shown.posts.size(), c.posts) << c.kind << c.age;
        EXPECT_EQ(shown.gallery.size(), c.gallery) << c.kind << c.age;
    }
    // The only gallery entry has no date, so the age filter leaves nothing of any kind.
    EXPECT_TRUE(filterSearchResults(held, QStringLiteral("images"), 7, now).empty());
}

// Covers both ends of a search: the text is trimmed before its length is checked, so "  a  "
// counts as one character, and a found message is resolved to the room it opens.
TEST(GlobalSearchRules, QueriesAndTheRoomsMessagesOpen)
{
    EXPECT_EQ(searchQueryOf(QStringLiteral("  a  ")).error, QString("Saisissez au moins deux caractères."));
    EXPECT_FALSE(searchQueryOf(QStringLiteral(" ab ")).error.has_value());
    EXPECT_EQ(searchQueryOf(QStringLiteral(" ab ")).query, "ab");

    // Both lists hold a room with id 3, so a lookup by id alone would be ambiguous. The unread
    // count of 2 shows that the held room is returned rather than one rebuilt from the search
    // result.
    const std::vector<QvRoom> privateRooms = {roomToolsRoom(Json{{"id", 3}, {"name", "bob"}, {"unread_count", 2}}, "private")};
    const std::vector<QvRoom> publicRooms = {roomToolsRoom(Json{{"id", 3}, {"name", "Général"}}, "public")};
    // The id arrives as a string here and as a number below; both must find the room.
    const QvRoom known = searchResultRoom(Json{{"room_id", "3"}, {"room_type", "private"}}, privateRooms, publicRooms, "Discussion");
    EXPECT_EQ(known.name(), "bob");
    EXPECT_EQ(known.unreadCount(), 2);
    // Without a room_type the result is looked up among the public rooms.
    EXPECT_EQ(searchResultRoom(Json{{"room_id", 3}}, privateRooms, publicRooms, "Discussion").name(), "Général");
    // No list holds id 40, so a room is built from the result itself: its id and type, the
    // fallback name passed in, and a default colour, never marked as a group.
    const QvRoom unknown = searchResultRoom(Json{{"room_id", 40}, {"room_type", "private"}}, privateRooms, publicRooms, "Discussion");
    EXPECT_EQ(unknown.id(), 40);
    EXPECT_EQ(unknown.name(), "Discussion");
    EXPECT_EQ(unknown.type(), "private");
    EXPECT_FALSE(unknown.isGroup());
    EXPECT_EQ(unknown.profileColor(), "#7c8cff");
}

} // namespace
} // namespace qv::conversations
