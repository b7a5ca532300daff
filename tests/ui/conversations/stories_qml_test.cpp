// The stories strip drawn offscreen over a fake access: "Ajouter" first and each story's ring, and a tap
// opening the viewer, which records the view once after its first frame and closes when another member
// signs in.
#include "ui/conversations/account/account_dialog.h"
#include "ui/conversations/stories/story_gallery_access.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::conversations::stories {
namespace {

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

QQuickItem* findStoryItem(QQuickItem* from, const QString& name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findStoryItem(child, name))
            return found;
    return nullptr;
}

class StoryViews : public testing::Test
{
protected:
    void SetUp() override
    {
        access.memberId = [this] { return member; };
        access.memberIsAdmin = [] { return false; };
        access.sessionGeneration = [] { return qint64(1); };
        access.stories = [this] { return stories; };
        access.imageSource = [](const QString&) { return QUrl(); };
        access.recordStoryView = [this](qint64 id) -> QCoro::Task<void> {
            viewed.push_back(id);
            co_return;
        };
        access.watch = [this](QObject* receiver, std::function<void()> onChange) {
            listeners.emplace_back(receiver, std::move(onChange));
        };
        StoryGalleryAccess::setDefault(access);
        AccountDialogAccount account;
        account.member = [this]() -> std::optional<qint64> { return member ? std::optional<qint64>(member) : std::nullopt; };
        account.watch = access.watch;
        AccountDialogOpener::setDefaultAccount(account);

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kStoriesRoot, QUrl(QStringLiteral("qrc:/stories-test/Root.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        root.reset();
        AccountDialogOpener::setDefaultAccount({});
        StoryGalleryAccess::setDefault({});
    }
    void changed()
    {
        const auto current = listeners;
        for (const auto& [receiver, onChange] : current)
            if (receiver)
                onChange();
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return findStoryItem(window.contentItem(), name); }

    std::vector<Json> stories = {Json{{"id", 5}, {"user_id", 9}, {"username", "noah"}, {"body", "Salut"}},
                                 Json{{"id", 6}, {"user_id", 8}, {"viewed_by_me", true}}};
    qint64 member = 7;
    std::vector<qint64> viewed;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
    StoryGalleryAccess access;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(StoryViews, TheStripLeadsWithAjouterAndRingsByWhatWasSeen)
{
    QQuickItem* add = item(QStringLiteral("story-add"));
    QQuickItem* unseen = item(QStringLiteral("story-5"));
    QQuickItem* seen = item(QStringLiteral("story-6"));
    ASSERT_TRUE(add && unseen && seen);
    EXPECT_LT(add->mapToScene({}).x(), unseen->mapToScene({}).x());
    EXPECT_LT(unseen->mapToScene({}).x(), seen->mapToScene({}).x());
    const auto ring = [&](QQuickItem* button) {
        return findStoryItem(button, QStringLiteral("story-ring"))->property("border").value<QObject*>()->property("color").value<QColor>();
    };
    EXPECT_EQ(ring(add), ring(unseen));
    EXPECT_NE(ring(unseen), ring(seen));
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
    QTest::qWait(100);
    EXPECT_EQ(viewed, std::vector<qint64>{5});
    EXPECT_TRUE(item(QStringLiteral("story-reply"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("story-delete"))->isVisible());

    member = 8;
    changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("story-screen")) == nullptr; }));
}

} // namespace
} // namespace qv::conversations::stories
