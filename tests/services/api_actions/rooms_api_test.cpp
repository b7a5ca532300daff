// Rooms: each operation's request and result, the room-list retries and the local refusals.

#include "action_fixture.h"

#include "models/model_errors.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "models/server_workspace.h"

#include <QTimer>

#include <algorithm>
#include <string>

namespace qv::test {
namespace {

// Exercises the room operations against a fake server, checking the request sent, the result read
// back and the error raised. The table built here pairs a call with its request JSON, a canned
// reply and the expected result, and two tests run it, one on an unbound client and one on a bound
// client. Other tests cover local refusals, misshapen replies and uploads. Room-list tests queue
// replies, start the call, then let drive() step a fake clock through the retry pauses before they
// read the outcome. Reading a list also fills the client's server workspace, which later calls can
// answer from.
std::vector<ActionCase> roomCases()
{
    // Operations without a result return a default Json, which is null, so their rows expect the
    // text null.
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
         [](Units& a) -> QCoro::Task<Json> {
             // The reply carries no type, yet the expected room is private: the type comes from
             // the operation called, not from the server.
             auto reply = co_await a.rooms.createPrivate(8);
             co_return roomJson(std::move(reply));
         },
         R"({"action":"create_private","recipient_id":8})", R"({"room":{"id":30,"name":"Zoé"}})",
         R"({"id":30,"name":"Zoé","type":"private"})"},
        {"createGroup",
         [](Units& a) -> QCoro::Task<Json> {
             // The spaces around the name are trimmed before sending, so " Amis " goes out as
             // "Amis". A created group is also typed private.
             auto reply = co_await a.rooms.createGroup(QStringLiteral(" Amis "), ids(8, 9));
             co_return roomJson(std::move(reply));
         },
         R"({"action":"create_group","name":"Amis","member_ids":[8,9]})", R"({"room":{"id":31,"name":"Amis"}})",
         R"({"id":31,"name":"Amis","type":"private"})"},
        {"createPublicRoom",
         [](Units& a) -> QCoro::Task<Json> {
             // Shows three things at once: the trailing space of the name is dropped, the final
             // true becomes the official field, and the resulting room is typed public.
             auto reply = co_await a.rooms.createPublicRoom(QStringLiteral("Jeux "), QStringLiteral("whitelist"),
                                                      ids(8), true);
             co_return roomJson(std::move(reply));
         },
         R"({"action":"create_public","name":"Jeux","access_mode":"whitelist","member_ids":[8],"official":true})",
         R"({"room":{"id":32,"name":"Jeux"}})", R"({"id":32,"name":"Jeux","type":"public"})"},
        {"updateRoom of a group",
         [](Units& a) -> QCoro::Task<Json> {
             // A group has no access mode in its request: the whitelist argument is accepted but
             // left out of the JSON, while the trimmed name and the members are sent.
             co_await a.rooms.updateRoom(group(), QStringLiteral("whitelist"), ids(8), QStringLiteral(" Amis "));
             co_return Json();
         },
         R"({"action":"update_group","conversation_id":7,"name":"Amis","member_ids":[8]})", "{}", "null"},
        {"updateRoom of a public channel",
         [](Units& a) -> QCoro::Task<Json> {
             // The same arguments on a public channel do send access_mode, and the room is
             // addressed by channel_id instead of conversation_id.
             co_await a.rooms.updateRoom(publicChannel(), QStringLiteral("whitelist"), ids(8), QStringLiteral("Jeux"));
             co_return Json();
         },
         R"({"action":"update_public_channel_access","channel_id":5,"name":"Jeux","member_ids":[8],"access_mode":"whitelist"})",
         "{}", "null"},
        {"updateRoom of a server text channel",
         [](Units& a) -> QCoro::Task<Json> {
             // category_id, icon, channel_kind and is_nsfw are not separate arguments here; the
             // update resends them from what the client already holds, next to the changed name,
             // access mode and members.
             co_await a.rooms.updateRoom(serverChannel(), QStringLiteral("public"), {}, QStringLiteral(" annonces "));
             co_return Json();
         },
         R"({"action":"update_server_channel","server_id":3,"channel_type":"text","channel_id":11,"name":"annonces","category_id":2,"icon":"hash","access_mode":"public","member_ids":[],"channel_kind":"announcement","is_nsfw":true})",
         R"({"servers":[]})", "null"},
        {"removeRoom closing a conversation",
         [](Units& a) -> QCoro::Task<Json> {
             // The two flags select the action: true, false closes the conversation, false, true
             // leaves a group, and false, false deletes the room.
             co_await a.rooms.removeRoom(directConversation(), true, false);
             co_return Json();
         },
         R"({"action":"close_private_room","conversation_id":6})", "{}", "null"},
        {"removeRoom leaving a group",
         [](Units& a) -> QCoro::Task<Json> {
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
             co_await a.rooms.removeRoom(publicChannel(), false, false);
             co_return Json();
         },
         R"({"action":"delete_public_channel","channel_id":5})", "{}", "null"},
        {"removeRoom closing a public channel names it by channel",
         [](Units& a) -> QCoro::Task<Json> {
             // Closing keeps the action name close_private_room even for a public channel; only
             // the identifying field changes, from conversation_id to channel_id.
             co_await a.rooms.removeRoom(publicChannel(), true, false);
             co_return Json();
         },
         R"({"action":"close_private_room","channel_id":5})", "{}", "null"},
        {"removeRoom of a server text channel",
         [](Units& a) -> QCoro::Task<Json> {
             // With both flags false a server channel is deleted, and its request needs the server
             // id and channel type besides the channel id. Closing or leaving one is refused
             // locally instead.
             co_await a.rooms.removeRoom(serverChannel(), false, false);
             co_return Json();
         },
         R"({"action":"delete_server_channel","server_id":3,"channel_type":"text","channel_id":11})",
         R"({"servers":[]})", "null"},
        {"setRoomNotifications",
         [](Units& a) -> QCoro::Task<Json> {
             // Unlike the update and removal requests, this one addresses the room by a generic
             // type and room_id pair, as do the read, typing and mention calls below.
             co_await a.rooms.setRoomNotifications(directConversation(), true);
             co_return Json();
         },
         R"({"action":"set_room_notifications","type":"private","room_id":6,"muted":true})", "{}", "null"},
        {"markRoomRead",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.rooms.markRoomRead(publicChannel(), 99);
             co_return Json();
         },
         R"({"action":"mark_room_read","type":"public","room_id":5,"last_message_id":99})", "{}", "null"},
        {"setTyping",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.rooms.setTyping(publicChannel(), false);
             co_return Json();
         },
         R"({"action":"set_typing","type":"public","room_id":5,"typing":false})", "{}", "null"},
        {"mentionSuggestions keeps the query as typed",
         [](Units& a) -> QCoro::Task<Json> {
             // The leading space of " zo" must survive, in contrast to the trimmed room names. The
             // reply also holds the string "x", which is dropped because only object rows are
             // kept.
             auto reply = co_await a.rooms.mentionSuggestions(publicChannel(), QStringLiteral(" zo"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"mention_suggestions","type":"public","room_id":5,"query":" zo"})",
         R"({"members":[{"id":8},"x"]})", R"([{"id":8}])"},
    };
}

TEST_F(ActionTest, RoomActionsSendTheirFieldsAndReadTheirReplies)
{
    // std::nullopt means that no member is expected in the requests of the unbound client.
    runCases(roomCases(), *api, std::nullopt);
}

TEST_F(ActionTest, RoomActionsOnABoundClientCarryTheMember)
{
    runCases(roomCases(), *bound, kBoundUser);
}



TEST_F(ActionTest, RoomOperationsRefusedLocallySendNothing)
{
    // These cases expect both a message and a status although no request is made, so the 404 and
    // 422 are produced by the client itself. The first one fails because no room list has been
    // read yet in this test, so the workspace does not know the channel.
    const std::vector<RefusalCase> cases = {
        {"roomDetails of a server channel missing from the workspace",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.rooms.roomDetails(serverChannel()); },
         "Ce salon du serveur est indisponible.", 404},
        {"removeRoom closing a server channel",
         [](Units& a) -> QCoro::Task<Json> {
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

    // A last message id of zero or below is not an error: the call completes normally and sends
    // nothing, unlike the refusals above, which throw.
    run(api->rooms.markRoomRead(publicChannel(), 0));
    run(api->rooms.markRoomRead(publicChannel(), -3));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ActionTest, RoomDetailsReplyWithoutObjectIsUnavailable)
{
    // The group key is present but holds an array, so this checks the type of the value rather
    // than a missing key.
    server.enqueue(FakeReply::json(R"({"group":[1]})"));
    const QvApiException error = failure(api->rooms.roomDetails(group()));
    EXPECT_EQ(error.message(), QStringLiteral("Les paramètres de cette discussion sont indisponibles."));
    // No status is attached because the HTTP exchange itself succeeded; only the content was
    // unusable.
    EXPECT_EQ(error.statusCode(), std::nullopt);
}

TEST_F(ActionTest, CreatedRoomMustBeAnObject)
{
    // A null room surfaces as QvTypeError, whereas the bad details reply above gives a
    // QvApiException with a readable message.
    server.enqueue(FakeReply::json(R"({"room":null})"));
    EXPECT_THROW(run(api->rooms.createPrivate(8)), QvTypeError);
}

// ---- room lists ----

const char* const kRooms = R"({"public":[{"id":5,"name":"Général"}],"private":[{"id":6,"is_group":true}],
    "capabilities":{"server_workspaces":true,"schema_version":1,"content_audiences":true},
    "servers":[{"id":3,"text_channels":[{"id":11,"name":"annonces"}],"voice_channels":[]}]})";

// Reduces both lists to the fields roomJson() keeps, so a test can compare them as one string.
// Public is written before private, and the expected text in the list test relies on that order.
Json listsJson(const QvRoomLists& lists)
{
    Json out = Json::object();
    // Creating the array before the loop makes an empty list appear as [] instead of null or a
    // missing key.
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
    // Room 6 arrives without a name and is given "Discussion". The types are absent from the reply
    // too: they follow from the list in which a room was found, so even the entry with is_group
    // reads as private.
    EXPECT_EQ(listsJson(lists).dump(),
              R"({"public":[{"id":5,"name":"Général","type":"public"}],"private":[{"id":6,"name":"Discussion","type":"private"}]})");
    EXPECT_TRUE(api->workspace().contentAudiences());
    // Must be an ASSERT: the lookup below makes sense only once the server and its text channel
    // are known.
    ASSERT_EQ(api->workspace().servers().size(), 1u);

    // The workspace now answers for its server channels without a request.
    server.clearRequests();
    // The record passed in holds only the ids 11 and 3, so the name "annonces" can come only from
    // the workspace stored by the previous call.
    const Json details = run(api->rooms.roomDetails(room(R"({"id":11,"server_id":3})", "public")));
    EXPECT_EQ(details.value("name", ""), "annonces");
    EXPECT_TRUE(server.requests().isEmpty());

    // A bound client sends the same action for itself and keeps its own workspace.
    server.enqueue(FakeReply::json(R"({"public":[],"private":[]})"));
    // This reply has no capabilities and no servers. If the two clients shared a workspace,
    // reading it could disturb the server count checked for api below.
    run(bound->rooms.roomLists());
    EXPECT_EQ(body().dump(), R"({"action":"rooms","expected_user_id":77})");
    EXPECT_EQ(api->workspace().servers().size(), 1u);
}

// Drives a room-list call whose retries wait on the fake clock; returns the fake time of each request.
class RoomListRetryTest : public ActionTest {
protected:
    // Fake-clock milliseconds, appended as requests arrive. server.clearRequests() does not empty
    // it, so tests that loop over several calls count requests on the server instead.
    std::vector<qint64> requestTimes;

    void SetUp() override
    {
        // The base set-up has to be called explicitly, since this override replaces it.
        ActionTest::SetUp();
        QObject::connect(&server, &FakeServer::requestReceived, &server,
                         [this](const FakeRequest&) { requestTimes.push_back(clock.monotonicMs()); });
    }

    // Lets each pause pass only once the client is waiting on it, 1 ms short first to show it waits.
    template <class T>
    void drive(QCoro::Task<T>& task)
    {
        // Real time, not the fake clock: it ends the loop after ten seconds if the task never
        // finishes, because the fake clock moves only when told to.
        QElapsedTimer limit;
        limit.start();
        while (!task.isReady() && limit.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Exactly one active timer is taken to be the retry pause. With any other timer
            // pending the count differs, the clock is never advanced and the loop runs into its
            // limit.
            if (clock.activeTimerCount() == 1) {
                const auto before = server.requests().size();
                clock.advance(549);
                // Gives a retry sent too early the chance to reach the server and be counted, so
                // the comparison below can catch it. After 549 ms nothing may have arrived; the
                // last millisecond completes the 550 ms pause.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                EXPECT_EQ(server.requests().size(), before);
                clock.advance(1);
            }
        }
        // A failed ASSERT only leaves this function, not the calling test, so callers wrap drive()
        // in ASSERT_NO_FATAL_FAILURE to stop before reading an unfinished task.
        ASSERT_TRUE(task.isReady());
    }
};

TEST_F(RoomListRetryTest, AServerErrorIsRetriedAfter550Ms)
{
    server.enqueue(FakeReply::json(R"({"error":"Panne."})", 500));
    server.enqueue(FakeReply::json(kRooms));
    auto task = api->rooms.roomLists();
    ASSERT_NO_FATAL_FAILURE(drive(task));
    EXPECT_EQ(listsJson(finish(std::move(task))).value("public", Json()).size(), 1u);
    // The first request leaves at 0 and the second after one full pause. The exact comparison also
    // proves that no further request follows a success.
    EXPECT_EQ(requestTimes, (std::vector<qint64>{0, 550}));
}

TEST_F(RoomListRetryTest, ThreeFailuresGiveTheLastError)
{
    server.enqueue(FakeReply::json(R"({"error":"Panne 1."})", 500));
    server.enqueue(FakeReply::json(R"({"error":"Panne 2."})", 503));
    // The three replies differ in text and status so that the error reported can be traced to the
    // last attempt, here 502 with "Panne 3.".
    server.enqueue(FakeReply::json(R"({"error":"Panne 3."})", 502));
    auto task = api->rooms.roomLists();
    ASSERT_NO_FATAL_FAILURE(drive(task));
    const QvApiException error = failure(std::move(task));
    EXPECT_EQ(error.message(), QStringLiteral("Panne 3."));
    EXPECT_EQ(error.statusCode(), 502);
    // Three attempts mean two pauses, 550 + 550 = 1100, and no pause or request after the last
    // failure.
    EXPECT_EQ(requestTimes, (std::vector<qint64>{0, 550, 1100}));
}

TEST_F(RoomListRetryTest, SignedOutAndForbiddenFailAtOnce)
{
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        // Both statuses run on the same fixture, so the request log is emptied for the count of
        // one below to concern this status alone.
        server.clearRequests();
        server.enqueue(FakeReply::json(R"({"error":"Non."})", status));
        auto task = api->rooms.roomLists();
        // No pause is expected here. Had the client retried, drive() would have let the pause pass
        // and a second request would break the count.
        ASSERT_NO_FATAL_FAILURE(drive(task));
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
    // In order: private is missing, private is an object, an id is zero, an entry is not an
    // object, a name is a number, and server workspaces are announced without a servers list. The
    // first two share a message, as do the next two.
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
        // Malformed content is retried like a server error, so a reply is needed for each of the
        // three attempts.
        for (int i = 0; i < 3; ++i)
            server.enqueue(FakeReply::json(c.reply));
        auto task = api->rooms.roomLists();
        ASSERT_NO_FATAL_FAILURE(drive(task));
        const QvApiException error = failure(std::move(task));
        // The expected texts contain accents and a typographic apostrophe, so they are decoded as
        // UTF-8 before the comparison.
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(error.statusCode(), std::nullopt);
        EXPECT_EQ(server.requests().size(), 3);
    }
}

TEST_F(RoomListRetryTest, AGoodWorkspaceIsKeptEvenWhenTheListsAreBad)
{
    // Only the public room's id is made invalid; the capabilities and servers stay intact. The
    // searched text must match kRooms byte for byte, otherwise nothing is replaced and the call
    // succeeds.
    const QByteArray badLists = QByteArray(kRooms).replace(R"("id":5,"name":"Général")", R"("id":0)");
    for (int i = 0; i < 3; ++i)
        server.enqueue(FakeReply::json(badLists));
    auto task = api->rooms.roomLists();
    ASSERT_NO_FATAL_FAILURE(drive(task));
    // The message does not matter here; the point is that the call fails and the workspace is
    // filled all the same.
    failure(std::move(task));
    EXPECT_EQ(api->workspace().servers().size(), 1u);
}

// A reply of several megabytes (thirty thousand rooms) is parsed and read on a worker: a timer on the interface
// thread keeps firing meanwhile, with no gap near the time the reading takes there. The records, the
// workspace and a bad room's error are the same as for a small reply.
TEST_F(RoomListRetryTest, ABigRoomListIsReadOffTheInterfaceThread)
{
    // Extends kRooms to the requested number of public rooms, counting the one already there. For
    // 30000 that adds 29999 rooms with ids 100 to 30098. A bad id, if given, is appended after
    // them, so it is met last.
    const auto bigReply = [](std::size_t rooms, std::size_t topicLength, std::optional<int> badId) {
        Json reply = Json::parse(kRooms);
        Json& publicRooms = reply["public"];
        const std::string topic(topicLength, 'x');
        for (int id = 100; publicRooms.size() < rooms; ++id)
            publicRooms.push_back(Json{{"id", id}, {"name", "Salon " + std::to_string(id)}, {"topic", topic}});
        if (badId)
            publicRooms.push_back(Json{{"id", *badId}, {"name", "Sans numéro"}});
        return reply.dump();
    };

    constexpr std::size_t kRoomCount = 30000;
    const QByteArray body = QByteArray::fromStdString(bigReply(kRoomCount, 400, std::nullopt));
    // The topics alone make 29999 × 400 = 11,999,600 bytes, and the other fields carry the total
    // past the bound. It guards against a reply too small for the timings to mean anything.
    ASSERT_GT(body.size(), 12 * 1000 * 1000);
    // What each half of reading the reply costs when done here: the parse, then the records built from it.
    QElapsedTimer readHere;
    readHere.start();
    const Json parsed = qv::parseJson(body);
    // restart() returns the elapsed time and begins again from zero, so the second measurement
    // excludes the parse.
    const qint64 parseMs = readHere.restart();
    ASSERT_EQ(RoomsApi::roomList(parsed.value("public", Json()), QStringLiteral("public")).size(), kRoomCount);
    const qint64 recordsMs = readHere.elapsed();

    // The worker and the interface thread share the machine's cores with other tests: one reading may lose the
    // interface thread its core for a while. Reading on the interface thread stalls every attempt; a busy
    // machine seldom stalls three in a row.
    const qint64 barMs = std::min(parseMs, recordsMs) * 2 / 3;
    QList<qint64> gaps;
    // Stops at the first attempt whose longest gap is under the bar, so the last entry is either
    // that success or the third failure. The isEmpty() test protects back() on the first pass.
    for (int attempt = 0; attempt < 3 && (gaps.isEmpty() || gaps.back() >= barMs); ++attempt) {
        qint64 longestGapMs = 0;
        int ticks = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // The first tick has no predecessor to measure from, so it only starts the stopwatch.
            if (ticks++ > 0)
                longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
            sinceTick.start();
        });
        server.enqueue(FakeReply::json(body));
        ticker.start();
        const QvRoomLists lists = run(api->rooms.roomLists());
        // Stopped right after the call, so the time spent in the checks below is not measured as a
        // stall.
        ticker.stop();
        ASSERT_EQ(lists.publicRooms.size(), kRoomCount);
        EXPECT_EQ(roomJson(lists.publicRooms.front()).dump(), R"({"id":5,"name":"Général","type":"public"})");
        // The last id follows from the filling: 100 + 29999 - 1 = 30098. Together with the first
        // room, it shows that the order is preserved.
        EXPECT_EQ(lists.publicRooms.back().name(), QStringLiteral("Salon 30098"));
        EXPECT_EQ(lists.privateRooms.size(), 1u);
        EXPECT_EQ(api->workspace().servers().size(), 1u);
        // Without enough ticks the longest gap could stay at zero and pass the bar without having
        // measured anything.
        EXPECT_GT(ticks, 5);
        gaps.append(longestGapMs);
    }
    // Either half done here would stall the interface for its whole time; a loaded machine alone stalls it
    // far less.
    std::string stalls;
    for (const qint64 gap : gaps)
        stalls += std::to_string(gap) + " ms ";
    EXPECT_LT(gaps.back(), barMs) << "here the parse takes " << parseMs << " ms and the records " << recordsMs
                                  << " ms; the longest stalls were " << stalls;

    // A bad room deep in a long list (records built on a worker) fails as in a short one; the workspace read
    // before it is kept. The large replies' rest passes first: the retries' pauses are then the only waits on
    // the clock, as drive() expects.
    clock.advance(ApiTransport::largeReaderRestMs);
    // A leftover timer would make two during a retry pause, and drive() would then never advance
    // the clock.
    ASSERT_EQ(clock.activeTimerCount(), 0);
    // Emptied because the big replies already stored a server; the final count of one then proves
    // that the failing reply's own workspace was kept.
    api->knownWorkspace.set(QvServerWorkspace());
    // Gives 2000 valid rooms with empty topics and then one with id 0, so the fault lies at the
    // very end of the list.
    const QByteArray bad = QByteArray::fromStdString(bigReply(2000, 0, 0));
    for (int i = 0; i < 3; ++i)
        server.enqueue(FakeReply::json(bad));
    auto task = api->rooms.roomLists();
    ASSERT_NO_FATAL_FAILURE(drive(task));
    EXPECT_EQ(failure(std::move(task)).message(), QStringLiteral("Une discussion reçue a un identifiant invalide."));
    EXPECT_EQ(api->workspace().servers().size(), 1u);
}

// ---- link previews ----




// ---- files ----

TEST_F(UploadTest, RoomUploadsSendTheirKindFieldsAndFile)
{
    // The expected form is written as one line of fields in sending order, ending with the file
    // part under the name image. The id 7 passed to the call appears as conversation_id, and the
    // result is the stored path.
    const std::vector<UploadCase> cases = {
        {"uploadGroupIcon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.rooms.uploadGroupIcon(7, f);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=group_icon | conversation_id=7 | image@icon.png", kMedia,
         R"("uploads/x/1.png")"},
    };
    runUploads(cases, *api);
}

TEST_F(UploadTest, RoomUploadsOnABoundClientCarryTheMember)
{
    // The same upload on the bound client gains expected_user_id, placed after the operation's own
    // fields and before the file.
    const std::vector<UploadCase> cases = {
        {"uploadGroupIcon on a bound client",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.rooms.uploadGroupIcon(7, f);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=group_icon | conversation_id=7 | expected_user_id=77 | image@icon.png",
         kMedia, R"("uploads/x/1.png")"},
    };
    runUploads(cases, *bound);
}

} // namespace
} // namespace qv::test
