// The stand-in's replies read with the client's own model readers, so a reply key of the wrong type or a
// time the client cannot read fails here rather than in an end-to-end run.
#include "standin_fixture.h"

#include "models/qv_message.h"
#include "models/qv_room.h"
#include "models/qv_user.h"
#include "models/server_workspace.h"

namespace qv::standin::test {
namespace {

// Sends messages and uploads as alice, then passes bob's replies through QvUser,
// QvServerWorkspace, QvRoom and QvMessage and checks what those readers give back. The order
// matters: both members register before their conversations are made, and the quoted message and
// the files exist before the message that refers to them. Bob marks nothing as read, so his unread
// count is the number of messages alice posted in the room.
TEST_F(StandinFixture, RepliesReadWithTheClientModelReaders)
{
    auto alice = client();
    const QvUser aliceUser = QvUser::fromJson(alice->registerMember("alice"));
    EXPECT_EQ(aliceUser.username(), QStringLiteral("alice"));
    EXPECT_EQ(aliceUser.email(), QStringLiteral("alice@test.example"));
    auto bob = client();
    const QvUser bobUser = QvUser::fromJson(bob->registerMember("bob"));
    // Without a name the pair gets a direct conversation. The next call takes the same two ids
    // with a name and makes a separate group, hence two private entries below.
    const qint64 direct = server->service().createPrivateRoom({aliceUser.id(), bobUser.id()});
    server->service().createPrivateRoom({aliceUser.id(), bobUser.id()}, QStringLiteral("Projet"));

    const Json general = {{"type", "public"}, {"room_id", roomNamed(alice->action("rooms").body, "public", "Général")["id"]}};
    Json first = general;
    first["body"] = "Premier";
    const Reply quoted = alice->action("send_message", first);
    const Reply image = alice->upload(QStringLiteral("chat_image"), QStringLiteral("image"), QStringLiteral("a.png"), kPng);
    const Reply file = alice->upload(QStringLiteral("chat_attachment"), QStringLiteral("file"), QStringLiteral("note.txt"), "texte");
    Json rich = general;
    rich["body"] = "Avec pièces";
    rich["image_paths"] = {image.body["media"]["url"]};
    rich["attachment_paths"] = {file.body["media"]["url"]};
    rich["reply_to_message_id"] = quoted.body["message_id"];
    ASSERT_EQ(alice->action("send_message", rich).status, 200);
    // Goes to the direct conversation, so it neither adds to the public room's unread count nor
    // replaces its last message.
    Json privateText = {{"type", "private"}, {"room_id", direct}, {"body", "Salut"}};
    ASSERT_EQ(alice->action("send_message", privateText).status, 200);

    const Reply rooms = bob->action("rooms");
    EXPECT_FALSE(QvServerWorkspace::fromRooms(rooms.body).enabled());
    std::vector<QvRoom> publicRooms;
    for (const auto& room : rooms.body["public"])
        publicRooms.push_back(QvRoom::fromJson(room, QStringLiteral("public")));
    ASSERT_EQ(publicRooms.size(), 1u);
    EXPECT_TRUE(publicRooms[0].isDefault());
    EXPECT_TRUE(publicRooms[0].canSend());
    // "Premier" and "Avec pièces", both from alice.
    EXPECT_EQ(publicRooms[0].unreadCount(), 2);
    EXPECT_EQ(publicRooms[0].lastMessage(), QStringLiteral("Avec pièces"));
    // The test leaves the clock where it stands, so a time the reader could not parse, or read as
    // another instant, would differ here.
    EXPECT_EQ(publicRooms[0].lastMessageAt(), clock);
    std::vector<QvRoom> privateRooms;
    for (const auto& room : rooms.body["private"])
        privateRooms.push_back(QvRoom::fromJson(room, QStringLiteral("private")));
    ASSERT_EQ(privateRooms.size(), 2u);
    EXPECT_EQ(privateRooms[0].name(), QStringLiteral("alice")); // a direct conversation is named after the other member
    EXPECT_EQ(privateRooms[0].userId(), aliceUser.id());
    EXPECT_FALSE(privateRooms[0].isGroup());
    EXPECT_EQ(privateRooms[0].createdAt(), clock);
    EXPECT_TRUE(privateRooms[1].isGroup());

    // The type and room id alone make a complete request for the room's messages.
    const Reply messages = bob->action("messages", general);
    ASSERT_EQ(messages.body["messages"].size(), 2u);
    const QvMessage plain = QvMessage::fromJson(messages.body["messages"][0]);
    const QvMessage withMedia = QvMessage::fromJson(messages.body["messages"][1]);
    EXPECT_EQ(plain.author(), QStringLiteral("alice"));
    EXPECT_FALSE(plain.own());
    EXPECT_FALSE(plain.isCall());
    ASSERT_EQ(withMedia.images().size(), 1u);
    EXPECT_EQ(withMedia.images()[0]["url"], image.body["media"]["url"]);
    ASSERT_EQ(withMedia.attachments().size(), 1u);
    EXPECT_EQ(withMedia.attachments()[0]["name"], "note.txt");
    // The size is in bytes: "texte" holds 5.
    EXPECT_EQ(withMedia.attachments()[0]["size"], 5);
    // Stops the test here when the quote is absent, since the next lines dereference it.
    ASSERT_TRUE(withMedia.replyTo());
    EXPECT_EQ(withMedia.replyTo()->author, QStringLiteral("alice"));
    EXPECT_EQ(withMedia.replyTo()->body, QStringLiteral("Premier"));

    // The directory leaves out the member who asks, so bob finds alice in it and not himself.
    for (const auto& member : bob->action("directory").body["members"])
        EXPECT_EQ(QvUser::fromJson(member).username(), QStringLiteral("alice"));
}

} // namespace
} // namespace qv::standin::test
