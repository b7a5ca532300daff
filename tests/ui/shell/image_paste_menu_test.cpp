// The composer field's context menu: one Paste, last, that asks for images first; the field's own entries.
#include "support/drawn_item.h"
#include "ui/shell/image_paste_menu.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::shell;

namespace {

QStringList actions(const std::vector<TextFieldMenuEntry>& entries)
{
    QStringList out;
    for (const TextFieldMenuEntry& entry : entries)
        out << entry.action;
    return out;
}

// Repeater rows are found through the visual tree.
QQuickItem* itemNamed(QQuickItem* from, const QString& name)
{
    return qv::test::drawnItem(from, name);
}

} // namespace

TEST(ImagePasteMenuTest, PasteShowsOnceAndLast)
{
    struct Case {
        TextFieldMenuState state;
        QStringList expected;
    };
    const Case cases[] = {
        {{false, 0, 0}, {"paste"}},
        {{false, 7, 0}, {"selectAll", "paste"}},
        {{false, 7, 3}, {"cut", "copy", "selectAll", "paste"}},
        {{false, 7, 7}, {"cut", "copy", "paste"}},
        // A read-only field has no Paste of its own; the image paste is still the last entry.
        {{true, 7, 3}, {"copy", "selectAll", "paste"}},
    };
    for (const Case& c : cases) {
        const auto entries = withImagePaste(defaultTextFieldMenu(c.state));
        EXPECT_EQ(actions(entries), c.expected) << c.state.textLength << "/" << c.state.selectionLength;
        EXPECT_EQ(entries.back().label, QStringLiteral("Coller"));
    }
    // Entries that already hold several Paste rows keep one.
    const auto merged = withImagePaste({{"paste", "Coller"}, {"copy", "Copier"}, {"paste", "Coller"}});
    EXPECT_EQ(actions(merged), (QStringList{"copy", "paste"}));
}

TEST(ImagePasteMenuTest, RightClickOpensTheMenuAndItsEntriesAct)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Shell
TextField {
    id: field
    width: 300; height: 40
    text: "bonjour"
    ImagePasteMenu { objectName: "menu"; field: field }
})",
                      QUrl(QStringLiteral("qrc:/paste-menu-test/Root.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* field = qobject_cast<QQuickItem*>(made.get());
    QQuickWindow window;
    window.resize(400, 300);
    field->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QObject* menu = field->findChild<QObject*>(QStringLiteral("menu"));
    QObject* popup = field->findChild<QObject*>(QStringLiteral("paste-menu"));
    ASSERT_TRUE(menu && popup);
    QSignalSpy pastes(menu, SIGNAL(pasteRequested()));

    auto entry = [&](const char* action) {
        return itemNamed(popup->property("contentItem").value<QQuickItem*>(), QStringLiteral("paste-menu-") + action);
    };
    auto choose = [&](const char* action) {
        QQuickItem* row = entry(action);
        ASSERT_TRUE(row) << action;
        // The menu's column places its rows, and so sizes the menu, at the window's next polish, which may
        // not have come yet: a click before it lands outside the menu and closes it.
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        content->ensurePolished();
        ASSERT_GT(content->height(), 0);
        QTest::mouseClick(&window, Qt::LeftButton, {}, row->mapToScene(QPointF(20, 10)).toPoint());
    };

    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(40, 20));
    ASSERT_TRUE(popup->property("visible").toBool());
    EXPECT_TRUE(entry("selectAll") && entry("paste"));
    EXPECT_FALSE(entry("copy"));
    choose("selectAll");
    EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("bonjour"));
    EXPECT_FALSE(popup->property("visible").toBool());

    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(40, 20));
    EXPECT_TRUE(entry("cut") && entry("copy"));
    choose("paste");
    EXPECT_EQ(pastes.count(), 1);
    EXPECT_FALSE(popup->property("visible").toBool());
    // Paste itself leaves the field's text to the owner (images first, text when there is none).
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("bonjour"));
}
