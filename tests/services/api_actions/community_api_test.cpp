// Community content: each operation's request and result, and the audience rules.

#include "action_fixture.h"

#include "models/content_audience.h"

namespace qv::test {
namespace {

// The bare "x" beside the story object is deliberate: kStoryRows has only the object, so a case
// using this pair passes only if the list reader skips entries that are not objects.
const char* const kStories = R"({"stories":[{"id":1,"body":"Salut"},"x"]})";
const char* const kStoryRows = R"([{"id":1,"body":"Salut"}])";
const char* const kEvents = R"({"events":[{"id":4}]})";
const char* const kEventRows = R"([{"id":4}])";
// Serves as both the server's reply and the expected result, because the team operations hand back
// the whole reply object instead of pulling a list out of it.
const char* const kTeams = R"({"available":true,"can_manage":false,"my_team":null,"teams":[]})";

// Keeps the ids exactly as given, zeros and duplicates included, so that any clean-up seen in a
// request was done by the operation under test and not here.
QvContentAudience audience(const char* visibility, const QList<qint64>& servers)
{
    QvContentAudience result;
    result.visibility = QString::fromUtf8(visibility);
    // Copies through iterators, so the two containers need not be of the same type.
    result.serverIds.assign(servers.begin(), servers.end());
    return result;
}

// Each entry gives a name, a coroutine that makes one call, the request body it must produce, the
// reply the server gives and the result expected as JSON text. The bodies contain no member, since
// the same table runs on both the plain and the bound client and the runner is told separately
// which member to expect. A new operation needs only a new entry here to be covered on both.
std::vector<ActionCase> communityCases()
{
    return {
        {"stories",
         [](Units& a) -> QCoro::Task<Json> {
             // The list is turned into JSON by rowsJson so that it can be compared with the text
             // in the table. The other cases that return lists end the same way.
             auto reply = co_await a.community.stories();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"stories"})", kStories, kStoryRows},
        {"createStory for friends still sends the server ids",
         [](Units& a) -> QCoro::Task<Json> {
             // Friends visibility does not empty the server list here: 3 and 4 are still sent,
             // whereas gallery images and advertisements send an empty list for friends. The empty
             // media path leaves media_path out of the request altogether.
             auto reply = co_await a.community.createStory(ids(3, 4), QStringLiteral("Salut"), QString(),
                                                 QStringLiteral("friends"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_story","body":"Salut","visibility":"friends","audience_server_ids":[3,4]})", kStories,
         kStoryRows},
        {"createStory with media",
         [](Units& a) -> QCoro::Task<Json> {
             // A media path adds the media_path key. The empty text is still sent, as an empty
             // body, so a story with media alone keeps the same basic shape.
             auto reply = co_await a.community.createStory(ids(3), QString(), QStringLiteral("uploads/stories/a.jpg"),
                                                 QStringLiteral("servers"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_story","body":"","visibility":"servers","audience_server_ids":[3],"media_path":"uploads/stories/a.jpg"})",
         kStories, kStoryRows},
        {"deleteStory",
         [](Units& a) -> QCoro::Task<Json> {
             auto reply = co_await a.community.deleteStory(1);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_story","story_id":1})", kStories, kStoryRows},
        {"storyViewers first page",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.community.storyViewers(1); },
         R"({"action":"story_viewers","story_id":1})", R"({"count":2,"viewers":[],"next_before_viewer_id":9})",
         R"({"count":2,"viewers":[],"next_before_viewer_id":9})"},
        {"storyViewers next page",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.community.storyViewers(1, 9); },
         R"({"action":"story_viewers","story_id":1,"before_viewer_id":9})", R"({"count":2})", R"({"count":2})"},
        {"replyToStory",
         [](Units& a) -> QCoro::Task<Json> {
             // The operation yields no value, so the coroutine returns a default Json, which is
             // the "null" expected in the table. What such a case checks is the request and that
             // the call ends without throwing.
             co_await a.community.replyToStory(1, QStringLiteral("Joli"));
             co_return Json();
         },
         R"({"action":"reply_to_story","story_id":1,"body":"Joli"})", "{}", "null"},
        {"toggleStoryReaction",
         [](Units& a) -> QCoro::Task<Json> {
             // The emoji must reach the request unchanged. The reply carries stories, so the
             // result is a list of rows and not just the one reaction.
             auto reply = co_await a.community.toggleStoryReaction(1, QStringLiteral("🔥"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"toggle_story_reaction","story_id":1,"emoji":"🔥"})", kStories, kStoryRows},
        {"recordStoryView",
         [](Units& a) -> QCoro::Task<Json> {
             // The reply has no "stories" key at all, and the result must then be an empty list
             // and not an error.
             auto reply = co_await a.community.recordStoryView(1);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"story_view","story_id":1})", "{}", "[]"},
        {"gallery",
         [](Units& a) -> QCoro::Task<Json> {
             // Gallery rows are read from "images", a key that differs from the action's name.
             auto reply = co_await a.community.gallery();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"gallery"})", R"({"images":[{"id":2}]})", R"([{"id":2}])"},
        {"updateGalleryImage without audience",
         [](Units& a) -> QCoro::Task<Json> {
             // The caption loses its surrounding spaces, " Vue " becoming "Vue". Passing no
             // audience leaves out both visibility and audience_server_ids, which is not the same
             // request as one with an empty server list.
             co_await a.community.updateGalleryImage(2, QStringLiteral(" Vue "), std::nullopt);
             co_return Json();
         },
         R"({"action":"update_gallery_image","image_id":2,"caption":"Vue"})", "{}", "null"},
        {"updateGalleryImage with an audience",
         [](Units& a) -> QCoro::Task<Json> {
             // The ids 4, 4, 0, 5 must go out as [4,5]: the repeat and the zero are dropped and
             // the remaining order is kept.
             co_await a.community.updateGalleryImage(2, QStringLiteral("Vue"), audience("friends_and_servers", ids(4, 4, 0, 5)));
             co_return Json();
         },
         R"({"action":"update_gallery_image","image_id":2,"caption":"Vue","visibility":"friends_and_servers","audience_server_ids":[4,5]})",
         "{}", "null"},
        {"deleteGalleryImage",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.community.deleteGalleryImage(2);
             co_return Json();
         },
         R"({"action":"delete_gallery_image","image_id":2})", "{}", "null"},
        {"advertisements",
         [](Units& a) -> QCoro::Task<Json> {
             // Advertisement rows come under "posts", not under the name of the action.
             auto reply = co_await a.community.advertisements();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"advertisements"})", R"({"posts":[{"id":6}]})", R"([{"id":6}])"},
        {"createAdvertisement without body or audience",
         [](Units& a) -> QCoro::Task<Json> {
             // Creation fills every gap: the null icon_path and the absent description, body and
             // banner_path all become empty strings, and the absent audience becomes friends with
             // an empty server list.
             co_await a.community.createAdvertisement(Json::parse(R"({"title":"Club","icon_path":null,"link_url":"https://c.example"})"));
             co_return Json();
         },
         R"({"action":"create_advertisement","title":"Club","description":"","body":"","link_url":"https://c.example","icon_path":"","banner_path":"","visibility":"friends","audience_server_ids":[]})",
         "{}", "null"},
        {"createAdvertisement rebuilds the audience",
         [](Units& a) -> QCoro::Task<Json> {
             // The audience is rebuilt from loosely typed input. "4" is read as the number 4, the
             // second 4 is then a duplicate, and 0 and -2 are not positive, so only [4] remains.
             co_await a.community.createAdvertisement(
                 Json::parse(R"({"visibility":"servers","audience_server_ids":["4",4,0,-2],"title":"T"})"));
             co_return Json();
         },
         R"({"action":"create_advertisement","title":"T","description":"","body":"","link_url":"","icon_path":"","banner_path":"","visibility":"servers","audience_server_ids":[4]})",
         "{}", "null"},
        {"updateAdvertisement without audience",
         [](Units& a) -> QCoro::Task<Json> {
             // An update without a visibility sends no audience keys, where creation would fall
             // back to friends. The text fields behave as in creation: those absent from the map
             // are sent as empty strings and not omitted.
             co_await a.community.updateAdvertisement(6, Json::parse(R"({"body":"Venez"})"));
             co_return Json();
         },
         R"({"action":"update_advertisement","advertisement_id":6,"title":"","description":"","body":"Venez","link_url":"","icon_path":"","banner_path":""})",
         "{}", "null"},
        {"updateAdvertisement with an audience",
         [](Units& a) -> QCoro::Task<Json> {
             // The unrecognised visibility "everyone" falls back to friends, and friends takes no
             // servers, so the id 3 disappears and the list is sent empty.
             co_await a.community.updateAdvertisement(6, Json::parse(R"({"visibility":"everyone","audience_server_ids":[3]})"));
             co_return Json();
         },
         R"({"action":"update_advertisement","advertisement_id":6,"title":"","description":"","body":"","link_url":"","icon_path":"","banner_path":"","visibility":"friends","audience_server_ids":[]})",
         "{}", "null"},
        {"deleteAdvertisement",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.community.deleteAdvertisement(6);
             co_return Json();
         },
         R"({"action":"delete_advertisement","advertisement_id":6})", "{}", "null"},
        {"recordAdvertisementView",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.community.recordAdvertisementView(6);
             co_return Json();
         },
         R"({"action":"advertisement_view","advertisement_id":6})", "{}", "null"},
        {"communityEvents",
         [](Units& a) -> QCoro::Task<Json> {
             auto reply = co_await a.community.communityEvents();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"community_events"})", kEvents, kEventRows},
        {"saveCommunityEvent creating without server or channel",
         [](Units& a) -> QCoro::Task<Json> {
             // Without an event id the action is create_community_event and no event_id is sent.
             // The two absent ids are treated differently: server_id is left out, while
             // voice_channel_id is sent as 0. The null ends_at becomes an empty string.
             auto reply = co_await a.community.saveCommunityEvent(
                 Json::parse(R"({"title":"Soirée","starts_at":"2026-01-02 20:00:00","ends_at":null})"));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"create_community_event","title":"Soirée","description":"","location":"","starts_at":"2026-01-02 20:00:00","ends_at":"","voice_channel_id":0,"icon_path":"","banner_path":""})",
         kEvents, kEventRows},
        {"saveCommunityEvent updating on a server",
         [](Units& a) -> QCoro::Task<Json> {
             // The second argument, 4, turns the same call into update_community_event and
             // supplies event_id. As the map names a server this time, server_id is sent too.
             auto reply = co_await a.community.saveCommunityEvent(
                 Json::parse(R"({"voice_channel_id":12,"server_id":3,"banner_path":"b.png","title":"S"})"), 4);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"update_community_event","event_id":4,"server_id":3,"title":"S","description":"","location":"","starts_at":"","ends_at":"","voice_channel_id":12,"icon_path":"","banner_path":"b.png"})",
         kEvents, kEventRows},
        {"deleteCommunityEvent",
         [](Units& a) -> QCoro::Task<Json> {
             // Deleting gives back the event list from the reply, so the result is compared as
             // rows, as when the events are read.
             auto reply = co_await a.community.deleteCommunityEvent(4);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"delete_community_event","event_id":4})", kEvents, kEventRows},
        {"joinCommunityEvent",
         [](Units& a) -> QCoro::Task<Json> {
             // The first argument is the event and the second the reminder in minutes. Both are
             // plain integers, so swapping them would compile, and the distinct values 4 and 15
             // expose it.
             auto reply = co_await a.community.joinCommunityEvent(4, 15);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"join_community_event","event_id":4,"reminder_minutes":15})", kEvents, kEventRows},
        {"leaveCommunityEvent",
         [](Units& a) -> QCoro::Task<Json> {
             // The key is present but null here, and this too must read as an empty list.
             auto reply = co_await a.community.leaveCommunityEvent(4);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"leave_community_event","event_id":4})", R"({"events":null})", "[]"},
        {"communityTeams returns the whole reply",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.community.communityTeams(); },
         R"({"action":"community_teams"})", kTeams, kTeams},
        {"saveCommunityTeam sends the map unchanged",
         [](Units& a) -> QCoro::Task<Json> {
             // Unlike the advertisement and event maps, this one gets no defaults or conversions:
             // icon_path stays null in the request, and only the action is added.
             co_return co_await a.community.saveCommunityTeam(
                 Json::parse(R"({"team_id":"rouge","name":"Rouge","description":"","color":"#ff0000","icon":"star","icon_path":null})"));
         },
         R"({"action":"save_community_team","team_id":"rouge","name":"Rouge","description":"","color":"#ff0000","icon":"star","icon_path":null})",
         kTeams, kTeams},
        {"deleteCommunityTeam",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.community.deleteCommunityTeam(QStringLiteral("rouge")); },
         R"({"action":"delete_community_team","team_id":"rouge"})", kTeams, kTeams},
        {"joinCommunityTeam",
         [](Units& a) -> QCoro::Task<Json> {
             // The answers go out as an array in the order given.
             co_return co_await a.community.joinCommunityTeam(texts("Oui", "Bleu"));
         },
         R"({"action":"join_community_team","answers":["Oui","Bleu"]})", kTeams, kTeams},
        {"leaveCommunityTeam",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.community.leaveCommunityTeam(); },
         R"({"action":"leave_community_team"})", kTeams, kTeams},
        {"directory",
         [](Units& a) -> QCoro::Task<Json> {
             // The directory's rows are read from "members".
             auto reply = co_await a.community.directory();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"directory"})", R"({"members":[{"id":8}]})", R"([{"id":8}])"},
    };
}

TEST_F(ActionTest, CommunityActionsSendTheirFieldsAndReadTheirReplies)
{
    // No member is passed to the runner, because this client is not bound to one.
    runCases(communityCases(), *api, std::nullopt);
}

TEST_F(ActionTest, CommunityActionsOnABoundClientCarryTheMember)
{
    // The same calls, replies and results apply on the bound client; only the member expected with
    // the requests differs.
    runCases(communityCases(), *bound, kBoundUser);
}

TEST_F(ActionTest, CommunityOperationsRefusedLocallySendNothing)
{
    // A refusal case has no request or reply, just the call, the message and the status. The 422
    // is produced by the client itself, in the same form as an error from the server.
    const std::vector<RefusalCase> cases = {
        {"updateGalleryImage for servers without a server",
         [](Units& a) -> QCoro::Task<Json> {
             // Visibility "servers" needs at least one id, and the list is empty here. The request
             // must not be made at all, as nobody could be reached by it.
             co_await a.community.updateGalleryImage(2, QStringLiteral("Vue"), audience("servers", ids()));
             co_return Json();
         },
         "Sélectionnez au moins un serveur.", 422},
    };
    runRefusals(cases, *api);
}

// ---- files ----

TEST_F(UploadTest, CommunityUploadsSendTheirKindFieldsAndFile)
{
    // Each entry gives the call on a local file, the endpoint, the expected form parts joined in
    // order with " | ", the reply and the result. The last part shows the field name before the @
    // and the file name after it.
    const std::vector<UploadCase> cases = {
        {"uploadStoryMedia",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.community.uploadStoryMedia(f);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=story_media | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadAdvertisementMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The flag alone picks the kind: true sends advertisement_banner and false
             // advertisement_icon.
             auto reply = co_await a.community.uploadAdvertisementMedia(f, true);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=advertisement_banner | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadAdvertisementMedia icon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.community.uploadAdvertisementMedia(f, false);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=advertisement_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityEventMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The kind sent is event_banner, without the "community" found in the method's name.
             auto reply = co_await a.community.uploadCommunityEventMedia(f, true);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=event_banner | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityEventMedia icon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.community.uploadCommunityEventMedia(f, false);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=event_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityTeamIcon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             auto reply = co_await a.community.uploadCommunityTeamIcon(f);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=team_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityMedia entrance sound",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // With true, the kind is voice_entrance_audio and the upload goes in a field called
             // "file", where the other cases in this table use "image". The 12 is sent as
             // expected_user_id.
             auto reply = co_await a.community.uploadCommunityMedia(f, true, 12);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=voice_entrance_audio | expected_user_id=12 | file@icon.png", kMedia,
         R"("uploads/x/1.png")"},
        {"uploadCommunityMedia server tag",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The same method with false switches both the kind and the field name, back to
             // "image", and still sends the expected user.
             auto reply = co_await a.community.uploadCommunityMedia(f, false, 12);
             co_return toStd(std::move(reply));
         },
         "/api/upload.php", "csrf= | kind=server_tag_icon | expected_user_id=12 | image@icon.png", kMedia,
         R"("uploads/x/1.png")"},
    };
    runUploads(cases, *api);
}

// Covers an audience of one server or none. Passing 0 means no server, so the id list stays empty
// instead of holding a zero.
QvContentAudience audienceOf(const char* visibility, qint64 server)
{
    QvContentAudience audience;
    audience.visibility = QString::fromUtf8(visibility);
    if (server != 0)
        audience.serverIds.push_back(server);
    return audience;
}

TEST_F(UploadTest, GalleryImageIsPublishedInOneRequest)
{
    // A 201 must count as success just like a 200. The caption is trimmed, and the image travels
    // in the same form as its audience, so there is no second request to publish it.
    server.enqueue(FakeReply::json("{}", 201));
    run(bound->community.uploadGalleryImage(file, QStringLiteral(" Vue "), audienceOf("servers", 3)));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=gallery | caption=Vue | visibility=servers | audience_server_ids=[3] | "
                             "image@icon.png"));

    // Server 3 is given but the visibility is friends, so the form must carry an empty list. The
    // null caption still produces an empty caption part.
    server.enqueue(FakeReply::json("{}"));
    run(api->community.uploadGalleryImage(file, QString(), audienceOf("friends", 3)));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=gallery | caption= | visibility=friends | audience_server_ids=[] | "
                             "image@icon.png"));

    // The refusal has an empty body and so no message of its own. The error must use the general
    // text and keep the server's status, 413.
    server.enqueue(FakeReply::text("", 413));
    QvApiException error = failure(api->community.uploadGalleryImage(file, QString(), audienceOf("friends", 0)));
    EXPECT_EQ(error.message(), QStringLiteral("La publication a échoué."));
    EXPECT_EQ(error.statusCode(), 413);

    // Earlier uploads in this test left requests behind. They are cleared first so that the empty
    // list below proves this refusal was made before sending.
    server.clearRequests();
    error = failure(api->community.uploadGalleryImage(file, QString(), audienceOf("friends_and_servers", 0)));
    EXPECT_EQ(error.message(), QStringLiteral("Sélectionnez au moins un serveur."));
    EXPECT_EQ(error.statusCode(), 422);
    EXPECT_TRUE(server.requests().isEmpty());

    // When the connection gives no reply, the message is different from the one for an upload the
    // server refused.
    dropEveryRequest();
    EXPECT_EQ(failure(api->community.uploadGalleryImage(file, QString(), audienceOf("friends", 0))).message(),
              QStringLiteral("Impossible de publier l’image."));
}
TEST_F(UploadTest, CommunityMediaStopsWhenTheSessionChanges)
{
    // The held reply is a successful one, so the failure expected at the end can come only from
    // the change of session.
    FakeReply held = FakeReply::json(kMedia);
    held.hold = true;
    server.enqueue(held);
    // The coroutine starts running when called, so the upload is under way before anything awaits
    // the task.
    auto task = api->community.uploadCommunityMedia(file, true, 12);
    // The request must have reached the server before the session is invalidated; otherwise the
    // test could cover a call stopped before sending instead of one interrupted midway.
    waitUntil([&] { return server.requests().size() == 1; });
    // Invalidation has to come before the release. In the other order the upload could finish
    // normally first.
    transport->invalidateSession();
    server.releaseHeld();
    EXPECT_EQ(failure(std::move(task)).message(),
              QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine."));
}
} // namespace
} // namespace qv::test
