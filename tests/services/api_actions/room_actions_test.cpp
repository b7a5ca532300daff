// Rooms and messages: each operation's request and result, the room-list retries, the local refusals and
// the link-preview cache.

#include "action_fixture.h"

#include "models/model_errors.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "models/server_workspace.h"

#include <QTimer>

#include <algorithm>

namespace qv::test {
namespace {

// Checks the room operations, and the message operations beside them, by the requests they send to
// a fake server and the values they read back. Small helpers build rooms from literal JSON and
// turn results back into JSON, so that a case is mostly strings; the table of roomCases() runs on
// the plain client and on the bound one. The room list has its own test class, where retries wait
// on a fake clock that the test moves by hand. Its reply also fills the client's workspace, which
// later calls for server channels read, so the order of calls matters there.
QvRoom room(const char* map, const char* type)
{
    // The type is passed apart from the JSON, as the replies don't repeat it in each room: it
    // follows from the list a room came in.
    return QvRoom::fromJson(Json::parse(map), QString::fromUtf8(type));
}

// These four rooms lead the operations down different branches: a public channel, a direct
// conversation, a group and a server's channel. A direct conversation and a group share the type
// "private"; is_group tells them apart.
QvRoom publicChannel() { return room(R"({"id":5})", "public"); }
QvRoom directConversation() { return room(R"({"id":6})", "private"); }
QvRoom group() { return room(R"({"id":7,"is_group":true})", "private"); }
QvRoom serverChannel()
{
    // server_id makes it a server's channel. The category, icon, kind and nsfw mark are there
    // because updateRoom sends them back from the room.
    return room(R"({"id":11,"server_id":3,"category_id":2,"icon":"hash","channel_kind":"announcement","is_nsfw":true})",
                "public");
}

// Keeps three fields of a room. The type matters most: the replies to the create actions don't
// hold it, so it shows what the client itself filled in.
Json roomJson(const QvRoom& r)
{
    Json out = Json::object();
    out["id"] = r.id();
    out["name"] = toStd(r.name());
    out["type"] = toStd(r.type());
    return out;
}

Json messagesJson(const std::vector<QvMessage>& messages)
{
    // Starting from an array makes an empty list dump as "[]", where a bare Json would dump as
    // "null".
    Json out = Json::array();
    for (const QvMessage& message : messages)
        out.push_back({{"id", message.id()}, {"body", toStd(message.body())}});
    return out;
}

std::vector<ActionCase> roomCases()
{
    // The five strings and calls of a row are title, call, expected body, reply and expected
    // result. Room details come from "group" or "channel", by the kind of room asked for.
    return {
        {"roomDetails of a group",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.rooms.roomDetails(group()); },
         R"({"action":"group_details","conversation_id":7})", R"({"group":{"name":"Amis","members":[]}})",
         R"({"name":"Amis","members":[]})"},
        {"roomDetails of a public channel",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.rooms.roomDetails(publicChannel()); },
         R"({"action":"public_channel_details","channel_id":5})", R"({"channel":{"access_mode":"public"}})",
         R"({"access_mode":"public"})"},
        {"createPrivate",
         [](Units& a) -> QCoro::Task<Json> { co_return roomJson(co_await a.rooms.createPrivate(8)); },
         R"({"action":"create_private","recipient_id":8})", R"({"room":{"id":30,"name":"Zoé"}})",
         R"({"id":30,"name":"Zoé","type":"private"})"},
        {"createGroup",
         [](Units& a) -> QCoro::Task<Json> {
             // The name is trimmed, and the new group is of type "private" though the reply
             // doesn't say so.
             co_return roomJson(co_await a.rooms.createGroup(QStringLiteral(" Amis "), ids(8, 9)));
         },
         R"({"action":"create_group","name":"Amis","member_ids":[8,9]})", R"({"room":{"id":31,"name":"Amis"}})",
         R"({"id":31,"name":"Amis","type":"private"})"},
        {"createPublicRoom",
         [](Units& a) -> QCoro::Task<Json> {
             // The last argument goes out as official. The room read back is "public", again set
             // by the client.
             co_return roomJson(co_await a.rooms.createPublicRoom(QStringLiteral("Jeux "), QStringLiteral("whitelist"),
                                                            ids(8), true));
         },
         R"({"action":"create_public","name":"Jeux","access_mode":"whitelist","member_ids":[8],"official":true})",
         R"({"room":{"id":32,"name":"Jeux"}})", R"({"id":32,"name":"Jeux","type":"public"})"},
        {"updateRoom of a group",
         [](Units& a) -> QCoro::Task<Json> {
             // A group has no access mode: "whitelist" is passed but doesn't appear in the
             // request.
             co_await a.rooms.updateRoom(group(), QStringLiteral("whitelist"), ids(8), QStringLiteral(" Amis "));
             co_return Json();
         },
         R"({"action":"update_group","conversation_id":7,"name":"Amis","member_ids":[8]})", "{}", "null"},
        {"updateRoom of a public channel",
         [](Units& a) -> QCoro::Task<Json> {
             // The same arguments on a public channel do send the mode, and the id goes as
             // channel_id in place of conversation_id.
             co_await a.rooms.updateRoom(publicChannel(), QStringLiteral("whitelist"), ids(8), QStringLiteral("Jeux"));
             co_return Json();
         },
         R"({"action":"update_public_channel_access","channel_id":5,"name":"Jeux","member_ids":[8],"access_mode":"whitelist"})",
         "{}", "null"},
        {"updateRoom of a server text channel",
         [](Units& a) -> QCoro::Task<Json> {
             // The caller gives the mode, the members and the name; the other fields come from the
             // room, so an update doesn't lose them. An empty member list is sent as [], not left
             // out.
             co_await a.rooms.updateRoom(serverChannel(), QStringLiteral("public"), {}, QStringLiteral(" annonces "));
             co_return Json();
         },
         R"({"action":"update_server_channel","server_id":3,"channel_type":"text","channel_id":11,"name":"annonces","category_id":2,"icon":"hash","access_mode":"public","member_ids":[],"channel_kind":"announcement","is_nsfw":true})",
         R"({"servers":[]})", "null"},
        {"removeRoom closing a conversation",
         [](Units& a) -> QCoro::Task<Json> {
             // The first flag closes and the second leaves; with both false the room is deleted.
             // The next rows go through these in turn.
             co_await a.rooms.removeRoom(directConversation(), true, false);
             co_return Json();
         },
         R"({"action":"close_private_room","conversation_id":6})", "{}", "null"},
        {"removeRoom leaving a group",
         [](Units& a) -> QCoro::Task<Json> {
             // The same group gives leave_group here and delete_group in the next row, with the
             // second flag as the one difference.
             co_await a.rooms.removeRoom(group(), false, true);
             co_return Json();
         },
         R"({"action":"leave_group","conversation_id":7})", "{}", "null"},
        {"removeRoom deleting a group",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.rooms.removeRoom(group(), false, false);
             co_return Json();
         },
         R"({"action":"delete_group","conversation_id":7})", "{}", "null"},
        {"removeRoom of a public channel",
         [](Units& a) -> QCoro::Task<Json> {
             // Without a flag, a public channel is deleted under its own action and by channel_id.
             co_await a.rooms.removeRoom(publicChannel(), false, false);
             co_return Json();
         },
         R"({"action":"delete_public_channel","channel_id":5})", "{}", "null"},
        {"removeRoom closing a public channel names it by channel",
         [](Units& a) -> QCoro::Task<Json> {
             // The flag alone chooses the action; the kind of room chooses the key that holds the
             // id.
             co_await a.rooms.removeRoom(publicChannel(), true, false);
             co_return Json();
         },
         R"({"action":"close_private_room","channel_id":5})", "{}", "null"},
        {"removeRoom of a server text channel",
         [](Units& a) -> QCoro::Task<Json> {
             // A server's channel needs three fields to be found: the server, the channel type and
             // the channel.
             co_await a.rooms.removeRoom(serverChannel(), false, false);
             co_return Json();
         },
         R"({"action":"delete_server_channel","server_id":3,"channel_type":"text","channel_id":11})",
         R"({"servers":[]})", "null"},
        {"setRoomNotifications",
         [](Units& a) -> QCoro::Task<Json> {
             // A room is named by its type and its id together, here as in the read, typing and
             // mention rows below.
             co_await a.rooms.setRoomNotifications(directConversation(), true);
             co_return Json();
         },
         R"({"action":"set_room_notifications","type":"private","room_id":6,"muted":true})", "{}", "null"},
        {"markRoomRead",
         [](Units& a) -> QCoro::Task<Json> {
             // The message id has to be positive to be sent; see the calls with 0 and -3 further
             // down.
             co_await a.rooms.markRoomRead(publicChannel(), 99);
             co_return Json();
         },
         R"({"action":"mark_room_read","type":"public","room_id":5,"last_message_id":99})", "{}", "null"},
        {"setTyping",
         [](Units& a) -> QCoro::Task<Json> {
             // false is sent as a value, not left out, as it is what ends the typing state.
             co_await a.rooms.setTyping(publicChannel(), false);
             co_return Json();
         },
         R"({"action":"set_typing","type":"public","room_id":5,"typing":false})", "{}", "null"},
        {"mentionSuggestions keeps the query as typed",
         [](Units& a) -> QCoro::Task<Json> {
             // The leading space survives, unlike in names and message texts. The "x" among the
             // members is no object and is dropped.
             co_return rowsJson(co_await a.rooms.mentionSuggestions(publicChannel(), QStringLiteral(" zo")));
         },
         R"({"action":"mention_suggestions","type":"public","room_id":5,"query":" zo"})",
         R"({"members":[{"id":8},"x"]})", R"([{"id":8}])"},
        {"messages of the open room",
         [](Units& a) -> QCoro::Task<Json> { co_return messagesJson(co_await a.messages.messages(publicChannel())); },
         R"({"action":"messages","type":"public","room_id":5})",
         R"({"messages":[{"id":1,"body":"Salut"},3,{"id":2,"body":"Ça va ?"}]})",
         R"([{"id":1,"body":"Salut"},{"id":2,"body":"Ça va ?"}])"},
        {"messages around a message",
         [](Units& a) -> QCoro::Task<Json> { co_return messagesJson(co_await a.messages.messages(group(), 40)); },
         R"({"action":"messages","type":"private","room_id":7,"context_message_id":40})",
         R"({"messages":{"id":1}})", "[]"},
        {"updateMessage",
         [](Units& a) -> QCoro::Task<Json> {
             // The new text loses its outer spaces on the way out.
             co_await a.messages.updateMessage(40, QStringLiteral(" corrigé "));
             co_return Json();
         },
         R"({"action":"update_message","message_id":40,"body":"corrigé"})", "{}", "null"},
        {"deleteMessage",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.messages.deleteMessage(40);
             co_return Json();
         },
         R"({"action":"delete_message","message_id":40})", "{}", "null"},
        {"togglePin of a pinned message unpins it",
         [](Units& a) -> QCoro::Task<Json> {
             // true says that the message is pinned now, so the request undoes it.
             co_await a.messages.togglePin(40, true);
             co_return Json();
         },
         R"({"action":"unpin_message","message_id":40})", "{}", "null"},
        {"togglePin of an unpinned message pins it",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.messages.togglePin(40, false);
             co_return Json();
         },
         R"({"action":"pin_message","message_id":40})", "{}", "null"},
        {"pinnedMessages",
         [](Units& a) -> QCoro::Task<Json> { co_return rowsJson(co_await a.messages.pinnedMessages(publicChannel())); },
         R"({"action":"pinned_messages","type":"public","room_id":5})", R"({"messages":[{"id":40}]})",
         R"([{"id":40}])"},
        {"toggleSavedMessage",
         [](Units& a) -> QCoro::Task<Json> {
             // Here true is the state asked for and is sent as it is.
             co_await a.messages.toggleSavedMessage(40, true);
             co_return Json();
         },
         R"({"action":"toggle_saved_message","message_id":40,"saved":true})", "{}", "null"},
        {"savedMessages",
         [](Units& a) -> QCoro::Task<Json> { co_return rowsJson(co_await a.messages.savedMessages()); },
         R"({"action":"saved_messages"})", R"({"messages":[{"id":40}]})", R"([{"id":40}])"},
        {"toggleReaction",
         [](Units& a) -> QCoro::Task<Json> {
             // The emoji stands unescaped in the expected body, as plain UTF-8.
             co_await a.messages.toggleReaction(40, QStringLiteral("👍"));
             co_return Json();
         },
         R"({"action":"toggle_message_reaction","message_id":40,"emoji":"👍"})", "{}", "null"},
        {"messageReactions",
         [](Units& a) -> QCoro::Task<Json> { co_return rowsJson(co_await a.messages.messageReactions(40)); },
         R"({"action":"message_reactions","message_id":40})", R"({"reactions":[{"emoji":"👍","count":2}]})",
         R"([{"emoji":"👍","count":2}])"},
        {"votePoll",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.messages.votePoll(3, 4);
             co_return Json();
         },
         R"({"action":"vote_poll","poll_id":3,"option_id":4})", "{}", "null"},
        {"createPoll",
         [](Units& a) -> QCoro::Task<Json> {
             // The spaces around the question go, but the one before the question mark is part of
             // the text and stays.
             co_await a.messages.createPoll(group(), QStringLiteral(" Quand ? "), texts("Lundi", "Mardi"));
             co_return Json();
         },
         R"({"action":"create_poll","type":"private","room_id":7,"question":"Quand ?","options":["Lundi","Mardi"]})",
         "{}", "null"},
        {"messageTools returns the whole reply",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.messages.messageTools(); },
         R"({"action":"message_tools"})",
         R"({"image_spoilers":true,"translation":{"available":true,"provider":"Traduction"}})",
         R"({"image_spoilers":true,"translation":{"available":true,"provider":"Traduction"}})"},
        {"searchGifs",
         [](Units& a) -> QCoro::Task<Json> { co_return rowsJson(co_await a.messages.searchGifs(QStringLiteral(" chat "))); },
         R"({"action":"giphy_search","query":"chat"})", R"({"gifs":[{"id":"g1"}]})", R"([{"id":"g1"}])"},
        {"sendGiphyGif",
         [](Units& a) -> QCoro::Task<Json> {
             // The empty body is part of the request: a message that is just a GIF still has the
             // field.
             co_await a.messages.sendGiphyGif(publicChannel(), QStringLiteral("g1"));
             co_return Json();
         },
         R"({"action":"send_message","type":"public","room_id":5,"body":"","giphy_id":"g1"})", "{}", "null"},
        {"voiceNoteTranscription",
         [](Units& a) -> QCoro::Task<Json> {
             // Both the message and the file path are sent, and the reply is returned as it came.
             co_return co_await a.messages.voiceNoteTranscription(40, QStringLiteral("uploads/chat/v.m4a"));
         },
         R"({"action":"voice_note_transcription","message_id":40,"file_path":"uploads/chat/v.m4a"})",
         R"({"transcription":" Bonjour "})", R"({"transcription":" Bonjour "})"},
        {"sendVoiceMessage",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.messages.sendVoiceMessage(QStringLiteral(" coucou "));
             co_return Json();
         },
         R"({"action":"voice_send_message","body":"coucou"})", "{}", "null"},
    };
}

TEST_F(ActionTest, RoomActionsSendTheirFieldsAndReadTheirReplies)
{
    // The plain client is bound to nobody, hence no member to expect.
    runCases(roomCases(), *api, std::nullopt);
}

TEST_F(ActionTest, RoomActionsOnABoundClientCarryTheMember)
{
    // The second run shows that binding adds the member and changes neither the fields nor the
    // reading.
    runCases(roomCases(), *bound, kBoundUser);
}

TEST_F(ActionTest, TranslationAndSpoilerRevealAreAccountBound)
{
    const std::vector<ActionCase> cases = {
        {"translateMessage",
         [](Units& a) -> QCoro::Task<Json> {
             // The provider passed here is the one the reply of messageTools names in the table
             // above.
             co_return co_await a.messages.translateMessage(40, QStringLiteral("fr"),
                                                                                    QStringLiteral("Traduction"));
         },
         R"({"action":"message_translate","message_id":40,"target_language":"fr","consent":true,"expected_provider":"Traduction"})",
         R"({"translation":"Bonjour"})", R"({"translation":"Bonjour"})"},
        {"revealMessageImage",
         [](Units& a) -> QCoro::Task<Json> {
             // Returns the checked path as a string, not the image object around it.
             co_return toStd(co_await a.messages.revealMessageImage(40, 2));
         },
         R"({"action":"message_image_reveal","message_id":40,"image_id":2})",
         R"({"image":{"url":"uploads/chat/0123456789abcdef0123456789abcdef0123456789abcdef.webp"}})",
         R"("uploads/chat/0123456789abcdef0123456789abcdef0123456789abcdef.webp")"},
    };
    runCases(cases, *bound, kBoundUser);
}

TEST_F(ActionTest, RevealedImagePathMustBeOurChatUpload)
{
    const char* const hex = "0123456789abcdef0123456789abcdef0123456789abcdef";
    // The replies vary one thing at a time: first the path's extension, case, end, folder and
    // host, then the shape of the JSON around it.
    const std::vector<QByteArray> replies = {
        QByteArray(R"({"image":{"url":"uploads/chat/)") + hex + R"(.jpeg"}})",
        QByteArray(R"({"image":{"url":"uploads/chat/)") + QByteArray(hex).toUpper() + R"(.png"}})",
        QByteArray(R"({"image":{"url":"uploads/chat/)") + hex + R"(.png\n"}})",
        QByteArray(R"({"image":{"url":"uploads/chat/../)") + hex + R"(.png"}})",
        QByteArray(R"({"image":{"url":"https://evil.example/uploads/chat/)") + hex + R"(.png"}})",
        QByteArray(R"({"image":{"url":5}})"),
        QByteArray(R"({"image":"uploads/chat/)") + hex + R"(.png"})",
        QByteArray("{}"),
    };
    for (const QByteArray& reply : replies) {
        // Names the reply in a failure message, since the loop's checks are the same for all of
        // them.
        SCOPED_TRACE(reply.toStdString());
        server.enqueue(FakeReply::json(reply));
        const QvApiException error = failure(bound->messages.revealMessageImage(40, 2));
        EXPECT_EQ(error.message(), QStringLiteral("Cette image est indisponible."));
        // The status comes from the client, which treats an unusable path like a bad answer from
        // upstream.
        EXPECT_EQ(error.statusCode(), 502);
    }
}

TEST_F(ActionTest, RoomOperationsRefusedLocallySendNothing)
{
    // A row holds a title, the call, the message and the status of the refusal. The first is
    // refused because the workspace has not been filled and so doesn't know channel 11; no request
    // is made to look for it.
    const std::vector<RefusalCase> cases = {
        {"roomDetails of a server channel missing from the workspace",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.rooms.roomDetails(serverChannel()); },
         "Ce salon du serveur est indisponible.", 404},
        {"removeRoom closing a server channel",
         [](Units& a) -> QCoro::Task<Json> {
             // Closing and leaving are for private conversations. On a server's channel just the
             // deletion is sent, as in the table above.
             co_await a.rooms.removeRoom(serverChannel(), true, false);
             co_return Json();
         },
         "Cette action concerne les discussions privées.", 422},
        {"removeRoom leaving a server channel",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.rooms.removeRoom(serverChannel(), false, true);
             co_return Json();
         },
         "Cette action concerne les discussions privées.", 422},
    };
    runRefusals(cases, *api);

    // Ids of 0 and below aren't refused: the call ends normally without a request.
    run(api->rooms.markRoomRead(publicChannel(), 0));
    run(api->rooms.markRoomRead(publicChannel(), -3));
    // Covers the refusals and both calls above, so it has to come last.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ActionTest, RoomDetailsReplyWithoutObjectIsUnavailable)
{
    // "group" is there but is a list. The error has no status, as it comes from reading the reply
    // and not from a failed request.
    server.enqueue(FakeReply::json(R"({"group":[1]})"));
    const QvApiException error = failure(api->rooms.roomDetails(group()));
    EXPECT_EQ(error.message(), QStringLiteral("Les paramètres de cette discussion sont indisponibles."));
    EXPECT_EQ(error.statusCode(), std::nullopt);
}

TEST_F(ActionTest, CreatedRoomMustBeAnObject)
{
    server.enqueue(FakeReply::json(R"({"room":null})"));
    // A null room throws the model's type error, not the API exception that the other failures
    // here give.
    EXPECT_THROW(run(api->rooms.createPrivate(8)), QvTypeError);
}

// ---- room lists ----

const char* const kRooms = R"({"public":[{"id":5,"name":"Général"}],"private":[{"id":6,"is_group":true}],
    "capabilities":{"server_workspaces":true,"schema_version":1,"content_audiences":true},
    "servers":[{"id":3,"text_channels":[{"id":11,"name":"annonces"}],"voice_channels":[]}]})";

Json listsJson(const QvRoomLists& lists)
{
    // Both keys are set before the loops, so a list without rooms shows as [] and is not missing.
    Json out = Json::object();
    out["public"] = Json::array();
    for (const QvRoom& r : lists.publicRooms)
        out["public"].push_back(roomJson(r));
    out["private"] = Json::array();
    for (const QvRoom& r : lists.privateRooms)
        out["private"].push_back(roomJson(r));
    return out;
}

TEST_F(ActionTest, RoomListsReadBothListsAndTheWorkspace)
{
    server.enqueue(FakeReply::json(kRooms));
    const QvRoomLists lists = run(api->rooms.roomLists());
    EXPECT_EQ(body().dump(), R"({"action":"rooms"})");
    // The private room in kRooms has no name and reads as "Discussion".
    EXPECT_EQ(listsJson(lists).dump(),
              R"({"public":[{"id":5,"name":"Général","type":"public"}],"private":[{"id":6,"name":"Discussion","type":"private"}]})");
    // The same reply filled the workspace, as its capabilities announce one.
    EXPECT_TRUE(api->workspace.get().contentAudiences());
    ASSERT_EQ(api->workspace.get().servers().size(), 1u);

    // The workspace now answers for its server channels without a request.
    server.clearRequests();
    // The room passed in has no name of its own, so "annonces" can come just from the workspace,
    // matched by server 3 and channel 11.
    const Json details = run(api->rooms.roomDetails(room(R"({"id":11,"server_id":3})", "public")));
    EXPECT_EQ(details.value("name", ""), "annonces");
    EXPECT_TRUE(server.requests().isEmpty());

    // A bound client sends the same action for itself and keeps its own workspace.
    server.enqueue(FakeReply::json(R"({"public":[],"private":[]})"));
    // This reply has no servers. Were the workspace shared, the check below would no longer find
    // the plain client's server.
    run(bound->rooms.roomLists());
    EXPECT_EQ(body().dump(), R"({"action":"rooms","expected_user_id":77})");
    EXPECT_EQ(api->workspace.get().servers().size(), 1u);
}

// Drives a room-list call whose retries wait on the fake clock; returns the fake time of each request.
class RoomListRetryTest : public ActionTest {
protected:
    // GoogleTest makes a new object for each test, so this starts empty; within a test it grows
    // with each request.
    std::vector<qint64> requestTimes;

    void SetUp() override
    {
        ActionTest::SetUp();
        // Stamps a request as it arrives, with the clock that the retries wait on, so the times
        // are exact and don't depend on the machine.
        QObject::connect(&server, &FakeServer::requestReceived, &server,
                         [this](const FakeRequest&) { requestTimes.push_back(clock.monotonicMs()); });
    }

    // Lets each pause pass only once the client is waiting on it, 1 ms short first to show it waits.
    template <class T>
    void drive(QCoro::Task<T>& task)
    {
        // A real-time limit, because the fake clock moves just when the loop moves it: a call that
        // hangs fails after 10 seconds.
        QElapsedTimer limit;
        limit.start();
        while (!task.isReady() && limit.elapsed() < 10000) {
            // Lets replies arrive and the task go on, for at most 5 ms a turn.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // One active timer is taken to be the pause before a retry. Moving the clock sooner
            // would pass time that the client isn't yet waiting for.
            if (clock.activeTimerCount() == 1) {
                const auto before = server.requests().size();
                // At 549 ms no request may have left; the last millisecond completes the 550 and
                // lets the retry go.
                clock.advance(549);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                EXPECT_EQ(server.requests().size(), before);
                clock.advance(1);
            }
        }
        // ASSERT_TRUE returns from the function it stands in, which is why drive() returns void.
        ASSERT_TRUE(task.isReady());
    }
};

TEST_F(RoomListRetryTest, AServerErrorIsRetriedAfter550Ms)
{
    server.enqueue(FakeReply::json(R"({"error":"Panne."})", 500));
    server.enqueue(FakeReply::json(kRooms));
    // The call has to be started without waiting for it: drive() then moves the clock that its
    // retries depend on.
    auto task = api->rooms.roomLists();
    drive(task);
    EXPECT_EQ(listsJson(finish(std::move(task))).value("public", Json()).size(), 1u);
    // The first request leaves at 0 on the fake clock and the second right at the end of the
    // pause.
    EXPECT_EQ(requestTimes, (std::vector<qint64>{0, 550}));
}

TEST_F(RoomListRetryTest, ThreeFailuresGiveTheLastError)
{
    // Three different texts and statuses, so the check can tell which of the failures is reported.
    server.enqueue(FakeReply::json(R"({"error":"Panne 1."})", 500));
    server.enqueue(FakeReply::json(R"({"error":"Panne 2."})", 503));
    server.enqueue(FakeReply::json(R"({"error":"Panne 3."})", 502));
    auto task = api->rooms.roomLists();
    drive(task);
    const QvApiException error = failure(std::move(task));
    EXPECT_EQ(error.message(), QStringLiteral("Panne 3."));
    EXPECT_EQ(error.statusCode(), 502);
    // Three attempts with two equal pauses: 550 and 550 make 1100. There is no fourth request.
    EXPECT_EQ(requestTimes, (std::vector<qint64>{0, 550, 1100}));
}

TEST_F(RoomListRetryTest, SignedOutAndForbiddenFailAtOnce)
{
    // Asking again wouldn't change either status, so one request is the whole exchange and the
    // error keeps the server's status.
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        // The rounds share one server; clearing keeps the count of 1 true for the second status.
        server.clearRequests();
        server.enqueue(FakeReply::json(R"({"error":"Non."})", status));
        auto task = api->rooms.roomLists();
        drive(task);
        EXPECT_EQ(failure(std::move(task)).statusCode(), status);
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST_F(RoomListRetryTest, BadRepliesAreRetriedThenReported)
{
    struct Case {
        const char* reply;
        const char* message;
    };
    // In turn: no private list, an object in its place, an id of 0, a room that is no object, a
    // name that is a number, and capabilities that announce a workspace without the servers. The
    // first two are faults of the lists, the next two of a room's id, the fifth of a field's type.
    const std::vector<Case> cases = {
        {R"({"public":[]})", "Le serveur n’a pas renvoyé les discussions attendues."},
        {R"({"public":[],"private":{}})", "Le serveur n’a pas renvoyé les discussions attendues."},
        {R"({"public":[{"id":0}],"private":[]})", "Une discussion reçue a un identifiant invalide."},
        {R"({"public":[],"private":["x"]})", "Une discussion reçue a un identifiant invalide."},
        {R"({"public":[{"id":5,"name":7}],"private":[]})", "Le format des discussions reçues est invalide."},
        {R"({"public":[],"private":[],"capabilities":{"server_workspaces":true,"schema_version":1}})",
         "La liste des serveurs reçue est invalide."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        server.clearRequests();
        // A reply that can't be read is retried like a server error, so the same one is needed for
        // all three attempts.
        for (int i = 0; i < 3; ++i)
            server.enqueue(FakeReply::json(c.reply));
        auto task = api->rooms.roomLists();
        drive(task);
        const QvApiException error = failure(std::move(task));
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        // No status: the request itself went well, and it was the content that couldn't be used.
        EXPECT_EQ(error.statusCode(), std::nullopt);
        EXPECT_EQ(server.requests().size(), 3);
    }
}

TEST_F(RoomListRetryTest, AGoodWorkspaceIsKeptEvenWhenTheListsAreBad)
{
    // Gives the one public room an id of 0 and leaves the servers as they are, so that just the
    // lists are bad.
    const QByteArray badLists = QByteArray(kRooms).replace(R"("id":5,"name":"Général")", R"("id":0)");
    for (int i = 0; i < 3; ++i)
        server.enqueue(FakeReply::json(badLists));
    auto task = api->rooms.roomLists();
    drive(task);
    // The error itself is checked in the test above; here it is enough that the call fails.
    failure(std::move(task));
    // The workspace is stored although the rooms of the same reply are refused, so it must not
    // wait for them.
    EXPECT_EQ(api->workspace.get().servers().size(), 1u);
}

// A reply of a few megabytes (ten thousand rooms) is parsed and read on a worker: a timer on the interface
// thread keeps firing meanwhile, with no gap near the time the parse alone takes there. The records, the
// workspace and a bad room's error are the same as for a small reply.
TEST_F(RoomListRetryTest, ABigRoomListIsReadOffTheInterfaceThread)
{
    // Makes a list of the given number of public rooms; badId, when set, adds one more room at the
    // end with that id.
    const auto bigReply = [](std::size_t rooms, std::size_t topicLength, std::optional<int> badId) {
        // Starting from kRooms keeps its private room and its server, so a long reply can be
        // checked against the same values.
        Json reply = Json::parse(kRooms);
        Json& publicRooms = reply["public"];
        const std::string topic(topicLength, 'x');
        // Room 5 is already there, so 9999 rooms are added for a size of 10000 and their ids run
        // from 100 to 10098.
        for (int id = 100; publicRooms.size() < rooms; ++id)
            publicRooms.push_back(Json{{"id", id}, {"name", "Salon " + std::to_string(id)}, {"topic", topic}});
        if (badId)
            publicRooms.push_back(Json{{"id", *badId}, {"name", "Sans numéro"}});
        return reply.dump();
    };

    // 10000 topics of 400 characters make about 4 MB, which the check below confirms before any
    // timing is trusted.
    const QByteArray body = QByteArray::fromStdString(bigReply(10000, 400, std::nullopt));
    ASSERT_GT(body.size(), 4 * 1000 * 1000);
    QElapsedTimer parseAlone;
    parseAlone.start();
    // Parses the reply once on this thread, to have a measure from the machine the test runs on
    // instead of a fixed time.
    ASSERT_EQ(qv::parseJson(body).value("public", Json()).size(), 10000u);
    const qint64 parseMs = parseAlone.elapsed();

    qint64 longestGapMs = 0;
    int ticks = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The first tick has none before it, so gaps are measured from the second one on.
        if (ticks++ > 0)
            longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.start();
    });
    server.enqueue(FakeReply::json(body));
    // The ticker fires on this thread, whose event loop runs while the call is awaited. Work that
    // holds up the thread shows as a long gap.
    ticker.start();
    const QvRoomLists lists = run(api->rooms.roomLists());
    ticker.stop();
    ASSERT_EQ(lists.publicRooms.size(), 10000u);
    EXPECT_EQ(roomJson(lists.publicRooms.front()).dump(), R"({"id":5,"name":"Général","type":"public"})");
    // The last of the added ids, which shows that the order and the end of the list survived.
    EXPECT_EQ(lists.publicRooms.back().name(), QStringLiteral("Salon 10098"));
    EXPECT_EQ(lists.privateRooms.size(), 1u);
    EXPECT_EQ(api->workspace.get().servers().size(), 1u);
    // Without several ticks the longest gap would stay near 0 and the next check would pass
    // without meaning anything.
    EXPECT_GT(ticks, 5);
    // A parse on this thread would leave a gap of about parseMs; half of that leaves room for
    // other delays.
    EXPECT_LT(longestGapMs, parseMs / 2) << "parsing alone takes " << parseMs << " ms";

    // A bad room deep in a long list (records built on a worker) fails as in a short one; the workspace read
    // before it is kept.
    api->workspace.set(QvServerWorkspace());
    // 2000 rooms with empty topics, followed by one with the id 0: the fault sits at the very end
    // of the list.
    const QByteArray bad = QByteArray::fromStdString(bigReply(2000, 0, 0));
    for (int i = 0; i < 3; ++i)
        server.enqueue(FakeReply::json(bad));
    auto task = api->rooms.roomLists();
    drive(task);
    EXPECT_EQ(failure(std::move(task)).message(), QStringLiteral("Une discussion reçue a un identifiant invalide."));
    EXPECT_EQ(api->workspace.get().servers().size(), 1u);
}

// ---- link previews ----

TEST_F(ActionTest, LinkPreviewsAreSharedAndCachedPerTrimmedAddress)
{
    FakeReply held = FakeReply::json(R"({"preview":{"title":"Exemple"}})");
    // The answer is kept back until both calls have been made.
    held.hold = true;
    server.enqueue(held);
    auto first = api->messages.linkPreview(QStringLiteral("https://a.example/x"));
    auto second = api->messages.linkPreview(QStringLiteral("https://a.example/x "));
    // Waits for the request to reach the server; releasing the reply before that would have
    // nothing to release.
    waitUntil([&] { return server.requests().size() == 1; });
    server.releaseHeld();
    EXPECT_EQ(finish(std::move(first)).dump(), R"({"title":"Exemple"})");
    EXPECT_EQ(finish(std::move(second)).dump(), R"({"title":"Exemple"})");
    // The address is sent trimmed, the same text that the cache goes by.
    EXPECT_EQ(body().dump(), R"({"action":"link_preview","url":"https://a.example/x"})");

    // Now the space is in front and the first request is long finished: this one is answered from
    // what was kept.
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral(" https://a.example/x"))).dump(), R"({"title":"Exemple"})");
    EXPECT_EQ(server.requests().size(), 1);

    // No preview is a result too, and stays cached.
    server.enqueue(FakeReply::json(R"({"preview":"none"})"));
    // "none" is a string and not an object, so the result is an empty object.
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral("https://b.example"))).dump(), "{}");
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral("https://b.example"))).dump(), "{}");
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ActionTest, AFailedLinkPreviewIsAskedAgain)
{
    server.enqueue(FakeReply::json(R"({"error":"Indisponible."})", 502));
    // The message is the text the server gave in "error".
    EXPECT_EQ(failure(api->messages.linkPreview(QStringLiteral("https://a.example"))).message(),
              QStringLiteral("Indisponible."));
    server.enqueue(FakeReply::json(R"({"preview":{"title":"A"}})"));
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral("https://a.example"))).dump(), R"({"title":"A"})");
    // Two requests for one address: a failure leaves nothing behind that could answer the second
    // call.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ActionTest, ALinkPreviewRefusedBeforeSendingIsNotCached)
{
    bool valid = false;
    // The lambda holds a reference to valid, so the change further down reaches the client already
    // made.
    auto stale = bindTo([&valid] { return valid; }, kBoundUser);
    EXPECT_EQ(failure(stale->messages.linkPreview(QStringLiteral("https://a.example"))).message(),
              QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine."));
    valid = true;
    // Queued just now because the refused call takes no reply; the count of 1 below confirms it
    // sent nothing.
    server.enqueue(FakeReply::json(R"({"preview":{"title":"A"}})"));
    EXPECT_EQ(run(stale->messages.linkPreview(QStringLiteral("https://a.example"))).dump(), R"({"title":"A"})");
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
} // namespace qv::test
