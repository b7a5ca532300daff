// The pickers and message dialogs opened from the conversation view, drawn offscreen over the real
// controller and a scripted server: from the composer's buttons (emoji, GIF, poll) and from the card's menu
// (reaction picker, reaction details, edit, translation with its consent dialog).
#include "controller_fixture.h"

#include "l10n/app_language.h"
#include "support/await_task.h"
#include "ui/conversations/account/account_dialog.h"
#include "ui/conversations/conversation_view_model.h"
#include "support/drawn_item.h"
#include "ui/foundation/qv_theme.h"
#include "support/theme_family.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace qv::test {
namespace {

using qv::conversations::AccountDialogAccount;
using qv::conversations::AccountDialogOpener;
using qv::conversations::ConversationViewModel;

// A composer with the buttons' signals and the two draft actions, recording what it was given.
// The view is the page of a window root, whose navigator shows the dialogs opened through Qv.showDialog.
constexpr const char* kPickerViewSource = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
QvWindowRoot {
    width: 900; height: 700
    initialPage: Component {
        ConversationView {
            composer: Component {
                Item {
                    objectName: "test-composer"
                    implicitHeight: 40
                    property string inserted: ""
                    signal emojiRequested()
                    signal gifRequested()
                    signal pollRequested()
                    signal stickerRequested()
                    property string sticker: ""
                    function insertAtCursor(text) { inserted += text }
                    function attachSticker(path) { sticker = path }
                }
            }
        }
    }
}
)";

class PickersQml : public ControllerFixture
{
protected:
    void SetUp() override
    {
        api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({
            messageJson(10, "bob", "Hallo zusammen", {{"author_id", 8}, {"created_at", "2024-03-05 08:00:00"},
                                                      {"reactions", Json::array({{{"emoji", "😂"}, {"total", 1}}})}}),
            messageJson(11, "alice", "Mon texte", {{"author_id", 7}, {"own", true}, {"created_at", "2024-03-05 08:09:00"}}),
        })));
        signIn();
        ConversationViewModel::setDefaultController(controller.get());
        AccountDialogOpener::setDefaultAccount(AccountDialogAccount::over(controller.get()));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kPickerViewSource, QUrl(QStringLiteral("qrc:/pickers-test/View.qml")));
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        view->setParentItem(window.contentItem());
        window.resize(900, 700);
        window.show();
        pump();
        api->clearCalls();
    }
    void TearDown() override
    {
        view.reset();
        AccountDialogOpener::setDefaultAccount({});
        ConversationViewModel::setDefaultController(nullptr);
    }

    void pump()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            // Closed dialogs destroy themselves later.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
    }
    // Visual children first, then the other objects (popups, states), by object name.
    static QObject* findNamed(QObject* from, const QString& name)
    {
        if (from->objectName() == name)
            return from;
        auto* fromItem = qobject_cast<QQuickItem*>(from);
        if (fromItem)
            for (QQuickItem* child : fromItem->childItems())
                if (QObject* found = findNamed(child, name))
                    return found;
        // Child items that are also child objects were searched above: searching them again doubles the
        // work at every level of a deep view.
        for (QObject* child : from->children()) {
            if (isChildItemOf(child, fromItem))
                continue;
            if (QObject* found = findNamed(child, name))
                return found;
        }
        return nullptr;
    }
    static bool isChildItemOf(QObject* child, QQuickItem* parent)
    {
        auto* childItem = qobject_cast<QQuickItem*>(child);
        return parent && childItem && childItem->parentItem() == parent;
    }
    QObject* item(const QString& name) { return findNamed(window.contentItem(), name); }
    QObject* composer() { return item(QStringLiteral("test-composer")); }
    void click(const QString& name)
    {
        QObject* button = item(name);
        ASSERT_TRUE(button) << qPrintable(name);
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    void action(const char* name, qint64 messageId)
    {
        QObject* card = item(QStringLiteral("message-card-%1").arg(messageId));
        ASSERT_TRUE(card);
        QMetaObject::invokeMethod(item(QStringLiteral("conversation-view")), "handleAction", Q_ARG(QVariant, QString::fromLatin1(name)),
                                  Q_ARG(QVariant, messageId), Q_ARG(QVariant, QVariant::fromValue(card)));
        pump();
    }
    // Whether a dialog of that name is shown on the window's navigator (an account dialog) and not closing;
    // one that is closing may still be on screen while it fades.
    bool shown(const char* name)
    {
        const QString wanted = QString::fromLatin1(name);
        std::function<bool(QObject*)> open = [&](QObject* from) {
            if (from->objectName() == wanted) {
                auto* route = from->property("route").value<QvRoute*>();
                if (route && !route->closing())
                    return true;
            }
            auto* visual = qobject_cast<QQuickItem*>(from);
            if (visual)
                for (QQuickItem* child : visual->childItems())
                    if (open(child))
                        return true;
            for (QObject* child : from->children())
                if (!isChildItemOf(child, visual) && open(child))
                    return true;
            return false;
        };
        return open(window.contentItem());
    }
    bool opened(const char* name)
    {
        QObject* popup = item(QString::fromLatin1(name));
        return popup && popup->property("opened").toBool();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

// The emoji sheet's group chips are named in the member's language and follow its changes.
class PickersQmlLanguage : public PickersQml
{
protected:
    void SetUp() override
    {
        AppLanguage::setQmlInstance(&language);
        PickersQml::SetUp();
    }
    void TearDown() override
    {
        PickersQml::TearDown();
        AppLanguage::setQmlInstance(nullptr);
    }
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
};

TEST_F(PickersQmlLanguage, EmojiGroupNamesFollowTheInterfaceLanguage)
{
    QMetaObject::invokeMethod(composer(), "emojiRequested");
    pump();
    ASSERT_TRUE(opened("emoji-library"));
    for (const auto& [code, faces] : {std::pair{"en", "Faces"}, {"de", "Gesichter"}, {"fr", "Visages"}}) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        pump();
        QObject* name = item("emoji-group-name");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->property("text").toString(), QString::fromUtf8(faces)) << code;
    }
}

TEST_F(PickersQml, ComposerButtonsOpenTheLibraryGifsAndPoll)
{
    QMetaObject::invokeMethod(composer(), "emojiRequested");
    pump();
    ASSERT_TRUE(opened("emoji-library"));
    EXPECT_EQ(item("emoji-sheet-title")->property("text").toString(), "Bibliothèque d’emoji");
    EXPECT_EQ(item("emoji-count")->property("text").toString(), "47");
    click("emoji-cell");
    EXPECT_EQ(composer()->property("inserted").toString(), "😀");
    EXPECT_FALSE(item("emoji-library"));

    QMetaObject::invokeMethod(composer(), "gifRequested");
    pump();
    ASSERT_TRUE(opened("gif-dialog"));
    EXPECT_TRUE(item("gif-empty")->property("visible").toBool());
    click("gif-close");
    EXPECT_FALSE(item("gif-dialog"));

    QMetaObject::invokeMethod(composer(), "pollRequested");
    pump();
    ASSERT_TRUE(opened("poll-dialog"));
    EXPECT_EQ(item("poll-choice-label-1")->property("text").toString(), "Choix 2");
    EXPECT_FALSE(item("poll-remove-0")->property("visible").toBool());
    // The add button: a plus picture beside its words.
    auto* add = qobject_cast<QQuickItem*>(item("poll-add"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(qv::test::drawsSvgPicture(add));
    EXPECT_EQ(qv::test::symbolsIn(add), QString());
    EXPECT_EQ(add->property("text").toString(), "Ajouter un choix (2/12)");
    click("poll-add");
    EXPECT_TRUE(item("poll-remove-0")->property("visible").toBool());
    // The remove button: a tinted picture, not a circled minus of another family.
    EXPECT_TRUE(qv::test::drawsSvgPicture(qobject_cast<QQuickItem*>(item("poll-remove-0"))));
    EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(qobject_cast<QQuickItem*>(item("poll-remove-0"))).join(u',').toStdString(), "");
    // Typing in a choice keeps its field: every letter lands in it.
    window.requestActivate();
    auto* field = qobject_cast<QQuickItem*>(item("poll-choice-1"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    for (const char letter : std::string("Samedi"))
        QTest::keyClick(&window, letter);
    pump();
    EXPECT_EQ(item("poll-choice-1"), field);
    EXPECT_EQ(field->property("text").toString(), "Samedi");
    click("poll-remove-0");
    EXPECT_EQ(item("poll-choice-0")->property("text").toString(), "Samedi") << "the choices are renumbered";
    EXPECT_EQ(item("poll-choice-label-1")->property("text").toString(), "Choix 2");
    click("poll-cancel");
    EXPECT_EQ(api->count("create_poll"), 0);

    api->queue("sticker_packs", Reply::of(Json{{"packs", Json::array()}}));
    QMetaObject::invokeMethod(composer(), "stickerRequested");
    pump();
    ASSERT_TRUE(shown("sticker-picker"));
    EXPECT_TRUE(item("sticker-no-packs")->property("visible").toBool());
    EXPECT_TRUE(item("sticker-create")->property("enabled").toBool());
    click("sticker-close");
    EXPECT_FALSE(shown("sticker-picker"));
}

// The sticker picker belongs to the member who opened it: a tapped sticker goes to the composer's pick
// action, and signing out closes the picker.
TEST_F(PickersQml, StickerPickerPicksThroughTheComposerAndClosesWhenTheMemberSignsOut)
{
    const std::string path = "uploads/stickers/" + std::string(48, 'b') + ".png";
    const Json packs{{"packs", Json::array({Json{{"id", "1"}, {"name", "Chats"},
                                                 {"stickers", Json::array({Json{{"id", 5}, {"name", "Miaou"}, {"file_path", path}}})}}})}};
    api->queue("sticker_packs", Reply::of(packs));
    QMetaObject::invokeMethod(composer(), "stickerRequested");
    pump();
    ASSERT_TRUE(shown("sticker-picker"));
    click("sticker-tile");
    EXPECT_EQ(composer()->property("sticker").toString(), QString::fromStdString(path));
    EXPECT_FALSE(shown("sticker-picker"));

    api->queue("sticker_packs", Reply::of(packs));
    QMetaObject::invokeMethod(composer(), "stickerRequested");
    pump();
    ASSERT_TRUE(shown("sticker-picker"));
    start(controller->logout());
    pass(1000);
    pump();
    EXPECT_FALSE(shown("sticker-picker"));

    // Signed out, the composer's request opens nothing.
    QMetaObject::invokeMethod(composer(), "stickerRequested");
    pump();
    EXPECT_FALSE(shown("sticker-picker"));
}

// The sticker picker's buttons and a sticker that cannot be read show tinted pictures, in both modes: the gear,
// the picture, the folder, the bin and the crossed picture they once typed were emoji or characters of another
// family.
TEST_F(PickersQml, TheStickerPickersMarksArePicturesNotEmoji)
{
    const Json packs{{"packs", Json::array({Json{{"id", "1"}, {"name", "Chats"},
                                                 {"stickers", Json::array({Json{{"id", 5}, {"name", "Miaou"},
                                                                                {"file_path", "uploads/stickers/absent.png"}}})}}})}};
    api->queue("sticker_packs", Reply::of(packs));
    QMetaObject::invokeMethod(composer(), "stickerRequested");
    pump();
    ASSERT_TRUE(shown("sticker-picker"));
    auto* picker = qobject_cast<QQuickItem*>(item("sticker-picker"));
    ASSERT_TRUE(picker);
    for (const bool managing : {false, true}) {
        EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(picker).join(u',').toStdString(), "") << managing;
        std::vector<const char*> names{"sticker-mode", "sticker-create", "sticker-tile"};
        if (managing)
            names.insert(names.end(), {"sticker-add", "sticker-delete"});
        for (const char* name : names)
            EXPECT_TRUE(qv::test::drawsSvgPicture(qobject_cast<QQuickItem*>(item(name)))) << managing << " " << name;
        if (!managing)
            click("sticker-mode");
    }
    EXPECT_EQ(item("sticker-mode")->property("text").toString(), "Choisir un sticker");
}

// The GIF dialog's search button and the reaction details' title show tinted pictures, not an emoji.
TEST_F(PickersQml, TheGifSearchAndTheReactionDetailsTitleArePicturesNotEmoji)
{
    const auto content = [&](const char* name) { return qvariant_cast<QQuickItem*>(item(name)->property("contentItem")); };
    QMetaObject::invokeMethod(composer(), "gifRequested");
    pump();
    ASSERT_TRUE(opened("gif-dialog"));
    EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(content("gif-dialog")).join(u',').toStdString(), "");
    EXPECT_TRUE(qv::test::drawsSvgPicture(qobject_cast<QQuickItem*>(item("gif-search"))));
    click("gif-close");

    api->queue("message_reactions", Reply::of(Json{{"reactions", Json::array()}}));
    action("reaction_details", 10);
    ASSERT_TRUE(opened("reaction-details"));
    EXPECT_EQ(item("reaction-details")->property("title").toString(), "Réactions");
    EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(content("reaction-details")).join(u',').toStdString(), "");
    EXPECT_TRUE(qv::test::drawsSvgPicture(content("reaction-details")));
    click("reaction-details-close");
}

TEST_F(PickersQml, CardMenuReactsShowsReactionsAndEdits)
{
    action("reaction_picker", 10);
    ASSERT_TRUE(opened("reaction-picker"));
    EXPECT_FALSE(item("emoji-count")->property("visible").toBool());
    EXPECT_EQ(item("emoji-footer")->property("text").toString(), "Une réaction par personne et par message.");
    click("emoji-cell");
    EXPECT_EQ(api->count("toggle_message_reaction"), 1);

    api->queue("message_reactions", Reply::of(Json{{"reactions", Json::array({Json{{"emoji", "👍"}, {"username", "bob"}}})}}));
    action("reaction_details", 10);
    ASSERT_TRUE(opened("reaction-details"));
    EXPECT_FALSE(item("reaction-details-empty")->property("visible").toBool());
    EXPECT_TRUE(item("reaction-details-list")->property("visible").toBool());
    click("reaction-details-close");

    action("edit", 10);
    EXPECT_FALSE(item("edit-message"));
    action("edit", 11);
    ASSERT_TRUE(opened("edit-message"));
    QObject* field = item("edit-message-field");
    EXPECT_EQ(field->property("text").toString(), "Mon texte");
    field->setProperty("text", "  Mon texte corrigé ");
    click("edit-message-save");
    EXPECT_EQ(api->count("update_message"), 1);
    EXPECT_FALSE(item("edit-message"));
}

// The library's and the reaction picker's header, close button and search field show tinted pictures: the
// smiling face, the raised plus, the cross and the magnifier they once typed each came from another family.
// Their chips and cells keep their emoji.
TEST_F(PickersQml, TheEmojiSheetsMarksArePicturesOrCharactersOfTheInterfacesFamily)
{
    const auto check = [&](const char* name) {
        for (const char* part : {"emoji-sheet-header", "emoji-search"}) {
            auto* drawn = qobject_cast<QQuickItem*>(item(part));
            ASSERT_TRUE(drawn) << name << " " << part;
            EXPECT_EQ(qv::test::charactersOutsideTheThemesFamily(drawn).join(u',').toStdString(), "") << name << " " << part;
            EXPECT_EQ(qv::test::symbolsIn(drawn), QString()) << name << " " << part;
        }
        EXPECT_TRUE(qv::test::drawsSvgPicture(qobject_cast<QQuickItem*>(item("emoji-sheet-header")))) << name;
        EXPECT_TRUE(qv::test::drawsSvgPicture(qobject_cast<QQuickItem*>(item("emoji-search")))) << name;
        EXPECT_TRUE(qv::test::drawsSvgPicture(qobject_cast<QQuickItem*>(item("emoji-sheet-close")))) << name;
    };
    QMetaObject::invokeMethod(composer(), "emojiRequested");
    pump();
    ASSERT_TRUE(opened("emoji-library"));
    check("emoji-library");
    click("emoji-sheet-close");
    EXPECT_FALSE(item("emoji-library"));

    action("reaction_picker", 10);
    ASSERT_TRUE(opened("reaction-picker"));
    check("reaction-picker");
    click("emoji-sheet-close");
    EXPECT_FALSE(item("reaction-picker"));
}

// Both sheets close on Escape as on their close button, with no emoji chosen.
TEST_F(PickersQml, TheEmojiSheetsCloseOnEscape)
{
    window.requestActivate();
    QMetaObject::invokeMethod(composer(), "emojiRequested");
    pump();
    ASSERT_TRUE(opened("emoji-library"));
    QTest::keyClick(&window, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(item("emoji-library"));
    EXPECT_EQ(composer()->property("inserted").toString(), "");

    action("reaction_picker", 10);
    ASSERT_TRUE(opened("reaction-picker"));
    QTest::keyClick(&window, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(item("reaction-picker"));
    EXPECT_EQ(api->count("toggle_message_reaction"), 0);
}

// A message's reaction chip draws its emoji in colour (the text font has an outline glyph for "😂") and its
// count beside it.
TEST_F(PickersQml, AReactionChipDrawsItsEmojiInColourAndItsCount)
{
    auto* emoji = qobject_cast<QQuickItem*>(item(QStringLiteral("reaction-emoji")));
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->property("text").toString(), QStringLiteral("😂"));
    auto* row = emoji->parentItem();
    ASSERT_TRUE(row && row->childItems().size() == 3);
    EXPECT_EQ(row->childItems().last()->property("text").toString(), QStringLiteral("1"));
    const QRect box = emoji->mapRectToScene(QRectF(0, 0, emoji->width(), emoji->height())).toAlignedRect();
    const auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 110; };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage shown = window.grabWindow().copy(box);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (yellow(shown.pixelColor(x, y)))
                    return true;
        return false;
    }, 3000));
}

TEST_F(PickersQml, TranslationAsksConsentThenShowsTheBox)
{
    api->setDefault("message_tools", Reply::of(Json{{"translation", {{"available", true}, {"provider", "Lingua"}}}}));
    api->queue("message_translate", Reply::of(Json{{"translation", "Bonjour à tous"}}));
    QObject* card = item("message-card-10");
    QObject* translation = card->property("translation").value<QObject*>();
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->property("label").toString(), "Traduire");
    action("translate", 10);
    ASSERT_TRUE(opened("translation-consent"));
    EXPECT_TRUE(item("translation-consent-text")->property("text").toString().contains("transmis à Lingua."));
    click("translation-accept");
    EXPECT_EQ(api->count("message_translate"), 1);
    QObject* box = findNamed(card, "translation-control");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->property("visible").toBool());
    EXPECT_EQ(findNamed(box, "translation-heading")->property("text").toString(), "Traduction automatique · Français");
    EXPECT_EQ(findNamed(box, "translation-text")->property("text").toString(), "Bonjour à tous");
    EXPECT_EQ(translation->property("label").toString(), "Masquer la traduction");
    action("translate", 10);
    // Hidden, the box is no longer made at all.
    QObject* hidden = findNamed(card, "translation-control");
    EXPECT_TRUE(!hidden || !hidden->property("visible").toBool());
}

TEST_F(PickersQml, AReactionRowAndTheAuthorsAvatarOpenTheMemberProfile)
{
    const auto profileFields = [this] {
        for (auto it = api->calls().rbegin(); it != api->calls().rend(); ++it)
            if (it->action == QLatin1String("profile"))
                return it->fields;
        return Json();
    };
    api->queue("message_reactions", Reply::of(Json{{"reactions", Json::array({Json{{"emoji", "👍"}, {"username", "bob"}, {"user_id", 8}}})}}));
    api->queue("profile", Reply::of(Json{{"profile", Json{{"username", "bob"}, {"bio", "Photographe"}}}}));
    action("reaction_details", 10);
    click("reaction-row-8");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-name") != nullptr; }));
    EXPECT_FALSE(item("reaction-details"));
    EXPECT_EQ(item("member-profile-name")->property("text").toString(), "bob");
    EXPECT_EQ(item("member-profile-bio")->property("text").toString(), "Photographe");
    EXPECT_EQ(profileFields(), (Json{{"profile_id", 8}, {"expected_user_id", 7}}));
    // The avatar stands on a ring of the raised colour around it, apart from the band of the member's colour.
    auto* ring = qobject_cast<QQuickItem*>(item("member-profile-avatar-ring"));
    auto* picture = qobject_cast<QQuickItem*>(item("member-profile-avatar"));
    ASSERT_TRUE(ring && picture);
    EXPECT_EQ(ring->property("color").value<QColor>(), QvTheme::paletteOf(ring).raised());
    const QRectF around = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    const QRectF drawn = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height()));
    EXPECT_TRUE(around.adjusted(3, 3, -3, -3).contains(drawn)) << around.x() << " " << drawn.x();
    click("member-profile-close");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile") == nullptr; }));

    // A tap on the author's avatar in a server's channel: the profile is scoped to that server.
    start(controller->selectRoom(QvRoom::fromJson(roomJson(30, "annonces", {{"server_id", 4}}), "public")));
    // The room's cards come with its messages, a turn or more after the selection on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("message-avatar-10") != nullptr; }));
    auto* avatar = qobject_cast<QQuickItem*>(item("message-avatar-10"));
    ASSERT_TRUE(avatar);
    api->queue("profile", Reply::fail(404, "Le profil demandé est indisponible."));
    const QPointF centre = avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return item("member-profile-error") != nullptr; }));
    EXPECT_EQ(profileFields(), (Json{{"profile_id", 8}, {"server_id", 4}, {"expected_user_id", 7}}));
    EXPECT_EQ(item("member-profile-error")->property("text").toString(), "Le profil demandé est indisponible.");
    EXPECT_TRUE(item("member-profile-error-close")->property("visible").toBool());
}

} // namespace
} // namespace qv::test
