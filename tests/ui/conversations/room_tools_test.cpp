// The room tools over the real controller and a scripted server: what the options menu, the settings
// dialog, the pinned and saved lists and the global search send, and what they do with the answers.
#include "controller_fixture.h"

#include "core/json.h"
#include "l10n/app_language.h"
#include "support/await_task.h"
#include "ui/conversations/media/message_media_rules.h"
#include "ui/conversations/room/global_search_model.h"
#include "ui/conversations/room/message_lists_model.h"
#include "ui/conversations/room/room_menu_model.h"
#include "ui/conversations/room/room_settings_model.h"
#include "ui/conversations/room/room_tools_context.h"

#include <QScopeGuard>
#include <QSignalSpy>

namespace qv::test {
namespace {

using namespace qv::conversations;

// Runs the room models against a signed-in controller whose server is scripted. Member 7 is signed
// in, so rooms 2 and 4 are their own, while room 3 is a private conversation with member 8. The
// ids and names in the expected requests below come from these four rooms.
class RoomToolsTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        // The room list must be scripted before signIn(), because the tests use rooms 1 to 4
        // straight away without asking for a refresh.
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Atelier", {{"created_by", 7}})})},
                                       {"private", Json::array({roomJson(3, "bob", {{"user_id", 8}}),
                                                                roomJson(4, "Amis", {{"is_group", true}, {"created_by", 7}})})}}));
        signIn();
        // The models are built without arguments and find the controller and the clock through
        // this shared context, so it has to be filled before a test creates one.
        roomTools().controller = controller.get();
        roomTools().clock = &clock;
    }
    // The shared context holds pointers into this fixture. Resetting it here, before the fixture's
    // members are destroyed, keeps a later test from reaching a dead controller or clock.
    void TearDown() override { roomTools() = RoomToolsContext{}; }

    // Walks the call log from the oldest entry and returns the fields of the first match. A test
    // that has already sent the same action must call clearCalls() first, or it reads the earlier
    // request. When nothing matches, the result is a null Json, which fails the comparisons below.
    Json fieldsOf(const char* action) const
    {
        for (const auto& call : api->calls())
            if (call.action == QLatin1String(action))
                return call.fields;
        return Json();
    }
};

TEST_F(RoomToolsTest, MenuRemovalsAskFirstAndOnlyTheFilledButtonSends)
{
    RoomMenuModel menu;
    menu.setRoomType(QStringLiteral("private"));
    menu.setRoomId(3);
    EXPECT_EQ(menu.shape(), "menu");
    // Choosing a removal just fills confirmation(); the request waits for confirm(). The first
    // pass dismisses it and the second confirms it, so both ways out are covered.
    menu.choose(QStringLiteral("close"));
    EXPECT_EQ(menu.confirmation().value("title").toString(), "Fermer la conversation ?");
    // Dismissed: nothing is sent.
    menu.dismiss();
    settle();
    EXPECT_TRUE(menu.confirmation().isEmpty());
    EXPECT_EQ(api->count(QStringLiteral("close_private_room")), 0);

    // Empties the log so that the "rooms" count below covers the reload that follows the closing,
    // not the reads made at sign-in.
    api->clearCalls();
    menu.choose(QStringLiteral("close"));
    menu.confirm();
    settle();
    EXPECT_EQ(fieldsOf("close_private_room").dump(), R"({"conversation_id":3})");
    // At least one reload is required, and the exact number is left open so that an extra refresh
    // does not break the test.
    EXPECT_GE(api->count(QStringLiteral("rooms")), 1);

    // A refusal reaches the snack bar with the server's message.
    api->queue(QStringLiteral("delete_group"), Reply::fail(403, QStringLiteral("Action refusée.")));
    // The same menu moves from room 3 to room 4. The type set earlier is still "private", so the
    // id is all that has to change.
    menu.setRoomId(4);
    QSignalSpy notices(&menu, &RoomMenuModel::notice);
    menu.choose(QStringLiteral("delete"));
    EXPECT_EQ(menu.confirmation().value("title").toString(), "Supprimer le groupe ?");
    menu.confirm();
    settle();
    // An ASSERT rather than an EXPECT, because the next line reads the first notice and must not
    // run on an empty spy.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), "Action refusée.");
    EXPECT_EQ(fieldsOf("delete_group").dump(), R"({"conversation_id":4})");
}

TEST_F(RoomToolsTest, MenuEntriesOpenTheirDialogsAndActOnTheOpenRoom)
{
    RoomMenuModel menu;
    // No type or id is given here: with this flag the menu takes the room that is open in the
    // controller.
    menu.setOpenRoom(true);
    menu.setTools(true);
    QSignalSpy dialogs(&menu, &RoomMenuModel::dialogRequested);
    // Five choices give five signals in the same order. "manage" comes out under another name,
    // "settings", which is why the expected list differs from this one in its last entry.
    for (const char* value : {"pins", "saved", "directory", "media_library", "manage"})
        menu.choose(QString::fromLatin1(value));
    QStringList asked;
    for (const auto& args : dialogs)
        asked << args.at(0).toString();
    // Room 1 is open: someone else's room, not managed; "manage" is not offered but the tools are.
    EXPECT_EQ(asked, QStringList({"pins", "saved", "directory", "media_library", "settings"}));
    api->clearCalls();
    // Muting asks for no confirmation: a single choose() is enough to send the request.
    menu.choose(QStringLiteral("mute"));
    settle();
    EXPECT_EQ(fieldsOf("set_room_notifications")["muted"], true);
}

// A server channel's settings entry opens the channel's own editor with its entry; without the server
// workspace its directory entry stays the service's member directory.
TEST_F(RoomToolsTest, ServerChannelSettingsOpenTheChannelEditor)
{
    const Json channel = roomJson(5, "annonces", {{"server_id", 9}, {"category_id", 4}, {"channel_kind", "text"},
                                                  {"icon", "📣"}, {"access_mode", "whitelist"}, {"can_manage", true}});
    // The list scripted in SetUp has no server channel, so the default is replaced and the
    // controller must read it again before the menu can find room 5.
    api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array({channel})}, {"private", Json::array()}}));
    auto refreshed = controller->refreshAll();
    settle();
    // A precondition of the test: the route taken by "directory" below is the one used when server
    // workspaces are off.
    ASSERT_FALSE(controller->serverWorkspacesEnabled());
    RoomMenuModel menu;
    menu.setRoomType(QStringLiteral("public"));
    menu.setRoomId(5);
    menu.setTools(true);
    QSignalSpy dialogs(&menu, &RoomMenuModel::dialogRequested);
    // The editor and member requests go out through the shared RoomServerDialogs object, not
    // through the menu, so each place needs its own spy.
    QSignalSpy editor(&RoomServerDialogs::instance(), &RoomServerDialogs::channelEditorRequested);
    QSignalSpy members(&RoomServerDialogs::instance(), &RoomServerDialogs::membersRequested);
    menu.choose(QStringLiteral("manage"));
    menu.choose(QStringLiteral("directory"));
    ASSERT_EQ(editor.count(), 1);
    EXPECT_EQ(editor.at(0).at(0).toLongLong(), 9);
    // The entry arrives as a variant map, which sorts its keys, hence the alphabetical order. The
    // server id travels apart as the first argument, and "is_nsfw" is present as false although
    // the channel's extras above do not set it.
    EXPECT_EQ(variantToJson(editor.at(0).at(1)).dump(),
              R"({"access_mode":"whitelist","category_id":4,"channel_kind":"text","icon":"📣","id":5,)"
              R"("is_nsfw":false,"name":"annonces"})");
    // Two choices were made but one signal is expected here, since "manage" went to the channel
    // editor instead of asking the menu's owner for a dialog.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.at(0).at(0).toString(), "directory");
    EXPECT_EQ(members.count(), 0);
}

TEST_F(RoomToolsTest, SettingsLoadThenSaveTheGroupInOneRequest)
{
    api->setDefault(QStringLiteral("group_details"),
                    Reply::of(Json{{"group", {{"name", "Amis"}, {"created_by", 7},
                                              {"members", Json::array({Json{{"id", 7}, {"username", "alice"}},
                                                                       Json{{"id", 8}, {"username", "bob"}}})}}}}));
    // Bob is both in the group and in the directory, and alice is the signed-in member. The two
    // answers name 7, 8 and 9, and the form must offer 8 and 9, each once.
    api->setDefault(QStringLiteral("directory"),
                    Reply::of(Json{{"members", Json::array({Json{{"id", 8}, {"username", "bob"}},
                                                          Json{{"id", 9}, {"username", "carla"}}})}}));
    RoomSettingsModel settings;
    QSignalSpy closed(&settings, &RoomSettingsModel::closeRequested);
    settings.open(QStringLiteral("private"), 4);
    settle();
    EXPECT_EQ(fieldsOf("group_details").dump(), R"({"conversation_id":4})");
    EXPECT_FALSE(settings.loading());
    EXPECT_EQ(settings.candidates().size(), 2);
    // The group's members are 7 and 8. The member's own id is left out of the ticked ones, so it
    // is not sent back on saving either.
    EXPECT_EQ(settings.selection(), QList<qint64>({8}));
    EXPECT_TRUE(settings.saveEnabled());

    settings.setTicked(9, true);
    settings.setName(QStringLiteral("  Les amis  "));
    settings.save();
    settle();
    // One request carries both changes: the name without its outer blanks, and the old tick 8
    // followed by the new tick 9. The comparison is on text, so the order of the fields counts
    // too.
    EXPECT_EQ(fieldsOf("update_group").dump(), R"({"conversation_id":4,"name":"Les amis","member_ids":[8,9]})");
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(RoomToolsTest, SettingsNeverSaveAFormThatDidNotLoad)
{
    // A queued reply is used once and goes before the default one. That lets this test fail a
    // single load and then succeed with the default set further down.
    api->queue(QStringLiteral("public_channel_details"), Reply::fail(404, QStringLiteral("Salon introuvable.")));
    RoomSettingsModel settings;
    settings.open(QStringLiteral("public"), 2);
    settle();
    EXPECT_EQ(settings.error(), "Salon introuvable.");
    // The details never arrived, so this name comes from the room list the controller already
    // holds.
    EXPECT_EQ(settings.name(), "Atelier");
    EXPECT_FALSE(settings.saveEnabled());
    // save() is called although saveEnabled() is false, to show that the model itself refuses and
    // does not rely on a disabled button.
    settings.save();
    settle();
    EXPECT_EQ(api->count(QStringLiteral("update_public_channel_access")), 0);

    // A successful load, then a failed reload: the loaded values stay and can still be saved.
    api->setDefault(QStringLiteral("public_channel_details"),
                    Reply::of(Json{{"channel", {{"name", "Atelier"}, {"access_mode", "whitelist"},
                                                {"members", Json::array({Json{{"id", 8}, {"username", "bob"}}})}}}}));
    settings.reload();
    settle();
    EXPECT_EQ(settings.accessMode(), "whitelist");
    api->queue(QStringLiteral("public_channel_details"), Reply::fail(500, QStringLiteral("Indisponible.")));
    settings.reload();
    settle();
    EXPECT_EQ(settings.error(), "Indisponible.");
    EXPECT_EQ(settings.accessMode(), "whitelist");
    EXPECT_EQ(settings.selection(), QList<qint64>({8}));
    // Back to public: the ticked ids are still sent.
    settings.setAccessMode(QStringLiteral("public"));
    EXPECT_FALSE(settings.membersShown());
    settings.save();
    settle();
    // The member list is hidden once the access is public, yet id 8 is still in the request:
    // hiding the list does not clear its ticks.
    EXPECT_EQ(fieldsOf("update_public_channel_access").dump(),
              R"({"channel_id":2,"name":"Atelier","member_ids":[8],"access_mode":"public"})");
}

TEST_F(RoomToolsTest, PinnedAndSavedListsUnpinOpenAndRemove)
{
    // The first row has an id but no text, the second has text but no id. One exercises the
    // placeholder body, the other the missing unpin action, since unpinning has to name a message.
    api->setDefault(QStringLiteral("pinned_messages"),
                    Reply::of(Json{{"messages", Json::array({Json{{"id", 20}, {"author", "bob"}, {"pinned_by", "alice"}},
                                                             Json{{"body", "sans id"}}})}}));
    MessageListsModel pinned;
    pinned.open(QStringLiteral("pinned"));
    settle();
    EXPECT_FALSE(pinned.masked()); // opened in a public room
    const QVariantList rows = pinned.items();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("body").toString(), "Média ou sondage épinglé");
    EXPECT_TRUE(rows[0].toMap().value("canUnpin").toBool());
    EXPECT_FALSE(rows[1].toMap().value("canUnpin").toBool());
    api->clearCalls();
    pinned.unpin(20);
    settle();
    // The two named actions are left out of the comparison because the open room may send them on
    // its own. What remains must be the unpinning and then a fresh read of the list, in that
    // order.
    EXPECT_EQ(api->actions({QStringLiteral("messages"), QStringLiteral("typing_members")}),
              QStringList({"unpin_message", "pinned_messages"}));

    api->setDefault(QStringLiteral("saved_messages"),
                    Reply::of(Json{{"messages", Json::array({
                                   Json{{"id", 30}, {"body", "  "}, {"room_id", 99}, {"room_type", "public"}},
                                   Json{{"id", 31}, {"body", "salut"}, {"room_id", 3}, {"room_type", "private"}}})}}));
    MessageListsModel saved;
    QSignalSpy closed(&saved, &MessageListsModel::closeRequested);
    saved.open(QStringLiteral("saved"));
    settle();
    EXPECT_TRUE(saved.masked());
    // The body holds two spaces, so blank text is treated like missing text. The wording differs
    // from that of the pinned list.
    EXPECT_EQ(saved.items()[0].toMap().value("body").toString(), "Média ou message sans texte");
    saved.openRow(0); // room 99 is not loaded
    EXPECT_EQ(closed.count(), 0);
    // Room 3 is in the controller's list, so this row opens it and asks the dialog to close,
    // unlike row 0 just before.
    saved.openRow(1);
    settle();
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 3);

    api->clearCalls();
    // Rows are removed by position: row 0 is message 30. Its room 99 is unknown, which prevented
    // opening it but does not prevent removing it from the saved messages.
    saved.removeRow(0);
    settle();
    EXPECT_EQ(fieldsOf("toggle_saved_message").dump(), R"({"message_id":30,"saved":false})");
    EXPECT_EQ(api->count(QStringLiteral("saved_messages")), 1);
}

TEST_F(RoomToolsTest, SearchSendsOnceAndFiltersLocally)
{
    GlobalSearchModel search;
    // The length is checked after trimming: four characters typed, one left, so the search is
    // refused before any request.
    search.search(QStringLiteral("  a "));
    settle();
    EXPECT_EQ(search.error(), "Saisissez au moins deux caractères.");
    EXPECT_EQ(api->count(QStringLiteral("global_search")), 0);

    api->setDefault(QStringLiteral("global_search"),
                    Reply::of(Json{{"messages", Json::array({Json{{"body", "plan"}, {"room_id", 40}, {"room_type", "public"},
                                                                  {"room_name", "Archives"}, {"has_attachment", true}}})},
                                   {"members", Json::array({Json{{"id", 9}, {"username", "carla"}}})},
                                   {"posts", Json::array()},
                                   {"gallery", Json::array()}}));
    search.search(QStringLiteral(" plan "));
    settle();
    EXPECT_EQ(fieldsOf("global_search").dump(), R"({"query":"plan"})");
    EXPECT_TRUE(search.error().isEmpty());
    // Posts and gallery are empty and get no section, which leaves two. Members come first
    // although the answer lists messages before them, so the order is the model's own.
    EXPECT_EQ(search.sections().size(), 2);
    EXPECT_EQ(search.sections()[0].toMap().value("label").toString(), "MEMBRES");

    search.setKind(QStringLiteral("images"));
    EXPECT_TRUE(search.noResults());
    // The message has an attachment, so it survives this filter, while the member does not. The
    // request count that follows stays at one because changing the kind reuses the answer already
    // received.
    search.setKind(QStringLiteral("files"));
    EXPECT_EQ(search.sections().size(), 1);
    EXPECT_EQ(api->count(QStringLiteral("global_search")), 1);

    // A message of an unknown room opens a minimal record of it.
    QSignalSpy closed(&search, &GlobalSearchModel::closeRequested);
    search.openMessage(0);
    settle();
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 40);
    EXPECT_EQ(controller->currentRoom()->name(), "Archives");

    // The files filter had left a single section, so the kind goes back to "all" before a member's
    // row is opened.
    search.setKind(QStringLiteral("all"));
    api->setDefault(QStringLiteral("create_private"), Reply::of(Json{{"room", roomJson(5, "carla")}}));
    search.openMember(0);
    settle();
    EXPECT_EQ(fieldsOf("create_private")["recipient_id"], 9);
    // The spy has been counting since before openMessage(), so two means one closing for the
    // message and one for the member.
    EXPECT_EQ(closed.count(), 2);
}

// The search's section titles and the names shown in place of missing ones follow the interface language,
// as does the kind of a file without an extension.
TEST_F(RoomToolsTest, SearchTitlesAndMissingNamesFollowTheInterfaceLanguage)
{
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // The registered instance is a local object. The guard is declared after it and therefore runs
    // first, clearing the pointer before the object dies, even if the test leaves early.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    // Each entry lacks the name it would normally show, so every label read below is a translated
    // fallback. All four lists are filled so that all four sections appear.
    api->setDefault(QStringLiteral("global_search"),
                    Reply::of(Json{{"members", Json::array({Json{{"id", 9}}})},
                                   {"messages", Json::array({Json{{"body", "plan"}, {"room_id", 40}}})},
                                   {"posts", Json::array({Json{{"id", 2}}})},
                                   {"gallery", Json::array({Json{{"id", 5}}})}}));
    GlobalSearchModel search;
    search.search(QStringLiteral("plan"));
    settle();
    struct Case
    {
        const char* code;
        const char* titles;
        const char* names;
        const char* fileKind;
    };
    // The names column follows the section order. In English: the member's title, the message's
    // line "Member · Conversation", the server's title, then two parts for the gallery, its title
    // "Image" and its line "Post".
    const Case cases[] = {
        {"en", "MEMBERS|MESSAGES|SERVERS|GALLERY", "Member|Member · Conversation|Server|Image|Post", "FILE"},
        {"de", "MITGLIEDER|NACHRICHTEN|SERVER|GALERIE", "Mitglied|Mitglied · Unterhaltung|Server|Bild|Beitrag", "DATEI"},
        {"fr", "MEMBRES|MESSAGES|SERVEURS|GALERIE", "Membre|Membre · Discussion|Serveur|Image|Publication", "FICHIER"},
    };
    QSignalSpy changes(&search, &GlobalSearchModel::changed);
    for (const Case& c : cases) {
        // Waits for the switch to finish. The results are not searched again, so the new texts
        // must come from the answer already held.
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        QStringList titles;
        QStringList names;
        for (const QVariant& section : search.sections()) {
            titles << section.toMap().value(QStringLiteral("label")).toString();
            const QVariantMap row = section.toMap().value(QStringLiteral("rows")).toList().value(0).toMap();
            const QString key = section.toMap().value(QStringLiteral("key")).toString();
            names << (key == u"messages" ? row.value(QStringLiteral("line")).toString()
                                         : row.value(QStringLiteral("title")).toString());
            if (key == u"gallery")
                names << row.value(QStringLiteral("line")).toString();
        }
        EXPECT_EQ(titles.join(u'|'), QString::fromUtf8(c.titles)) << c.code;
        EXPECT_EQ(names.join(u'|'), QString::fromUtf8(c.names)) << c.code;
        // "notes" has no dot, so there is no extension to name the kind by and the translated word
        // for a file is used.
        EXPECT_EQ(qv::conversations::media::attachmentKindLabel(QStringLiteral("notes")), QString::fromUtf8(c.fileKind)) << c.code;
    }
    EXPECT_EQ(changes.count(), 3); // the dialog reads its sections again at each change
}

} // namespace
} // namespace qv::test
