// The server forum over the real controller and server client, against a scripted server on loopback: the
// thread list's pages and their races, the thread view's merging, replies and permissions, the subject
// editor's checks, and the shared rules (dates, subjects, merging).
#include "controller_fixture.h"

#include "ui/communities/forum/forum_models.h"
#include "ui/communities/forum/forum_rules.h"

#include "support/drawn_item.h"
#include "support/scene_changes.h"
#include "ui/foundation/qv_navigator.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace qv::test {
namespace {

using qv::communities::ForumAccess;
using qv::communities::ForumRoomRef;
using qv::communities::ForumSubjectEditorModel;
using qv::communities::ForumThreadModel;
using qv::communities::ServerForumModel;

// Local time is Paris for the whole suite: dates are shown in local time.
struct ParisTime
{
    ParisTime()
    {
        // The variable belongs to the whole process and outlives this object, so Paris time stays
        // in force for whatever runs afterwards in the same process.
        qputenv("TZ", "Europe/Paris");
        // The C library caches the zone it read earlier; without this call, a conversion could
        // still use the zone the process started with.
        tzset();
    }
};

// The defaults describe a thread written by member 8, who is not the signed-in member 7. Tests
// about the member's own threads pass {"user_id", 7} in `extra`.
Json threadEntry(qint64 id, Json extra = Json::object())
{
    Json thread = {{"id", id}, {"title", "Sujet " + std::to_string(id)}, {"content", "Premier message"}, {"user_id", 8},
                   {"author", "bob"}, {"reply_count", 0}, {"created_at", "2025-03-05 14:07:00"}};
    // A key in `extra` replaces the default of the same name, and a null is stored as null instead
    // of removing the key. {"title", nullptr} therefore gives a thread whose title is present but
    // null.
    for (const auto& [key, value] : extra.items())
        thread[key] = value;
    return thread;
}

Json postEntry(qint64 id, const char* content = "Réponse")
{
    return Json{{"id", id}, {"content", content}, {"user_id", 8}, {"author", "bob"}};
}

// `more` is sent exactly as given, whatever the list holds, so a test can script contradictory
// pages such as an empty one that announces more.
Json threadsReply(std::vector<Json> threads, bool more)
{
    // Starting from an explicit array makes an empty list go out as [] and not as null.
    Json list = Json::array();
    for (Json& thread : threads)
        list.push_back(std::move(thread));
    return Json{{"threads", list}, {"has_more", more}};
}

// The ids keep the order and the duplicates of the entries, so one comparison checks the content,
// the sorting and the merging together. An id that is not a number comes out as -1.
std::vector<qint64> idsOf(const std::vector<Json>& entries)
{
    std::vector<qint64> ids;
    for (const Json& entry : entries)
        ids.push_back(entry.value("id", Json(0)).is_number() ? entry["id"].get<qint64>() : -1);
    return ids;
}

// Member 7 signed in, the workspace on, the forum channel 5 of server 7 open (with forum posting, and
// permissions that say the member manages no messages).
class ForumTest : public ControllerFixture
{
protected:
    // The order matters: openRoom searches the rooms the controller already knows, so the rooms
    // reply has to be scripted before the sign-in, and the sign-in has to be done before the
    // channel is opened.
    void SetUp() override
    {
        setRooms(true, false);
        signIn();
        openRoom(5);
        // Drops the requests made by the sign-in and the room selection, so the calls a test
        // counts are its own.
        api->clearCalls();
    }

    // Changes only what the server will answer. A controller that is already signed in keeps its
    // old rooms until it fetches them again, which is why tests call refreshAll() after this.
    // Without a value, `managesMessages` leaves the key out altogether, which the permission test
    // treats differently from an explicit false.
    void setRooms(bool canPost, std::optional<bool> managesMessages)
    {
        Json permissions = {{"can_create_threads", canPost}};
        if (managesMessages)
            permissions["can_manage_messages"] = *managesMessages;
        const Json forum = roomJson(5, "discussions",
                                    {{"server_id", 7}, {"channel_kind", "forum"}, {"can_post_forum", canPost},
                                     {"permissions", permissions}});
        // A plain text channel of the same server, there so that a test can leave the forum
        // without leaving the server.
        const Json general = roomJson(6, "général", {{"server_id", 7}, {"channel_kind", "text"}});
        const Json server = {{"id", 7},
                             {"name", "Atelier"},
                             {"text_channels", Json::array({forum, general})},
                             {"voice_channels", Json::array()}};
        // A default reply answers each fetch of the rooms until it is replaced, so the sign-in and
        // later refreshes get the same rooms. Both channels appear in the public list and again
        // under their server.
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({forum, general})},
                                       {"private", Json::array()},
                                       {"capabilities", Json{{"server_workspaces", true}, {"schema_version", 1}}},
                                       {"servers", Json::array({server})}}));
    }

    // An unknown id fails the test, but FAIL() returns from this helper alone: the calling test
    // goes on with whatever room was open before.
    void openRoom(qint64 id)
    {
        for (const QvRoom& room : controller->publicRooms())
            if (room.id() == id) {
                start(controller->selectRoom(room));
                return;
            }
        FAIL() << "no room " << id;
    }

    ForumAccess access() { return ForumAccess::over(controller.get()); }

    // Call it only while a forum channel is open, because the result of openRoom() is dereferenced
    // without a check. After openRoom(6), for instance, the open room is a text channel.
    ForumRoomRef forumRoom() { return *access().openRoom(); }

    // Returns copies in the order the server recorded them, so index 0 is the first such request
    // since the last clearCalls(), and a result kept by a test does not change when more requests
    // arrive.
    std::vector<ScriptedServer::Call> callsOf(const QString& action) const
    {
        std::vector<ScriptedServer::Call> found;
        for (const auto& call : api->calls())
            if (call.action == action)
                found.push_back(call);
        return found;
    }

    // A thread view for thread 40 after its first load.
    std::unique_ptr<ForumThreadModel> openThread(Json firstPage)
    {
        // The reply has to be queued before start(), which sends the first request; settle() then
        // lets the answer arrive, so the caller receives a view that is no longer loading.
        api->queue(QStringLiteral("server_forum_posts"), Reply::of(std::move(firstPage)));
        auto thread = std::make_unique<ForumThreadModel>(access(), forumRoom(), 40);
        thread->start();
        settle();
        return thread;
    }

    // As a member it is built with the fixture object, before SetUp() runs, so the zone is in
    // place before the controller handles its first date.
    ParisTime paris;
};

TEST(ForumRules, DatesAreReadAsUtcUnlessTheyCarryAZoneAndShownInLocalTime)
{
    // These rule tests do not use the fixture, so the zone has to be set here.
    ParisTime paris;
    // Paris is one hour ahead of UTC in winter and two in summer. 14:07 without a zone is read as
    // UTC and shows as 15:07; 14:07+01:00 is 13:07 UTC and shows as 14:07 again; 14:07-0230 is
    // 16:37 UTC and shows as 17:37. The July case takes the summer offset, from 08:05 to 10:05.
    // Text that is no date, an empty string, null and a number each give an empty string.
    const struct
    {
        Json value;
        const char* shown;
    } cases[] = {
        {"2025-03-05 14:07:00", "05/03/2025 · 15:07"},
        {"2025-03-05T14:07:00Z", "05/03/2025 · 15:07"},
        {"2025-03-05T14:07:00+01:00", "05/03/2025 · 14:07"},
        {"2025-03-05T14:07:00-0230", "05/03/2025 · 17:37"},
        {"2025-07-01 08:05:00", "01/07/2025 · 10:05"}, // summer time
        {"  2025-03-05 14:07:00 ", "05/03/2025 · 15:07"},
        {"hier", ""},
        {"", ""},
        {nullptr, ""},
        {12, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::communities::forumDate(c.value), QString::fromUtf8(c.shown)) << c.value.dump();
}

TEST(ForumRules, ASubjectNeedsTwoCodePointsOfTitleAndAMessage)
{
    // Both texts are trimmed before they are judged: "  a " is left with one character and fails,
    // " ab " keeps two and passes. A QString stores an emoji such as 😀 as two units, so a check on
    // its size() would wrongly accept the single emoji.
    const struct
    {
        const char* title;
        const char* content;
        bool complete;
    } cases[] = {
        {"😀😀", "x", true},
        {"😀", "x", false}, // two UTF-16 units, one character
        {"  a ", "Bonjour", false},
        {"ab", "   \n ", false},
        {" ab ", " x ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::communities::forumSubjectComplete(QString::fromUtf8(c.title), QString::fromUtf8(c.content)), c.complete)
            << c.title;
}

TEST(ForumRules, RepliesMergeByIdTheLastOneWinsAndSortById)
{
    // Id 3 occurs three times, once held as "a" and twice incoming as "d" then "e". The later
    // entry replaces the earlier one both between the lists and within the incoming one, so "e"
    // remains. Seven entries shrink to four, sorted as 0, 1, 2, 3.
    const std::vector<Json> held{postEntry(3, "a"), postEntry(1, "b"), Json{{"content", "sans id"}}};
    const std::vector<Json> incoming{postEntry(2, "c"), postEntry(3, "d"), Json{{"id", "x"}, {"content", "illisible"}},
                                     postEntry(3, "e")};
    const std::vector<Json> merged = qv::communities::mergeForumPosts(held, incoming);
    ASSERT_EQ(merged.size(), 4u);
    // The entries without a readable id share id 0 and only the last stays.
    EXPECT_EQ(merged[0]["content"], "illisible");
    EXPECT_EQ(merged[1]["content"], "b");
    EXPECT_EQ(merged[2]["content"], "c");
    EXPECT_EQ(merged[3]["content"], "e");
}

TEST_F(ForumTest, TheFirstPageNamesTheForumAndTheMemberAndAnEmptyListSaysSoEvenWithMore)
{
    api->queue(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({}, true)));
    ServerForumModel forum(access());
    // A model that has not been opened yet already reports loading, so a view bound to it shows
    // neither an empty list nor an error before the first answer.
    EXPECT_EQ(forum.phase(), QStringLiteral("loading"));
    forum.open();
    EXPECT_EQ(forum.phase(), QStringLiteral("loading"));
    settle();
    ASSERT_EQ(callsOf(QStringLiteral("server_forum_threads")).size(), 1u);
    // Taken by value because callsOf() returns a temporary vector; a reference into it would
    // dangle after this statement.
    const Json fields = callsOf(QStringLiteral("server_forum_threads"))[0].fields;
    EXPECT_EQ(fields["server_id"], 7);
    EXPECT_EQ(fields["channel_id"], 5);
    EXPECT_EQ(fields["expected_user_id"], 7);
    // The first page is asked for by leaving the key out, not by sending 0 or null.
    EXPECT_FALSE(fields.contains("before_id"));
    EXPECT_TRUE(forum.current());
    EXPECT_TRUE(forum.canCreate());
    // The phase follows the number of threads received and not the has_more flag, which is kept
    // separately and is still true here.
    EXPECT_EQ(forum.phase(), QStringLiteral("empty"));
    EXPECT_TRUE(forum.hasMore());
}

TEST_F(ForumTest, OlderPagesAskBeforeTheLastShownThreadOnceAtATime)
{
    api->queue(QStringLiteral("server_forum_threads"),
               Reply::of(Json{{"threads", Json::array({threadEntry(30), "pas un sujet", threadEntry(29), 12})}, {"has_more", true}}));
    ServerForumModel forum(access());
    forum.open();
    settle();
    // The two entries that are not objects, a string and a number, are skipped without failing the
    // page.
    EXPECT_EQ(idsOf(forum.shownThreads()), (std::vector<qint64>{30, 29}));
    EXPECT_EQ(forum.threads()->rowCount(), 2);

    // A held reply leaves the request unanswered until release() is called, which gives the test
    // time to look at the loading state and to ask a second time.
    api->queue(QStringLiteral("server_forum_threads"), Reply::held());
    forum.next();
    EXPECT_TRUE(forum.loadingOlder());
    forum.next(); // a double click
    settle();
    // One request for the first page and one for the older page: the second next() sent nothing
    // while the first was pending.
    ASSERT_EQ(callsOf(QStringLiteral("server_forum_threads")).size(), 2u);
    // The cursor is the id of the last thread kept, 29, although the raw page ended with the
    // unusable entry 12.
    EXPECT_EQ(callsOf(QStringLiteral("server_forum_threads"))[1].fields["before_id"], 29);
    // The content keeps the list while the older page loads.
    EXPECT_EQ(forum.phase(), QStringLiteral("list"));

    ASSERT_TRUE(api->release(QStringLiteral("server_forum_threads"), threadsReply({threadEntry(28), threadEntry(29)}, false)));
    settle();
    // Appended as received: nothing removed or de-duplicated.
    EXPECT_EQ(idsOf(forum.shownThreads()), (std::vector<qint64>{30, 29, 28, 29}));
    EXPECT_EQ(forum.threads()->rowCount(), 4);
    EXPECT_FALSE(forum.hasMore());
    EXPECT_FALSE(forum.loadingOlder());
}

TEST_F(ForumTest, ARefreshDuringAnOlderPageDropsThatPage)
{
    api->queue(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({threadEntry(30)}, true)));
    ServerForumModel forum(access());
    forum.open();
    settle();
    api->queue(QStringLiteral("server_forum_threads"), Reply::held());
    forum.next();
    // Lets the older-page request reach the server and take the held reply before the next one is
    // queued. Without this step, the two requests could receive each other's answers.
    settle();
    api->queue(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({threadEntry(31), threadEntry(30)}, true)));
    forum.refresh();
    // The refresh ends the older-page loading at once, without waiting for the answer it has made
    // obsolete.
    EXPECT_FALSE(forum.loadingOlder());
    settle();
    // The late page differs from the refreshed state in both its thread and its flag. Had it been
    // applied, 20 would be in the list or hasMore() would be false.
    ASSERT_TRUE(api->release(QStringLiteral("server_forum_threads"), threadsReply({threadEntry(20)}, false)));
    settle();
    EXPECT_EQ(idsOf(forum.shownThreads()), (std::vector<qint64>{31, 30}));
    EXPECT_TRUE(forum.hasMore());
    EXPECT_FALSE(forum.loadingOlder());
}

TEST_F(ForumTest, AFailedOlderPageKeepsTheListAndTellsWhy)
{
    api->queue(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({threadEntry(30)}, true)));
    ServerForumModel forum(access());
    forum.open();
    settle();
    QSignalSpy notices(&forum, &ServerForumModel::notice);
    api->queue(QStringLiteral("server_forum_threads"), Reply::fail(500, QStringLiteral("Forum indisponible.")));
    forum.next();
    settle();
    // A failed older page is reported by a signal and not by the phase, so the threads already
    // loaded stay on screen. The text is the one the server sent.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Forum indisponible."));
    EXPECT_EQ(idsOf(forum.shownThreads()), (std::vector<qint64>{30}));
    EXPECT_FALSE(forum.loadingOlder());

    // A failed first page shows the error view.
    api->queue(QStringLiteral("server_forum_threads"), Reply::failWithoutStatus());
    // This failure carries no HTTP status and no server message, yet the model still has to
    // provide a text for the error view.
    forum.refresh();
    settle();
    EXPECT_EQ(forum.phase(), QStringLiteral("error"));
    EXPECT_FALSE(forum.errorText().isEmpty());
}

TEST_F(ForumTest, AnotherRoomOrASignOutMakesTheForumStaleAndDropsItsResults)
{
    api->queue(QStringLiteral("server_forum_threads"), Reply::held());
    ServerForumModel forum(access());
    forum.open();
    settle();
    // The room changes while the first page is still pending, so its answer arrives for a forum
    // that is no longer the open one.
    openRoom(6);
    EXPECT_FALSE(forum.current());
    ASSERT_TRUE(api->release(QStringLiteral("server_forum_threads"), threadsReply({threadEntry(30)}, false)));
    settle();
    // The released page is ignored entirely: the phase does not move on to "list", even though the
    // answer was valid.
    EXPECT_EQ(forum.phase(), QStringLiteral("loading"));
    forum.refresh();
    forum.next();
    settle();
    // The single request is the one sent by open(). Neither refresh() nor next() asks for anything
    // once the forum is stale.
    EXPECT_EQ(api->count(QStringLiteral("server_forum_threads")), 1);

    // Back in the channel, a new forum body (a new key) starts over; a sign-out makes it stale too.
    openRoom(5);
    ServerForumModel again(access());
    api->queue(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({threadEntry(30)}, false)));
    again.open();
    settle();
    EXPECT_EQ(again.phase(), QStringLiteral("list"));
    start(controller->logout());
    EXPECT_FALSE(again.current());
    EXPECT_FALSE(again.canCreate());
}

TEST_F(ForumTest, ACreatedThreadRefreshesTheListAndOpensIt)
{
    // A default reply instead of a queued one, because the list is fetched three times here: by
    // open() and by each of the two editorClosed() calls.
    api->setDefault(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({threadEntry(30)}, false)));
    ServerForumModel forum(access());
    forum.open();
    settle();
    QSignalSpy editors(&forum, &ServerForumModel::editorRequested);
    QSignalSpy opened(&forum, &ServerForumModel::threadRequested);
    forum.create();
    ASSERT_EQ(editors.size(), 1);

    ForumSubjectEditorModel editor;
    // The opener decides what the editor does. With the forum model it starts a new thread, so
    // editing() is false.
    editor.setOpener(&forum);
    EXPECT_FALSE(editor.editing());
    QSignalSpy finished(&editor, &ForumSubjectEditorModel::finished);
    // The lower limits count characters: one emoji is one.
    editor.setTitle(QStringLiteral("😀"));
    editor.setContent(QStringLiteral("Bonjour"));
    editor.save();
    EXPECT_EQ(editor.errorText(), QStringLiteral("Ajoutez un titre (au moins 2 caractères) et un message."));
    // An incomplete subject is stopped in the editor, before any request is sent.
    EXPECT_EQ(api->count(QStringLiteral("create_server_forum_thread")), 0);

    // Keeps the first save pending, so that the second save() below really happens during it.
    api->queue(QStringLiteral("create_server_forum_thread"), Reply::held());
    editor.setTitle(QStringLiteral("  😀😀 "));
    editor.setContent(QStringLiteral("  Bonjour à tous \n"));
    editor.save();
    EXPECT_TRUE(editor.saving());
    EXPECT_TRUE(editor.errorText().isEmpty());
    editor.save(); // one save at a time
    settle();
    ASSERT_EQ(api->count(QStringLiteral("create_server_forum_thread")), 1);
    const Json sent = callsOf(QStringLiteral("create_server_forum_thread"))[0].fields;
    EXPECT_EQ(sent["server_id"], 7);
    EXPECT_EQ(sent["channel_id"], 5);
    // The surrounding blanks are removed before sending, in the title and in the message alike.
    EXPECT_EQ(sent["title"], "😀😀");
    EXPECT_EQ(sent["content"], "Bonjour à tous");
    EXPECT_EQ(sent["expected_user_id"], 7);

    // Clears the record of calls but not the held reply, which is released on the next line. The
    // list requests counted below therefore start from zero.
    api->clearCalls();
    ASSERT_TRUE(api->release(QStringLiteral("create_server_forum_thread"), Json{{"thread_id", 41}}));
    settle();
    ASSERT_EQ(finished.size(), 1);
    // The editor does not tell the forum by itself: it finishes with the server's reply, and
    // whoever showed it passes that reply on. The test plays that part here, and the forum then
    // refreshes its list and asks to open thread 41.
    forum.editorClosed(finished[0][0]);
    settle();
    EXPECT_EQ(api->count(QStringLiteral("server_forum_threads")), 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toLongLong(), 41);

    // A reply without a positive thread id refreshes without opening anything.
    forum.editorClosed(QVariantMap{{QStringLiteral("thread_id"), 0}});
    settle();
    EXPECT_EQ(api->count(QStringLiteral("server_forum_threads")), 2);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ForumTest, TheEditorRefusesToSaveOnceThePermissionIsGone)
{
    api->setDefault(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({}, false)));
    ServerForumModel forum(access());
    forum.open();
    settle();
    ForumSubjectEditorModel editor;
    editor.setOpener(&forum);
    editor.setTitle(QStringLiteral("Un titre"));
    editor.setContent(QStringLiteral("Un message"));
    // The right to post is withdrawn while the editor is open, after the text was typed. Both
    // steps are needed: the new rooms reply, then the refresh that makes the controller read it.
    setRooms(false, false);
    start(controller->refreshAll());
    EXPECT_FALSE(editor.allowed());
    // The right is checked again at the moment of saving, so a complete subject is refused without
    // a request, and the typed text is kept.
    editor.save();
    EXPECT_EQ(editor.errorText(), QStringLiteral("Votre accès au sujet a changé. Fermez cet éditeur."));
    EXPECT_EQ(api->count(QStringLiteral("create_server_forum_thread")), 0);
    EXPECT_EQ(editor.title(), QStringLiteral("Un titre"));
}

TEST_F(ForumTest, RepliesMergeAcrossPagesAndTheNextPageStartsAtTheCursor)
{
    // The page lists post 2 twice and out of order, with post 1 between. A last_post_id of 0
    // counts as no cursor, so the view falls back on the id of the last post in the page, which is
    // 2.
    auto thread = openThread(Json{{"thread", threadEntry(40)},
                                  {"posts", Json::array({postEntry(2), postEntry(1), postEntry(2, "plus récent")})},
                                  {"last_post_id", 0},
                                  {"has_more", true}});
    EXPECT_FALSE(thread->loading());
    ASSERT_TRUE(thread->hasThread());
    EXPECT_EQ(idsOf(thread->heldPosts()), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(thread->heldPosts()[1]["content"], "plus récent");
    // No "last_post_id": the cursor is the last post received.
    EXPECT_EQ(thread->afterId(), 2);
    EXPECT_EQ(thread->subject()[QStringLiteral("date")].toString(), QStringLiteral("05/03/2025 · 15:07"));
    // The first load leaves out the cursor; the next page sends the one worked out above.
    EXPECT_FALSE(callsOf(QStringLiteral("server_forum_posts"))[0].fields.contains("after_id"));

    api->queue(QStringLiteral("server_forum_posts"),
               Reply::of(Json{{"posts", Json::array({postEntry(3), postEntry(2, "modifiée")})}, {"last_post_id", 9}, {"has_more", false}}));
    thread->load(true);
    settle();
    EXPECT_EQ(callsOf(QStringLiteral("server_forum_posts"))[1].fields["after_id"], 2);
    EXPECT_EQ(idsOf(thread->heldPosts()), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(thread->heldPosts()[1]["content"], "modifiée");
    EXPECT_EQ(thread->posts()->rowCount(), 3);
    // A cursor given by the server is taken as it is, here 9, even though the highest reply held
    // is 3.
    EXPECT_EQ(thread->afterId(), 9);
    EXPECT_FALSE(thread->hasMore());

    // A page with neither cursor nor posts puts the cursor back to 0.
    thread->merge(Json{{"posts", Json::array()}}, true);
    EXPECT_EQ(thread->afterId(), 0);
}

TEST_F(ForumTest, AReplyShowsAtOnceAndClearsOnlyAnUnchangedBox)
{
    auto thread = openThread(Json{{"thread", threadEntry(40)}, {"posts", Json::array({postEntry(1)})}, {"last_post_id", 1}});
    QSignalSpy bottom(thread.get(), &ForumThreadModel::bottomRequested);
    api->queue(QStringLiteral("create_server_forum_post"), Reply::held());
    thread->setReplyText(QStringLiteral("  Merci !  "));
    thread->send();
    EXPECT_TRUE(thread->sending());
    settle();
    const Json sent = callsOf(QStringLiteral("create_server_forum_post"))[0].fields;
    EXPECT_EQ(sent["content"], "Merci !");
    // The reply is sent along with the current cursor, so the answer can also bring the posts that
    // follow it.
    EXPECT_EQ(sent["after_id"], 1);
    EXPECT_EQ(sent["thread_id"], 40);
    EXPECT_EQ(sent["expected_user_id"], 7);
    // The page part of the reply lacks the new post; the post itself shows at once.
    ASSERT_TRUE(api->release(QStringLiteral("create_server_forum_post"),
                             Json{{"post", postEntry(5, "Merci !")}, {"post_id", 5}, {"posts", Json::array()}, {"last_post_id", 1}}));
    settle();
    // Post 5 comes from the "post" field alone, since "posts" is empty; it is merged with what is
    // held, so post 1 stays.
    EXPECT_EQ(idsOf(thread->heldPosts()), (std::vector<qint64>{1, 5}));
    EXPECT_TRUE(thread->replyText().isEmpty());
    EXPECT_FALSE(thread->sending());
    // The view is asked to scroll down once for this reply.
    EXPECT_EQ(bottom.size(), 1);
    EXPECT_EQ(api->count(QStringLiteral("server_forum_posts")), 1); // no follow-up needed

    // Text typed while the reply is on its way stays in the box.
    api->queue(QStringLiteral("create_server_forum_post"), Reply::held());
    thread->setReplyText(QStringLiteral("Deuxième"));
    thread->send();
    settle();
    thread->setReplyText(QStringLiteral("Deuxième, et plus"));
    ASSERT_TRUE(api->release(QStringLiteral("create_server_forum_post"),
                             Json{{"post", postEntry(6, "Deuxième")}, {"post_id", 6}, {"posts", Json::array({postEntry(6, "Deuxième")})},
                                  {"last_post_id", 6}}));
    settle();
    EXPECT_EQ(thread->replyText(), QStringLiteral("Deuxième, et plus"));
    // Post 6 came both as "post" and inside "posts", and merging by id keeps a single copy.
    EXPECT_EQ(idsOf(thread->heldPosts()), (std::vector<qint64>{1, 5, 6}));
}

TEST_F(ForumTest, AnAcceptedReplyMissingFromTheAnswerIsFetchedFromItsOwnPage)
{
    auto thread = openThread(Json{{"thread", threadEntry(40)}, {"posts", Json::array({postEntry(1)})}, {"last_post_id", 1}});
    // The answer confirms post 7 but contains neither the post nor a page, so the view knows the
    // reply exists and cannot show it yet.
    api->queue(QStringLiteral("create_server_forum_post"), Reply::of(Json{{"post_id", 7}, {"last_post_id", 1}}));
    api->queue(QStringLiteral("server_forum_posts"), Reply::of(Json{{"posts", Json::array({postEntry(7)})}, {"last_post_id", 7}}));
    thread->setReplyText(QStringLiteral("Me voilà"));
    thread->send();
    settle();
    ASSERT_EQ(callsOf(QStringLiteral("server_forum_posts")).size(), 2u);
    // The follow-up asks for what comes after post_id - 1, here 7 - 1 = 6, so the page begins with
    // the new reply. Asking after the cursor, 1, could return a full page of other posts that ends
    // before it.
    EXPECT_EQ(callsOf(QStringLiteral("server_forum_posts"))[1].fields["after_id"], 6);
    EXPECT_EQ(idsOf(thread->heldPosts()), (std::vector<qint64>{1, 7}));
    // The follow-up leaves the cursor where the reply put it.
    EXPECT_EQ(thread->afterId(), 1);
    EXPECT_TRUE(thread->errorText().isEmpty());

    api->queue(QStringLiteral("create_server_forum_post"), Reply::of(Json{{"post_id", 8}, {"last_post_id", 1}}));
    api->queue(QStringLiteral("server_forum_posts"), Reply::fail(500));
    thread->setReplyText(QStringLiteral("Encore"));
    thread->send();
    settle();
    // The reply itself was accepted and only fetching it failed. The box is therefore cleared all
    // the same, and the message says the reply is published; a text left in the box would invite
    // the member to post it twice.
    EXPECT_EQ(thread->errorText(), QStringLiteral("Réponse publiée. Actualisez pour la retrouver."));
    EXPECT_TRUE(thread->replyText().isEmpty());
    EXPECT_FALSE(thread->sending());
}

TEST_F(ForumTest, ThreadPermissionsFollowTheServersExactFlagsAndTheOpenRoom)
{
    struct Case
    {
        Json thread;
        bool edit;
        bool remove;
    };
    // Opens a fresh view for each case, so no permission carries over from the previous one. The
    // `room` label appears only in failure messages.
    const auto check = [this](const std::vector<Case>& cases, const char* room) {
        for (const Case& c : cases) {
            auto thread = openThread(Json{{"thread", c.thread}, {"posts", Json::array()}});
            EXPECT_EQ(thread->canEdit(), c.edit) << room << " " << c.thread.dump();
            EXPECT_EQ(thread->canDelete(), c.remove) << room << " " << c.thread.dump();
        }
    };
    // The room's permissions say nothing about managing messages: the server's flag decides.
    setRooms(true, std::nullopt);
    start(controller->refreshAll());
    // Editing takes the member's own thread, can_edit and the right to post in the forum; deleting
    // takes can_delete, and here nothing more. The flags must be real booleans: 1 and "true" count
    // as false. The author's id is read more loosely, so "7" still matches member 7. The last case
    // is someone else's thread, which may be deleted but not edited.
    check({{threadEntry(40, {{"user_id", 7}, {"can_edit", true}, {"can_delete", true}}), true, true},
           {threadEntry(40, {{"user_id", 7}, {"can_edit", 1}, {"can_delete", "true"}}), false, false},
           {threadEntry(40, {{"user_id", "7"}, {"can_edit", true}, {"can_delete", false}}), true, false},
           {threadEntry(40, {{"user_id", 8}, {"can_edit", true}, {"can_delete", true}}), false, true}},
          "silent");
    // They say the member manages no messages: only their own threads.
    setRooms(true, false);
    start(controller->refreshAll());
    // Both threads carry the same two flags and differ in their author alone: an explicit refusal
    // in the room's permissions outweighs can_delete on another member's thread, but not on one's
    // own.
    check({{threadEntry(40, {{"user_id", 8}, {"can_edit", true}, {"can_delete", true}}), false, false},
           {threadEntry(40, {{"user_id", 7}, {"can_edit", true}, {"can_delete", true}}), true, true}},
          "no management");
    // The author lost forum posting: no more editing, deleting still.
    setRooms(false, false);
    start(controller->refreshAll());
    check({{threadEntry(40, {{"user_id", 7}, {"can_edit", true}, {"can_delete", true}}), false, true}}, "no posting");
}


// The forum body as the chat page shows it, in a window root whose navigator shows its dialogs, drawn
// offscreen over the same controller.
constexpr const char* kForumViewSource = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Communities
QvWindowRoot {
    width: 1000; height: 700
    initialPage: Component { ServerForum { controller: testController } }
}
)";

// Drives the real QML through object names and model properties, and calls pump() after each step
// so that bindings, requests and layout have caught up before anything is checked.
class ForumQml : public ForumTest
{
protected:
    void SetUp() override
    {
        ForumTest::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The QML source binds to this name, so it has to be set before show() creates the
        // component.
        engine.rootContext()->setContextProperty(QStringLiteral("testController"), controller.get());
    }
    // The view goes first, while the window it is drawn in, the engine that made it and the
    // controller it is bound to still exist.
    void TearDown() override { view.reset(); }

    void show()
    {
        QQmlComponent component(&engine);
        component.setData(kForumViewSource, QUrl(QStringLiteral("qrc:/forum-test/View.qml")));
        // create() returns null when the source has errors, and the cast does the same when the
        // root is not an item; the check below then prints what the component reports.
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        // This sets the visual parent only. The item is still owned by `view`.
        view->setParentItem(window.contentItem());
        window.resize(1000, 700);
        window.show();
        window.requestActivate();
        pump();
    }
    // Brings the scene to rest. One round of events can post further ones, hence the repetition,
    // and processEvents() does not by itself carry out deleteLater(), so those deletions are sent
    // explicitly; otherwise closed dialogs could still be found by name.
    void pump()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
        // The lists as the member sees them: their delegates are made when the next frame lays them out.
        ASSERT_TRUE(qv::test::drawPendingLayout(window));
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const char* name) { return drawnItem(window.contentItem(), QString::fromLatin1(name)); }
    // Walks the visual tree below `from`, which may be null. isVisible() takes hidden parents into
    // account, so an item inside a hidden page is not counted.
    int countOf(QQuickItem* from, const QString& name)
    {
        int count = from && from->objectName() == name && from->isVisible() ? 1 : 0;
        if (from)
            for (QQuickItem* child : from->childItems())
                count += countOf(child, name);
        return count;
    }
    // Emits the button's signal directly instead of sending a mouse event, so neither its position
    // nor its enabled state plays a part. A test that cares whether a button is enabled has to
    // check that property itself.
    void click(const char* name)
    {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << name;
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    // Whether a dialog of that name is on the navigator and not closing.
    bool shown(const char* name)
    {
        QQuickItem* dialog = item(name);
        if (!dialog)
            return false;
        // A dialog stays in the scene while it fades out, so finding the item is not enough; its
        // route tells whether it is already on its way out.
        auto* route = dialog->property("route").value<QvRoute*>();
        return route && !route->closing();
    }
    // Runs the dialogs' fades to their ends.
    void fade()
    {
        // Animations run on real time, so processing events is not enough: forty waits of 10 ms
        // give them at least 400 ms.
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(10);
            pump();
        }
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(ForumQml, TheListShowsItsStatesAndTheOlderPageButtonSaysItIsLoading)
{
    // Queued before show(), because the page asks for its first list as soon as it is created.
    api->queue(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({}, true)));
    show();
    ASSERT_TRUE(item("forum-empty"));
    EXPECT_TRUE(item("forum-empty")->isVisible());
    EXPECT_EQ(item("forum-room-name")->property("text").toString(), QStringLiteral("discussions"));
    EXPECT_TRUE(item("forum-new-thread")->isVisible());

    api->queue(QStringLiteral("server_forum_threads"),
               Reply::of(threadsReply({threadEntry(30, {{"reply_count", 3}}), threadEntry(29, {{"title", nullptr}})}, true)));
    click("forum-refresh");
    EXPECT_FALSE(item("forum-empty")->isVisible());
    // The thread whose title is null still gets its card.
    ASSERT_EQ(countOf(window.contentItem(), QStringLiteral("forum-thread-card")), 2);
    EXPECT_EQ(item("forum-thread-replies")->property("text").toString(), QStringLiteral("3 réponse(s)"));
    QQuickItem* older = item("forum-older");
    ASSERT_TRUE(older && older->isVisible());
    EXPECT_EQ(older->property("text").toString(), QStringLiteral("Charger les sujets précédents"));
    api->queue(QStringLiteral("server_forum_threads"), Reply::held());
    click("forum-older");
    // The button stays in place during the loading, so the pointer taken before the click is still
    // good: the same item changes its text and is disabled.
    EXPECT_EQ(older->property("text").toString(), QStringLiteral("Chargement…"));
    EXPECT_FALSE(older->property("enabled").toBool());

    // Another room: only the notice stays.
    openRoom(6);
    pump();
    EXPECT_TRUE(item("forum-not-current")->isVisible());
    EXPECT_FALSE(item("forum-new-thread")->isVisible());
}

TEST_F(ForumQml, TheEditorCannotBeLeftWhileSavingAndItsThreadOpensAfterwards)
{
    api->setDefault(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({threadEntry(30)}, false)));
    show();
    click("forum-new-thread");
    ASSERT_TRUE(shown("forum-subject-editor"));
    // Escape and a click outside close it while nothing is saving.
    QTest::keyClick(&window, Qt::Key_Escape);
    fade();
    EXPECT_FALSE(shown("forum-subject-editor"));

    click("forum-new-thread");
    ASSERT_TRUE(shown("forum-subject-editor"));
    QQuickItem* editor = item("forum-subject-editor");
    // The test writes to the editor's model directly instead of typing into the fields.
    auto* state = editor->property("editorState").value<QObject*>();
    ASSERT_TRUE(state);
    state->setProperty("title", QStringLiteral("Un sujet"));
    state->setProperty("content", QStringLiteral("Un message"));
    // With the answer held, the editor stays in its saving state while the test tries to leave it.
    api->queue(QStringLiteral("create_server_forum_thread"), Reply::held());
    click("forum-editor-save");
    EXPECT_TRUE(state->property("saving").toBool());
    EXPECT_EQ(item("forum-editor-save")->property("text").toString(), QStringLiteral("Enregistrement…"));
    // Escape closed the idle editor above; during a save, neither it nor a click near the window's
    // corner, outside the dialog, may do so.
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(10, 10));
    fade();
    EXPECT_TRUE(shown("forum-subject-editor"));

    // Has to be ready before the save is released: the answer closes the editor, refreshes the
    // list and opens thread 41, which asks for its posts at once.
    api->queue(QStringLiteral("server_forum_posts"), Reply::of(Json{{"thread", threadEntry(41)}, {"posts", Json::array({postEntry(1)})}}));
    ASSERT_TRUE(api->release(QStringLiteral("create_server_forum_thread"), Json{{"thread_id", 41}}));
    pump();
    fade();
    EXPECT_FALSE(shown("forum-subject-editor"));
    ASSERT_TRUE(shown("forum-thread"));
    EXPECT_EQ(countOf(window.contentItem(), QStringLiteral("forum-post-1")), 1);
    ASSERT_TRUE(item("forum-subject-title"));
    EXPECT_EQ(item("forum-subject-title")->property("text").toString(), QStringLiteral("Sujet 41"));
}


TEST_F(ForumQml, DeletingAsksWithTheThreadsTitleAndClosesTheThreadOnYes)
{
    api->setDefault(QStringLiteral("server_forum_threads"), Reply::of(threadsReply({threadEntry(30)}, false)));
    show();
    // The fixture's member manages no messages, so the thread must be their own (user_id 7) as
    // well as carry can_delete for the deletion to be offered.
    api->queue(QStringLiteral("server_forum_posts"),
               Reply::of(Json{{"thread", threadEntry(30, {{"title", "Atelier"}, {"user_id", 7}, {"can_delete", true}})},
                              {"posts", Json::array()}}));
    // openThread is called by name, so the argument type has to match its signature: a plain int
    // would not find a qint64 parameter.
    QMetaObject::invokeMethod(item("server-forum")->property("forumState").value<QObject*>(), "openThread",
                              Q_ARG(qint64, 30));
    fade();
    ASSERT_TRUE(shown("forum-thread"));
    auto* thread = item("forum-thread")->property("threadState").value<QObject*>();
    ASSERT_TRUE(thread && thread->property("canDelete").toBool());
    // remove() only brings up the question; the request goes out once the yes button is clicked.
    QMetaObject::invokeMethod(thread, "remove");
    fade();
    ASSERT_TRUE(shown("forum-delete-confirm"));
    EXPECT_EQ(item("forum-delete-question")->property("text").toString(),
              QStringLiteral("« Atelier » et toutes ses réponses seront définitivement supprimés."));
    // The list was already fetched when the view appeared. Clearing the record here means the
    // single fetch counted at the end is the one that follows the deletion.
    api->clearCalls();
    click("forum-delete-yes");
    fade();
    EXPECT_EQ(api->count(QStringLiteral("delete_server_forum_thread")), 1);
    EXPECT_FALSE(shown("forum-thread"));
    // The list comes back from its first page.
    EXPECT_EQ(api->count(QStringLiteral("server_forum_threads")), 1);
}

} // namespace
} // namespace qv::test
