// Rows made by the shared layout repeater in a layout, alone or inside another layout: right after a change of
// the model, with the former rows already freed and before any arranging pass, a resize arranges the layout (or
// makes the outer layout ask the inner one for its size). Freed memory is poisoned, so that a layout still
// holding a former row crashes instead of reading stale bytes.
#include "support/freed_memory_poisoned.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Shape {
    const char* outer;
    const char* inner;
    const char* innerSettings;
    bool vertical; // the inner layout's rows stand one under the other
};

struct Change {
    const char* name;
    const char* model;  // the repeater's model
    const char* change; // script run on the root
    QStringList rowsAfter;
};

QByteArray fixture(const Shape& shape, const Change& change)
{
    return QStringLiteral(
               "import QtQuick\nimport QtQuick.Layouts\nimport Quorvane.Foundation\n"
               "Item {\n"
               "  id: root\n"
               "  property var rows: ['a', 'b', 'c']\n"
               "  function change() { %4 }\n"
               "  ListModel { id: list; ListElement { name: 'a' } ListElement { name: 'b' } ListElement { name: 'c' } }\n"
               "  %1 {\n"
               "    objectName: 'outer'\n"
               "    anchors.fill: parent\n"
               "    %2 {\n"
               "      objectName: 'inner'\n"
               "      Layout.fillWidth: true\n"
               "      Layout.fillHeight: true\n"
               "      %5\n"
               "      QvLayoutRepeater {\n"
               "        model: %3\n"
               "        Item {\n"
               "          objectName: 'row-' + (typeof name === 'string' ? name : modelData)\n"
               "          implicitWidth: 40\n"
               "          implicitHeight: 20\n"
               "        }\n"
               "      }\n"
               "    }\n"
               "    Item { implicitWidth: 10; implicitHeight: 10 }\n"
               "  }\n"
               "}\n")
        .arg(QLatin1String(shape.outer), QLatin1String(shape.inner), QLatin1String(change.model),
             QLatin1String(change.change), QLatin1String(shape.innerSettings))
        .toUtf8();
}

void resizeRightAfterEachChange()
{
    const Shape shapes[] = {
        // A layout alone, resized across its rows.
        {"Item", "ColumnLayout", "spacing: 0; width: parent.width", true},
        {"Item", "GridLayout", "columnSpacing: 0; rows: 1; height: parent.height", false},
        {"RowLayout", "ColumnLayout", "spacing: 0", true},                  // a side list beside a body
        {"ColumnLayout", "RowLayout", "spacing: 0", false},                 // a line of badges under a title
        {"ColumnLayout", "GridLayout", "rowSpacing: 0; columns: 1", true}, // a one-column grid in a column
        {"StackLayout", "ColumnLayout", "spacing: 0", true},               // a page of a stack
    };
    const Change changes[] = {
        {"built again, as many rows", "root.rows", "root.rows = ['d', 'e', 'f']", {"d", "e", "f"}},
        {"built again, fewer rows", "root.rows", "root.rows = ['g']", {"g"}},
        {"emptied", "root.rows", "root.rows = []", {}},
        {"one row removed", "list", "list.remove(1)", {"a", "c"}},
        {"one row removed, one added", "list", "list.remove(0); list.append({name: 'z'})", {"b", "c", "z"}},
        {"every row removed", "list", "list.clear()", {}},
    };
    QQmlEngine engine;
    // Qt 6.4 does not look for modules under qrc:/qt/qml by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    for (const Shape& shape : shapes) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(shape.inner) + " in " + shape.outer + ", " + change.name);
            QQuickWindow window;
            window.resize(400, 300);
            QQmlComponent component(&engine);
            component.setData(fixture(shape, change), QUrl(QStringLiteral("qrc:/layout-repeater-test/Fixture.qml")));
            std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
            ASSERT_TRUE(root) << component.errorString().toStdString();
            root->setParentItem(window.contentItem());
            root->setSize({400, 300});
            window.show();
            auto* inner = root->findChild<QQuickItem*>(QStringLiteral("inner"));
            ASSERT_TRUE(inner);
            // Drawing a frame arranges the layouts.
            ASSERT_FALSE(window.grabWindow().isNull());

            QMetaObject::invokeMethod(root.get(), "change");
            // The former rows are freed at once, and the resize comes before any arranging pass.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            root->setSize({600, 450});

            // Arranged again, the inner layout holds the new rows only, one after the other.
            ASSERT_FALSE(window.grabWindow().isNull());
            QStringList names;
            QList<QQuickItem*> rows;
            for (QQuickItem* child : inner->childItems())
                if (child->objectName().startsWith(QLatin1String("row-"))) {
                    names << child->objectName().mid(4);
                    rows << child;
                }
            EXPECT_EQ(names, change.rowsAfter);
            const auto along = [&](QQuickItem* row) { return shape.vertical ? row->y() : row->x(); };
            for (qsizetype i = 1; i < rows.size(); ++i)
                EXPECT_EQ(along(rows[i]) - along(rows[0]), qreal(i) * (shape.vertical ? 20 : 40)) << names[i].toStdString();
            EXPECT_EQ(shape.vertical ? inner->implicitHeight() : inner->implicitWidth(),
                      qreal(rows.size()) * (shape.vertical ? 20 : 40));
        }
    }
}

} // namespace

TEST(LayoutRepeater, ALayoutResizedRightAfterItsRowsChangeHoldsNoFreedRow)
{
    qv::test::inFreshProcessWithFreedMemoryPoisoned(resizeRightAfterEachChange);
}
