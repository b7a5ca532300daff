// The operations the screens call on the shared data, against the scripted server: what each sends, how the
// state follows, and that a reply after a sign-out or a room switch changes nothing.
#include "controller_fixture.h"

#include "support/fake_webrtc_facility.h"

#include <QFile>

#include <memory>

namespace qv::test {
namespace {

// Each test signs a real controller in on canned replies, starts an operation with run, then
// compares the requests received, the state shown and the error given to the caller. run does not
// wait for the end: it returns an Outcome that may fill in later, so a test can hold a reply, sign
// out or switch rooms, and release it afterwards. Replies are prepared before the operation that
// uses them, and clearCalls comes before the requests a test wants to count. remake replaces both
// server and controller, and connections to the old controller go with it.
struct Outcome
{
    // Stays false while a reply is held, and turns true after a success as well as after a
    // QvApiException.
    bool done = false;
    // The message the caller received, which can differ from controller->error(): some operations
    // report to the caller alone.
    std::optional<QString> error;
    // Empty after a success, and also when the exception carries no status, as with the error for
    // a changed account.
    std::optional<int> status;
};

// Channels default to empty arrays, so serverJson(13, "Vide") is a server in which no room can be
// opened.
Json serverJson(qint64 id, const char* name, Json text = Json::array(), Json voice = Json::array())
{
    return Json{{"id", id}, {"name", name}, {"text_channels", std::move(text)}, {"voice_channels", std::move(voice)}};
}

// The public list is empty here, yet publicRooms() is not: the controller fills it from the text
// channels of the servers. Three servers with one channel each give three public rooms.
Json workspaceRooms(Json servers, Json privateRooms = Json::array())
{
    return Json{{"public", Json::array()},
                {"private", std::move(privateRooms)},
                {"capabilities", Json{{"server_workspaces", true}, {"schema_version", 1}}},
                {"servers", std::move(servers)}};
}

// Three servers of the selection tests: "Club" (channel 21), "Atelier" (channels 22 and 23) and "Vide", without
// a text channel.
const Json kClub = serverJson(11, "Club", Json::array({roomJson(21, "général")}));
// Two channels, so that opening the first one (22) can be told from opening the last (23).
const Json kAtelier = serverJson(12, "Atelier", Json::array({roomJson(22, "outils"), roomJson(23, "bois")}));
// Selecting this server leaves no room open, which the case tables write as std::nullopt.
const Json kEmptyServer = serverJson(13, "Vide");

// Adds to the fixture a way to follow an operation to its end or leave it pending, and a count of
// the changed signals.
class ControllerOperationsTest : public ControllerFixture
{
protected:
    // The base constructor has already made the controller, so it can be connected here. A test
    // that calls remake loses this connection and must connect again before it relies on
    // notifications_.
    ControllerOperationsTest()
    {
        QObject::connect(controller.get(), &AppController::changed, [this] { ++notifications_; });
    }

    // The open room's id, none when no room is open.
    std::optional<qint64> openRoomId() const
    {
        // The type is spelled out because the other branch is std::nullopt, which gives the
        // conditional no common type with a plain id.
        return controller->currentRoom() ? std::optional<qint64>(controller->currentRoom()->id()) : std::nullopt;
    }

    // Starts the operation and runs until the server has answered what it can; the outcome fills in when it ends.
    std::shared_ptr<Outcome> run(QCoro::Task<void> task)
    {
        // Shared because the coroutine may still be suspended on a held reply when run returns,
        // and writes to it later.
        auto outcome = std::make_shared<Outcome>();
        // The lambda captures nothing and takes both values as parameters: a coroutine frame keeps
        // its parameters, while captures would vanish with the lambda when run returns.
        auto wrap = [](QCoro::Task<void> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
            try {
                co_await inner;
            } catch (const QvApiException& error) {
                out->error = error.message();
                out->status = error.statusCode();
            }
            // Reached after a success or a caught QvApiException. An exception of another type
            // skips it, so a test that checks done then fails.
            out->done = true;
        };
        (void)wrap(std::move(task), outcome);
        // Lets the replies that are ready arrive; an operation waiting on a held one is still
        // unfinished after this.
        settle();
        return outcome;
    }

    // Signs in on the given lists, then forgets the requests and signals of the sign-in, so that
    // later counts start at zero.
    void signInWith(Json rooms)
    {
        // Set as a default, and before signIn, because the sign-in reads it and so do the
        // refreshes that operations start later.
        api->setDefault(QStringLiteral("rooms"), Reply::of(std::move(rooms)));
        signIn();
        api->clearCalls();
        notifications_ = 0;
    }

    // The two typing actions are left out, so that tests can compare the exact list of requests an
    // operation sent.
    QStringList sent() const { return api->actions({QStringLiteral("typing_members"), QStringLiteral("set_typing")}); }

    // Signals since the sign-in or the last reset by the test; compared with zero, not with an
    // exact number.
    int notifications_ = 0;
};

// The reply is compared with what was known before: with 11 known and 11, 12, 13 received, 12 is
// the first new server, so it is selected and its channel 22 opened.
TEST_F(ControllerOperationsTest, CreateServerSelectsTheFirstNewServerAndAnUnchangedListSelectsNothing)
{
    signInWith(workspaceRooms(Json::array({kClub})));
    ASSERT_EQ(controller->selectedServerId(), 11);

    // Unchanged: nothing new to select, the views are still told.
    api->queue(QStringLiteral("create_server"), Reply::of(Json{{"servers", Json::array({kClub})}}));
    // The reply holds server 11 alone, which is already selected, so the operation must end
    // without an error and without moving the selection.
    auto same = run(controller->createServer(QStringLiteral("Club"), QString(), std::nullopt, std::nullopt, QString()));
    ASSERT_TRUE(same->done);
    EXPECT_FALSE(same->error);
    EXPECT_EQ(controller->selectedServerId(), 11);
    EXPECT_GT(notifications_, 0);

    const Json atelier = serverJson(12, "Atelier", Json::array({roomJson(22, "outils")}));
    // A second new server in the same reply tells picking the first new one from picking the last.
    const Json forge = serverJson(13, "Forge", Json::array({roomJson(23, "feu")}));
    api->queue(QStringLiteral("create_server"), Reply::of(Json{{"servers", Json::array({kClub, atelier, forge})}}));
    auto created = run(controller->createServer(QStringLiteral("Atelier"), QString(), std::nullopt, std::nullopt,
                                                QString()));
    ASSERT_TRUE(created->done);
    EXPECT_EQ(controller->selectedServerId(), 12);
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 22);
    EXPECT_EQ(controller->servers().size(), 3u);
    // One channel from each server: 21, 22 and 23.
    EXPECT_EQ(controller->publicRooms().size(), 3u);
}

// Leaving or deleting the server whose channel is open selects the next server and opens what selecting it
// opens (its first channel, or nothing for a server without text channels); the room area was left empty.
// Leaving another server, or a server while a private conversation is open, keeps what is shown.
TEST_F(ControllerOperationsTest, LeavingTheOpenServerShowsWhatSelectingTheNextOneShows)
{
    // One row gives the lists at sign-in, what is open, the action and its reply, then the
    // expected selection and open room.
    struct Case {
        const char* name;
        Json servers;
        // When set, this private room is opened over channel 21 before the action.
        std::optional<qint64> openPrivate;
        const char* action;
        // The servers that remain. The id to leave or delete is worked out from this list.
        Json reply;
        qint64 selected;
        // std::nullopt expects an empty room area.
        std::optional<qint64> open;
    };
    // The last row separates selection from display: server 11 goes, so 12 becomes the selected
    // one, yet private room 5 stays open instead of channel 22.
    const Case cases[] = {
        {"leave the open server", Json::array({kClub, kAtelier}), std::nullopt, "leave_server", Json::array({kAtelier}), 12, 22},
        {"delete the open server", Json::array({kClub, kAtelier}), std::nullopt, "delete_server", Json::array({kAtelier}), 12, 22},
        {"next server has no text channel", Json::array({kClub, kEmptyServer}), std::nullopt, "leave_server", Json::array({kEmptyServer}), 13,
         std::nullopt},
        {"leave another server", Json::array({kClub, kAtelier}), std::nullopt, "leave_server", Json::array({kClub}), 11, 21},
        {"private conversation open", Json::array({kClub, kAtelier}), 5, "leave_server", Json::array({kAtelier}), 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and controller for each row, so no selection or reply carries over from
        // the one before.
        remake();
        signInWith(workspaceRooms(c.servers, Json::array({roomJson(5, "Bea")})));
        ASSERT_EQ(controller->selectedServerId(), 11);
        ASSERT_TRUE(controller->currentRoom());
        ASSERT_EQ(controller->currentRoom()->id(), 21);
        if (c.openPrivate) {
            start(controller->selectRoom(QvRoom::fromJson(roomJson(*c.openPrivate, "Bea"), QStringLiteral("private"))));
            settle();
        }
        // The reply keeps one server. If that is 11, the one to remove is 12; in the other rows 12
        // or 13 remains and 11, the open one, goes.
        const qint64 gone = c.reply[0]["id"] == 11 ? 12 : 11;
        api->queue(QString::fromLatin1(c.action), Reply::of(Json{{"servers", c.reply}}));
        // Both actions must give the same result, so the row's action name picks the method as
        // well as the queued reply.
        auto outcome = run(QString::fromLatin1(c.action) == u"leave_server" ? controller->leaveServer(gone)
                                                                            : controller->deleteServer(gone));
        ASSERT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(controller->selectedServerId(), c.selected);
        EXPECT_EQ(openRoomId(), c.open);
    }
}

// Going back to the servers section from a private conversation shows the selected server's first channel, as
// a click on the server does; a server without text channels leaves the room area empty.
TEST_F(ControllerOperationsTest, LeavingAPrivateConversationForTheServersShowsTheSelectedServersChannel)
{
    // Neither row uses server 11, the one selected at sign-in, so a fallback to the first server
    // would be noticed.
    const struct {
        const char* name;
        qint64 selected;
        std::optional<qint64> open;
    } cases[] = {{"second server", 12, 22}, {"server without text channel", 13, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        signInWith(workspaceRooms(Json::array({kClub, kAtelier, kEmptyServer}), Json::array({roomJson(5, "Bea")})));
        start(controller->selectServer(c.selected));
        settle();
        start(controller->selectRoom(QvRoom::fromJson(roomJson(5, "Bea"), QStringLiteral("private"))));
        settle();
        // The private room must really be open first, since leaving it is what the test is about.
        ASSERT_EQ(controller->currentRoom()->id(), 5);

        // This call returns nothing to await; settle runs whatever it starts.
        controller->showServerOverview();
        settle();
        EXPECT_EQ(controller->selectedServerId(), c.selected);
        // Server 12 gives 22, its first channel, and server 13 gives no room: conversation 5 must
        // not stay open there.
        EXPECT_EQ(openRoomId(), c.open);
    }
}

// A refused server action is told twice, in the controller's visible error and to the caller with
// its status.
TEST_F(ControllerOperationsTest, AServerActionFailureBecomesTheVisibleErrorAndIsThrownAgain)
{
    signInWith(workspaceRooms(Json::array({serverJson(11, "Club")})));
    api->queue(QStringLiteral("delete_server"), Reply::fail(403, QStringLiteral("Action refusée.")));
    auto outcome = run(controller->deleteServer(11));
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->error, QStringLiteral("Action refusée."));
    EXPECT_EQ(outcome->status, 403);
    EXPECT_EQ(controller->error(), QStringLiteral("Action refusée."));
    // The refusal brings no list, so server 11 has to stay.
    EXPECT_EQ(controller->servers().size(), 1u);
}

// The reply is held across the sign-out, then released with a usable server list that must be
// dropped.
TEST_F(ControllerOperationsTest, DeleteServerChannelReplyAfterASignOutChangesNothing)
{
    const Json club = serverJson(11, "Club", Json::array({roomJson(21, "général"), roomJson(22, "annonces")}));
    signInWith(workspaceRooms(Json::array({club})));
    api->queue(QStringLiteral("delete_server_channel"), Reply::held());
    // The operation is now suspended on its reply, and the session ends under it.
    auto outcome = run(controller->deleteServerChannel(11, QStringLiteral("text"), 22));
    start(controller->logout());
    // Reset after the logout, whose own signals would otherwise be counted as an effect of the
    // late reply.
    notifications_ = 0;
    api->release(QStringLiteral("delete_server_channel"),
                 Json{{"servers", Json::array({serverJson(11, "Club", Json::array({roomJson(21, "général")}))})}});
    settle();
    // The operation still has to finish: dropping the reply must not leave its caller waiting.
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(notifications_, 0);
    // The late reply names server 11, so a non-empty list here would mean it had been applied.
    EXPECT_TRUE(controller->servers().empty());
}

// Channel 31 comes from server 11, so the voice channel methods must use the server's actions,
// although their callers pass no server id.
TEST_F(ControllerOperationsTest, VoiceChannelsOfAServerGoThroughTheServerChannelActions)
{
    // Category, icon and kind are filled in because updateVoiceChannel takes none of them: the
    // request has to carry them over from the known record.
    const Json club = serverJson(11, "Club", Json::array({roomJson(21, "général")}),
                                 Json::array({Json{{"id", 31}, {"name", "Vocal"}, {"category_id", 4},
                                                   {"icon", "mic"}, {"channel_kind", "stage"}}}));
    signInWith(workspaceRooms(Json::array({club})));
    ASSERT_EQ(controller->voiceChannels().size(), 1u);
    const Json emptied = {{"servers", Json::array({serverJson(11, "Club", Json::array({roomJson(21, "général")}))})}};

    // The reply still lists channel 31, which the deletion below needs to find.
    api->queue(QStringLiteral("update_server_channel"), Reply::of(Json{{"servers", Json::array({club})}}));
    ASSERT_TRUE(run(controller->updateVoiceChannel(31, QStringLiteral("public"), {}, 8, QStringLiteral("Salon")))->done);
    ASSERT_EQ(api->count("update_server_channel"), 1);
    // A copy, since later requests add to the recorded calls.
    const Json update = api->calls().back().fields;
    EXPECT_EQ(update["server_id"], 11);
    EXPECT_EQ(update["channel_id"], 31);
    EXPECT_EQ(update["channel_type"], "voice");
    // The values 4, mic and stage come from the record; the name below comes from the caller.
    EXPECT_EQ(update["category_id"], 4);
    EXPECT_EQ(update["icon"], "mic");
    EXPECT_EQ(update["channel_kind"], "stage");
    EXPECT_EQ(update["name"], "Salon");

    api->queue(QStringLiteral("delete_server_channel"), Reply::of(emptied));
    ASSERT_TRUE(run(controller->deleteVoiceChannel(31))->done);
    EXPECT_EQ(api->count("delete_server_channel"), 1);
    EXPECT_EQ(api->calls().back().fields["channel_type"], "voice");
    EXPECT_TRUE(controller->voiceChannels().empty());
    // Both counts must be zero, since neither can be negative.
    EXPECT_EQ(api->count("delete_voice_channel") + api->count("update_voice_channel"), 0);
}

// Without a server behind the channel, the same three methods use the actions made for voice
// channels alone.
TEST_F(ControllerOperationsTest, VoiceChannelsOutsideAServerUseTheirOwnActions)
{
    signInWith(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}});
    // "server_id" 0 or absent: not a server's channel.
    const Json channels = Json::array({Json{{"id", 41}, {"server_id", 0}}, Json{{"id", 42}}});
    // The reply's list becomes the controller's list: two channels appear although one was
    // created.
    api->queue(QStringLiteral("create_voice_channel"), Reply::of(Json{{"channels", channels}}));
    ASSERT_TRUE(run(controller->createVoiceChannel(QStringLiteral("Détente"), QStringLiteral("public"), {}, 0, false))
                    ->done);
    ASSERT_EQ(controller->voiceChannels().size(), 2u);

    api->queue(QStringLiteral("update_voice_channel"), Reply::of(Json{{"channels", channels}}));
    // Channel 41 has a server_id of 0 and must be treated like 42 below, which has none.
    ASSERT_TRUE(run(controller->updateVoiceChannel(41, QStringLiteral("public"), {}, 5, QStringLiteral("Calme")))->done);
    api->queue(QStringLiteral("delete_voice_channel"),
               Reply::of(Json{{"channels", Json::array({Json{{"id", 41}, {"server_id", 0}}})}}));
    ASSERT_TRUE(run(controller->deleteVoiceChannel(42))->done);
    // The exact list also shows that no rooms request follows these actions; the list comes from
    // each reply.
    EXPECT_EQ(sent(), QStringList({"create_voice_channel", "update_voice_channel", "delete_voice_channel"}));
    EXPECT_EQ(controller->voiceChannels().size(), 1u);
}

// After the creation the room list is read again, and the record found there is preferred to the
// one in the reply.
TEST_F(ControllerOperationsTest, StartPrivateConversationOpensTheRefreshedRecordElseTheReplys)
{
    signInWith(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}});
    // Replaced after the sign-in, so that room 9 first appears with the refresh that the operation
    // makes.
    api->setDefault(QStringLiteral("rooms"),
                    Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})},
                                   {"private", Json::array({roomJson(9, "Bea (liste)")})}}));
    // Both records have id 9 and differ in name, so the name tells which one was opened.
    api->queue(QStringLiteral("create_private"), Reply::of(Json{{"room", roomJson(9, "Bea (réponse)")}}));
    ASSERT_TRUE(run(controller->startPrivateConversation(5))->done);
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->name(), "Bea (liste)");
    EXPECT_EQ(controller->currentRoom()->type(), "private");

    // The refreshed list lacks the room: the reply's record is opened.
    api->queue(QStringLiteral("create_private"), Reply::of(Json{{"room", roomJson(10, "Carl (réponse)")}}));
    // The default list still holds room 9 alone, so room 10 is known from this reply only and must
    // open all the same.
    ASSERT_TRUE(run(controller->startPrivateConversation(6))->done);
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 10);
    EXPECT_EQ(controller->currentRoom()->name(), "Carl (réponse)");
}

// The limit of 3 is checked in the controller, before a request is sent.
TEST_F(ControllerOperationsTest, PublicRoomLimitCountsOnlyTheMembersOwnNonDefaultRooms)
{
    // Member 7 is the one the fixture signs in.
    const auto own = [](qint64 id) { return roomJson(id, "à moi", Json{{"created_by", 7}}); };
    Json rooms = Json::array({own(1), own(2), roomJson(3, "défaut", Json{{"created_by", 7}, {"is_default", true}}),
                              roomJson(4, "autre", Json{{"created_by", 8}})});
    signInWith(Json{{"public", rooms}, {"private", Json::array()}});
    // Rooms 1 and 2 count. Room 3 is the member's but a default one, and room 4 was created by
    // member 8.
    EXPECT_EQ(controller->userCreatedRoomCount(), 2);
    EXPECT_TRUE(controller->canCreatePublicRoom());

    rooms.push_back(own(5));
    // Room 5 is the member's third, so after the refresh the count reaches the limit.
    api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", rooms}, {"private", Json::array()}}));
    start(controller->refreshAll());
    EXPECT_FALSE(controller->canCreatePublicRoom());
    // The refresh sent requests of its own, which would hide whether the refused creation sent
    // any.
    api->clearCalls();
    auto refused = run(controller->createPublicRoom(QStringLiteral("Quatre"), QStringLiteral("public"), {}, false));
    ASSERT_TRUE(refused->done);
    EXPECT_EQ(refused->status, 422);
    EXPECT_EQ(refused->error, QStringLiteral("Vous avez atteint la limite de 3 salons créés. Supprimez un de vos "
                                             "salons pour en créer un autre."));
    // The refusal goes to the caller and leaves the visible error alone.
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(api->calls().empty());

    api->queue(QStringLiteral("create_public"), Reply::of(Json{{"room", own(6)}}));
    // With the last argument true the limit does not apply: the member still has rooms 1, 2 and 5,
    // and the request goes out.
    auto official = run(controller->createPublicRoom(QStringLiteral("Quatre"), QStringLiteral("public"), {}, true));
    ASSERT_TRUE(official->done);
    EXPECT_FALSE(official->error);
    EXPECT_EQ(api->count("create_public"), 1);
    EXPECT_EQ(controller->currentRoom()->id(), 6);
}

// The conversation has to disappear from the screen as soon as it is closed, not when the new list
// arrives.
TEST_F(ControllerOperationsTest, RemovingTheOpenPrivateConversationClosesItBeforeTheRefresh)
{
    signInWith(Json{{"public", Json::array()}, {"private", Json::array({roomJson(5, "Bea"), roomJson(6, "Carl")})}});
    const QvRoom bea = QvRoom::fromJson(roomJson(5, "Bea"), QStringLiteral("private"));
    // A message and a typing member give the removal something to clear; with both empty the
    // checks below would prove nothing.
    api->queue(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(1, "bea", "salut")})));
    api->queue(QStringLiteral("typing_members"), Reply::of(Json{{"members", Json::array({Json{{"id", 5}}})}}));
    start(controller->selectRoom(bea));
    ASSERT_EQ(controller->messages().size(), 1u);

    // Held after the sign-in, so the refresh at the end of the removal stops there and the state
    // before its reply can be read.
    api->queue(QStringLiteral("rooms"), Reply::held());
    auto outcome = run(controller->removeRoom(bea, true, false));
    // The last request is the refresh, so the closing itself has already been answered.
    EXPECT_EQ(api->calls().back().action, "rooms");
    EXPECT_FALSE(controller->currentRoom());
    EXPECT_TRUE(controller->messages().empty());
    EXPECT_TRUE(controller->typingMembers().empty());
    EXPECT_FALSE(controller->messageViewVisible());
    // Conversation 5 has left the list although the refreshed one is still held.
    ASSERT_EQ(controller->privateRooms().size(), 1u);
    EXPECT_EQ(controller->privateRooms()[0].id(), 6);
    EXPECT_EQ(api->count("close_private_room"), 1);
    // The caller waits for the refresh too, so the operation is not over yet.
    EXPECT_FALSE(outcome->done);
    api->release(QStringLiteral("rooms"), Json{{"public", Json::array()}, {"private", Json::array({roomJson(6, "Carl")})}});
    settle();
    EXPECT_TRUE(outcome->done);
}

// For a server's text channel removal means deletion, which the flags meant for private
// conversations do not allow.
TEST_F(ControllerOperationsTest, RemovingAServerTextChannelDeletesItOnlyWithoutFlags)
{
    const Json club = serverJson(11, "Club", Json::array({roomJson(21, "général"), roomJson(22, "annonces")}));
    signInWith(workspaceRooms(Json::array({club})));
    // The second public room is channel 22, and its server id is what leads to the server's
    // action.
    const QvRoom channel = controller->publicRooms()[1];
    ASSERT_EQ(channel.serverId(), 11);

    // With the last flag set the call is refused with 422 before any request; with both false,
    // below, the channel is deleted.
    auto refused = run(controller->removeRoom(channel, false, true));
    EXPECT_EQ(refused->status, 422);
    EXPECT_EQ(refused->error, QStringLiteral("Cette action concerne les discussions privées."));
    EXPECT_TRUE(api->calls().empty());

    api->queue(QStringLiteral("delete_server_channel"),
               Reply::of(Json{{"servers", Json::array({serverJson(11, "Club", Json::array({roomJson(21, "général")}))})}}));
    auto deleted = run(controller->removeRoom(channel, false, false));
    ASSERT_TRUE(deleted->done);
    EXPECT_FALSE(deleted->error);
    // One request is enough: the reply carries the remaining channels, so no rooms request
    // follows.
    EXPECT_EQ(sent(), QStringList({"delete_server_channel"}));
    EXPECT_EQ(api->calls().back().fields["channel_type"], "text");
    EXPECT_EQ(controller->publicRooms().size(), 1u);
}

// The GIF is still being sent when the member opens another room, so its end must not reload the
// room now shown.
TEST_F(ControllerOperationsTest, AGifSentBeforeARoomSwitchIsNeitherRefreshedNorAcknowledged)
{
    signInWith(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Jeux")})}, {"private", Json::array()}});
    api->queue(QStringLiteral("send_message"), Reply::held());
    bool answer = true;
    // run takes a task without a result, so the answer is written through a pointer to a local
    // that outlives the coroutine.
    auto send = [](AppController* c, QString gif, bool* out) -> QCoro::Task<void> { *out = co_await c->sendGiphyGif(gif); };
    auto outcome = run(send(controller.get(), QStringLiteral("g1"), &answer));
    // The held request keeps the send gate closed, which the second GIF runs into.
    EXPECT_TRUE(controller->sending());
    // Another send while this one is in flight does nothing.
    bool second = true;
    auto other = run(send(controller.get(), QStringLiteral("g2"), &second));
    EXPECT_TRUE(other->done);
    // The answer started as true, so false shows that the refused call really wrote its result.
    EXPECT_FALSE(second);
    EXPECT_EQ(api->count("send_message"), 1);

    start(controller->selectRoom(controller->publicRooms()[1]));
    // Opening room 2 asks for its messages; clearing here leaves just what the end of the send
    // would add.
    api->clearCalls();
    api->release(QStringLiteral("send_message"));
    settle();
    EXPECT_TRUE(outcome->done);
    // The GIF was sent, so its caller is told so even though the room has changed.
    EXPECT_TRUE(answer);
    EXPECT_FALSE(controller->sending());
    EXPECT_EQ(api->count("messages"), 0);
}

// With empty lists the sign-in opens nothing, and each operation must return its empty result
// instead of asking the server.
TEST_F(ControllerOperationsTest, WithoutAnOpenRoomTheRoomOperationsSendNothing)
{
    signInWith(Json{{"public", Json::array()}, {"private", Json::array()}});
    ASSERT_FALSE(controller->currentRoom());
    // Starts opposite to the expected answer, so an operation that never finished would be
    // noticed.
    bool poll = true;
    auto create = [](AppController* c, bool* out) -> QCoro::Task<void> {
        const QStringList options = {QStringLiteral("lundi"), QStringLiteral("mardi")};
        *out = co_await c->createPoll(QStringLiteral("Quand ?"), options);
    };
    run(create(controller.get(), &poll));
    EXPECT_FALSE(poll);
    run(controller->toggleRoomNotifications());
    auto pinned = [](AppController* c) -> QCoro::Task<void> {
        const auto messages = co_await c->pinnedMessages();
        // EXPECT works inside a coroutine; ASSERT would not compile, because it leaves the
        // function with a plain return.
        EXPECT_TRUE(messages.empty());
    };
    run(pinned(controller.get()));
    auto mentions = [](AppController* c) -> QCoro::Task<void> {
        const auto members = co_await c->loadMentionSuggestions(QStringLiteral("al"));
        EXPECT_TRUE(members.empty());
    };
    run(mentions(controller.get()));
    // One check covers all four: poll, notifications, pinned messages and mentions.
    EXPECT_TRUE(api->calls().empty());
}

// With a room open, each operation is followed by the refresh it needs: messages after a poll, the
// room list after a change of notifications.
TEST_F(ControllerOperationsTest, OpenRoomOperationsRefreshItsMessages)
{
    signInWith(Json{{"public", Json::array({roomJson(1, "Général", Json{{"notifications_muted", true}})})},
                    {"private", Json::array()}});
    // An empty text asks for no suggestions, even though a room is open.
    auto mentions = [](AppController* c) -> QCoro::Task<void> {
        const auto members = co_await c->loadMentionSuggestions(QString());
        EXPECT_TRUE(members.empty());
    };
    run(mentions(controller.get()));
    EXPECT_TRUE(api->calls().empty());

    bool poll = false;
    auto create = [](AppController* c, bool* out) -> QCoro::Task<void> {
        const QStringList options = {QStringLiteral("lundi"), QStringLiteral("mardi")};
        *out = co_await c->createPoll(QStringLiteral("Quand ?"), options);
    };
    run(create(controller.get(), &poll));
    EXPECT_TRUE(poll);
    // The order matters: messages are read after the poll exists, so that it shows up in them.
    EXPECT_EQ(sent(), QStringList({"create_poll", "messages"}));

    api->clearCalls();
    run(controller->toggleRoomNotifications());
    ASSERT_EQ(api->count("set_room_notifications"), 1);
    // The room starts as muted, so the toggle sends false. The first call is read because the
    // refresh of the rooms comes after it.
    EXPECT_EQ(api->calls().front().fields["muted"], false);
    EXPECT_EQ(api->count("rooms"), 1);
}

TEST_F(ControllerOperationsTest, ARoomsMessagesAreAskedForBeforeTheViewsHearOfItsSelection)
{
    // The server reads the room while the views lay it out: the request is on its way when they first hear of
    // the selection, and the room's messages follow as before, whichever room was open.
    signInWith(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Jeux")})},
                    {"private", Json::array({roomJson(5, "Bea")})}});
    const QvRoom bea = QvRoom::fromJson(roomJson(5, "Bea"), QStringLiteral("private"));
    // The braces copy both rooms, so the loop does not depend on a list that a selection may
    // replace. The private room is opened second, over a public one.
    for (const QvRoom& room : {controller->publicRooms()[1], bea}) {
        SCOPED_TRACE(room.name().toStdString());
        api->clearCalls();
        api->queue(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(7, "bea", "salut")})));
        // The counter is compared with its value before the selection, so earlier requests do not
        // count.
        const int before = api->requestsStarted();
        // Empty until the first signal. Later ones must not overwrite it, since by then the
        // request would have started anyway.
        std::optional<int> startedWhenTold;
        const QMetaObject::Connection told = QObject::connect(controller.get(), &AppController::changed, [&] {
            if (!startedWhenTold)
                startedWhenTold = api->requestsStarted() - before;
        });
        run(controller->selectRoom(room));
        // The slot refers to locals of this pass, so it must be gone before they are.
        QObject::disconnect(told);
        ASSERT_TRUE(startedWhenTold);
        // At least one, because opening a room may start other requests as well.
        EXPECT_GE(*startedWhenTold, 1);
        // Asking early must replace the usual request, not add a second one.
        EXPECT_EQ(api->count("messages"), 1);
        ASSERT_EQ(controller->currentRoom()->id(), room.id());
        ASSERT_EQ(controller->messages().size(), 1u);
        EXPECT_EQ(controller->messages()[0].body(), QStringLiteral("salut"));
    }
}

// Reading a long room again should reuse the records already read for that room, and not those of
// another.
TEST_F(ControllerOperationsTest, ARoomLeftAndOpenedAgainWithTheSameReplyKeepsItsRecords)
{
    // A room long enough to be read from its document (over the transport's worker threshold), its reply given
    // as it is or with its newest message edited.
    const auto longRoom = [](const char* newest) {
        std::vector<Json> messages;
        // Ids 1 to 399 with two alternating authors; message 400 below is the one a case can
        // change.
        for (qint64 id = 1; id < 400; ++id)
            messages.push_back(messageJson(id, id % 2 ? "bea" : "carl", "un message assez long pour remplir la salle"));
        messages.push_back(messageJson(400, "bea", newest));
        return messagesReply(std::move(messages));
    };
    signInWith(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Grande"), roomJson(3, "Copie")})},
                    {"private", Json::array()}});
    // Queues the reply and then opens the room by its index, as the selection asks for the
    // messages at once.
    const auto open = [&](std::size_t index, Json reply) {
        api->queue(QStringLiteral("messages"), Reply::of(std::move(reply)));
        run(controller->selectRoom(controller->publicRooms()[index]));
        EXPECT_EQ(controller->currentRoom()->id(), controller->publicRooms()[index].id());
    };
    open(1, longRoom("le dernier"));
    ASSERT_EQ(controller->messages().size(), 400u);
    // A copy, since opening another room replaces the list it comes from.
    const QvMessage firstRead = controller->messages().front();

    // In the second row message 400 changes, yet message 1 keeps its record. In the third, room 3
    // gets the bytes last read for room 2 and must still build its own.
    const struct {
        const char* name;
        std::size_t room;
        const char* newest;
        bool recordsKept; // the oldest message's record is the one read the first time
    } cases[] = {
        {"the same reply again", 1, "le dernier", true},
        {"its newest message edited", 1, "le dernier, modifié", true},
        {"another room answered with the same bytes", 2, "le dernier, modifié", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another room in between makes the next selection a real reopening, and its single
        // message shows that the long list was left.
        open(0, messagesReply({messageJson(900, "dan", "ailleurs")}));
        ASSERT_EQ(controller->messages().size(), 1u);
        open(c.room, longRoom(c.newest));
        ASSERT_EQ(controller->messages().size(), 400u);
        EXPECT_EQ(controller->messages().back().body(), QString::fromUtf8(c.newest));
        // Equal contents are expected in every row, whether or not the record was reused.
        EXPECT_EQ(controller->messages().front(), firstRead);
        // Equality cannot tell a reused record from a new one; sharing the author's data can.
        EXPECT_EQ(controller->messages().front().sharesAuthorWith(firstRead), c.recordsKept);
    }
}

TEST_F(ControllerOperationsTest, CommunityStatisticsCountEachParticipantOnce)
{
    // Ids 1 and 2 count from channel 31, where id 0 does not. In channel 32, id 1 is a repeat
    // under its other key, 7 is no object and the last entry has no id; channel 33 has no list.
    // That leaves 2.
    const Json voice = Json::array({
        Json{{"id", 31}, {"participants", Json::array({Json{{"id", 1}}, Json{{"user_id", 2}}, Json{{"id", 0}}})}},
        Json{{"id", 32}, {"participants", Json::array({Json{{"user_id", 1}}, 7, Json{{"name", "x"}}})}},
        Json{{"id", 33}, {"participants", "nobody"}},
    });
    signInWith(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array({roomJson(5, "Bea")})}});
    // The rooms reply used here brings no voice channels, so the list enters through a creation's
    // reply.
    api->queue(QStringLiteral("create_voice_channel"), Reply::of(Json{{"channels", voice}}));
    run(controller->createVoiceChannel(QStringLiteral("x"), QStringLiteral("public"), {}, 0, false));
    const std::vector<std::pair<QString, qint64>> expected = {
        {"servers", 0}, {"text_channels", 1}, {"voice_channels", 3}, {"voice_participants", 2},
        {"private_conversations", 1}};
    // The pairs are compared as a sequence, so their order counts along with their values.
    EXPECT_EQ(controller->communityStatistics(), expected);
}

// Three operations treat a failure in three ways: shown and thrown, swallowed, or thrown alone.
TEST_F(ControllerOperationsTest, ListFollowUpsKeepTheirOwnErrors)
{
    signInWith(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}});
    api->queue(QStringLiteral("directory"), Reply::of(Json{{"members", Json::array({Json{{"id", 2}}})}}));
    run(controller->loadDirectory());
    ASSERT_EQ(controller->directory().size(), 1u);

    // A failed reload keeps the list and is the error reported.
    api->queue(QStringLiteral("directory"), Reply::fail(500, QStringLiteral("Annuaire indisponible.")));
    // The friend action itself is accepted; the error comes from reading the directory again after
    // it.
    auto reload = run(controller->friendAction(QStringLiteral("accept_friend"), 2));
    EXPECT_EQ(api->count("accept_friend"), 1);
    EXPECT_EQ(reload->error, QStringLiteral("Annuaire indisponible."));
    EXPECT_EQ(controller->error(), QStringLiteral("Annuaire indisponible."));
    // The entry from the first load must survive the failed one.
    EXPECT_EQ(controller->directory().size(), 1u);

    // An advertisement view the server refuses is swallowed; the visible error stays as it was.
    api->queue(QStringLiteral("advertisement_view"), Reply::fail(500, QStringLiteral("Non.")));
    auto view = run(controller->recordAdvertisementView(4));
    EXPECT_TRUE(view->done);
    // Recording a view is no reason to disturb the member, so the caller hears nothing either.
    EXPECT_FALSE(view->error);
    EXPECT_EQ(controller->error(), QStringLiteral("Annuaire indisponible."));

    // A story error reaches the caller only.
    api->queue(QStringLiteral("delete_story"), Reply::fail(404, QStringLiteral("Story introuvable.")));
    auto story = run(controller->deleteStory(3));
    EXPECT_EQ(story->error, QStringLiteral("Story introuvable."));
    // Still the directory's message: the story failure neither replaced nor cleared it.
    EXPECT_EQ(controller->error(), QStringLiteral("Annuaire indisponible."));
}

// Both replies arrive after the sign-out. The story operation ends quietly, while saving the theme
// tells its caller that the account changed.
TEST_F(ControllerOperationsTest, RepliesForAnEndedSessionAreDropped)
{
    signInWith(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}});
    api->queue(QStringLiteral("create_story"), Reply::held());
    auto story = run(controller->createStory({}, QStringLiteral("Bonjour"), std::nullopt, QStringLiteral("friends")));
    api->queue(QStringLiteral("set_profile_theme"), Reply::held());
    auto theme = run(controller->saveProfileTheme(std::nullopt));
    start(controller->logout());
    // The reply names a story, so an empty list afterwards shows that it was dropped.
    api->release(QStringLiteral("create_story"), Json{{"stories", Json::array({Json{{"id", 1}}})}});
    api->release(QStringLiteral("set_profile_theme"), Json{{"profile_theme", nullptr}, {"user", userJson()}});
    settle();
    EXPECT_TRUE(story->done);
    EXPECT_TRUE(controller->stories().empty());
    EXPECT_TRUE(theme->done);
    EXPECT_EQ(theme->error, QStringLiteral("Le compte actif a changé."));
}

// Avatar and banner are uploaded one after the other to the same controller, and each upload may
// change its own path alone.
TEST_F(ControllerOperationsTest, ProfileMediaTakesOnlyItsOwnPathFromTheReply)
{
    api->setDefault(QStringLiteral("me"), Reply::of(Json{{"user", Json{{"id", 7}, {"username", "alice"},
                                                                       {"avatar_path", "a0.png"},
                                                                       {"banner_path", "b0.png"}}}}));
    signInWith(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}});
    const QString file = temp.path() + QStringLiteral("/picture.png");
    QFile picture(file);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("png");
    // Closed before the upload, so that the bytes are on disk when the file is read.
    picture.close();

    struct Case
    {
        // True uploads the avatar, false the banner; it is also passed straight to
        // uploadProfileMedia.
        bool avatar;
        const char* avatarAfter;
        // The rows build on each other: the second expects the avatar a1.png that the first one
        // left.
        const char* bannerAfter;
    };
    // Each reply carries both new paths; the other one stays what the member had.
    for (const Case& c : {Case{true, "a1.png", "b0.png"}, Case{false, "a1.png", "b2.png"}}) {
        // The first reply brings a1 and b1, of which a1 is taken and the banner stays b0. The
        // second brings a2 and b2, of which b2 is taken and the avatar stays a1.
        const Json user = {{"id", 7}, {"username", "alice"},
                           {"avatar_path", c.avatar ? "a1.png" : "a2.png"},
                           {"banner_path", c.avatar ? "b1.png" : "b2.png"}};
        api->queue(QStringLiteral("upload"), Reply::of(Json{{"user", user}}));
        auto outcome = run(controller->uploadProfileMedia(file, c.avatar));
        ASSERT_TRUE(outcome->done) << c.avatar;
        EXPECT_FALSE(outcome->error) << c.avatar;
        EXPECT_EQ(controller->user()->avatarPath(), QString::fromUtf8(c.avatarAfter)) << c.avatar;
        EXPECT_EQ(controller->user()->bannerPath(), QString::fromUtf8(c.bannerAfter)) << c.avatar;
    }
}

// Unlike a plain sign-out, a member is signed in when the replies arrive, so checking for a
// session is not enough: it has to be the same account.
TEST_F(ControllerOperationsTest, ProfileRepliesForThePreviousAccountChangeNothing)
{
    signInWith(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}});
    const QString file = temp.path() + QStringLiteral("/picture.png");
    QFile picture(file);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("png");
    picture.close();
    // The three operations are held together, so all of them started for member 7.
    api->queue(QStringLiteral("upload"), Reply::held());
    auto media = run(controller->uploadProfileMedia(file, true));
    api->queue(QStringLiteral("update_presence_status"), Reply::held());
    auto presence = run(controller->changePresence(QStringLiteral("busy")));
    api->queue(QStringLiteral("set_profile_theme"), Reply::held());
    auto theme = run(controller->saveProfileTheme(std::nullopt));

    // Another member signs in before the replies for alice arrive.
    start(controller->logout());
    // Member 9 gives the late replies a signed-in account they could wrongly change.
    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson(9, "bea")}}));
    start(controller->login(QStringLiteral("bea@example.org"), QStringLiteral("secret-pass"), false));
    ASSERT_EQ(controller->user()->id(), 9);
    // Avatar and presence both differ from what member 9 has, so applying either would show.
    const Json alice = {{"id", 7}, {"username", "alice"}, {"avatar_path", "a1.png"}, {"presence_status", "busy"}};
    api->release(QStringLiteral("upload"), Json{{"user", alice}});
    api->release(QStringLiteral("update_presence_status"), Json{{"presence_status", "busy"}});
    api->release(QStringLiteral("set_profile_theme"), Json{{"profile_theme", nullptr}, {"user", alice}});
    settle();

    EXPECT_TRUE(media->done);
    EXPECT_TRUE(presence->done);
    EXPECT_TRUE(theme->done);
    EXPECT_EQ(theme->error, QStringLiteral("Le compte actif a changé."));
    // No status, since the controller raised this error itself and the server refused nothing.
    EXPECT_FALSE(theme->status);
    EXPECT_EQ(controller->user()->id(), 9);
    EXPECT_FALSE(controller->user()->avatarPath());
    // The value of userJson for member 9; busy would mean alice's change had reached the wrong
    // account.
    EXPECT_EQ(controller->user()->presenceStatus(), QStringLiteral("online"));
    // The account error concerns an operation of the previous member, so the new one must not see
    // it.
    EXPECT_FALSE(controller->error());
}

// The same operations with a call engine that can enter calls and voice channels (no media).
class ControllerCallOperationsTest : public ControllerOperationsTest
{
protected:
    ControllerCallOperationsTest()
    {
        // The base constructors made a controller without call support, and the facility can only
        // be given to a new one.
        remake(nullptr, std::make_shared<FakeWebRtcFacility>());
        // The base class connected to the controller that remake has just destroyed, so the
        // counter needs a new connection.
        QObject::connect(controller.get(), &AppController::changed, [this] { ++notifications_; });
    }
};

// The check depends on which conversation the call belongs to: 5 is refused, 6 can still be
// closed.
TEST_F(ControllerCallOperationsTest, AConversationWhoseCallRunsCannotBeRemoved)
{
    signInWith(Json{{"public", Json::array()}, {"private", Json::array({roomJson(5, "Bea"), roomJson(6, "Carl")})}});
    const QvRoom bea = QvRoom::fromJson(roomJson(5, "Bea"), QStringLiteral("private"));
    const QvRoom carl = QvRoom::fromJson(roomJson(6, "Carl"), QStringLiteral("private"));
    // The conversation id of the reply ties the running call to room 5, the one the test then
    // tries to remove.
    api->queue(QStringLiteral("call_start"),
               Reply::of(Json{{"call", {{"id", 12}, {"status", "active"}, {"participant_status", "accepted"},
                                        {"conversation_id", 5}}}}));
    ASSERT_FALSE(run(controller->startCall(bea, QStringLiteral("audio")))->error);
    ASSERT_TRUE(controller->callManager().call());
    // A call in a conversation, not a voice channel, which is the case refused below.
    ASSERT_FALSE(controller->callManager().voiceMode());
    api->clearCalls();

    // Both ways out are tried, each with one of the two flags set.
    for (const bool close : {true, false}) {
        auto refused = run(controller->removeRoom(bea, close, !close));
        ASSERT_TRUE(refused->done);
        EXPECT_EQ(refused->status, 409);
        EXPECT_EQ(refused->error, QStringLiteral("Raccrochez avant de quitter ou de fermer cette discussion."));
    }
    // The refusal with 409 comes from the controller, so neither attempt reached the server.
    EXPECT_TRUE(api->calls().empty());
    EXPECT_EQ(controller->privateRooms().size(), 2u);

    // Another conversation closes while the call runs.
    auto closed = run(controller->removeRoom(carl, true, false));
    ASSERT_TRUE(closed->done);
    EXPECT_FALSE(closed->error);
    EXPECT_EQ(api->count("close_private_room"), 1);
}

// Once the channel is deleted there is nothing left to leave, so the call has to end here without
// telling the server.
TEST_F(ControllerCallOperationsTest, DeletingTheVoiceChannelTheMemberIsInLeavesItWithoutALeaveAction)
{
    const Json voice = Json::array({Json{{"id", 31}, {"name", "Vocal"}}, Json{{"id", 32}, {"name", "Calme"}}});
    const Json club = serverJson(11, "Club", Json::array({roomJson(21, "général")}), voice);
    signInWith(workspaceRooms(Json::array({club})));
    // The reply places the member in channel 31 of server 11, the channel that is deleted last.
    api->queue(QStringLiteral("voice_join"),
               Reply::of(Json{{"channel", {{"id", 31}, {"server_id", 11}, {"participant_status", "accepted"}}}}));
    ASSERT_FALSE(run(controller->joinVoiceChannel(controller->voiceChannels()[0]))->error);
    ASSERT_TRUE(controller->callManager().call());
    ASSERT_TRUE(controller->callManager().voiceMode());
    // Clears the join, so the counts at the end cover the two deletions.
    api->clearCalls();

    // Another channel of the server: the member stays where they are.
    api->queue(QStringLiteral("delete_server_channel"),
               Reply::of(Json{{"servers", Json::array({serverJson(11, "Club", Json::array({roomJson(21, "général")}),
                                                                  Json::array({voice[0]}))})}}));
    // Channel 31 is still in the reply, so the call goes on. This deletion uses the voice channel
    // method and the next one the server's, so both paths are covered.
    ASSERT_FALSE(run(controller->deleteVoiceChannel(32))->error);
    EXPECT_TRUE(controller->callManager().call());

    api->queue(QStringLiteral("delete_server_channel"),
               Reply::of(Json{{"servers", Json::array({serverJson(11, "Club", Json::array({roomJson(21, "général")}))})}}));
    auto deleted = run(controller->deleteServerChannel(11, QStringLiteral("voice"), 31));
    ASSERT_TRUE(deleted->done);
    EXPECT_FALSE(deleted->error);
    // The call ends as part of the deletion, before the caller gets control back.
    EXPECT_FALSE(controller->callManager().call());
    EXPECT_TRUE(controller->voiceChannels().empty());
    // A leave request would name a channel the server no longer has.
    EXPECT_EQ(api->count("voice_leave"), 0);
    EXPECT_EQ(api->count("delete_server_channel"), 2);
}

} // namespace
} // namespace qv::test
