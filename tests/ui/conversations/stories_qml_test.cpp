// The stories strip drawn offscreen over a fake access: "Ajouter" first and each story's ring, and a tap
// opening the viewer, which records the view once after its first frame and closes when another member
// signs in; the viewers sheet's pages dropped with the sheet; the picked image's rounded preview.
#include "support/drawn_item.h"
#include "support/scene_changes.h"
#include "support/theme_family.h"
#include "ui/conversations/account/account_dialog.h"
#include "ui/conversations/stories/story_gallery_access.h"
#include "ui/foundation/qv_navigator.h"

#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

namespace qv::conversations::stories {
namespace {

// The page that the StoryViews tests run in: a 900 by 700 window root whose first page holds the
// stories strip, named "strip" so a test can find it or use it as the context of a dialog. The
// viewers and sheets a tap opens are routes over this page, so the strip needs a real window root
// and not a bare item.
const char* kStoriesRoot = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations

QvWindowRoot {
    width: 900
    height: 700
    initialPage: Component {
        Column {
            StoriesStrip { objectName: "strip"; width: 900 }
        }
    }
}
)";

// Fixture holding the fake access and the window. The fakes capture this and read the fields at
// each call, so a test changes member or stories, then calls changed() to make the QML read them
// again. What the QML asks for is written to viewed and viewerCursors, which the tests compare at
// the end.
class StoryViews : public testing::Test
{
protected:
    // The order matters: the defaults are installed before the QML is created, so the strip finds
    // the fake access from its first binding. A failed ASSERT here ends SetUp and keeps the test
    // body from running, while TearDown still runs.
    void SetUp() override
    {
        access.memberId = [this] { return member; };
        access.memberIsAdmin = [] { return false; };
        access.sessionGeneration = [] { return qint64(1); };
        access.stories = [this] { return stories; };
        // An empty URL for each image: the stories here are drawn from their text and nothing is
        // loaded.
        access.imageSource = [](const QString&) { return QUrl(); };
        // The first page, asked for without a cursor, returns at once; a page with a cursor stays
        // suspended until pageGate is renamed, which lets a test close the sheet while a load is
        // under way. After the wait only the parameter before is read, which lives in the
        // coroutine's own frame.
        access.storyViewers = [this](qint64, std::optional<qint64> before) -> QCoro::Task<Json> {
            viewerCursors.push_back(before);
            if (before)   // later pages wait for the test to let them through
                co_await qCoro(&pageGate, &QObject::objectNameChanged);
            // The cursor offered is 2 on each page, so the sheet has a further page to ask for:
            // the first holds viewer 2, a later one viewer 1, out of a count of 2.
            co_return Json{{"count", 2}, {"viewers", Json::array({Json{{"id", before ? 1 : 2}, {"username", "ana"}}})},
                           {"next_before_viewer_id", 2}};
        };
        // Finishes without suspending, so the id is in viewed as soon as the call returns; a story
        // recorded twice would stand there twice.
        access.recordStoryView = [this](qint64 id) -> QCoro::Task<void> {
            viewed.push_back(id);
            co_return;
        };
        // The receiver is kept in a QPointer, which turns null when the QML object is destroyed,
        // so changed() can tell which callbacks still have someone to serve.
        access.watch = [this](QObject* receiver, std::function<void()> onChange) {
            listeners.emplace_back(receiver, std::move(onChange));
        };
        StoryGalleryAccess::setDefault(access);
        AccountDialogAccount account;
        // Member 0 stands for nobody signed in and is given as nullopt; the dialogs of the account
        // share the same listeners as the stories.
        account.member = [this]() -> std::optional<qint64> { return member ? std::optional<qint64>(member) : std::nullopt; };
        account.watch = access.watch;
        AccountDialogOpener::setDefaultAccount(account);

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kStoriesRoot, QUrl(QStringLiteral("qrc:/stories-test/Root.qml")));
        // A component that fails to compile gives null here, and the assertion then prints the QML
        // errors. The unique_ptr owns the item; setParentItem below only places it in the window's
        // scene.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
    }
    // The QML goes first, while the access it may still call is in place. The defaults are then
    // emptied because their lambdas capture this fixture, which is about to be destroyed and must
    // not be reached by a later test.
    void TearDown() override
    {
        root.reset();
        AccountDialogOpener::setDefaultAccount({});
        StoryGalleryAccess::setDefault({});
    }
    // Tells the QML that member or stories changed, then runs the event loop once so that queued
    // work is done. Setting the field alone notifies nobody.
    void changed()
    {
        // Iterates over a copy: a callback may create an item that calls watch, and growing
        // listeners during the loop would invalidate its iterators.
        const auto current = listeners;
        for (const auto& [receiver, onChange] : current)
            if (receiver)
                onChange();
        QCoreApplication::processEvents();
    }
    // Looks the name up afresh at each call, because routes come and go. Tests read null as "not
    // there"; an item that is found may still be hidden, hence their separate isVisible() checks.
    QQuickItem* item(const QString& name) { return qv::test::drawnItem(window.contentItem(), name); }

    // Story 5 is unseen and has a name and a text; story 6 is already seen and has no username,
    // which exercises the fallback label. Neither author, 9 or 8, is the default member 7, so at
    // the start no story is the member's own.
    std::vector<Json> stories = {Json{{"id", 5}, {"user_id", 9}, {"username", "noah"}, {"body", "Salut"}},
                                 Json{{"id", 6}, {"user_id", 8}, {"viewed_by_me", true}}};
    qint64 member = 7;
    std::vector<qint64> viewed;
    std::vector<std::optional<qint64>> viewerCursors;
    QObject pageGate;   // renaming it lets the held pages through
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
    StoryGalleryAccess access;
    QQmlEngine engine;
    QQuickWindow window;
    // Declared after engine and window: members are destroyed in reverse order, so the item goes
    // before the window that shows it and the engine that made it, even if TearDown did not
    // release it.
    std::unique_ptr<QQuickItem> root;
};

TEST_F(StoryViews, TheStripLeadsWithAjouterAndRingsByWhatWasSeen)
{
    QQuickItem* add = item(QStringLiteral("story-add"));
    QQuickItem* unseen = item(QStringLiteral("story-5"));
    QQuickItem* seen = item(QStringLiteral("story-6"));
    ASSERT_TRUE(add && unseen && seen);
    // Positions are compared in scene coordinates, since x() is relative to a parent and the
    // buttons need not share one.
    EXPECT_LT(add->mapToScene({}).x(), unseen->mapToScene({}).x());
    EXPECT_LT(unseen->mapToScene({}).x(), seen->mapToScene({}).x());
    // border is a grouped property, so its colour is read in two steps: the border object first,
    // then that object's own color.
    const auto ring = [&](QQuickItem* button) {
        return qv::test::drawnItem(button, QStringLiteral("story-ring"))->property("border").value<QObject*>()->property("color").value<QColor>();
    };
    EXPECT_EQ(ring(add), ring(unseen));
    EXPECT_NE(ring(unseen), ring(seen));
    // Story 6 carries no username, so its button falls back to the generic label.
    EXPECT_EQ(seen->property("label").toString(), QStringLiteral("Membre"));
}

TEST_F(StoryViews, ATapOpensTheViewerWhichRecordsOnceAndClosesForAnotherMember)
{
    QQuickItem* story = item(QStringLiteral("story-5"));
    ASSERT_TRUE(story);
    const QPointF centre = story->mapToScene(QPointF(story->width() / 2, story->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-screen")) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewed.empty(); }));
    // The first record has already been seen; this extra time gives a second one the chance to
    // arrive, so the comparison with exactly one 5 means something.
    QTest::qWait(100);
    EXPECT_EQ(viewed, std::vector<qint64>{5});
    // Story 5 belongs to user 9 and the member is 7: a reply is offered, a deletion is not. Both
    // buttons exist in the viewer and differ by visibility.
    EXPECT_TRUE(item(QStringLiteral("story-reply"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("story-delete"))->isVisible());

    // Member 8 is not the author of story 5 either, so the viewer closes because the account
    // changed and not because the story became the member's own.
    member = 8;
    changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-screen")) == nullptr; }));
}

// The member's own two stories are one button; their viewer steps with its arrow to the second one, then on
// to the next author's story.
TEST_F(StoryViews, OneButtonPerAuthorAndTheViewerStepsThroughTheirStories)
{
    // Put at the front of the list with the member's own id 7, ahead of the stories of 9 and 8, so
    // stepping forward from the second one leads to story 5.
    stories.insert(stories.begin(), {Json{{"id", 11}, {"user_id", 7}, {"username", "moi"}, {"body", "Première"}},
                                     Json{{"id", 12}, {"user_id", 7}, {"username", "moi"}, {"body", "Seconde"}}});
    changed();
    const auto click = [&](QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    };
    QQuickItem* own = item(QStringLiteral("story-11"));
    ASSERT_TRUE(own);
    // The button takes the name of the author's first story shown, 11; no second button may exist
    // for 12.
    EXPECT_FALSE(item(QStringLiteral("story-12")));
    EXPECT_TRUE(item(QStringLiteral("story-5")) && item(QStringLiteral("story-6")));
    click(own);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-text")) != nullptr; }));
    // Finds the text item again at each call, so stepping may replace the item without leaving a
    // stale pointer here.
    const auto shownText = [&] { return item(QStringLiteral("story-text"))->property("text").toString(); };
    EXPECT_EQ(shownText(), "Première");
    EXPECT_FALSE(item(QStringLiteral("story-previous"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("story-next"))->isVisible());
    click(item(QStringLiteral("story-next")));
    EXPECT_EQ(shownText(), "Seconde");
    EXPECT_TRUE(item(QStringLiteral("story-previous"))->isVisible());
    // Story 12 is the author's last, so the same arrow now crosses to the next author: 11, 12,
    // then 5, whose text is "Salut".
    click(item(QStringLiteral("story-next")));
    EXPECT_EQ(shownText(), "Salut");
    EXPECT_TRUE(item(QStringLiteral("story-reply"))->isVisible());
    // The left key goes back over the author boundary to the second story, 12, not to the author's
    // first; with it the deletion button of the member's own stories comes back.
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(shownText(), "Seconde");
    EXPECT_TRUE(item(QStringLiteral("story-delete"))->isVisible());
}

// The reaction chips draw their emoji in colour: the text font has outline glyphs for "😂" and "😮", which
// drew as dark outlines; the colour emoji font draws them as yellow faces.
TEST_F(StoryViews, TheReactionChipsDrawTheirEmojiInColour)
{
    QQuickItem* story = item(QStringLiteral("story-5"));
    ASSERT_TRUE(story);
    QTest::mouseClick(&window, Qt::LeftButton, {}, story->mapToScene(QPointF(story->width() / 2, story->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-chip-3")) != nullptr; }));
    // Told by thresholds, as the exact shade depends on the font: (255, 204, 50) passes, a dark
    // outline such as (40, 40, 40) fails on red, and white fails on blue.
    const auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 110; };
    for (const char* name : {"story-chip-2", "story-chip-3"}) {
        SCOPED_TRACE(name);
        QQuickItem* chip = item(QString::fromLatin1(name));
        ASSERT_TRUE(chip);
        // The chip's box in scene units, rounded outwards to whole pixels. It is used as is to cut
        // the grabbed image, which holds when one scene unit is one pixel.
        const QRect box = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height())).toAlignedRect();
        bool coloured = false;
        // Grabs a new frame at each try, for up to three seconds, since the emoji may not be drawn
        // in the first. coloured starts false for each chip, so the second cannot pass on the
        // first one's pixels.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QImage shown = window.grabWindow().copy(box);
            for (int y = 0; y < shown.height() && !coloured; ++y)
                for (int x = 0; x < shown.width() && !coloured; ++x)
                    coloured = yellow(shown.pixelColor(x, y));
            return coloured;
        }, 3000));
    }
}

// Clicks the middle of an item through the window, so the event takes the normal delivery path and
// an item lying on top would receive it instead. The target must not be null.
void clickStoryItem(QQuickWindow& window, QQuickItem* target)
{
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Opens the sheet twice and closes it each time with a page still on its way. The pages object
// must die with the sheet, the late answer must not bring anything back, and the second opening
// must ask again from the start.
TEST_F(StoryViews, TheViewersSheetStartsFreshAtEveryOpeningAndDropsItsPagesWhenClosed)
{
    member = 8;   // story 6 is the member's own
    changed();
    clickStoryItem(window, item(QStringLiteral("story-6")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-views")) != nullptr; }));
    for (int opening = 0; opening < 2; ++opening) {
        clickStoryItem(window, item(QStringLiteral("story-views")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-viewers-sheet")) != nullptr; }));
        QQuickItem* sheet = item(QStringLiteral("story-viewers-sheet"));
        // Held in a QPointer so that the deletion of the pages after the close can be observed as
        // null; a plain pointer would dangle.
        QPointer<QObject> pages = sheet->property("viewers").value<QObject*>();
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->property("rows").toList().size(), 1);   // the first page only, whatever came before
        // "Voir plus" carries a tinted arrow, no character of the symbol blocks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return qv::test::drawsSvgPicture(item(QStringLiteral("story-viewers-more"))); }));
        EXPECT_EQ(qv::test::symbolsIn(sheet), QString());
        // Asks for the page after cursor 2, which the fake holds at pageGate, so loading stays
        // true and the close below happens in the middle of the request.
        QMetaObject::invokeMethod(pages, "loadMore");
        EXPECT_TRUE(pages->property("loading").toBool());
        QMetaObject::invokeMethod(sheet->property("route").value<QObject*>(), "close", Q_ARG(QVariant, QVariant()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-viewers-sheet")) == nullptr; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pages.isNull(); }));
        // objectNameChanged is emitted only when the name really changes, so each round uses its
        // own number: "0", then "1". Reusing one name would leave the second page held.
        pageGate.setObjectName(QString::number(opening));   // the page arrives after the close: dropped
        QCoreApplication::processEvents();
        EXPECT_EQ(item(QStringLiteral("story-viewers-sheet")), nullptr);
    }
    // Two requests for each opening: no cursor for the first page, then 2 for loadMore. A 2 in
    // third place would mean that the second opening went on from the old pages.
    EXPECT_EQ(viewerCursors, (std::vector<std::optional<qint64>>{std::nullopt, 2, std::nullopt, 2}));
}

// A page without the strip whose only work is to open the caption dialog: the test calls
// open(entry), and the item itself serves as the dialog's context.
const char* kCaptionRoot = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations

QvWindowRoot {
    width: 900
    height: 700
    initialPage: Component {
        Item {
            id: opener
            objectName: "caption-opener"
            function open(entry) { Qv.showDialog(opener, caption, { properties: { entry: entry } }) }
            Component { id: caption; GalleryCaptionDialog {} }
        }
    }
}
)";

// The caption dialog of the member's own image opens with its audience: the servers' tick boxes are laid out
// and shown, the ticked one ticked; "Enregistrer" sends the typed caption with the audience.
TEST_F(StoryViews, TheCaptionDialogShowsTheServersOfItsAudienceAndSavesTheCaption)
{
    std::vector<std::pair<QString, QString>> saved;   // caption, visibility
    // Notes an absent audience as an empty visibility, so a save that forgot the audience fails
    // the comparison at the end instead of passing unnoticed.
    access.updateGalleryImage = [&saved](qint64, QString caption, std::optional<QvContentAudience> audience) -> QCoro::Task<void> {
        saved.emplace_back(caption, audience ? audience->visibility : QString());
        co_return;
    };
    access.contentAudiences = [] { return true; };
    access.servers = [] { return std::vector<Json>{Json{{"id", 1}, {"name", "Atelier"}}, Json{{"id", 2}, {"name", "Club"}}}; };
    // Installed again once the extra functions are filled in, and before the caption page is
    // created, so the dialog sees the servers and the new update function.
    StoryGalleryAccess::setDefault(access);
    QQmlComponent component(&engine);
    component.setData(kCaptionRoot, QUrl(QStringLiteral("qrc:/stories-test/Caption.qml")));
    std::unique_ptr<QQuickItem> captionRoot(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(captionRoot) << qPrintable(component.errorString());
    // The strip's page leaves the window first, so that lookups by name and clicks meet the
    // caption page alone.
    root.reset();
    captionRoot->setParentItem(window.contentItem());
    QCoreApplication::processEvents();
    QQuickItem* opener = item(QStringLiteral("caption-opener"));
    ASSERT_TRUE(opener);
    // The owner is 7, the signed-in member, and the audience names server 1 out of the two
    // offered, so row 1 must open ticked and row 2 unticked.
    const QVariantMap entry{{QStringLiteral("id"), 4}, {QStringLiteral("user_id"), 7}, {QStringLiteral("caption"), QStringLiteral("Damier")},
                            {QStringLiteral("visibility"), QStringLiteral("friends_and_servers")},
                            {QStringLiteral("audience_server_ids"), QVariantList{1}}};
    // A function written in QML without types takes its arguments as QVariant, so the map is
    // wrapped in one for the call to match.
    QMetaObject::invokeMethod(opener, "open", Q_ARG(QVariant, entry));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("audience-server-2")) != nullptr; }));
    // Measured as the member sees the dialog: once its frame has laid the rows and the note out.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    QQuickItem* list = item(QStringLiteral("audience-servers"));
    QQuickItem* note = item(QStringLiteral("audience-note"));
    for (const char* name : {"audience-server-1", "audience-server-2"}) {
        QQuickItem* row = item(QString::fromLatin1(name));
        EXPECT_TRUE(row->isVisible()) << name;
        EXPECT_GT(row->height(), 20) << name;
        EXPECT_GE(list->height(), row->y() + row->height()) << name;   // not cut off by the list
    }
    // The list's bottom edge may touch the note's top but not pass it; both are taken to the scene
    // because the two items may have different parents.
    EXPECT_LE(list->mapToScene(QPointF(0, list->height())).y(), note->mapToScene(QPointF()).y());
    EXPECT_GE(note->height(), note->implicitHeight());   // the closing note is not squeezed either
    EXPECT_TRUE(item(QStringLiteral("audience-server-1"))->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("audience-server-2"))->property("checked").toBool());

    // Typed, then a server ticked and a change of the controller: the typed caption stays.
    QQuickItem* field = item(QStringLiteral("gallery-caption-field"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Damier"));
    clickStoryItem(window, field);
    // The click lands in the middle of the field and may put the cursor inside the word; End moves
    // it after "Damier", so the typed letters are appended.
    QTest::keyClick(&window, Qt::Key_End);
    for (const char key : std::string(" du samedi"))
        QTest::keyClick(&window, key);
    // Ticking a server and the notification that follows both make the dialog refresh; a field
    // bound back to the entry's caption would return to "Damier" here.
    clickStoryItem(window, item(QStringLiteral("audience-server-2")));
    changed();
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Damier du samedi"));
    QQuickItem* save = item(QStringLiteral("gallery-caption-save"));
    ASSERT_TRUE(save && save->isEnabled());
    clickStoryItem(window, save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.empty(); }));
    EXPECT_EQ(saved, (std::vector<std::pair<QString, QString>>{{"Damier du samedi", "friends_and_servers"}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("gallery-caption-dialog")) == nullptr; }));
    captionRoot.reset();
}

// The media library and a gallery image, opened while the keyboard is with no item of the window's navigator
// (as after a click on a plain tile, or a menu that closed): each takes the keyboard, and Escape closes it.
TEST_F(StoryViews, TheLibraryAndAGalleryImageCloseOnEscape)
{
    // A plain object with a function for opening either dialog. It draws nothing itself, so the
    // strip is given to it as the context from which the window's navigator is found.
    QQmlComponent opener(&engine);
    opener.setData(R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
QtObject {
    property Item context
    property Component library: Component { ConversationMediaLibrary {} }
    property Component image: Component { GalleryDetailsDialog { entry: ({ id: 4, user_id: 9, engagement_available: false }) } }
    function open(which) { return Qv.showDialog(context, which === "library" ? library : image, {}) }
})", QUrl(QStringLiteral("qrc:/stories-test/Opener.qml")));
    std::unique_ptr<QObject> opening(opener.create());
    ASSERT_TRUE(opening) << qPrintable(opener.errorString());
    opening->setProperty("context", QVariant::fromValue<QObject*>(item(QStringLiteral("strip"))));
    for (const char* which : {"library", "image"}) {
        SCOPED_TRACE(which);
        // Takes the focus away from the navigator before each opening, so Escape can work only if
        // the opened route claims the keyboard itself.
        window.contentItem()->forceActiveFocus();
        QVariant made;
        QMetaObject::invokeMethod(opening.get(), "open", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, QString::fromLatin1(which)));
        // A QPointer, because the route may be deleted once closed; the check after Escape accepts
        // either a null route or one that is closing.
        QPointer<QvRoute> route = made.value<QvRoute*>();
        ASSERT_TRUE(route);
        // Waits until the opening transition is complete, so Escape is sent to a settled route and
        // not to one still coming in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return route->progress() >= 1; }));
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !route || route->closing(); }));
    }
}

// The preview of a picked image: the picture covers the preview, and its corners are cut round.
// The gallery image's like button shows a tinted heart, filled once liked, beside its words: never a heart
// character, the outline one of which the interface's family lacks.
TEST_F(StoryViews, TheGalleryLikeButtonShowsAHeartPicture)
{
    // The strip is not needed: the dialog's content is placed straight into the window, once for
    // each state. details is destroyed at the end of a round, so the next lookup of "gallery-like"
    // finds the new button.
    root.reset();
    for (const bool liked : {false, true}) {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Quorvane.Conversations\n"
                                         "GalleryDetailsDialog { width: 600; height: 500; "
                                         "entry: ({ id: 4, user_id: 9, liked: %1, engagement_available: false }) }")
                              .arg(liked ? u"true" : u"false").toUtf8(),
                          QUrl(QStringLiteral("qrc:/stories-test/Details.qml")));
        std::unique_ptr<QQuickItem> details(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(details) << qPrintable(component.errorString());
        details->setParentItem(window.contentItem());
        QCoreApplication::processEvents();
        QQuickItem* like = item(QStringLiteral("gallery-like"));
        ASSERT_TRUE(like) << liked;
        EXPECT_EQ(like->property("text").toString(), liked ? u"Aimée" : u"J’aime");
        EXPECT_TRUE(QTest::qWaitFor([&] { return qv::test::drawsSvgPicture(like); })) << liked;
        EXPECT_EQ(QQmlProperty::read(like, QStringLiteral("icon.source")).toUrl().fileName(),
                  liked ? u"heart-filled.svg" : u"heart.svg");
        // The characters are joined into the compared string, so a failure prints the ones at
        // fault and not merely their number.
        EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(like).join(u',').toStdString(), "") << liked;
    }
}

// Uses its own engine and window, as the preview needs no story access. The 400 by 100 picture
// must cover 200 by 156: the scale is the larger of 0.5 and 1.56, giving 624 by 156 with the sides
// cut. Merely fitted, it would be 200 by 50 and leave white bands above and below, which the pixel
// checks would catch.
TEST(PickedImagePreview, CoversThePreviewWithRoundedCorners)
{
    QTemporaryDir folder;
    QImage red(400, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(path));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quorvane.Conversations
Rectangle {
    color: "white"
    width: 200; height: 200
    property alias source: preview.source
    PickedImagePreview { id: preview; width: 200; height: implicitHeight; previewHeight: 156 }
}
)", QUrl(QStringLiteral("qrc:/stories-test/Preview.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    QQuickWindow window;
    root->setParentItem(window.contentItem());
    window.resize(200, 200);
    window.show();
    // The preview is the rectangle's one visual child; the alias on the root sets its source
    // without needing a name.
    QQuickItem* preview = root->childItems().value(0);
    EXPECT_FALSE(preview->isVisible());   // nothing picked

    root->setProperty("source", QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.png"))));
    // Leaves time for the load to fail; checked at once, the preview would be hidden merely
    // because nothing had been loaded yet.
    QTest::qWait(50);
    EXPECT_FALSE(preview->isVisible());   // a file that cannot be decoded shows nothing

    root->setProperty("source", QUrl::fromLocalFile(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }));
    EXPECT_EQ(preview->height(), 156);
    QImage shot;
    // Visible does not yet mean drawn, so frames are grabbed until the centre of the 200 by 156
    // preview is red. That last frame stays in shot for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shot = window.grabWindow();
        return !shot.isNull() && shot.pixelColor(100, 78) == QColor(Qt::red);
    }));
    // White here is the rectangle behind showing through. The point (198, 154) is the same
    // distance from the opposite corner, whose last pixel is (199, 155).
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::white));       // the corner is cut
    EXPECT_EQ(shot.pixelColor(198, 154), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(12, 1), QColor(Qt::red));        // the top edge past the corner is covered
    // The preview ends at row 155 and the white rectangle goes on to 199, so row 157 shows red
    // only if the picture spills out of its height.
    EXPECT_EQ(shot.pixelColor(100, 157), QColor(Qt::white));   // nothing under the preview
}

} // namespace
} // namespace qv::conversations::stories
