// Stories and the gallery over the real controller and a scripted server: the strip's buttons, publishing a
// story (audience check before any upload, upload then creation, a failed upload), the viewer (one view after
// the start, the retry text, reactions one at a time, deletion refused, replies, pages of viewers), and the
// gallery (management, uploads, captions, the details dialog's opening, like and account change).
#include "controller_fixture.h"
#include "l10n/app_language.h"

#include "models/qv_readers.h"
#include "ui/conversations/gallery/gallery_models.h"
#include "ui/conversations/stories/story_gallery_access.h"
#include "ui/conversations/stories/story_models.h"
#include "ui/conversations/stories/story_rules.h"

#include <QFile>
#include <QSignalSpy>

#include <tuple>

namespace qv::test {
namespace {

using namespace qv::conversations::stories;
using namespace qv::conversations::gallery;

// Builds a story as the server sends it. Keys in extra replace the defaults or add to them, so
// storyOf(6, 7, {{"view_count", 2}}) is a plain story with a view count. Member 7 is the signed-in
// one, which makes the author argument decide whether a story is one's own.
Json storyOf(qint64 id, qint64 author, Json extra = Json::object())
{
    Json story = {{"id", id}, {"user_id", author}, {"username", "noah"}, {"body", "Salut"}, {"media_path", ""}};
    for (const auto& [key, value] : extra.items())
        story[key] = value;
    return story;
}

class StoriesGallery : public ControllerFixture
{
protected:
    // The functions through which the models reach the controller and the image picker. A test may
    // replace one of them, but must do so before it builds the model that receives the access.
    StoryGalleryAccess access;
    qint64 memberShift = 0;   // a test's account switch, on top of the controller's member

    // Member 7 signs in with two stories, number 5 by member 9 and number 6 of their own, and one
    // gallery image by member 9.
    void SetUp() override
    {
        api->setDefault(QStringLiteral("stories"),
                        Reply::of(Json{{"stories", Json::array({storyOf(5, 9), storyOf(6, 7, {{"view_count", 2}})})}}));
        api->setDefault(QStringLiteral("gallery"), Reply::of(Json{{"images", Json::array({galleryEntry(31, 9)})}}));
        signIn();
        access = StoryGalleryAccess::over(controller.get());
        // The original function is copied first, and the replacement calls that copy. Calling
        // access.memberId from inside its own replacement would recurse without end.
        const auto member = access.memberId;
        access.memberId = [this, member] { return member() + memberShift; };
        // Stands in for the file picker: it answers with whatever the test has put in picked,
        // without opening a window.
        access.pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
        // Drops the sign-in traffic, so that a test can compare the whole list of actions with
        // what its own model sent.
        api->clearCalls();
    }
    // The gallery's counterpart of storyOf, with the same rule that extra wins over the defaults.
    // It starts at one like and four views, the numbers from which the details test counts up.
    static Json galleryEntry(qint64 id, qint64 author, Json extra = Json::object())
    {
        Json entry = {{"id", id}, {"user_id", author}, {"username", "noah"}, {"url", "uploads/gallery/a.png"},
                      {"likes_count", 1}, {"views_count", 4}};
        for (const auto& [key, value] : extra.items())
            entry[key] = value;
        return entry;
    }
    // Writes PNG's signature and one more byte, not a picture that could be decoded, which is
    // enough for tests that just upload it. The QFile closes at the return, so the content is on
    // disk before the path is used.
    QString imageFile()
    {
        const QString path = temp.filePath(QStringLiteral("photo.png"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("\x89PNG\r\n\x1a\n-");
        return path;
    }
    // Searches from the newest call backwards, so a test can send the same action several times
    // and check the latest without clearing the log. The result is a null Json if the action was
    // not sent.
    Json lastFields(const char* action) const
    {
        const auto& calls = api->calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->action == QLatin1String(action))
                return it->fields;
        return Json();
    }
    // What the picker will return; it has no value until a test sets it.
    std::optional<QString> picked;
};

TEST(StoryRules, StripButtonsFallBackAndRingBySeenLeniently)
{
    EXPECT_TRUE(storyStripButtons({}, {}).isEmpty());
    const auto image = [](const QString& path) { return QUrl(QStringLiteral("image://media/") + path); };
    struct Case
    {
        Json entry;
        QString label, color, avatar;
        bool seen;
    };
    // Seen accepts true, the number 1 and the text "true", whereas a missing key or false means
    // not seen. A missing name or colour falls back to "Membre" and "#7c8cff", and a missing
    // avatar stays empty instead of becoming an image address.
    const Case cases[] = {
        {Json{{"id", 1}}, "Membre", "#7c8cff", "", false},
        {Json{{"id", 2}, {"username", "ana"}, {"viewed_by_me", 1}, {"profile_color", "#112233"}}, "ana", "#112233", "", true},
        {Json{{"id", 3}, {"viewed_by_me", "true"}, {"avatar_path", "uploads/chat/a.png"}}, "Membre", "#7c8cff",
         "image://media/uploads/chat/a.png", true},
        {Json{{"id", 4}, {"viewed_by_me", false}}, "Membre", "#7c8cff", "", false},
    };
    for (const Case& c : cases) {
        const QVariantMap button = storyStripButtons({c.entry}, image).value(0).toMap();
        EXPECT_EQ(button["label"].toString(), c.label) << dumpJson(c.entry).constData();
        EXPECT_EQ(button["profileColor"].toString(), c.color);
        EXPECT_EQ(button["avatar"].toString(), c.avatar);
        EXPECT_EQ(button["seen"].toBool(), c.seen);
    }
}

TEST(StoryRules, ReactionsAndViewerPages)
{
    EXPECT_EQ(storyReactionLine(Json{{"reaction_count", 0}}), "");
    EXPECT_EQ(storyReactionLine(Json::object()), "");
    EXPECT_EQ(storyReactionLine(Json{{"reaction_count", 3}}), "3 réaction(s)");
    // Entries that are not text are skipped: of the three values here, the number and the null are
    // dropped.
    EXPECT_EQ(storyMyReactions(Json{{"my_reactions", Json::array({"👍", 5, nullptr})}}), QStringList{"👍"});
    // The list's copy wins; a story gone from the list keeps the opened entry.
    EXPECT_EQ(storyShown({Json{{"id", 5}, {"body", "neuf"}}}, Json{{"id", 5}, {"body", "vieux"}})["body"], "neuf");
    EXPECT_EQ(storyShown({}, Json{{"id", 5}, {"body", "vieux"}})["body"], "vieux");

    // The count in the answer wins even when it is 0, so the 3 passed beside it is ignored. The
    // second argument serves when the answer has no count, as on the next line.
    EXPECT_EQ(storyViewersTitle(Json{{"count", 0}}, 3), "0 vue(s)");
    EXPECT_EQ(storyViewersTitle(Json::object(), 2), "2 vue(s)");
    // The text "x" is not an entry and is dropped, leaving 1 and 2. The next page brings 2, 3 and
    // 3: the first is already there and the last repeats within the page, so a single row is
    // added.
    std::vector<Json> rows = storyViewerRows(Json{{"viewers", Json::array({Json{{"id", 1}}, Json{{"id", 2}}, "x"})}});
    appendStoryViewers(rows, Json{{"viewers", Json::array({Json{{"id", 2}}, Json{{"id", 3}}, Json{{"id", 3}}})}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]["id"], 3);
    EXPECT_EQ(storyNextViewerCursor(Json{{"next_before_viewer_id", 12}}), 12);
    // Without a cursor there is no next page, and the empty value is what tells the caller so.
    EXPECT_EQ(storyNextViewerCursor(Json::object()), std::nullopt);
}

TEST_F(StoriesGallery, PublishingChecksTheAudienceFirstThenUploadsAndCreates)
{
    StoryCreationModel dialog(access, nullptr);
    QSignalSpy notices(&dialog, &StoryCreationModel::notice);
    QSignalSpy closed(&dialog, &StoryCreationModel::closeRequested);

    dialog.publish(QStringLiteral("   "));   // blanks without an image: nothing at all
    settle();
    // This audience needs at least one ticked server and none is ticked, so the publication below
    // must stop before the image is uploaded.
    dialog.audienceEditor().setVisibility(QStringLiteral("servers"));
    picked = imageFile();
    dialog.chooseImage();
    dialog.publish(QStringLiteral("Bonjour"));
    settle();
    EXPECT_TRUE(api->calls().empty());
    // A single notice for two attempts: the blank text without an image was dropped silently, and
    // just the missing server is reported.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), "Sélectionnez au moins un serveur.");

    // Servers ticked, then back to friends: the ids go as the editor left them.
    dialog.audienceEditor().setServerTicked(4, true);
    dialog.audienceEditor().setVisibility(QStringLiteral("friends"));
    api->setDefault(QStringLiteral("upload"), Reply::of(Json{{"media", {{"url", "uploads/stories/p.png"}}}}));
    api->setDefault(QStringLiteral("create_story"), Reply::of(Json{{"stories", Json::array({storyOf(8, 7)})}}));
    // Blank text is accepted this time because the image chosen before the refused attempt is
    // still there.
    dialog.publish(QStringLiteral("  "));
    settle();
    EXPECT_EQ(api->actions(), (QStringList{"upload", "create_story"}));
    // The media path is the address the upload answered with, which is why the upload has to come
    // first. Server 4 is still listed although the audience is now friends, and the blank text is
    // sent as an empty body.
    EXPECT_EQ(lastFields("create_story"), (Json{{"body", ""}, {"visibility", "friends"}, {"audience_server_ids", {4}},
                                                {"media_path", "uploads/stories/p.png"}}));
    EXPECT_EQ(closed.size(), 1);
    // The controller held two stories since sign-in. One remains because the list in the answer
    // replaces its own.
    EXPECT_EQ(controller->stories().size(), 1u);

    StoryCreationModel text(access, nullptr);
    text.publish(QStringLiteral(" Quoi de neuf ? "));
    settle();
    // A fresh dialog starts with friends and no server. Without an image there is no "media_path"
    // key at all, rather than an empty one.
    EXPECT_EQ(lastFields("create_story"), (Json{{"body", "Quoi de neuf ?"}, {"visibility", "friends"}, {"audience_server_ids", Json::array()}}));
}

TEST_F(StoriesGallery, AFailedUploadKeepsTheDialogAndCreatesNothing)
{
    StoryCreationModel dialog(access, nullptr);
    QSignalSpy notices(&dialog, &StoryCreationModel::notice);
    QSignalSpy closed(&dialog, &StoryCreationModel::closeRequested);
    // Sets the path directly, without going through the picker.
    dialog.setImagePath(imageFile());
    api->setDefault(QStringLiteral("upload"), Reply::fail(413, QStringLiteral("Fichier trop volumineux.")));
    dialog.publish(QStringLiteral("Photo"));
    settle();
    EXPECT_EQ(api->actions(), QStringList{"upload"});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), "Fichier trop volumineux.");
    EXPECT_TRUE(closed.isEmpty());
    // The dialog is left ready for another attempt: no longer busy, still open and with its image.
    EXPECT_FALSE(dialog.busy());
    EXPECT_FALSE(dialog.imagePath().isEmpty());
}

// One button per author, in the order of their first story; a story without an author stands alone. The
// button opens the author's first story not seen yet and is seen once all of theirs are.
TEST(StoryRules, TheStripGroupsEachAuthorsStories)
{
    // A null author leaves the key out altogether, while 0 is written as it is. Both must be
    // treated as a story without an author.
    const auto story = [](qint64 id, Json author, bool seen) {
        Json entry = {{"id", id}, {"viewed_by_me", seen}};
        if (!author.is_null())
            entry["user_id"] = author;
        return entry;
    };
    struct Case
    {
        const char* what;
        std::vector<Json> stories;
        std::vector<std::tuple<qint64, int, qint64, bool>> buttons;   // id, count, story opened, seen
    };
    // In the first case member 7 has stories 11 and 12 around story 5 of member 9. Their button
    // keeps the place and id of 11, counts 2, and opens 12 because 11 is already seen. In the
    // second, nothing is left to see, so the button goes back to 11.
    const Case cases[] = {
        {"own two stories, one author between",
         {story(11, 7, true), story(5, 9, false), story(12, 7, false)},
         {{11, 2, 12, false}, {5, 1, 5, false}}},
        {"all seen opens the first",
         {story(11, 7, true), story(12, 7, true)},
         {{11, 2, 11, true}}},
        {"no author: one button each",
         {story(1, nullptr, false), story(2, nullptr, false), story(3, 0, false)},
         {{1, 1, 1, false}, {2, 1, 2, false}, {3, 1, 3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantList buttons = storyStripButtons(c.stories, {});
        // The loop below indexes the buttons, so a wrong size has to stop the test here.
        ASSERT_EQ(buttons.size(), qsizetype(c.buttons.size()));
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            const QVariantMap button = buttons[qsizetype(i)].toMap();
            const auto& [id, count, opened, seen] = c.buttons[i];
            EXPECT_EQ(button["id"].toLongLong(), id);
            EXPECT_EQ(button["count"].toInt(), count);
            EXPECT_EQ(button["entry"].toMap()["id"].toLongLong(), opened);
            EXPECT_EQ(button["seen"].toBool(), seen);
        }
    }
}

// The viewer steps through an author's stories in the list's order, then on to the next author's (and back),
// each story from the start of its bar; another member's story records its view, one's own does not.
TEST_F(StoriesGallery, TheViewerStepsThroughEachAuthorsStoriesThenToTheNextAuthor)
{
    // Member 9's stories 5 and 8 are separated by member 7's story 6. Grouped by author, the
    // viewer's order is 5, 8, 6, 10, not the order of this list.
    std::vector<Json> list = {storyOf(5, 9), storyOf(6, 7), storyOf(8, 9, {{"body", "Encore"}}), storyOf(10, 11)};
    // The viewer reads this list rather than the controller's, so the empty answer to "story_view"
    // does not change what it shows. The list is captured by reference and is declared first, so
    // it outlives the viewer.
    access.stories = [&list] { return list; };
    api->setDefault(QStringLiteral("story_view"), Reply::of(Json{{"stories", Json::array()}}));
    StoryViewerModel viewer(access, clock, nullptr);
    viewer.setOpened(storyOf(5, 9));
    viewer.start();
    settle();
    pass(2500);
    // Place counts from 0 within the current author's stories and count is that author's total.
    // Previous and next look across authors, so a lone story can have both.
    const auto at = [&](qint64 id, int place, int count, bool previous, bool next) {
        EXPECT_EQ(qvInt(viewer.story().value("id", Json())), id);
        EXPECT_EQ(viewer.place(), place);
        EXPECT_EQ(viewer.authorStories(), count);
        EXPECT_EQ(viewer.hasPrevious(), previous);
        EXPECT_EQ(viewer.hasNext(), next);
    };
    at(5, 0, 2, false, true);
    viewer.showPrevious();   // nothing before the first
    at(5, 0, 2, false, true);

    // Goes from 5 to 8, skipping story 6 that lies between them in the list, because the author's
    // own stories are finished first.
    viewer.showNext();
    at(8, 1, 2, true, true);
    EXPECT_EQ(viewer.body(), "Encore");
    EXPECT_EQ(viewer.progress(), 0.0);   // its own five seconds
    settle();
    pass(1000);
    // One of the five seconds has passed: 1000 / 5000 = 0.2. The 2500 ms spent on story 5 do not
    // carry over.
    EXPECT_NEAR(viewer.progress(), 0.2, 0.02);

    viewer.showNext();   // the next author: one's own story
    at(6, 0, 1, true, true);
    EXPECT_TRUE(viewer.own());
    viewer.showNext();
    at(10, 0, 1, true, false);
    viewer.showNext();   // nothing after the last
    at(10, 0, 1, true, false);
    // Two steps back from 10 pass over 6 and arrive at 8, the last of member 9's stories and not
    // their first.
    viewer.showPrevious();
    viewer.showPrevious();
    at(8, 1, 2, true, true);
    settle();
    std::vector<qint64> recorded;
    for (const auto& call : api->calls())
        if (call.action == QLatin1String("story_view"))
            recorded.push_back(qvInt(call.fields.value("story_id", Json())));
    // Story 6 is missing because it is the member's own. Story 8 appears twice since coming back
    // to it records another view, and the steps tried past either end add nothing.
    EXPECT_EQ(recorded, (std::vector<qint64>{5, 8, 10, 8}));
}

TEST_F(StoriesGallery, ViewerRecordsOneViewAfterTheStartAndOffersARetry)
{
    api->setDefault(QStringLiteral("story_view"), Reply::of(Json{{"stories", Json::array({storyOf(5, 9), storyOf(6, 7, {{"view_count", 2}})})}}));
    StoryViewerModel viewer(access, clock, nullptr);
    viewer.setOpened(storyOf(5, 9));
    settle();
    // Choosing the story sends nothing; the view waits for start().
    EXPECT_EQ(api->count(QStringLiteral("story_view")), 0);
    // The queued failure meets the first view, and the default answer set above is there for the
    // retry.
    api->queue(QStringLiteral("story_view"), Reply::fail(500));
    viewer.start();
    // The second start must not send a second view, as the count below checks.
    viewer.start();
    settle();
    EXPECT_EQ(api->count(QStringLiteral("story_view")), 1);
    EXPECT_EQ(lastFields("story_view"), (Json{{"story_id", 5}}));
    EXPECT_EQ(viewer.viewError(), "La vue n’a pas été enregistrée. Réessayer");
    viewer.recordView();
    settle();
    EXPECT_EQ(viewer.viewError(), "");

    // Five seconds fill the bar once; nothing closes.
    QSignalSpy closed(&viewer, &StoryViewerModel::closeRequested);
    pass(2500);
    EXPECT_NEAR(viewer.progress(), 0.5, 0.02);
    // 6500 ms have now passed on a bar of 5000, so the progress has to stop at exactly 1.
    pass(4000);
    EXPECT_EQ(viewer.progress(), 1.0);
    EXPECT_TRUE(closed.isEmpty());

    // One's own story: no view, the eye and delete buttons instead of the reply.
    StoryViewerModel own(access, clock, nullptr);
    own.setOpened(storyOf(6, 7));
    own.start();
    settle();
    EXPECT_TRUE(own.own());
    EXPECT_EQ(own.viewCount(), 2);
    // The two calls are the failed view and its retry from the first viewer; the member's own
    // story has added none.
    EXPECT_EQ(api->count(QStringLiteral("story_view")), 2);
}

TEST_F(StoriesGallery, ReactionsGoOneAtATimeAndARefusedDeletionIsShown)
{
    // The list's copy of the story is shown, not the entry given at opening.
    StoryViewerModel viewer(access, clock, nullptr);
    viewer.setOpened(storyOf(5, 9, {{"my_reactions", Json::array({"😮"})}, {"reaction_count", 1}}));
    EXPECT_EQ(viewer.reactionLine(), "");
    // The answer is held back until release(), which keeps the first reaction in progress while
    // the second is tried.
    api->setDefault(QStringLiteral("toggle_story_reaction"), Reply::held());
    viewer.react(QStringLiteral("😂"));
    // Refused because a reaction is already under way. It is not kept for later either: after the
    // release there is still one request, the one for the first emoji.
    viewer.react(QStringLiteral("😮"));
    EXPECT_TRUE(viewer.busy());
    // Lets the request reach the server before its answer is released.
    settle();
    api->release(QStringLiteral("toggle_story_reaction"),
                 Json{{"stories", Json::array({storyOf(5, 9, {{"my_reactions", Json::array({"👍", "😂"})}, {"reaction_count", 2}})})}});
    settle();
    EXPECT_EQ(api->count(QStringLiteral("toggle_story_reaction")), 1);
    EXPECT_EQ(lastFields("toggle_story_reaction")["emoji"], "😂");
    EXPECT_FALSE(viewer.busy());
    EXPECT_EQ(viewer.reactionLine(), "2 réaction(s)");
    // Four chips are offered whatever the story has received. The two selected ones match the two
    // reactions in the answer, and the reaction in the entry given at opening plays no part.
    const QVariantList chips = viewer.chips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0].toMap()["emoji"], "❤️");
    EXPECT_FALSE(chips[0].toMap()["selected"].toBool());
    EXPECT_TRUE(chips[1].toMap()["selected"].toBool());
    EXPECT_TRUE(chips[2].toMap()["selected"].toBool());
    EXPECT_FALSE(chips[3].toMap()["selected"].toBool());

    StoryViewerModel own(access, clock, nullptr);
    own.setOpened(storyOf(6, 7));
    QSignalSpy notices(&own, &StoryViewerModel::notice);
    QSignalSpy closed(&own, &StoryViewerModel::closeRequested);
    api->queue(QStringLiteral("delete_story"), Reply::fail(403, QStringLiteral("Action non autorisée.")));
    own.deleteStory();
    settle();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(), "Action non autorisée.");
    EXPECT_TRUE(closed.isEmpty());
    // The refusal was queued once, so this second attempt gets the default answer and the viewer
    // asks to close.
    own.deleteStory();
    settle();
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(StoriesGallery, RepliesAndPagedViewersWithoutRepeats)
{
    StoryViewerModel viewer(access, clock, nullptr);
    viewer.setOpened(storyOf(5, 9));
    QSignalSpy sent(&viewer, &StoryViewerModel::replySent);
    viewer.reply(QStringLiteral("   "));
    settle();
    EXPECT_EQ(api->count(QStringLiteral("reply_to_story")), 0);
    viewer.reply(QStringLiteral(" Top ! "));
    settle();
    // The reply is sent without its outer blanks. The blank one before it was dropped, so
    // replySent is counted once.
    EXPECT_EQ(lastFields("reply_to_story"), (Json{{"story_id", 5}, {"body", "Top !"}}));
    EXPECT_EQ(sent.size(), 1);
    viewer.showViewers();   // not the member's own story
    settle();
    EXPECT_EQ(api->count(QStringLiteral("story_viewers")), 0);

    StoryViewerModel own(access, clock, nullptr);
    own.setOpened(storyOf(6, 7));
    QSignalSpy ready(&own, &StoryViewerModel::viewersReady);
    // Two of three viewers and a cursor: the sheet must offer more. The second viewer has no name,
    // which gives the fallback checked below.
    api->queue(QStringLiteral("story_viewers"),
               Reply::of(Json{{"count", 3}, {"viewers", Json::array({Json{{"id", 1}, {"username", "ana"}}, Json{{"id", 2}}})},
                              {"next_before_viewer_id", 2}}));
    own.showViewers();
    settle();
    ASSERT_EQ(ready.size(), 1);
    // The signal carries a plain QObject pointer, so the cast also checks that the sheet has the
    // expected type before it is used.
    auto* sheet = qobject_cast<StoryViewersModel*>(ready[0][0].value<QObject*>());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "3 vue(s)");
    EXPECT_EQ(sheet->rows()[1].toMap()["name"], "Membre");
    EXPECT_EQ(sheet->moreText(), "Voir plus de vues");

    api->queue(QStringLiteral("story_viewers"), Reply::fail(500));
    sheet->loadMore();
    settle();
    EXPECT_EQ(sheet->moreText(), "Chargement impossible. Réessayer");
    // The failed page was asked for with cursor 2, and the sheet keeps that cursor so that the
    // next attempt asks for the same page.
    EXPECT_EQ(lastFields("story_viewers"), (Json{{"story_id", 6}, {"before_viewer_id", 2}}));

    // This page repeats viewer 2, has no count and no cursor. The result is 2 + 1 = 3 rows, the
    // title keeps the earlier total, and there is nothing more to load.
    api->queue(QStringLiteral("story_viewers"),
               Reply::of(Json{{"viewers", Json::array({Json{{"id", 2}}, Json{{"id", 3}}})}}));
    sheet->loadMore();
    settle();
    ASSERT_EQ(sheet->rowMaps().size(), 3u);
    EXPECT_FALSE(sheet->hasMore());
    EXPECT_EQ(sheet->title(), "3 vue(s)");

    // A page that arrives after an account switch is dropped.
    api->queue(QStringLiteral("story_viewers"),
               Reply::of(Json{{"viewers", Json::array({Json{{"id", 1}}})}, {"next_before_viewer_id", 1}}));
    own.showViewers();
    settle();
    // Opening the list again makes a new sheet, announced by a second signal. It starts with its
    // own single row instead of the three gathered before.
    auto* second = qobject_cast<StoryViewersModel*>(ready[1][0].value<QObject*>());
    // Held from here on, so that the account can change while the page is still on its way.
    api->setDefault(QStringLiteral("story_viewers"), Reply::held());
    second->loadMore();
    EXPECT_EQ(second->moreText(), "Chargement…");
    settle();
    // The member becomes 7 + 1 = 8 as seen by the models, without a real sign-out.
    memberShift = 1;
    api->release(QStringLiteral("story_viewers"), Json{{"viewers", Json::array({Json{{"id", 9}}})}});
    settle();
    // Viewer 9 has not been added, yet loading has ended: dropping a page must still release the
    // sheet, or it would stay on its loading text.
    EXPECT_EQ(second->rowMaps().size(), 1u);
    EXPECT_FALSE(second->loading());
}

// The view counts of the gallery band and the story viewers' sheet follow the interface language.
TEST_F(StoriesGallery, ViewCountsFollowTheInterfaceLanguage)
{
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
    // Text functions called without any model take their language from this registered instance.
    // It is a local object, so the test clears the registration at the end, before it is
    // destroyed.
    AppLanguage::setQmlInstance(&language);
    const struct
    {
        const char* code;
        const char* band;
        const char* viewers;
    } cases[] = {{"de", "Mer\n♥ 2 · 10 Aufruf(e)", "3 Aufruf(e)"}, {"en", "Mer\n♥ 2 · 10 view(s)", "3 view(s)"}};
    for (const auto& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        EXPECT_EQ(galleryBandText(Json{{"caption", "Mer"}, {"likes_count", 2}, {"views_count", 10}}),
                  QString::fromUtf8(c.band));
        // The count 3 from the answer is shown, not the 1 passed as a fallback.
        EXPECT_EQ(storyViewersTitle(Json{{"count", 3}}, 1), QString::fromUtf8(c.viewers));
    }
    AppLanguage::setQmlInstance(nullptr);
}

TEST(GalleryRules, ManagementBandAndExactTruth)
{
    struct Case
    {
        Json entry;
        qint64 member;
        bool admin, manage;
    };
    // Unlike the seen flag of a story, "can_manage" must be exactly true: "1" and 1 are refused.
    // The author's id may be text, so "7" matches member 7. An administrator manages everything
    // here, but an author of 0 does not match a member of 0.
    const Case cases[] = {
        {Json{{"user_id", 9}, {"can_manage", true}}, 7, false, true},
        {Json{{"user_id", 9}, {"can_manage", "1"}}, 7, false, false},
        {Json{{"user_id", 9}, {"can_manage", 1}}, 7, false, false},
        {Json{{"user_id", "7"}}, 7, false, true},
        {Json{{"user_id", 9}}, 7, true, true},
        {Json{{"user_id", 0}}, 0, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(galleryCanManage(c.entry, c.member, c.admin), c.manage) << dumpJson(c.entry).constData();

    // The caption goes before the author's name. With neither, the first line is empty but its
    // line break remains, so the counters stay on the second line.
    EXPECT_EQ(galleryBandText(Json{{"caption", "Mer"}, {"username", "noah"}, {"likes_count", 2}, {"views_count", 10}}),
              "Mer\n♥ 2 · 10 vue(s)");
    EXPECT_EQ(galleryBandText(Json{{"username", "noah"}}), "noah\n♥ 0 · 0 vue(s)");
    EXPECT_EQ(galleryBandText(Json::object()), "\n♥ 0 · 0 vue(s)");
    EXPECT_EQ(galleryImagePath(Json{{"url", "a"}, {"file_path", "b"}}), "a");
    EXPECT_EQ(galleryImagePath(Json{{"file_path", "b"}}), "b");
}

TEST_F(StoriesGallery, UploadWaitsForAnImageAndAValidAudienceAndCaptionsSendTheAudienceOnlyForOwnEntries)
{
    GalleryUploadModel upload(access, nullptr);
    QSignalSpy closed(&upload, &GalleryUploadModel::closeRequested);
    EXPECT_FALSE(upload.canPublish());
    upload.setImagePath(imageFile());
    EXPECT_TRUE(upload.canPublish());
    upload.audienceEditor().setVisibility(QStringLiteral("servers"));
    // The image alone is no longer enough: this audience needs a ticked server, and ticking server
    // 4 below makes publishing possible again.
    EXPECT_FALSE(upload.canPublish());
    upload.audienceEditor().setServerTicked(4, true);
    upload.publish(QStringLiteral(" Coucher de soleil "));
    settle();
    // The image and its details travel in one upload, with no separate creation request; the
    // gallery is then read again.
    EXPECT_EQ(api->actions(), (QStringList{"upload", "gallery"}));
    EXPECT_EQ(closed.size(), 1);
    // The caption and the audience are parts of the upload's multipart body, so they are checked
    // in the raw request.
    QByteArray form;
    for (const FakeRequest& request : api->fake().requests())
        if (request.path().endsWith("upload.php"))
            form = request.body;
    // The line break right after the text shows that the trailing blank was trimmed.
    EXPECT_TRUE(form.contains("Coucher de soleil\r\n")) << form.constData();
    EXPECT_TRUE(form.contains("name=\"audience_server_ids\"\r\n\r\n[4]")) << form.constData();

    GalleryCaptionModel other(access, nullptr);
    // Member 9's image, with an audience of its own. The audience cannot be edited here, so the
    // request holds just the id and the caption and leaves the stored audience out.
    other.setEntryJson(galleryEntry(31, 9, {{"caption", "Mer"}, {"visibility", "servers"}, {"audience_server_ids", {4}}}));
    EXPECT_EQ(other.caption(), "Mer");
    EXPECT_FALSE(other.canEditAudience());
    other.save(QStringLiteral("Mer bleue"));
    settle();
    EXPECT_EQ(lastFields("update_gallery_image"), (Json{{"image_id", 31}, {"caption", "Mer bleue"}}));

    GalleryCaptionModel own(access, nullptr);
    own.setEntryJson(galleryEntry(32, 7, {{"visibility", "friends_and_servers"}, {"audience_server_ids", {4}}}));
    EXPECT_TRUE(own.canEditAudience());
    // Server 4 was the sole one ticked. An audience that includes servers needs at least one, even
    // when friends are included too, so saving is blocked.
    own.audienceEditor().setServerTicked(4, false);
    EXPECT_FALSE(own.canSave());
}

TEST_F(StoriesGallery, DetailsRecordTheOpeningOnlyWithEngagementLikeIntoBothCopiesAndCloseOnAnAccountChange)
{
    GalleryDetailsModel plain(access, nullptr);
    // The number 1 is not the exact true that engagement requires, so neither the opening nor the
    // like is available.
    plain.setEntryJson(galleryEntry(31, 9, {{"engagement_available", 1}}));
    plain.start();
    settle();
    EXPECT_EQ(api->count(QStringLiteral("gallery_open")), 0);
    EXPECT_FALSE(plain.likeEnabled());
    // The image has no caption, so the author's name is the title.
    EXPECT_EQ(plain.title(), "noah");

    GalleryDetailsModel details(access, nullptr);
    details.setEntryJson(galleryEntry(31, 9, {{"engagement_available", true}}));
    api->queue(QStringLiteral("gallery_open"), Reply::of(Json{{"views_count", 5}}));
    details.start();
    settle();
    // The request names the member it was made for, 7, beside the image.
    EXPECT_EQ(lastFields("gallery_open"), (Json{{"image_id", 31}, {"expected_user_id", 7}}));
    // The views go from 4 to the 5 of the answer. The answer has no likes, so the 1 of the entry
    // is kept.
    EXPECT_EQ(details.counters(), "1 j’aime · 5 vue(s)");
    EXPECT_EQ(details.likeLabel(), "J’aime");

    api->queue(QStringLiteral("gallery_like"), Reply::of(Json{{"liked", true}, {"likes_count", 2}}));
    details.like();
    settle();
    EXPECT_EQ(lastFields("gallery_like"), (Json{{"image_id", 31}, {"liked", true}, {"expected_user_id", 7}}));
    EXPECT_EQ(details.likeLabel(), "Aimée");
    EXPECT_EQ(details.counters(), "2 j’aime · 5 vue(s)");
    // The controller's own copy of the image has followed as well, with the likes and the views,
    // so the gallery and the dialog show the same numbers.
    EXPECT_EQ(controller->gallery()[0]["likes_count"], 2);
    EXPECT_EQ(controller->gallery()[0]["views_count"], 5);

    // A refused like leaves the dialog open with the server's message and no longer busy, so it
    // can be tried again.
    api->queue(QStringLiteral("gallery_like"), Reply::fail(429, QStringLiteral("Trop de demandes.")));
    details.like();
    settle();
    EXPECT_EQ(details.error(), "Trop de demandes.");
    EXPECT_FALSE(details.busy());

    QSignalSpy closed(&details, &GalleryDetailsModel::closeRequested);
    memberShift = 1;
    // The dialog compares the member when the controller reports a change, so the shift alone is
    // not enough: the signal has to be emitted for it to close.
    emit controller->changed();
    EXPECT_FALSE(details.current());
    EXPECT_EQ(closed.size(), 1);
}

} // namespace
} // namespace qv::test
