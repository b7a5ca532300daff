// The conversation view drawn offscreen over the real controller and a scripted server: the body's markup in
// the card's document (never read as HTML), the actions menu's entries for own and others' messages, the
// confirmation before a delete, the poll card, the call event card, the one shared Shift filter of quick
// delete, and the message list opening a long room on its last message.
#include "controller_fixture.h"

#include "support/drawn_item.h"
#include "support/freed_memory_poisoned.h"
#include "support/nested_layout_rows.h"
#include "support/fake_webrtc_facility.h"
#include "support/markup_probe.h"
#include "support/scene_changes.h"
#include "support/theme_family.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/conversations/media/message_media_access.h"
#include "ui/conversations/quick_delete_shift.h"
#include "ui/conversations/room/room_tools_context.h"
#include "ui/foundation/qv_theme.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextCursor>
#include <QTextDocument>
#include <QGuiApplication>
#include <QTest>
#include <QAbstractItemModelTester>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace qv::test {
namespace {

using qv::conversations::ConversationViewModel;
using qv::conversations::QuickDeleteShift;

class ConversationQml : public ControllerFixture
{
protected:
    void SetUp() override
    {
        api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({
            messageJson(9, "bob", "Bonjour", {{"author_id", 8}, {"created_at", "2024-03-05 07:59:00"},
                                               {"reactions", Json::array({{{"emoji", "👍"}, {"total", 2}, {"reacted_by_me", true}}})}}),
            messageJson(10, "bob", "Du **gras**, <b>pas du HTML</b> et ||caché||", {{"author_id", 8}, {"created_at", "2024-03-05 08:00:00"}}),
            messageJson(11, "alice", "", {{"author_id", 7}, {"own", true}, {"pinned", true}, {"created_at", "2024-03-05 08:09:00"},
                                          {"poll", {{"id", 5}, {"question", "Quel soir ?"},
                                                    {"options", Json::array({{{"id", 51}, {"label", "Mardi"}, {"total", 1}, {"voted_by_me", true}},
                                                                             {{"id", 52}, {"label", "Jeudi"}, {"total", 0}}})}}}}),
            messageJson(12, "bob", "", {{"author_id", 8}, {"call_event", "missed"}, {"created_at", "pas une date"}}),
        })));
        signIn();
        ConversationViewModel::setDefaultController(controller.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Conversations\nConversationView { width: 900; height: 700 }",
                          QUrl(QStringLiteral("qrc:/conversation-test/View.qml")));
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        view->setParentItem(window.contentItem());
        window.resize(900, 700);
        window.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        view.reset();
        ConversationViewModel::setDefaultController(nullptr);
    }

    static QObject* find(QObject* from, const QString& name)
    {
        if (from->objectName() == name)
            return from;
        if (auto* item = qobject_cast<QQuickItem*>(from))
            for (QQuickItem* child : item->childItems())
                if (QObject* found = find(child, name))
                    return found;
        auto* fromItem = qobject_cast<QQuickItem*>(from);
        for (QObject* child : from->children()) {
            auto* childItem = qobject_cast<QQuickItem*>(child);
            if (fromItem && childItem && childItem->parentItem() == fromItem)
                continue;
            if (QObject* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QObject* item(const QString& name) { return find(window.contentItem(), name); }
    // An item made from its document and placed in the window, laid out; null, with the document's errors
    // reported, when it cannot be made.
    std::unique_ptr<QQuickItem> placed(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/conversation-test/Placed.qml")));
        std::unique_ptr<QQuickItem> made(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(made) << qPrintable(component.errorString());
        if (made) {
            made->setParentItem(window.contentItem());
            settle();
        }
        return made;
    }
    // The view made again with the composer the home gives it.
    void showWithComposer()
    {
        view.reset();
        view = placed("import QtQuick\nimport Quorvane.Conversations\n"
                      "ConversationView { width: 900; height: 700; composer: Component { Composer {} } }");
    }
    void action(const char* name, qint64 messageId)
    {
        QObject* card = item(QStringLiteral("message-card-%1").arg(messageId));
        ASSERT_TRUE(card);
        QMetaObject::invokeMethod(view.get(), "handleAction", Q_ARG(QVariant, QString::fromLatin1(name)),
                                  Q_ARG(QVariant, messageId), Q_ARG(QVariant, QVariant::fromValue(card)));
        QCoreApplication::processEvents();
    }
    // The menu's entries shown, by value.
    QStringList menuEntries()
    {
        QStringList shown;
        QObject* menu = item(QStringLiteral("message-actions-menu"));
        for (QObject* entry : menu->findChildren<QObject*>())
            if (entry->objectName().startsWith(QStringLiteral("action-")) && entry->property("visible").toBool())
                shown.append(entry->objectName().mid(7) + QLatin1Char('=') + entry->property("text").toString());
        return shown;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(ConversationQml, TheBodyIsStyledTextNeverHtml)
{
    QObject* text = find(item(QStringLiteral("message-card-10")), QStringLiteral("message-text"));
    ASSERT_TRUE(text);
    auto* document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Du gras, <b>pas du HTML</b> et caché"));
    // The spoiler keeps its place but is drawn in the panel colour on the panel colour, and is an anchor of ours.
    QTextCursor cursor(document);
    cursor.setPosition(document->toPlainText().indexOf(QStringLiteral("caché")) + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), cursor.charFormat().background().color());
    EXPECT_TRUE(cursor.charFormat().anchorHref().startsWith(QStringLiteral("qv:span/")));
}

// The conversation's state notifies at each step of a refresh, most often with nothing changed: the cards'
// documents are not written again, so a card that shows the same thing draws nothing.
TEST_F(ConversationQml, ANotificationThatChangesNothingWritesNoMessageAgain)
{
    QObject* text = find(item(QStringLiteral("message-card-10")), QStringLiteral("message-text"));
    ASSERT_TRUE(text);
    QTextDocument* document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    QSignalSpy written(document, &QTextDocument::contentsChanged);
    for (int i = 0; i < 3; ++i)
        emit controller->changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Du gras, <b>pas du HTML</b> et caché"));
}

// A refresh whose replies are those shown already changes nothing the member sees: the view, shown and drawn,
// is asked for no frame and lays nothing out, though the controller tells of the refresh's start, rooms and end.
TEST_F(ConversationQml, ARefreshThatBringsNothingNewDrawsNoFrame)
{
    ASSERT_TRUE(drawUntilStill(window)) << sceneChanges(window).join(QLatin1Char('\n')).toStdString();
    const std::vector<std::pair<const char*, std::function<QCoro::Task<void>()>>> refreshes = {
        {"full refresh", [this] { return controller->refreshAll(); }},
        {"the open room's refresh", [this] { return controller->refreshMessages(false); }},
    };
    for (const auto& [name, refresh] : refreshes) {
        SCOPED_TRACE(name);
        QSignalSpy told(controller.get(), &AppController::changed);
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        start(refresh());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_GE(told.count(), 1);
        EXPECT_EQ(frames.count(), 0);
        EXPECT_EQ(sceneChanges(window).join(QLatin1Char('\n')).toStdString(), "");
    }
    EXPECT_TRUE(find(view.get(), QStringLiteral("conversation-header"))->property("visible").toBool());
}

// Markup in every text a server fills in a message (author, body, the quote it replies to, an attachment's
// name, the link preview) is shown as its characters, and its picture is never asked for.
// A second room, whose messages the test chooses before it is opened.
class ConversationMarkupQml : public ConversationQml
{
protected:
    void SetUp() override
    {
        api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Salon")})},
                                                                {"private", Json::array()}}));
        ConversationQml::SetUp();
    }
};

TEST_F(ConversationMarkupQml, MarkupInEveryTextOfAMessageIsShownAsWrittenAndFetchesNothing)
{
    MarkupProbe probe;
    ASSERT_TRUE(probe.listening());
    const std::string markup = probe.markupUtf8();
    api->setDefault(QStringLiteral("link_preview"),
                    Reply::of(Json{{"preview", Json{{"site_name", markup}, {"title", markup}, {"description", markup}}}}));
    api->setDefault(QStringLiteral("messages"),
                    Reply::of(messagesReply({messageJson(
                        20, markup.c_str(), (markup + " https://exemple.example/page").c_str(),
                        {{"author_id", 8},
                         {"reply_to", Json{{"author", markup}, {"body", markup}}},
                         {"attachments", Json::array({{{"name", markup}, {"size", 1536}, {"url", "/uploads/a.pdf"}}})}})})));
    qv::conversations::media::MessageMediaAccess::setDefault(qv::conversations::media::MessageMediaAccess::over(controller.get()));
    const std::shared_ptr<void> restore(nullptr, [](void*) { qv::conversations::media::MessageMediaAccess::setDefault({}); });
    for (const QvRoom& room : controller->publicRooms())
        if (room.id() == 2)
            start(controller->selectRoom(room));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("message-card-20")); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("link-title")); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.texts(window.contentItem()).plain.contains(QStringLiteral("link-title")); }, 5000));

    const MarkupProbe::Shown shown = probe.texts(window.contentItem());
    EXPECT_EQ(shown.rich, QStringList());
    for (const char* name : {"attachment-name", "link-site", "link-title", "link-description"})
        EXPECT_TRUE(shown.plain.contains(QLatin1String(name))) << name << " " << shown.plain.join(' ').toStdString();
    EXPECT_GE(shown.plain.size(), 7) << "the author, the quote's author and text: " << shown.plain.join(' ').toStdString();
    // The body is the card's own rich text, made from the escaped markup.
    QObject* body = find(item(QStringLiteral("message-card-20")), QStringLiteral("message-text"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText().startsWith(probe.markup()));
    EXPECT_EQ(probe.requestsBesidesASentinel(engine, window.contentItem()), QStringList());
}

TEST_F(ConversationQml, MenuEntriesFollowOwnershipAndTheDeleteAsksFirst)
{
    action("menu", 10);
    const QStringList others = menuEntries();
    EXPECT_TRUE(others.contains(QStringLiteral("reaction:\u2764\ufe0f=\u2764\ufe0f  J’aime")));
    EXPECT_TRUE(others.contains(QStringLiteral("save=Enregistrer le message")));
    EXPECT_FALSE(others.join(',').contains(QStringLiteral("edit=")));
    EXPECT_FALSE(others.join(',').contains(QStringLiteral("delete=")));
    EXPECT_FALSE(others.join(',').contains(QStringLiteral("reaction_details=")));
    action("menu", 11);
    const QStringList own = menuEntries();
    EXPECT_TRUE(own.contains(QStringLiteral("edit=Modifier")));
    EXPECT_TRUE(own.contains(QStringLiteral("delete=Supprimer")));
    EXPECT_FALSE(own.join(',').contains(QStringLiteral("translate=")));

    // Delete: only after "Supprimer" in the confirmation.
    action("delete", 11);
    QObject* confirm = item(QStringLiteral("confirm-delete"));
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->property("visible").toBool() || confirm->property("opened").toBool());
    settle();
    EXPECT_EQ(api->count("delete_message"), 0);
    QMetaObject::invokeMethod(item(QStringLiteral("confirm-delete-accept")), "clicked");
    settle();
    EXPECT_EQ(api->count("delete_message"), 1);
    // Another member's message is never offered for deletion without the admin role.
    action("delete", 10);
    EXPECT_FALSE(item(QStringLiteral("confirm-delete"))->property("opened").toBool());
}

// A continuation drops the avatar and the header but keeps its place: the block's bubbles line up.
TEST_F(ConversationQml, AGroupedMessageLinesUpWithTheFirstOfItsBlock)
{
    auto* first = qobject_cast<QQuickItem*>(item(QStringLiteral("message-body-9")));
    auto* next = qobject_cast<QQuickItem*>(item(QStringLiteral("message-body-10")));
    ASSERT_TRUE(first && next);
    EXPECT_TRUE(item(QStringLiteral("message-card-10"))->property("grouped").toBool());
    EXPECT_FALSE(item(QStringLiteral("message-card-9"))->property("grouped").toBool());
    EXPECT_EQ(first->mapToScene(QPointF(0, 0)).x(), next->mapToScene(QPointF(0, 0)).x());
    EXPECT_EQ(first->width(), next->width());
    auto bubbleOf = [this](qint64 id) {
        return qobject_cast<QQuickItem*>(find(item(QStringLiteral("message-card-%1").arg(id)), QStringLiteral("message-bubble")));
    };
    EXPECT_EQ(bubbleOf(9)->mapToScene(QPointF(0, 0)).x(), bubbleOf(10)->mapToScene(QPointF(0, 0)).x());
    auto* time = qobject_cast<QQuickItem*>(find(item(QStringLiteral("message-card-10")), QStringLiteral("message-time-10")));
    EXPECT_FALSE(time && time->isVisible());
    EXPECT_TRUE(qobject_cast<QQuickItem*>(find(item(QStringLiteral("message-card-9")), QStringLiteral("message-time-9")))->isVisible());
}

// The list stacks its cards from the bottom, but a room shorter than the view shows from the top, under the header.
TEST_F(ConversationQml, AShortRoomShowsFromTheTop)
{
    auto* header = qobject_cast<QQuickItem*>(item(QStringLiteral("conversation-header")));
    auto* first = qobject_cast<QQuickItem*>(item(QStringLiteral("message-card-9")));
    auto* last = qobject_cast<QQuickItem*>(item(QStringLiteral("message-card-12")));
    ASSERT_TRUE(header && first && last);
    const double headerEnd = header->mapToScene(QPointF(0, header->height())).y();
    EXPECT_NEAR(first->mapToScene(QPointF()).y(), headerEnd, 1);
    // The list is as tall as its cards, the newest last, and leaves the rest of the room's area empty below.
    auto* list = qobject_cast<QQuickItem*>(item(QStringLiteral("message-list")));
    EXPECT_NEAR(last->mapToScene(QPointF(0, last->height())).y(), list->mapToScene(QPointF(0, list->height())).y(), 1);
    EXPECT_LT(list->height(), list->parentItem()->height() - 50);
}

// The mouse wheel scrolls the list (and counts as the member's own scroll, which stops the jumps to the end).
TEST_F(ConversationQml, TheWheelScrollsTheMessages)
{
    window.resize(900, 260);
    view->setSize(QSizeF(900, 260));
    settle();
    auto* list = qobject_cast<QQuickItem*>(item(QStringLiteral("message-list")));
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "jumpToEnd");
    settle();
    const double before = list->property("contentY").toDouble();
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &wheel);
    // A wheel step flicks the list: it glides for a moment.
    QTest::qWait(300);
    EXPECT_LT(list->property("contentY").toDouble(), before);
}

// The emoji button opens its sheet; once the sheet closes, the keyboard is the text field's again (Space types a
// blank rather than opening the sheet once more), whether an emoji was chosen or not.
TEST_F(ConversationQml, TheEmojiSheetHandsTheKeyboardBackToTheField)
{
    showWithComposer();
    ASSERT_TRUE(view);
    window.requestActivate();
    settle();
    auto* field = qobject_cast<QQuickItem*>(item(QStringLiteral("message-composer")));
    auto* button = qobject_cast<QQuickItem*>(item(QStringLiteral("composer-tool-Bibliothèque d’emoji")));
    ASSERT_TRUE(field && button);
    for (const bool choose : {false, true}) {
        field->forceActiveFocus();
        ASSERT_TRUE(qv::test::clickWhereDrawn(window, button)) << choose;
        settle();
        QObject* sheet = item(QStringLiteral("emoji-library"));
        ASSERT_TRUE(sheet) << choose;
        ASSERT_TRUE(sheet->property("opened").toBool() || sheet->property("visible").toBool()) << choose;
        if (choose)
            QMetaObject::invokeMethod(sheet, "chosen", Q_ARG(QString, QStringLiteral("\U0001F600")));
        QMetaObject::invokeMethod(sheet, "close");
        settle();
        // The closed sheet destroys itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(field->hasActiveFocus()) << choose;
        QTest::keyClick(&window, Qt::Key_Space);
        settle();
        QObject* again = item(QStringLiteral("emoji-library"));
        EXPECT_FALSE(again && again->property("visible").toBool()) << choose;
    }
    EXPECT_EQ(field->property("text").toString(), QStringLiteral(" \U0001F600 "));
}

// The view's dialogs, pickers and menus are read by address when first opened: a document that does not read
// (a missing import, a type misspelt) would show only when a member first opens it.
TEST_F(ConversationQml, EveryDialogOfTheViewReadByAddressReads)
{
    for (const char* path : {"pickers/EmojiSheet.qml", "pickers/GifDialog.qml", "pickers/PollDialog.qml",
                             "pickers/ReactionDetailsDialog.qml", "pickers/EditMessageDialog.qml",
                             "pickers/TranslationConsentDialog.qml", "pickers/StickerPicker.qml", "room/MessageListDialog.qml",
                             "room/RoomSettingsDialog.qml", "library/ConversationMediaLibrary.qml",
                             "media/MediaViewerDialog.qml", "library/LibraryMessageDialog.qml"}) {
        QQmlComponent document(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Conversations/") + QLatin1String(path)));
        EXPECT_TRUE(document.isReady()) << path << qPrintable(document.errorString());
    }
}

// With a room open and its composer, none of the view's popups exists (its tooltips aside); each is made at its
// opening, with its content, and its signals reach the view: the edit's refusal shows in the view's notice bar
// and Escape closes the dialog,
// the poll dialog of the composer closes on Escape and hands the keyboard back to the field, the header's
// pinned messages list opens with its kind, the room menu opens.
TEST_F(ConversationQml, TheOpenRoomMakesNoneOfItsDialogsUntilOneOpens)
{
    showWithComposer();
    ASSERT_TRUE(view);
    window.requestActivate();
    settle();
    ASSERT_TRUE(item(QStringLiteral("message-card-11")));
    QStringList popups;
    for (QObject* made : view->findChildren<QObject*>())
        if (made->inherits("QQuickPopup") && !made->inherits("QQuickToolTip"))
            popups.append(QString::fromLatin1(made->metaObject()->className()) + QLatin1Char(' ') + made->objectName());
    EXPECT_EQ(popups, QStringList());

    action("edit", 11);
    settle();
    QObject* edit = item(QStringLiteral("edit-message"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->property("opened").toBool() || edit->property("visible").toBool());
    auto* editField = qobject_cast<QQuickItem*>(item(QStringLiteral("edit-message-field")));
    ASSERT_TRUE(editField);
    EXPECT_EQ(editField->property("text").toString(), QString());
    EXPECT_TRUE(editField->hasActiveFocus());
    editField->setProperty("text", QStringLiteral("Autre soir"));
    api->queue("update_message", Reply::fail(403, "Ce message ne peut plus être modifié."));
    QMetaObject::invokeMethod(item(QStringLiteral("edit-message-save")), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return item(QStringLiteral("conversation-notice"))->property("text").toString() != QString(); }, 5000));
    EXPECT_EQ(item(QStringLiteral("conversation-notice"))->property("text").toString(), QStringLiteral("Ce message ne peut plus être modifié."));
    EXPECT_EQ(api->count("update_message"), 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(item(QStringLiteral("edit-message")));

    auto* field = qobject_cast<QQuickItem*>(item(QStringLiteral("message-composer")));
    ASSERT_TRUE(field);
    QMetaObject::invokeMethod(item(QStringLiteral("composer-row")), "pollRequested");
    settle();
    ASSERT_TRUE(item(QStringLiteral("poll-dialog")));
    EXPECT_TRUE(item(QStringLiteral("poll-question")));
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(item(QStringLiteral("poll-dialog")));
    EXPECT_TRUE(field->hasActiveFocus());

    QMetaObject::invokeMethod(item(QStringLiteral("header-Messages épinglés")), "clicked");
    settle();
    QObject* lists = item(QStringLiteral("message-lists-popup"));
    ASSERT_TRUE(lists);
    EXPECT_TRUE(lists->property("opened").toBool() || lists->property("visible").toBool());
    EXPECT_TRUE(item(QStringLiteral("_PinnedMessagesDialog")));
    QMetaObject::invokeMethod(lists, "close");
    settle();

    auto* options = qobject_cast<QQuickItem*>(item(QStringLiteral("room-options")));
    ASSERT_TRUE(options);
    QMetaObject::invokeMethod(options, "clicked");
    settle();
    QObject* menu = item(QStringLiteral("room-options-menu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("opened").toBool() || menu->property("visible").toBool());
}

// A restart over a saved draft: the view is made again as the home makes it (its loader hands the composer row its
// conversation once the row is complete), the field shows the draft without writing over it, and the next key
// adds to it on disk.
TEST_F(ConversationQml, ADraftSavedBeforeARestartIsInTheFieldAndTheNextKeyAddsToIt)
{
    const auto stored = [this](const char* name) {
        const QDir servers(temp.filePath(QStringLiteral("message-composer-v1")));
        const QStringList found = servers.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return found.size() == 1 ? temp.read(QStringLiteral("message-composer-v1/%1/account-7/%2").arg(found[0], QLatin1String(name)))
                                 : QByteArray();
    };
    const auto field = [this] { return qobject_cast<QQuickItem*>(item(QStringLiteral("message-composer"))); };
    showWithComposer();
    window.requestActivate();
    ASSERT_TRUE(field());
    field()->forceActiveFocus();
    for (const char key : std::string_view("Brouillon du soir"))
        QTest::keyClick(&window, key);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return stored("manifest.json").contains("Brouillon du soir"); }, 5000));

    // The program ends and starts again over the same profile and server: a new controller reads the drafts from
    // disk. The first one goes while a request of its own is still out: answered after it, nothing of it may run.
    view.reset();
    ConversationViewModel::setDefaultController(nullptr);
    api->queue(QStringLiteral("rooms"), Reply::held());
    start(controller->refreshAll());
    ASSERT_EQ(api->heldCount(QStringLiteral("rooms")), 1);
    controller.reset();
    ASSERT_TRUE(api->release(QStringLiteral("rooms"), Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}}));
    settle();
    controller = std::make_unique<AppController>(server->makeClient(), environment());
    ConversationViewModel::setDefaultController(controller.get());
    signIn();
    showWithComposer();
    ASSERT_TRUE(field());
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return field()->property("text").toString() == u"Brouillon du soir"; }, 5000))
        << qPrintable(field()->property("text").toString());
    EXPECT_TRUE(stored("manifest.json").contains("Brouillon du soir"));

    window.requestActivate();
    field()->forceActiveFocus();
    QTest::keyClick(&window, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&window, '!');
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return stored("manifest.json").contains("Brouillon du soir!"); }, 5000))
        << stored("manifest.json").toStdString();
    EXPECT_TRUE(stored("manifest.backup.json").contains("Brouillon du soir")) << stored("manifest.backup.json").toStdString();
    EXPECT_EQ(field()->property("text").toString(), QStringLiteral("Brouillon du soir!"));
}

TEST_F(ConversationQml, ACallMessageIsTheCallScreensEventCardWithAnEmptyTimeWhenUnreadable)
{
    QObject* card = item(QStringLiteral("message-card-12"));
    ASSERT_TRUE(card);
    QObject* event = find(card, QStringLiteral("call-event"));
    ASSERT_TRUE(event);
    EXPECT_EQ(find(event, QStringLiteral("call-event-title"))->property("text").toString(), u"Appel manqué de bob");
    EXPECT_EQ(find(event, QStringLiteral("call-event-detail"))->property("text").toString(),
              u"Aucun membre n’a répondu à temps.");
    EXPECT_EQ(find(event, QStringLiteral("call-event-time"))->property("text").toString(), u"");
}

TEST_F(ConversationQml, PollCardCountsAndVotes)
{
    QObject* card = item(QStringLiteral("message-card-11"));
    ASSERT_TRUE(card);
    EXPECT_EQ(find(card, QStringLiteral("poll-total"))->property("text").toString(), QStringLiteral("1 vote"));
    EXPECT_EQ(find(card, QStringLiteral("poll-question"))->property("text").toString(), QStringLiteral("Quel soir ?"));
    QMetaObject::invokeMethod(find(card, QStringLiteral("poll-option-52")), "clicked");
    settle();
    EXPECT_EQ(api->count("vote_poll"), 1);
}

// A poll's options stand straight in the card's layout and are built again whenever the poll changes (every vote
// counted brings the poll anew). A resize right after, with the former options freed and before any arranging
// pass, must read none of them (freed memory poisoned: such a read crashes).
TEST(PollCardView, ResizedRightAfterThePollChangesItReadsNoFormerOption)
{
    qv::test::inFreshProcessWithFreedMemoryPoisoned([] {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Conversations\n"
                          "PollCard { width: 360; poll: ({id: 3, question: 'Quel soir ?', totalLabel: '', options: []}) }",
                          QUrl(QStringLiteral("qrc:/conversation-test/Poll.qml")));
        std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(card) << qPrintable(component.errorString());
        QQuickWindow window;
        window.resize(500, 400);
        card->setParentItem(window.contentItem());
        window.show();
        const auto poll = [](const char* options) {
            return QStringLiteral("poll = ({id: 3, question: 'Quel soir ?', totalLabel: '', options: [%1]})").arg(QLatin1String(options));
        };
        const std::pair<QString, int> steps[] = {
            {poll("{id: 51, label: 'Lundi', total: 0, votedByMe: false}, {id: 52, label: 'Mardi', total: 1, votedByMe: false}, "
                  "{id: 53, label: 'Jeudi', total: 0, votedByMe: false}"), 3},
            {poll("{id: 51, label: 'Lundi', total: 0, votedByMe: false}, {id: 52, label: 'Mardi', total: 2, votedByMe: true}, "
                  "{id: 53, label: 'Jeudi', total: 0, votedByMe: false}"), 3},
            {poll("{id: 52, label: 'Mardi', total: 2, votedByMe: true}"), 1},
            {poll(""), 0},
        };
        for (const auto& [script, options] : steps) {
            SCOPED_TRACE(script.toStdString());
            EXPECT_EQ(qv::test::rowsAfterAResizeRightAfter(window, card.get(), [&] {
                QQmlExpression change(qmlContext(card.get()), card.get(), script);
                change.evaluate();
                EXPECT_FALSE(change.hasError()) << change.error().toString().toStdString();
            }), options);
        }
    });
}

TEST_F(ConversationQml, TheActionsMenuOpensInsideTheWindowWhateverTheMessagesPlace)
{
    window.resize(900, 420);
    view->setSize(QSizeF(900, 420));
    settle();
    for (const qint64 id : {10, 11}) {
        action("menu", id);
        settle();
        auto* menu = item(QStringLiteral("message-actions-menu"));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->property("opened").toBool() || menu->property("visible").toBool());
        auto* entries = qvariant_cast<QQuickItem*>(menu->property("contentItem"));
        ASSERT_TRUE(entries);
        // Every entry shown can be reached: the list scrolls inside the window when the menu is taller.
        auto* frame = entries->parentItem();
        const QRectF shown = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        EXPECT_GE(shown.top(), 0) << id;
        EXPECT_LE(shown.bottom(), 420) << id;
        EXPECT_GE(shown.left(), 0) << id;
        EXPECT_LE(shown.right(), 900) << id;
        QMetaObject::invokeMethod(menu, "close");
        settle();
    }
}

// The message menu's entries other than the four reactions show a tinted picture before their words, never an
// emoji or a typed symbol; the reactions keep their emoji, as their labels say.
TEST_F(ConversationQml, TheMessageMenusEntriesDrawTintedPictures)
{
    action("menu", 10);
    settle();
    for (const char* name : {"action-reaction_picker", "action-reply", "action-save", "action-copy", "action-pin"}) {
        auto* entry = qobject_cast<QQuickItem*>(item(QString::fromLatin1(name)));
        ASSERT_TRUE(entry) << name;
        EXPECT_TRUE(qv::test::drawsSvgPicture(entry)) << name;
        EXPECT_EQ(qv::test::symbolsIn(entry), QString()) << name;
    }
    auto* like = qobject_cast<QQuickItem*>(item(QStringLiteral("action-reaction:\u2764\uFE0F")));
    ASSERT_TRUE(like);
    EXPECT_EQ(like->property("text").toString(), QStringLiteral("\u2764\uFE0F  J’aime"));
    // The reactions' emoji are drawn in the colour emoji family, their words in the interface's.
    for (const char* emoji : {"\U0001F44D", "\u2764\uFE0F", "\U0001F602", "\U0001F440"}) {
        auto* entry = qobject_cast<QQuickItem*>(item(QStringLiteral("action-reaction:") + QString::fromUtf8(emoji)));
        ASSERT_TRUE(entry) << emoji;
        for (const QString& missing : charactersOutsideTheThemesFamily(entry))
            EXPECT_TRUE(missing.startsWith(u"action-emoji:")) << qPrintable(missing);
        QQuickItem* drawn = drawnItem(entry, QStringLiteral("action-emoji"));
        ASSERT_TRUE(drawn) << emoji;
        EXPECT_EQ(drawn->property("font").value<QFont>().family(), QvThemeData::emojiFontFamily()) << emoji;
        EXPECT_EQ(drawn->property("text").toString(), QString::fromUtf8(emoji));
    }
    QMetaObject::invokeMethod(item(QStringLiteral("message-actions-menu")), "close");
    settle();
}

// The actions menu opens under the card's actions button, its right edge on the button's (a click with the
// mouse, as a member opens it), not at the far side of the card; the own message's entries draw their pictures too.
TEST_F(ConversationQml, TheActionsMenuOpensUnderItsButton)
{
    window.resize(1280, 700);
    view->setSize(QSizeF(1280, 700));
    settle();
    for (const qint64 id : {10, 11}) {
        SCOPED_TRACE(id);
        auto* card = qobject_cast<QQuickItem*>(item(QStringLiteral("message-card-%1").arg(id)));
        auto* button = qobject_cast<QQuickItem*>(item(QStringLiteral("message-actions-%1").arg(id)));
        ASSERT_TRUE(card && button);
        QTest::mouseMove(&window, card->mapToScene(QPointF(60, 20)).toPoint());
        settle();
        const QRectF pressed = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        QTest::mouseMove(&window, pressed.center().toPoint());
        QTest::mouseClick(&window, Qt::LeftButton, {}, pressed.center().toPoint());
        settle();
        auto* menu = qobject_cast<QQuickItem*>(qvariant_cast<QQuickItem*>(item(QStringLiteral("message-actions-menu"))->property("contentItem")));
        ASSERT_TRUE(menu && menu->isVisible());
        auto* frame = menu->parentItem();
        const QRectF shown = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        EXPECT_NEAR(shown.right(), pressed.right(), 12);
        // Under the button, or moved up as far as the window's bottom needs, still beside it.
        EXPECT_LE(shown.top(), pressed.bottom() + 12);
        EXPECT_GE(shown.bottom(), pressed.top());
        if (id == 11)
            for (const char* name : {"action-edit", "action-delete"}) {
                auto* entry = qobject_cast<QQuickItem*>(item(QString::fromLatin1(name)));
                ASSERT_TRUE(entry && entry->isVisible()) << name;
                EXPECT_TRUE(qv::test::drawsSvgPicture(entry)) << name;
            }
        QMetaObject::invokeMethod(item(QStringLiteral("message-actions-menu")), "close");
        settle();
    }
}

// The card's actions button, the mark of a reaction the member gave, the reply bar's icon and close button and
// the send button are tinted pictures: the typed dots, tick, arrows and cross they once were are missing from
// the interface's family, so each was drawn in another family. The reaction's emoji keeps the emoji family.
TEST_F(ConversationQml, TheCardReplyBarAndSendMarksArePicturesNotCharactersOfAnotherFamily)
{
    showWithComposer();
    ASSERT_TRUE(view);
    action("reply", 9);
    settle();
    auto* card = qobject_cast<QQuickItem*>(item(QStringLiteral("message-card-9")));
    ASSERT_TRUE(card);
    EXPECT_EQ(charactersOutsideTheThemesFamily(card).join(u',').toStdString(), "reaction-emoji: U+1f44d");
    // The actions button draws its picture while it shows (the pointer over the message), and nothing otherwise.
    QQuickItem* actions = drawnItem(card, QStringLiteral("message-actions-icon"));
    EXPECT_FALSE(drawsSvgPicture(actions));
    QQuickItem* bubble = drawnItem(card, QStringLiteral("message-bubble"));
    ASSERT_TRUE(bubble);
    QTest::mouseMove(&window, bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)).toPoint());
    settle();
    EXPECT_TRUE(drawsSvgPicture(actions));
    EXPECT_TRUE(drawsSvgPicture(drawnItem(card, QStringLiteral("reaction-mine"))));
    for (const char* name : {"reply-bar", "message-send"}) {
        auto* shown = qobject_cast<QQuickItem*>(item(QString::fromLatin1(name)));
        ASSERT_TRUE(shown && shown->isVisible()) << name;
        EXPECT_EQ(charactersOutsideTheThemesFamily(shown).join(u',').toStdString(), "") << name;
        EXPECT_TRUE(drawsSvgPicture(shown)) << name;
    }
    auto* cancel = qobject_cast<QQuickItem*>(item(QStringLiteral("reply-cancel")));
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(drawsSvgPicture(cancel));

    // The own, pinned poll message: its pin, its poll mark and, Shift held over it, the quick delete button.
    auto* own = qobject_cast<QQuickItem*>(item(QStringLiteral("message-card-11")));
    ASSERT_TRUE(own);
    QTest::mouseMove(&window, own->mapToScene(QPointF(own->width() / 2, own->height() / 2)).toPoint());
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &shift);
    settle();
    EXPECT_EQ(charactersOutsideTheThemesFamily(own).join(u',').toStdString(), "");
    for (const char* name : {"pin-mark", "poll-mark", "quick-delete-11"})
        EXPECT_TRUE(drawsSvgPicture(drawnItem(own, QString::fromLatin1(name)))) << name;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&window, &release);

    // A voice note: its play button and its transcription button.
    const std::unique_ptr<QQuickItem> note = placed("import QtQuick\nimport Quorvane.Conversations\n"
                                                    "VoiceNoteCard { messageId: 10; file: ({ name: 'note.ogg', url: 'uploads/voice/note.ogg', size: 2048 }) }");
    ASSERT_TRUE(note);
    EXPECT_EQ(charactersOutsideTheThemesFamily(note.get()).join(u',').toStdString(), "");
    for (const char* name : {"voice-note-toggle", "voice-note-transcription"})
        EXPECT_TRUE(drawsSvgPicture(drawnItem(note.get(), QString::fromLatin1(name)))) << name;
}

// A room menu opened for another place (the home's room list) draws only its menu: its own button, with no
// size given, would otherwise stand drawn at the window's corner.
TEST_F(ConversationQml, AMenuOnlyRoomMenuDrawsNoButton)
{
    struct Tools {
        explicit Tools(AppController* app) { qv::conversations::roomTools().controller = app; }
        ~Tools() { qv::conversations::roomTools() = qv::conversations::RoomToolsContext{}; }
    } tools(controller.get());
    for (const bool menuOnly : {false, true}) {
        const std::unique_ptr<QQuickItem> menu = placed(QStringLiteral("import QtQuick\nimport Quorvane.Conversations\n"
                                                                       "RoomManagementMenu { roomType: 'public'; roomId: 1; tools: true; menuOnly: %1 }")
                                                            .arg(menuOnly ? u"true" : u"false").toUtf8());
        ASSERT_TRUE(menu);
        QCoreApplication::processEvents();
        ASSERT_EQ(menu->property("menuState").value<QObject*>()->property("shape").toString(), u"menu");
        auto* button = menu->findChild<QQuickItem*>(QStringLiteral("room-options"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isVisible(), !menuOnly);
        EXPECT_EQ(menu->implicitWidth() > 0, !menuOnly);
    }
}

// The room menu's button, bare, labelled "Options" or the close button, draws a tinted picture: the dots, the
// lines and the cross it once typed are missing from the interface's family.
TEST_F(ConversationQml, TheRoomMenuButtonsDrawPicturesNotCharactersOfAnotherFamily)
{
    struct Tools {
        explicit Tools(AppController* app) { qv::conversations::roomTools().controller = app; }
        ~Tools() { qv::conversations::roomTools() = qv::conversations::RoomToolsContext{}; }
    } tools(controller.get());
    const std::vector<std::tuple<const char*, const char*, const char*, const char*>> cases{
        {"", "room-options", "more.svg", ""},
        {"labelled: true", "room-options", "menu.svg", "Options"},
        {"closeOnly: true", "room-close", "close.svg", ""},
    };
    for (const auto& [flag, name, picture, words] : cases) {
        const std::unique_ptr<QQuickItem> menu = placed(QStringLiteral("import QtQuick\nimport Quorvane.Conversations\n"
                                                                       "RoomManagementMenu { roomType: 'public'; roomId: 1; tools: true; width: 120; height: 36; %1 }")
                                                            .arg(QLatin1String(flag)).toUtf8());
        ASSERT_TRUE(menu);
        auto* button = menu->findChild<QQuickItem*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << flag;
        EXPECT_EQ(charactersOutsideTheThemesFamily(button).join(u',').toStdString(), "") << flag;
        QQuickItem* icon = drawnItem(button, QStringLiteral("room-button-icon"));
        ASSERT_TRUE(drawsSvgPicture(icon)) << flag;
        EXPECT_EQ(icon->property("source").toUrl().fileName(), QLatin1String(picture)) << flag;
        EXPECT_EQ(button->property("text").toString(), QString::fromUtf8(words)) << flag;
    }
}

// The composer's tools are tinted icons or words ("GIF", "Aa"), never a character of the symbol blocks (an
// emoji or a dingbat, drawn from another family), as the rest of the interface.
TEST_F(ConversationQml, TheComposerToolsDrawTintedIconsNotEmoji)
{
    const std::unique_ptr<QQuickItem> composer = placed("import QtQuick\nimport Quorvane.Conversations\nComposer { width: 1000; viewWidth: 1000 }");
    ASSERT_TRUE(composer);
    int icons = 0;
    for (QQuickItem* tool : composer->findChildren<QQuickItem*>()) {
        const QString name = tool->objectName();
        if (!tool->isVisible() || !(name.startsWith(QStringLiteral("composer-tool-")) || name == u"composer-voice"))
            continue;
        for (QQuickItem* drawn : tool->findChildren<QQuickItem*>()) {
            if (!drawn->isVisible())
                continue;
            EXPECT_EQ(qv::test::symbolsIn(drawn), QString()) << qPrintable(name);
            if (drawn->objectName() == u"composer-icon") {
                ++icons;
                const QUrl source = drawn->property("source").toUrl();
                EXPECT_TRUE(QFile::exists(QLatin1Char(':') + source.path())) << qPrintable(name) << " " << qPrintable(source.toString());
            }
        }
    }
    // Sticker, images, document, voice note, poll, emoji and schedule.
    EXPECT_EQ(icons, 7);
}

// A draft attachment's chip shows a tinted picture for a voice note, a document or a picture that cannot be read,
// and its remove button a tinted cross: never an emoji nor a character of another family.
TEST_F(ConversationQml, ADraftAttachmentsChipDrawsPictures)
{
    for (const char* kind : {"iconName: 'mic'", "iconName: 'attachment'", "thumbnail: 'qrc:/absent.png'"}) {
        const std::unique_ptr<QQuickItem> chip = placed(QStringLiteral("import QtQuick\nimport Quorvane.Conversations\n"
                                                                       "AttachmentChip { label: 'note.ogg'; %1 }").arg(QLatin1String(kind)).toUtf8());
        ASSERT_TRUE(chip);
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawsSvgPicture(drawnItem(chip.get(), QStringLiteral("composer-chip-icon"))); }))
            << kind;
        EXPECT_TRUE(drawsSvgPicture(drawnItem(chip.get(), QStringLiteral("composer-chip-remove")))) << kind;
        EXPECT_EQ(charactersOutsideTheThemesFamily(chip.get()).join(u',').toStdString(), "") << kind;
    }
}

// The conversation's media library marks each kind of item with a tinted picture in the accent colour, and its
// refresh button with a tinted arrow: no colour emoji nor character of another family.
TEST_F(ConversationQml, TheMediaLibrarysKindsAndRefreshArePictures)
{
    struct Tools {
        explicit Tools(AppController* app) { qv::conversations::roomTools().controller = app; }
        ~Tools() { qv::conversations::roomTools() = qv::conversations::RoomToolsContext{}; }
    } tools(controller.get());
    Json items = Json::array();
    for (const char* kind : {"link", "audio", "video", "document"})
        items.push_back(Json{{"id", kind}, {"message_id", 9}, {"kind", kind}, {"title", kind}});
    api->setDefault(QStringLiteral("conversation_media_library"), Reply::of(Json{{"items", items}, {"has_more", false}}));
    const std::unique_ptr<QQuickItem> library = placed("import QtQuick\nimport Quorvane.Conversations\n"
                                                       "ConversationMediaLibrary { width: 900; height: 700; roomType: 'public'; roomId: 1; "
                                                       "opening: ConversationLibraryOpening {} }");
    ASSERT_TRUE(library);
    EXPECT_EQ(charactersOutsideTheThemesFamily(library.get()).join(u',').toStdString(), "");
    QStringList pictures;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* from) {
        if (from->objectName() == u"library-kind-icon" && from->isVisible() && from->property("status").toInt() == 1)
            pictures << from->property("source").toUrl().fileName();
        for (QQuickItem* child : from->childItems())
            collect(child);
    };
    collect(library.get());
    pictures.sort();
    EXPECT_EQ(pictures.join(u',').toStdString(), "audio.svg,file.svg,link.svg,video.svg");
    EXPECT_TRUE(drawsSvgPicture(drawnItem(library.get(), QStringLiteral("library-refresh"))));
}

// A message that failed to send: its warning mark, its retry and discard buttons and, in its contents, the marks
// of its picture and its document are tinted pictures, never an emoji nor a character of another family.
TEST_F(ConversationQml, TheOutboxPanelsMarksArePictures)
{
    const std::unique_ptr<QQuickItem> panel = placed("import QtQuick\nimport Quorvane.Conversations\n"
                                                     "MessageOutboxPanel { width: 700; composerState: QtObject { property bool outboxBusy: false; "
                                                     "property var outboxEntries: [{ id: 'a', text: 'Bonjour', summary: '', error: '', "
                                                     "media: [{ image: true, name: 'photo.png' }, { image: false, name: 'notes.txt' }] }]; "
                                                     "function memberId() { return 7 } function retryOutbox(id) {} } }");
    ASSERT_TRUE(panel);
    EXPECT_EQ(charactersOutsideTheThemesFamily(panel.get()).join(u',').toStdString(), "");
    for (const char* name : {"outbox-retry-a", "outbox-discard-a"})
        EXPECT_TRUE(drawsSvgPicture(drawnItem(panel.get(), QString::fromLatin1(name)))) << name;
    QMetaObject::invokeMethod(drawnItem(panel.get(), QStringLiteral("outbox-view-a")), "clicked");
    settle();
    auto* contents = panel->findChild<QObject*>(QStringLiteral("outbox-contents"));
    ASSERT_TRUE(contents);
    auto* shown = qvariant_cast<QQuickItem*>(contents->property("contentItem"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(charactersOutsideTheThemesFamily(shown).join(u',').toStdString(), "");
    EXPECT_TRUE(drawsSvgPicture(shown));
    QMetaObject::invokeMethod(contents, "close");
    settle();
}

// Every tool of the row stays whole and inside it at the narrowest wide width; below it, one menu holds them.
TEST_F(ConversationQml, EveryComposerToolIsReachableAtEachWidth)
{
    for (const int width : {700, 1000, 699, 400, 360}) {
        // A room's long name in the field's hint widens what the field asks for.
        const std::unique_ptr<QQuickItem> composer = placed(QStringLiteral("import QtQuick\nimport Quorvane.Conversations\nComposer { width: %1; viewWidth: %1; "
                                                                           "field.placeholderText: 'Écrire dans le salon des annonces importantes de l’atelier du jeudi soir…' }")
                                                                .arg(width).toUtf8());
        ASSERT_TRUE(composer);
        const QRectF row = composer->mapRectToScene(QRectF(0, 0, composer->width(), composer->height()));
        QStringList shown;
        for (QQuickItem* tool : composer->findChildren<QQuickItem*>()) {
            if (!tool->isVisible() || !(tool->objectName().startsWith(QStringLiteral("composer-tool-"))
                                         || tool->objectName() == u"composer-attach-menu" || tool->objectName() == u"message-send"
                                         || tool->objectName() == u"composer-voice"))
                continue;
            const QRectF place = tool->mapRectToScene(QRectF(0, 0, tool->width(), tool->height()));
            EXPECT_GE(place.width(), 36) << width << " " << qPrintable(tool->objectName());
            EXPECT_GE(place.left(), row.left()) << width << " " << qPrintable(tool->objectName());
            EXPECT_LE(place.right(), row.right()) << width << " " << qPrintable(tool->objectName());
            shown.append(tool->objectName());
        }
        auto* field = composer->findChild<QQuickItem*>(QStringLiteral("message-composer"));
        ASSERT_TRUE(field);
        EXPECT_GE(field->width(), 40) << width;
        if (width >= 700) {
            for (const char* tip : {"Choisir un sticker", "Ajouter des images", "Ajouter un document", "Créer un sondage",
                                    "Envoyer un GIF", "Bibliothèque d’emoji", "Mettre en forme le texte sélectionné",
                                    "Programmer un message"})
                EXPECT_TRUE(shown.contains(QStringLiteral("composer-tool-") + QString::fromUtf8(tip))) << width << " " << tip;
            EXPECT_FALSE(shown.contains(QStringLiteral("composer-attach-menu")));
        } else {
            EXPECT_TRUE(shown.contains(QStringLiteral("composer-attach-menu"))) << width;
            EXPECT_EQ(shown.contains(QStringLiteral("composer-voice")), width >= 400) << width;
        }
        EXPECT_TRUE(shown.contains(QStringLiteral("message-send"))) << width;
    }
}

// The header's tools are the header's own icons tinted by the palette, not colour emoji that no palette reaches
// (and that a system without an emoji font draws as empty boxes).
TEST_F(ConversationQml, TheHeaderToolsAreTintedIconsNotEmoji)
{
    QObject* header = item(QStringLiteral("conversation-header"));
    ASSERT_TRUE(header);
    const QColor muted = QvTheme::paletteOf(view.get()).muted();
    int icons = 0;
    for (QObject* child : header->findChildren<QObject*>()) {
        const QString text = child->property("text").toString();
        for (const char32_t codePoint : text.toUcs4())
            EXPECT_LT(codePoint, 0x1F000u) << qPrintable(child->objectName()) << " draws " << qPrintable(text);
        if (child->objectName() != QLatin1String("header-icon") && child->objectName() != QLatin1String("room-icon-lock"))
            continue;
        ++icons;
        const QUrl source = child->property("source").toUrl();
        EXPECT_TRUE(QFile::exists(QLatin1Char(':') + source.path())) << qPrintable(source.toString());
        EXPECT_EQ(child->property("color").value<QColor>(), muted);
    }
    // Audio and video calls, notifications, pinned, saved, refresh, and the private room's lock.
    EXPECT_EQ(icons, 7);
}

// The call buttons of a private conversation on a machine where no sound server answers: nothing is listed and
// the capture fails with a bare "could not be opened", as the GStreamer facility does then. Each press shows,
// in the view's notice bar, that no microphone opened; nothing reaches the server and the engine is left idle,
// ready for the next press.
class ConversationCallWithoutSound : public ConversationQml
{
protected:
    void SetUp() override
    {
        webrtc->captureFailure = "microphone could not be opened";
        remake({}, webrtc);
        api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})},
                                                                {"private", Json::array({roomJson(5, "Bea")})}}));
        ConversationQml::SetUp();
        ASSERT_FALSE(controller->privateRooms().empty());
        start(controller->selectRoom(controller->privateRooms().front()));
        settle();
    }
    void TearDown() override
    {
        ConversationQml::TearDown();
        // The first room's cards went when the conversation opened: they are deleted before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<FakeWebRtcFacility> webrtc = std::make_shared<FakeWebRtcFacility>();
};

TEST_F(ConversationCallWithoutSound, EachPressOfACallButtonTellsThatNoMicrophoneOpened)
{
    const QString noMicrophone =
        QStringLiteral("Aucun microphone WebRTC n’a été ouvert. Vérifiez le microphone dans les paramètres d’appel.");
    QObject* notice = item(QStringLiteral("conversation-notice"));
    ASSERT_TRUE(notice);
    for (const char* button : {"header-Appel audio", "header-Appel vidéo", "header-Appel audio"}) {
        notice->setProperty("text", QString());
        QObject* tool = item(QString::fromUtf8(button));
        ASSERT_TRUE(tool) << button;
        ASSERT_TRUE(tool->property("visible").toBool() && tool->property("enabled").toBool()) << button;
        const int captures = webrtc->captures;
        QMetaObject::invokeMethod(tool, "clicked");
        settle();
        EXPECT_GT(webrtc->captures, captures) << button;
        EXPECT_TRUE(notice->property("visible").toBool()) << button;
        EXPECT_EQ(notice->property("text").toString(), noMicrophone) << button;
        const CallManager& calls = controller->callManager();
        EXPECT_FALSE(calls.busy()) << button;
        EXPECT_FALSE(calls.call()) << button;
        EXPECT_FALSE(calls.audioEngineOpen()) << button;
        EXPECT_EQ(calls.errorText(), std::optional<QString>(noMicrophone)) << button;
    }
    for (const auto& call : api->calls())
        EXPECT_NE(call.action, QStringLiteral("call_start"));
}

TEST(QuickDeleteShiftState, OneFilterForEveryCardClearedWhenTheAppGoesInactive)
{
    std::vector<std::unique_ptr<QuickDeleteShift>> cards;
    for (int i = 0; i < 40; ++i) {
        cards.push_back(std::make_unique<QuickDeleteShift>());
        cards.back()->setActive(i % 2 == 0);
    }
    EXPECT_EQ(QuickDeleteShift::users(), 20);
    EXPECT_TRUE(QuickDeleteShift::filterInstalled());
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_TRUE(cards[0]->shiftDown());
    EXPECT_FALSE(cards[1]->shiftDown()); // not enabled: no tracking
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(cards[0]->shiftDown());
    QCoreApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&target, &release);
    EXPECT_FALSE(cards[2]->shiftDown());
    // A card that becomes disabled leaves at once; the last one removes the filter.
    cards[0]->setActive(false);
    EXPECT_EQ(QuickDeleteShift::users(), 19);
    cards.clear();
    EXPECT_EQ(QuickDeleteShift::users(), 0);
    EXPECT_FALSE(QuickDeleteShift::filterInstalled());
}

// The message list on screen, over the view's state with a fake clock and frames run by the test, while a room of
// 300 messages opens in place of a short one.
// A group's settings: the icon button shows an image picture, not an emoji, and the member rows are the
// interface's own tick boxes (an accent square when ticked), not the toolkit's plain box.
class GroupSettingsQml : public ConversationQml
{
protected:
    void SetUp() override
    {
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})},
                                       {"private", Json::array({roomJson(4, "Amis", {{"is_group", true}, {"created_by", 7}})})}}));
        api->setDefault(QStringLiteral("group_details"),
                        Reply::of(Json{{"group", {{"name", "Amis"}, {"created_by", 7},
                                                  {"members", Json::array({Json{{"id", 7}, {"username", "alice"}},
                                                                           Json{{"id", 8}, {"username", "bob"}}})}}}}));
        api->setDefault(QStringLiteral("directory"),
                        Reply::of(Json{{"members", Json::array({Json{{"id", 8}, {"username", "bob"}},
                                                              Json{{"id", 9}, {"username", "carla"}}})}}));
        ConversationQml::SetUp();
        qv::conversations::roomTools().controller = controller.get();
    }
    void TearDown() override
    {
        ConversationQml::TearDown();
        qv::conversations::roomTools() = qv::conversations::RoomToolsContext{};
    }
};

TEST_F(GroupSettingsQml, TheIconButtonAndTheMemberBoxesAreTheInterfacesOwn)
{
    const std::unique_ptr<QQuickItem> dialog = placed("import QtQuick\nimport Quorvane.Conversations\n"
                                                      "RoomSettingsDialog { width: 600; height: 700; roomType: 'private'; roomId: 4 }");
    ASSERT_TRUE(dialog);
    // The member rows are the list's, made as the frame lays it out.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    QQuickItem* icon = drawnItem(dialog.get(), QStringLiteral("room-settings-icon"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(drawsSvgPicture(icon));
    EXPECT_EQ(charactersOutsideTheThemesFamily(icon).join(u',').toStdString(), "");
    const QColor accent = QvTheme::paletteOf(dialog.get()).accent();
    for (const auto& [id, ticked] : {std::pair{8, true}, std::pair{9, false}}) {
        QQuickItem* row = drawnItem(dialog.get(), QStringLiteral("room-settings-member-%1").arg(id));
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->property("checked").toBool(), ticked) << id;
        auto* box = row->property("indicator").value<QQuickItem*>();
        ASSERT_TRUE(box) << id;
        EXPECT_EQ(box->property("color").value<QColor>() == accent, ticked) << id;
    }
}

class MessageListOpening : public ControllerFixture
{
protected:
    static constexpr int kLong = 300;

    void SetUp() override
    {
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Grande salle")})},
                                       {"private", Json::array()}}));
        api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({
            messageJson(1001, "bob", "Bonjour", {{"author_id", 8}, {"created_at", "2024-03-05 08:00:00"}}),
            messageJson(1002, "alice", "Salut", {{"author_id", 7}, {"own", true}, {"created_at", "2024-03-05 08:01:00"}})})));
        signIn();
        state = std::make_unique<ConversationViewModel>(controller.get(), clock, [this](std::function<void()> step) {
            steps.push_back(std::move(step));
        });
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Conversations\nMessageList { width: 900; height: 600 }",
                          QUrl(QStringLiteral("qrc:/conversation-test/List.qml")));
        list.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(list) << qPrintable(component.errorString());
        list->setProperty("conversation", QVariant::fromValue<QObject*>(state.get()));
        list->setProperty("messages", QVariant::fromValue<QAbstractItemModel*>(state->messages()));
        list->setParentItem(window.contentItem());
        window.resize(900, 600);
        window.show();
        drawFrame();
        // Every card of the long room the list makes from here on, by message id.
        auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        QObject::connect(content, &QQuickItem::childrenChanged, content, [this, content] {
            for (QQuickItem* child : content->childItems())
                if (child->objectName().startsWith(QStringLiteral("message-card-")) && child->objectName().mid(13).toLongLong() <= kLong)
                    made.insert(child->objectName().mid(13).toLongLong());
        });
    }
    void TearDown() override { list.reset(); }

    void drawFrame()
    {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        ASSERT_TRUE(swapped.wait(5000));
    }
    // The frame steps of the view's state (its jumps) due after a frame.
    void runSteps()
    {
        auto due = std::move(steps);
        steps.clear();
        for (auto& step : due)
            step();
    }
    // The ids of the cards at least partly inside the list's viewport.
    std::set<qint64> shownIds()
    {
        std::set<qint64> ids;
        for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems()) {
            if (!child->objectName().startsWith(QStringLiteral("message-card-")) || !child->isVisible())
                continue;
            const QRectF at = child->mapRectToItem(list.get(), QRectF(0, 0, child->width(), child->height()));
            if (at.bottom() > 0.5 && at.top() < list->height() - 0.5)
                ids.insert(child->objectName().mid(13).toLongLong());
        }
        return ids;
    }
    double extentAfter() { return list->property("extentAfter").toDouble(); }
    // The long room's reply: messages 1 to `count`.
    static Reply longRoom(int count)
    {
        std::vector<Json> messages;
        for (int i = 1; i <= count; ++i) {
            const QByteArray body = QByteArrayLiteral("Message ") + QByteArray::number(i) + (i % 7 == 0 ? "\nsur deux lignes" : "");
            messages.push_back(messageJson(i, i % 3 ? "bob" : "alice", body.constData(),
                                           {{"author_id", i % 3 ? 8 : 7}, {"own", i % 3 == 0},
                                            {"created_at", QStringLiteral("2024-03-05 %1:%2:00").arg(8 + i / 60).arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}}));
        }
        return Reply::of(messagesReply(messages));
    }
    void openLongRoom()
    {
        api->setDefault(QStringLiteral("messages"), longRoom(kLong));
        for (const QvRoom& room : controller->publicRooms())
            if (room.id() == 2)
                start(controller->selectRoom(room));
    }

    std::unique_ptr<ConversationViewModel> state;
    std::vector<std::function<void()>> steps;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list;
    std::set<qint64> made;
};

// The rows of the new room come into the list on screen: the first frame drawn with them already shows the room's
// last message at the bottom, and no card of the room's top was made, then or during the jumps to the end.
TEST_F(MessageListOpening, TheFirstFrameShowsTheLastMessageAndTheTopIsNeverMade)
{
    std::optional<std::set<qint64>> firstFrame;
    QObject::connect(&window, &QQuickWindow::frameSwapped, list.get(), [&] {
        if (!firstFrame && state->messages()->count() == kLong)
            firstFrame = shownIds();
    });
    openLongRoom();
    ASSERT_EQ(state->messages()->count(), kLong);
    if (!firstFrame)
        drawFrame();
    ASSERT_TRUE(firstFrame);
    EXPECT_TRUE(firstFrame->contains(kLong));
    EXPECT_FALSE(firstFrame->contains(1));
    EXPECT_NEAR(extentAfter(), 0, 0.5);

    // The jumps to the end (the first frame, then 120, 240 and 360 ms) keep it there.
    for (int jump = 0; jump < 4; ++jump) {
        runSteps();
        drawFrame();
        clock.advance(120);
    }
    EXPECT_TRUE(shownIds().contains(kLong));
    EXPECT_NEAR(extentAfter(), 0, 0.5);
    ASSERT_FALSE(made.empty());
    EXPECT_GT(*made.begin(), kLong / 2) << "a card of the room's top was made";
    EXPECT_LT(made.size(), 60u);

    // Scrolled up, the extent under the viewport is how far the end is, which the own-send follow reads. A message
    // arriving then does not move what the member reads: it only lengthens the way to the end.
    // (Away from the end the extent is the list's estimate, from the cards' average height.)
    list->setProperty("contentY", list->property("contentY").toDouble() - 300);
    drawFrame();
    EXPECT_NEAR(extentAfter(), 300, 20);
    const std::set<qint64> reading = shownIds();
    EXPECT_FALSE(reading.contains(kLong));
    api->setDefault(QStringLiteral("messages"), longRoom(kLong + 1));
    // Where the cards read are, to the pixel.
    const auto places = [this] {
        std::map<qint64, double> at;
        for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems())
            if (child->objectName().startsWith(QStringLiteral("message-card-")))
                at[child->objectName().mid(13).toLongLong()] = child->mapToItem(list.get(), QPointF()).y();
        return at;
    };
    const std::map<qint64, double> before = places();
    start(controller->refreshMessages(false));
    drawFrame();
    EXPECT_EQ(shownIds(), reading);
    for (const qint64 id : reading)
        EXPECT_EQ(places()[id], before.at(id)) << "message " << id << " moved";
    EXPECT_GT(extentAfter(), 300.5);
    // The jump to the end brings the newest message in; at the end, the next one to arrive shows under it.
    emit state->jumpToEnd();
    drawFrame();
    EXPECT_NEAR(extentAfter(), 0, 0.5);
    EXPECT_TRUE(shownIds().contains(kLong + 1));
    api->setDefault(QStringLiteral("messages"), longRoom(kLong + 2));
    start(controller->refreshMessages(false));
    drawFrame();
    EXPECT_TRUE(shownIds().contains(kLong + 2));
    EXPECT_NEAR(extentAfter(), 0, 0.5);
}

// At the room's end, the list given less height (the reply bar opening under it, the window made lower) keeps the
// newest message whole at its foot; read higher up, it does not jump to the end.
TEST_F(MessageListOpening, ShorterAtTheEndTheNewestMessageStaysInView)
{
    openLongRoom();
    ASSERT_EQ(state->messages()->count(), kLong);
    for (int jump = 0; jump < 4; ++jump) {
        runSteps();
        drawFrame();
        clock.advance(120);
    }
    ASSERT_NEAR(extentAfter(), 0, 0.5);
    const auto newestBottom = [this] {
        QQuickItem* card = drawnItem(list.get(), QStringLiteral("message-card-%1").arg(kLong));
        return card ? card->mapToItem(list.get(), QPointF(0, card->height())).y() : -1.0;
    };
    for (const int height : {560, 480, 600}) {
        window.resize(900, height);
        drawFrame();
        EXPECT_NEAR(list->height(), height, 0.5);
        EXPECT_NEAR(extentAfter(), 0, 0.5) << height;
        EXPECT_NEAR(newestBottom(), list->height(), 1) << height;
    }

    list->setProperty("contentY", list->property("contentY").toDouble() - 300);
    drawFrame();
    ASSERT_GT(extentAfter(), 250);
    window.resize(900, 560);
    drawFrame();
    EXPECT_FALSE(shownIds().contains(kLong));
    EXPECT_GT(extentAfter(), 250);
}

// The list shows the model's rows newest first, through every change the diff makes: a message added at the end,
// one edited, one removed, all at the mirrored rows (the model tester checks each step).
TEST_F(MessageListOpening, TheNewestFirstRowsFollowTheModelsChanges)
{
    auto* rows = qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>());
    ASSERT_TRUE(rows);
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto ids = [rows] {
        QList<qint64> shown;
        const int role = rows->roleNames().key("messageId");
        for (int row = 0; row < rows->rowCount(); ++row)
            shown.append(rows->index(row, 0).data(role).toLongLong());
        return shown;
    };
    EXPECT_EQ(ids(), (QList<qint64>{1002, 1001}));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({
        messageJson(1002, "alice", "Salut (modifié)", {{"author_id", 7}, {"own", true}, {"created_at", "2024-03-05 08:01:00"}, {"updated_at", "2024-03-05 08:05:00"}}),
        messageJson(1003, "bob", "Re", {{"author_id", 8}, {"created_at", "2024-03-05 08:02:00"}}),
        messageJson(1004, "bob", "Et re", {{"author_id", 8}, {"created_at", "2024-03-05 08:03:00"}})})));
    // Each change names the shown row of the message it is about, when it is told.
    QList<qint64> changed;
    QObject::connect(rows, &QAbstractItemModel::dataChanged, rows, [&](const QModelIndex& first) {
        changed.append(first.data(rows->roleNames().key("messageId")).toLongLong());
    });
    start(controller->refreshMessages(false));
    EXPECT_EQ(ids(), (QList<qint64>{1004, 1003, 1002}));
    EXPECT_EQ(changed, (QList<qint64>{1002}));
    EXPECT_EQ(rows->index(2, 0).data(rows->roleNames().key("edited")).toBool(), true);
}

// The list has no current message: whichever room's rows come (a short room, a long one, the short one again), its
// content holds the cards and nothing else. A view's current row brings an empty highlight item that glides to the
// current card whenever that card changes place or size, and every one of its steps is a frame that draws nothing
// new: about 180 ms of frames after each opening, each a whole window under a GL driver without a GPU.
TEST_F(MessageListOpening, ARoomsRowsBringNothingButTheirCards)
{
    const auto others = [this] {
        QStringList found;
        for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems())
            if (!child->objectName().startsWith(QStringLiteral("message-card-")))
                found << QString::fromLatin1(child->metaObject()->className());
        return found.join(QLatin1Char(' ')).toStdString();
    };
    const Reply shortRoom = Reply::of(messagesReply({
        messageJson(1001, "bob", "Bonjour", {{"author_id", 8}, {"created_at", "2024-03-05 08:00:00"}})}));
    const auto open = [this](qint64 id, const Reply& reply) {
        api->setDefault(QStringLiteral("messages"), reply);
        for (const QvRoom& room : controller->publicRooms())
            if (room.id() == id)
                start(controller->selectRoom(room));
        drawFrame();
        runSteps();
        drawFrame();
    };
    for (const auto& [id, reply] : std::vector<std::pair<qint64, Reply>>{{1, shortRoom}, {2, longRoom(kLong)}, {1, shortRoom}}) {
        SCOPED_TRACE(id);
        open(id, reply);
        ASSERT_GT(state->messages()->count(), 0);
        EXPECT_EQ(others(), "");
        EXPECT_EQ(list->property("currentItem").value<QObject*>(), nullptr);
    }
}

// The list gives the cards scrolled out of view to the rows coming in. Scrolled through a room whose messages
// are of every kind, each card shows its own row and nothing of the row it showed before: its text, its author,
// the parts only some messages have (a quote, reactions, a poll, the call card) and its spoilers hidden, even where
// the card that showed another row had them revealed.
// A card's avatar is given its size before its picture's address: the picture is asked for once, at the size it is
// decoded for (given after the address, each card first asked for it at the avatar's default size, for nothing).
TEST_F(MessageListOpening, ACardsAvatarAsksForItsPictureAtItsOwnSizeOnly)
{
    QQmlComponent avatar(&engine);
    avatar.setData("import QtQuick\nimport Quorvane.Shell\n"
                   "Avatar { property var asked: []; onSourceChanged: if (source.toString() !== '') asked.push(size) }",
                   QUrl(QStringLiteral("qrc:/conversation-test/Avatar.qml")));
    ASSERT_TRUE(avatar.isReady()) << qPrintable(avatar.errorString());
    list->setProperty("avatar", QVariant::fromValue(&avatar));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({
        messageJson(1001, "bob", "Bonjour", {{"author_id", 8}, {"avatar_path", "uploads/chat/bob.png"}, {"created_at", "2024-03-05 08:00:00"}}),
        messageJson(1002, "alice", "Salut", {{"author_id", 7}, {"own", true}, {"avatar_path", "uploads/chat/alice.png"},
                                             {"created_at", "2024-03-05 08:01:00"}})})));
    for (const QvRoom& room : controller->publicRooms())
        if (room.id() == 2)
            start(controller->selectRoom(room));
    drawFrame();
    for (const qint64 id : {1001, 1002}) {
        QObject* loader = nullptr;
        for (QQuickItem* card : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems())
            if (card->objectName() == QStringLiteral("message-card-%1").arg(id))
                loader = card->findChild<QObject*>(QStringLiteral("message-avatar-%1").arg(id));
        ASSERT_TRUE(loader) << id;
        auto* shown = loader->property("item").value<QObject*>();
        ASSERT_TRUE(shown) << id;
        QStringList asked;
        for (const QVariant& size : shown->property("asked").toList())
            asked.append(size.toString());
        EXPECT_EQ(asked.join(u',').toStdString(), "42") << id;
    }
}

// What a card makes is what its message shows: a plain row makes none of the parts a message may have (each
// part a card could show is an object, a binding and an incubation, whether it shows or not), a grouped row no
// header, and a row with a part makes that part.
TEST_F(MessageListOpening, ACardMakesOnlyThePartsItsMessageShows)
{
    struct Row
    {
        qint64 id;
        const char* author;
        const char* body;
        Json extra;
        const char* part; // the part the card shows, or none
    };
    const std::vector<Row> rows = {
        {1, "bob", "Bonjour", Json::object(), nullptr},
        {2, "bob", "Encore", Json::object(), nullptr},
        {3, "bob", "Corrigé", {{"updated_at", "2024-03-05 08:10:00"}}, "edited-mark"},
        {4, "alice", "Oui", {{"reply_to", Json{{"author", "bob"}, {"body", "Bonjour"}}}}, "reply-quote"},
        {5, "alice", "Bravo", {{"reactions", Json::array({{{"emoji", "👍"}, {"total", 2}, {"reacted_by_me", false}}})}}, "reactions"},
        {6, "alice", "", {{"poll", Json{{"id", 6}, {"question", "Ce soir ?"}, {"options", Json::array({{{"id", 1}, {"label", "Oui"}, {"total", 0}}})}}}}, "poll-card"},
        {7, "alice", "Le compte rendu", {{"attachments", Json::array({{{"name", "cr.pdf"}, {"size", 1536}, {"url", "/uploads/cr.pdf"}}})}}, "attachment-card"},
        {8, "bob", "Épinglé", {{"pinned", true}}, "pin-mark"},
    };
    std::vector<Json> messages;
    for (const Row& row : rows) {
        Json extra = row.extra;
        extra["author_id"] = std::string(row.author) == "bob" ? 8 : 7;
        extra["own"] = std::string(row.author) == "alice";
        extra["created_at"] = QStringLiteral("2024-03-05 08:%1:00").arg(row.id, 2, 10, QLatin1Char('0')).toStdString();
        messages.push_back(messageJson(row.id, row.author, row.body, extra));
    }
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply(messages)));
    // Tall enough for every row.
    window.resize(900, 1400);
    for (const QvRoom& room : controller->publicRooms())
        if (room.id() == 2)
            start(controller->selectRoom(room));
    ASSERT_EQ(state->messages()->count(), static_cast<int>(rows.size()));
    drawFrame();
    runSteps();
    drawFrame();

    // Every object a card holds: its items, the items its loaders made, and what they own that is not an item.
    const auto held = [](QQuickItem* card) {
        std::set<QObject*> objects;
        std::function<void(QObject*)> walk = [&](QObject* object) {
            if (!objects.insert(object).second)
                return;
            if (auto* item = qobject_cast<QQuickItem*>(object))
                for (QQuickItem* child : item->childItems())
                    walk(child);
            for (QObject* child : object->children())
                walk(child);
        };
        walk(card);
        return objects;
    };
    const auto loaders = [](const std::set<QObject*>& objects) {
        return std::count_if(objects.begin(), objects.end(), [](QObject* object) { return object->inherits("QQuickLoader"); });
    };
    // The card shown for a message (a card the list keeps for reuse is hidden).
    const auto card = [this](qint64 id) -> QQuickItem* {
        for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems())
            if (child->objectName() == QStringLiteral("message-card-%1").arg(id) && child->isVisible())
                return child;
        return nullptr;
    };
    const char* parts[] = {"edited-mark", "reply-quote", "reactions", "poll-card", "attachment-card", "pin-mark"};
    std::map<qint64, std::size_t> made;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        QQuickItem* shown = card(row.id);
        ASSERT_TRUE(shown);
        for (const char* part : parts) {
            QQuickItem* found = drawnItem(shown, QString::fromLatin1(part));
            EXPECT_EQ(found && found->isVisible(), row.part && std::string(part) == row.part) << part;
        }
        made[row.id] = held(shown).size();
    }
    EXPECT_FALSE(card(1)->property("grouped").toBool());
    ASSERT_TRUE(card(2)->property("grouped").toBool());
    // One loader for each place of the card a part may take (the avatar, the call card, the header, the quote,
    // the quick delete; what follows the text is one repeater), and the header's own marks under the first row of
    // a block.
    EXPECT_LE(loaders(held(card(2))), 5);
    EXPECT_LE(loaders(held(card(1))), loaders(held(card(2))) + 5);
    for (const Row& row : rows) {
        if (row.part) {
            EXPECT_GT(made[row.id], made[row.id < 4 ? 2 : 1]) << row.part;
        }
    }
    EXPECT_LT(made[2], made[1]);
}

TEST_F(MessageListOpening, EveryCardShowsItsOwnRowWhereverTheListScrolls)
{
    constexpr int kRows = 120;
    // Kinds by id % 6: plain text, a spoiler, a reply, reactions, a poll with no text, a call.
    std::vector<Json> messages;
    for (int i = 1; i <= kRows; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray body = i % 6 == 1 ? "Message " + n + " ||caché " + n + "||" : i % 6 >= 4 ? QByteArray() : "Message " + n;
        Json extra = {{"author_id", i % 4 < 2 ? 8 : 7}, {"own", i % 4 >= 2},
                      {"created_at", QStringLiteral("2024-03-05 %1:%2:00").arg(8 + i / 60).arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}};
        if (i % 6 == 2)
            extra["reply_to"] = Json{{"author", "bob"}, {"body", "Cité " + n.toStdString()}};
        if (i % 6 == 3)
            extra["reactions"] = Json::array({{{"emoji", "👍"}, {"total", i}, {"reacted_by_me", false}}});
        if (i % 6 == 4)
            extra["poll"] = Json{{"id", i}, {"question", "Sondage " + n.toStdString()},
                                 {"options", Json::array({{{"id", 1}, {"label", "Oui"}, {"total", 0}}})}};
        if (i % 6 == 5)
            extra["call_event"] = "missed";
        // Edited now and then, grouped or first of its block.
        if (i % 5 == 0)
            extra["updated_at"] = "2024-03-05 12:00:00";
        messages.push_back(messageJson(i, i % 4 < 2 ? "bob" : "alice", body.constData(), extra));
    }
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply(messages)));
    for (const QvRoom& room : controller->publicRooms())
        if (room.id() == 2)
            start(controller->selectRoom(room));
    ASSERT_EQ(state->messages()->count(), kRows);
    drawFrame();
    runSteps();
    drawFrame();

    // The cards the list holds for its rows, by message id (a card it keeps for reuse is not drawn).
    const auto cardsHeld = [this] {
        std::map<qint64, QQuickItem*> cards;
        for (int row = 0; row < kRows; ++row) {
            QQuickItem* child = nullptr;
            QMetaObject::invokeMethod(list.get(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, child), Q_ARG(int, row));
            if (child && child->isVisible())
                cards[child->objectName().mid(13).toLongLong()] = child;
        }
        if (auto* current = list->property("currentItem").value<QQuickItem*>())
            cards[current->objectName().mid(13).toLongLong()] = current;
        return cards;
    };
    // Those at least partly in view.
    const auto cardsShown = [this, &cardsHeld] {
        std::map<qint64, QQuickItem*> cards;
        for (const auto& [id, child] : cardsHeld()) {
            const QRectF at = child->mapRectToItem(list.get(), QRectF(0, 0, child->width(), child->height()));
            if (at.bottom() > 0.5 && at.top() < list->height() - 0.5)
                cards[id] = child;
        }
        return cards;
    };
    const auto shows = [](QQuickItem* card, const char* name) {
        QQuickItem* part = drawnItem(card, QString::fromLatin1(name));
        return part && part->isVisible();
    };
    // The cards whose spoilers the member revealed, with the message each showed then: a card keeps them only
    // while the list holds it for that message (the list always holds its current card, the newest).
    std::map<QQuickItem*, qint64> revealed;
    int checked = 0;
    const auto checkShown = [&](const char* where) {
        const auto cards = cardsShown();
        EXPECT_FALSE(cards.empty()) << where;
        std::map<QQuickItem*, qint64> stillRevealed;
        const auto held = cardsHeld();
        for (const auto& [id, card] : cards) {
            const int kind = static_cast<int>(id % 6);
            const QString n = QString::number(id);
            SCOPED_TRACE(QStringLiteral("%1, message %2").arg(QLatin1String(where), n).toStdString());
            ++checked;
            const bool kept = revealed.contains(card) && revealed.at(card) == id;
            EXPECT_EQ(card->property("spoilersRevealed").toBool(), kept);
            EXPECT_EQ(shows(card, "call-event"), kind == 5);
            if (kind == 5)
                continue;
            QQuickItem* text = drawnItem(card, QStringLiteral("message-text"));
            ASSERT_TRUE(text);
            const QString body = text->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText();
            EXPECT_EQ(body, kind == 1 ? QStringLiteral("Message %1 caché %1").arg(n) : kind == 4 ? QString() : QStringLiteral("Message ") + n);
            EXPECT_EQ(shows(card, "message-bubble"), kind < 4);
            EXPECT_EQ(shows(card, "reply-quote"), kind == 2);
            EXPECT_EQ(shows(card, "reactions"), kind == 3);
            EXPECT_EQ(shows(card, "edited-mark"), id % 5 == 0);
            QQuickItem* poll = drawnItem(card, QStringLiteral("poll-question"));
            EXPECT_EQ(poll && poll->isVisible(), kind == 4);
            if (poll && kind == 4) {
                EXPECT_EQ(poll->property("text").toString(), QStringLiteral("Sondage ") + n);
            }
            EXPECT_EQ(card->property("author").toString(), id % 4 < 2 ? QStringLiteral("bob") : QStringLiteral("alice"));
            // A grouped row shows no name and time: a card taken from a grouped row to the first of a block shows
            // its own again, and one taken the other way shows none.
            QQuickItem* time = drawnItem(card, QStringLiteral("message-time-") + n);
            if (card->property("grouped").toBool())
                EXPECT_FALSE(time && time->isVisible());
            else if (time)
                EXPECT_EQ(time->property("text").toString(), card->property("time").toString());
            else
                ADD_FAILURE() << "no time";
        }
        for (const auto& [card, id] : revealed)
            if (held.contains(id) && held.at(id) == card)
                stillRevealed[card] = id;
        revealed = stillRevealed;
    };
    // The member reveals the spoilers of every card on screen, then reads up to the room's top and back down.
    const auto revealAll = [&] {
        for (const auto& [id, card] : cardsShown()) {
            card->setProperty("spoilersRevealed", true);
            revealed[card] = id;
        }
    };
    revealAll();
    const double step = 230;
    while (list->property("contentY").toDouble() - step > list->property("originY").toDouble() - list->height()) {
        list->setProperty("contentY", list->property("contentY").toDouble() - step);
        drawFrame();
        checkShown("up");
        if (cardsShown().contains(1))
            break;
        revealAll();
    }
    ASSERT_TRUE(cardsShown().contains(1));
    while (list->property("extentAfter").toDouble() > 0.5) {
        list->setProperty("contentY", list->property("contentY").toDouble() + std::min(step, list->property("extentAfter").toDouble()));
        drawFrame();
        checkShown("down");
        revealAll();
    }
    EXPECT_TRUE(cardsShown().contains(kRows));
    EXPECT_GT(checked, 2 * kRows);
}

} // namespace
} // namespace qv::test
