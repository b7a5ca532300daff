// What the room menu hands the shell for a server channel (its editor, its server's members) reaches a QML
// listener of `RoomServerDialogs`: the one the menu emits on is the one QML sees.
#include "ui/conversations/room/room_menu_model.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

namespace qv::conversations {
namespace {

TEST(RoomServerDialogsQml, TheShellsListenerHearsTheMenusRequests)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Conversations\n"
                      "QtObject { property real members: 0; property real edited: 0\n"
                      " property var listener: Connections { target: RoomServerDialogs\n"
                      "  function onMembersRequested(serverId) { members = serverId }\n"
                      "  function onChannelEditorRequested(serverId, channel) { edited = channel.id } } }",
                      QUrl(QStringLiteral("qrc:/room-server-dialogs-test/Listener.qml")));
    std::unique_ptr<QObject> listener(component.create());
    ASSERT_TRUE(listener) << qPrintable(component.errorString());
    emit RoomServerDialogs::instance().membersRequested(4);
    emit RoomServerDialogs::instance().channelEditorRequested(4, QVariantMap{{QStringLiteral("id"), 5}});
    QCoreApplication::processEvents();
    EXPECT_EQ(listener->property("members").toDouble(), 4);
    EXPECT_EQ(listener->property("edited").toDouble(), 5);
}

} // namespace
} // namespace qv::conversations
