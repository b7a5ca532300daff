// The study panel's QML with its real dialogs on an offscreen navigator: the class list, a class by role,
// and the class editor opened from its button, filled, saved, and closed by Escape.
#include "core/fake_clock.h"
#include "services/api/server_client.h"
#include "state/scripted_server.h"
#include "study_fixture.h"
#include "support/drawn_item.h"
#include "support/freed_memory_poisoned.h"
#include "support/nested_layout_rows.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::study {
namespace {

const char* kStudyRoot = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Study

QvWindowRoot {
    width: 1280
    height: 720
    initialPage: Component { StudyModePanel { objectName: "panel" } }
}
)";

class StudyViews : public testing::Test
{
protected:
    void SetUp() override
    {
        client = server.makeClient();
        store = std::make_unique<StudyStore>(client->transport(), 7);
        StudyAccess access;
        access.store = [this] { return store.get(); };
        access.serverBase = [] { return QUrl(QStringLiteral("https://quorvane.example/")); };
        StudyAccess::setDefault(access);
        server.queue(QStringLiteral("study_classes"),
                     qv::test::ScriptedServer::Reply::of(Json{{"classes", {{{"id", 4}, {"name", "<b>Maths</b>"}, {"member_count", 3}, {"my_role", "owner"}}}}}));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kStudyRoot, QUrl(QStringLiteral("qrc:/study-test/Root.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        window.resize(1280, 720);
        window.show();
        window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("study-class-4")) != nullptr; }, 5000));
    }
    void TearDown() override
    {
        root.reset();
        StudyAccess::setDefault({});
    }
    QQuickItem* item(const QString& name) { return qv::test::drawnItem(window.contentItem(), name); }
    bool shown(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << qPrintable(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    FakeClock clock;
    qv::test::ScriptedServer server{clock};
    std::unique_ptr<ServerClient> client;
    std::unique_ptr<StudyStore> store;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(StudyViews, TheClassEditorOpensFromItsButtonSavesAndTheClassOpens)
{
    EXPECT_TRUE(shown(QStringLiteral("study-create-class")));
    EXPECT_FALSE(shown(QStringLiteral("study-members")));
    click(QStringLiteral("study-create-class"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("study-form")); }, 5000));
    // Escape closes it as "Annuler" does.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("study-form")) == nullptr; }, 5000));

    click(QStringLiteral("study-create-class"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("study-field-Nom de la classe")); }, 5000));
    click(QStringLiteral("study-field-Nom de la classe"));
    for (const char c : std::string("Physique"))
        QTest::keyClick(&window, c);
    server.queue(QStringLiteral("study_class_create"), qv::test::ScriptedServer::Reply::of(Json{{"class_id", "9"}}));
    server.queue(QStringLiteral("study_class"),
                 qv::test::ScriptedServer::Reply::of(Json{{"class", {{"id", 9}, {"name", "Physique"}, {"my_role", "read"}}}}));
    click(QStringLiteral("study-form-save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("study-form")) == nullptr && shown(QStringLiteral("study-leave-class")); }, 5000));
    const std::vector<qv::test::ScriptedServer::Call>& calls = server.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].fields["name"], "Physique");
    EXPECT_EQ(calls.back().fields["class_id"], 9);
    // A reader: "Membres", "Toutes mes classes", "Actualiser" and "Quitter la classe", nothing that edits.
    EXPECT_EQ(item(QStringLiteral("study-title"))->property("text").toString(), QStringLiteral("Physique"));
    for (const char* name : {"study-members", "study-all-classes", "study-refresh", "study-leave-class"})
        EXPECT_TRUE(shown(QString::fromLatin1(name))) << name;
    for (const char* name : {"study-invite", "study-edit-class", "study-delete-class", "study-add-subject", "study-reorder"})
        EXPECT_FALSE(shown(QString::fromLatin1(name))) << name;
}

TEST_F(StudyViews, LeavingTheSectionRemovesItsDialogs)
{
    click(QStringLiteral("study-join-class"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("study-form")); }, 5000));
    delete item(QStringLiteral("panel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("study-form")) == nullptr; }, 5000));
}

// The topic's cards stand in a layout inside the editor's column and are built again whenever a card is added
// or removed. A resize right after, with the former cards freed and before any arranging pass, must read none
// of them (freed memory poisoned: such a read crashes).
TEST(StudyTopicEditorView, ResizedRightAfterACardIsAddedOrRemovedItReadsNoFormerCard)
{
    qv::test::inFreshProcessWithFreedMemoryPoisoned([] {
        StudyTopicEditorState editor(
            3, 4, std::nullopt, [](qint64, QString) -> QCoro::Task<Json> { co_return Json::object(); },
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
            [](QString, Json) -> QCoro::Task<Json> { co_return Json::object(); });
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Study\nStudyTopicEditorDialog { width: 580 }",
                          QUrl(QStringLiteral("qrc:/study-test/TopicEditor.qml")));
        std::unique_ptr<QObject> made(component.createWithInitialProperties({{"dialogState", QVariant::fromValue<QObject*>(&editor)}}));
        auto* dialog = qobject_cast<QQuickItem*>(made.get());
        ASSERT_TRUE(dialog) << qPrintable(component.errorString());
        QQuickWindow window;
        window.resize(800, 720);
        dialog->setParentItem(window.contentItem());
        window.show();
        const int first = int(editor.cards().size());
        struct Change {
            const char* name;
            std::function<void()> run;
            int cards;
        };
        const Change changes[] = {
            {"a card added", [&] { editor.addCard(); }, first + 1},
            {"another added", [&] { editor.addCard(); }, first + 2},
            {"the first removed", [&] { editor.removeCard(0); }, first + 1},
            {"the last removed", [&] { editor.removeCard(int(editor.cards().size()) - 1); }, first},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            EXPECT_EQ(qv::test::rowsAfterAResizeRightAfter(window, dialog, change.run), change.cards);
        }
    });
}

} // namespace
} // namespace qv::study
