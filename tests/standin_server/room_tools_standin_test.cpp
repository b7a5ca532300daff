// The room tools against the stand-in through the client's real server client: pinned and saved lists, the
// global search over what each member may read (search words taken literally), group settings and icons.
#include "standin_fixture.h"
#include "standin_members.h"

#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class RoomToolsAgainstStandin : public StandinFixture
{
protected:
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }
    // Reduces a call to its status so that a refusal can be compared as a number: 200 when nothing
    // is thrown, the exception's code otherwise, and 0 when the exception carries no code. It
    // takes tasks without a result; the icon upload returns a path and has its own lambda further
    // down.
    static int statusOf(QCoro::Task<void> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const QvApiException& error) {
            return error.statusCode().value_or(0);
        }
        return 200;
    }

    // One cookie folder per member keeps the sign-ins apart. The folders belong to the fixture, so
    // they outlive the clients that the test bodies create over them.
    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    QTemporaryDir carlaCookies;
};

TEST_F(RoomToolsAgainstStandin, SearchFindsOnlyWhatTheMemberMayReadAndTakesWordsLiterally)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    auto carla = member(carlaCookies, QStringLiteral("carla"));
    const qint64 bobId = awaitTask(bob->session.restoreSession())->id();
    const QvRoom direct = awaitTask(alice->rooms.createPrivate(bobId));
    awaitTask(alice->messages.sendMessageWithMedia(direct, QStringLiteral("Le plan à 100% secret"), {}, {}, std::nullopt));
    const QvRoom general = awaitTask(alice->rooms.roomLists()).publicRooms.at(0);
    awaitTask(alice->messages.sendMessageWithMedia(general, QStringLiteral("Le plan public"), {}, {}, std::nullopt));

    const Json forBob = awaitTask(bob->account.globalSearch(QStringLiteral("plan")));
    // Bob is in the private room and reads the public one, so both messages match; carla is left
    // with the public one.
    EXPECT_EQ(forBob["messages"].size(), 2u);
    const Json forCarla = awaitTask(carla->account.globalSearch(QStringLiteral("plan")));
    ASSERT_EQ(forCarla["messages"].size(), 1u);
    EXPECT_EQ(forCarla["messages"][0]["body"], "Le plan public");
    EXPECT_EQ(forCarla["messages"][0]["room_type"], "public");
    // "%" is a character like another, not a wildcard.
    EXPECT_EQ(awaitTask(bob->account.globalSearch(QStringLiteral("0%")))["messages"].size(), 1u);
    // Taken as wildcards, two percent signs would match the public message carla can read. No
    // message holds "%%", so zero results show that the words are matched as typed.
    EXPECT_EQ(awaitTask(carla->account.globalSearch(QStringLiteral("%%")))["messages"].size(), 0u);
    const Json members = awaitTask(carla->account.globalSearch(QStringLiteral("bo")))["members"];
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["username"], "bob");
}

TEST_F(RoomToolsAgainstStandin, PinsSavesAndGroupSettings)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    auto carla = member(carlaCookies, QStringLiteral("carla"));
    const qint64 bobId = awaitTask(bob->session.restoreSession())->id();
    const qint64 carlaId = awaitTask(carla->session.restoreSession())->id();
    awaitTask(alice->rooms.createGroup(QStringLiteral("Amis"), {bobId}));
    QvRoom group;
    // The group is looked up in alice's room lists by its kind; the id check after the loop stops
    // the test if none was found.
    for (const QvRoom& room : awaitTask(alice->rooms.roomLists()).privateRooms)
        if (room.isGroup())
            group = room;
    ASSERT_GT(group.id(), 0);
    awaitTask(bob->messages.sendMessageWithMedia(group, QStringLiteral("À garder"), {}, {}, std::nullopt));
    // The message's id comes from reading the room back. back() needs a non-empty list, which the
    // send just before provides.
    const qint64 messageId = awaitTask(bob->messages.messages(group)).back().id();
    awaitTask(alice->messages.togglePin(messageId, false));
    awaitTask(alice->messages.toggleSavedMessage(messageId, true));
    // A pin belongs to the room and a save to the member: bob reads the pin alice set, with her
    // name on it, while her saved message is absent from his own list.
    const auto pins = awaitTask(bob->messages.pinnedMessages(group));
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0]["pinned_by"], "alice");
    const auto saves = awaitTask(alice->messages.savedMessages());
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["room_name"], "Amis");
    EXPECT_EQ(saves[0]["room_type"], "private");
    EXPECT_TRUE(awaitTask(bob->messages.savedMessages()).empty());

    // Only the creator edits the group; the new member list replaces the old one.
    auto dora = client();
    // The default of 0 turns a registration reply without an id into a failed assertion instead of
    // an invalid member in the list below.
    const qint64 doraId = dora->registerMember("dora").value("id", qint64(0));
    ASSERT_GT(doraId, 0);
    EXPECT_EQ(statusOf(bob->rooms.updateRoom(group, QStringLiteral("public"), {bobId}, QStringLiteral("Pirates"))), 403);
    // The list names neither alice nor bob, yet only bob is dropped: the creator stays without
    // being listed, which gives 1 + 2 = 3 members. The spaces around the name are trimmed.
    awaitTask(alice->rooms.updateRoom(group, QStringLiteral("public"), {carlaId, doraId}, QStringLiteral("  Les amis ")));
    const Json details = awaitTask(alice->rooms.roomDetails(group));
    EXPECT_EQ(details["name"], "Les amis");
    EXPECT_EQ(details["members"].size(), 3u); // alice stays, carla and dora join, bob leaves
    EXPECT_TRUE(awaitTask(carla->rooms.roomLists()).privateRooms.size() == 1);

    QTemporaryDir files;
    const QString icon = files.filePath(QStringLiteral("icon.png"));
    QFile out(icon);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kPng);
    // The upload is given a path, so the bytes must be flushed to disk before it starts.
    out.close();
    const QString stored = awaitTask(alice->rooms.uploadGroupIcon(group.id(), icon));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("uploads/chat/")));
    EXPECT_EQ(awaitTask(alice->rooms.roomDetails(group))["avatar_path"], stored.toStdString());
    // Every member's tiles show it; someone outside the group does not reach it.
    const Reply seen = dora->get(stored);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.raw, kPng);
    auto eve = client();
    eve->registerMember("eve");
    EXPECT_EQ(eve->get(stored).status, 404);

    // A refused icon (not the creator, a group one cannot see, no group named) leaves nothing stored.
    const qint64 storedBefore = storedFiles();
    // Both counts are taken after the accepted icon, so they include it and any growth comes from
    // the refused uploads.
    const qint64 uploads = count("uploads");
    const auto refusal = [&](ServerClient& api, qint64 conversationId) {
        try {
            awaitTask(api.rooms.uploadGroupIcon(conversationId, icon));
        } catch (const QvApiException& error) {
            return error.statusCode().value_or(0);
        }
        return 200;
    };
    // Carla sees the group but did not create it, hence 403. Bob was dropped by the new member
    // list, so for him the group does not exist, and neither does id 0 for alice: both give 404.
    EXPECT_EQ(refusal(*carla, group.id()), 403);
    EXPECT_EQ(refusal(*bob, group.id()), 404);
    EXPECT_EQ(refusal(*alice, 0), 404);
    // The client's own call takes a group id, so leaving it out altogether needs the fixture's raw
    // client, and the answer is then 422 instead of 404.
    const Reply unnamed = dora->upload(QStringLiteral("group_icon"), QStringLiteral("image"), QStringLiteral("icon.png"), kPng);
    EXPECT_EQ(unnamed.status, 422);
    EXPECT_EQ(storedFiles(), storedBefore);
    EXPECT_EQ(count("uploads"), uploads);
    EXPECT_EQ(awaitTask(alice->rooms.roomDetails(group))["avatar_path"], stored.toStdString());
}

} // namespace
} // namespace qv::standin::test
