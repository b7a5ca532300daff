// The conversation view's state over the real controller and a scripted server: the cards' rows and their
// diff, the jumps to the end when a room opens and after own sends (fake clock, frames run by the test),
// the draft kept in step with the open room, and the actions reaching the server.
#include "controller_fixture.h"

#include "l10n/app_language.h"
#include "support/await_task.h"
#include "ui/conversations/pickers/poll_dialog_model.h"
#include "ui/conversations/conversation_text.h"
#include "ui/conversations/conversation_view_model.h"
#include "ui/conversations/newest_first_rows.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

namespace qv::test {
namespace {

using qv::conversations::ConversationMessageModel;
using qv::conversations::ConversationViewModel;

Json at(const char* time, Json extra = Json::object())
{
    extra["created_at"] = time;
    extra["message_kind"] = "user";
    return extra;
}

class ConversationViewTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Atelier")})},
                                       {"private", Json::array()}}));
        api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({
            messageJson(10, "bob", "Bonjour", at("2024-03-05 08:00:00", {{"author_id", 8}})),
            messageJson(11, "bob", "Encore moi", at("2024-03-05 08:01:00", {{"author_id", 8}})),
            messageJson(12, "alice", "Salut @bob", at("2024-03-05 08:02:00", {{"author_id", 7}, {"own", true}, {"mentions", Json::array({{{"id", 8}, {"username", "bob"}}})}})),
        })));
        signIn();
        view = std::make_unique<ConversationViewModel>(controller.get(), clock, [this](std::function<void()> step) {
            frames.push_back(std::move(step));
        });
        tester = std::make_unique<QAbstractItemModelTester>(view->messages(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        jumps = std::make_unique<QSignalSpy>(view.get(), &ConversationViewModel::jumpToEnd);
    }

    // Draws one frame: the steps waiting for it run.
    void frame()
    {
        auto due = std::move(frames);
        frames.clear();
        for (auto& step : due)
            step();
    }

    QVariant role(int row, const char* name)
    {
        const ConversationMessageModel* model = view->messages();
        return model->data(model->index(row), model->role(name));
    }

    void openRoom(qint64 id)
    {
        for (const QvRoom& room : controller->publicRooms())
            if (room.id() == id)
                start(controller->selectRoom(room));
    }

    std::vector<std::function<void()>> frames;
    std::unique_ptr<ConversationViewModel> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QSignalSpy> jumps;
};

TEST_F(ConversationViewTest, CardsAreKeyedByScopeAndIdAndKeptAcrossARefresh)
{
    ASSERT_TRUE(view->hasRoom());
    EXPECT_EQ(view->roomName(), "Général");
    EXPECT_EQ(view->roomIcon(), "hash");
    ASSERT_EQ(view->messages()->count(), 3);
    const QString scope = *controller->activeMessageScope();
    EXPECT_EQ(role(0, "cardKey").toString(), QStringLiteral("message-") + scope + QStringLiteral("-10"));
    EXPECT_EQ(role(0, "grouped").toBool(), false);
    EXPECT_EQ(role(1, "grouped").toBool(), true);
    EXPECT_EQ(role(2, "grouped").toBool(), false);
    EXPECT_EQ(role(2, "canDelete").toBool(), true);
    EXPECT_EQ(role(0, "canDelete").toBool(), false);

    // A new message and an edit: one row inserted, one row changed, no reset.
    QSignalSpy resets(view->messages(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(view->messages(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view->messages(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(view->messages(), &QAbstractItemModel::dataChanged);
    EXPECT_EQ(role(1, "linkPreview").toString(), QString());
    EXPECT_EQ(role(2, "mentions").toList(),
              (QVariantList{QVariantMap{{QStringLiteral("id"), 8}, {QStringLiteral("username"), QStringLiteral("bob")}}}));
    EXPECT_EQ(role(1, "time").toString(), qv::conversations::messageTime(QStringLiteral("2024-03-05 08:01:00")));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({
        messageJson(10, "bob", "Bonjour", at("2024-03-05 08:00:00", {{"author_id", 8}})),
        messageJson(11, "bob", "Encore moi (modifié) https://exemple.quorvane.example/a.", at("2024-03-05 08:01:00", {{"author_id", 8}, {"updated_at", "2024-03-05 08:09:00"}})),
        messageJson(12, "alice", "Salut @bob", at("2024-03-05 08:02:00", {{"author_id", 7}, {"own", true}, {"mentions", Json::array({{{"id", 8}, {"username", "bob"}}})}})),
        messageJson(13, "alice", "Et re", at("2024-03-05 08:02:30", {{"author_id", 7}, {"own", true}})),
    })));
    start(controller->refreshMessages(false));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(role(1, "edited").toBool(), true);
    // The link preview is read from the body when asked, and reported changed with it.
    EXPECT_EQ(role(1, "linkPreview").toString(), QStringLiteral("https://exemple.quorvane.example/a"));
    ASSERT_EQ(changed.count(), 1);
    const QList<int> roles = changed.at(0).at(2).value<QList<int>>();
    EXPECT_TRUE(roles.contains(view->messages()->role("linkPreview")));
    EXPECT_FALSE(roles.contains(view->messages()->role("time")));
    EXPECT_EQ(role(3, "grouped").toBool(), true);

    // Another room: every card of the old scope goes.
    openRoom(2);
    EXPECT_TRUE(role(0, "cardKey").toString().endsWith(QStringLiteral(":public:2-10")));
}

TEST_F(ConversationViewTest, OpeningARoomJumpsToTheEndFourTimesUnlessTheMemberScrolls)
{
    // The first frame, then three more 120 ms apart.
    frame();
    EXPECT_EQ(jumps->count(), 1);
    for (int attempt = 2; attempt <= 4; ++attempt) {
        clock.advance(119);
        frame();
        EXPECT_EQ(jumps->count(), attempt - 1);
        clock.advance(1);
        frame();
        EXPECT_EQ(jumps->count(), attempt);
    }
    clock.advance(1000);
    frame();
    EXPECT_EQ(jumps->count(), 4);

    // In another room the member scrolls after the first jump: the rest are cancelled. Coming back to the
    // first room, with another room opened in between, opens it at its end again.
    openRoom(2);
    frame();
    EXPECT_EQ(jumps->count(), 5);
    view->userScrolled();
    clock.advance(500);
    frame();
    EXPECT_EQ(jumps->count(), 5);
    openRoom(1);
    frame();
    EXPECT_EQ(jumps->count(), 6);
}

TEST_F(ConversationViewTest, AnOwnSendFollowsOnlyWhileTheListIsAboveItsEnd)
{
    frame();
    clock.advance(400);
    frame();
    jumps->clear();
    const QvRoom room = *controller->currentRoom();
    api->setDefault(QStringLiteral("send_message"), Reply::of(Json{{"message_id", 41}}));

    // At the end already: nothing moves.
    view->listMetricsChanged(0.4);
    ASSERT_TRUE(awaitTask(controller->composer().enqueueDraft(room, QStringLiteral("un"), std::nullopt)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->sending(); }, 5000));
    frame();
    EXPECT_EQ(jumps->count(), 0);

    // Scrolled up before the answers grew the list: it follows to the end.
    view->listMetricsChanged(240);
    frame();
    EXPECT_EQ(jumps->count(), 1);

    // A scroll gesture stops the following until the next own send.
    view->userScrolled();
    view->listMetricsChanged(300);
    frame();
    EXPECT_EQ(jumps->count(), 1);
}

TEST_F(ConversationViewTest, TheDraftFollowsTheOpenRoom)
{
    QvRoom general = *controller->currentRoom();
    awaitTask(controller->saveDraft(general, QStringLiteral("à moitié"), std::nullopt));
    QvRoom atelier;
    for (const QvRoom& room : controller->publicRooms())
        if (room.id() == 2)
            atelier = room;
    awaitTask(controller->saveDraft(atelier, QStringLiteral("brouillon atelier"), ComposerReply{10, QStringLiteral("bob"), QStringLiteral("Bonjour\n  à tous")}));

    openRoom(2);
    EXPECT_EQ(view->composerText(), QStringLiteral("brouillon atelier"));
    EXPECT_EQ(view->replyLine(), QStringLiteral("Réponse à bob · Bonjour à tous"));
    openRoom(1);
    EXPECT_EQ(view->composerText(), QStringLiteral("à moitié"));
    EXPECT_EQ(view->replyLine(), QString());

    // Typed here: saved for this room.
    view->setComposerText(QStringLiteral("à moitié fini"));
    settle();
    EXPECT_EQ(controller->draftFor(general), QStringLiteral("à moitié fini"));

    // Changed elsewhere while the field has the focus: kept out; once unfocused and unchanged: taken.
    view->setComposerFocused(true);
    awaitTask(controller->saveDraft(general, QStringLiteral("d’ailleurs"), std::nullopt));
    settle();
    EXPECT_EQ(view->composerText(), QStringLiteral("à moitié fini"));
    view->setComposerFocused(false);
    awaitTask(controller->saveDraft(general, QStringLiteral("d’ailleurs encore"), std::nullopt));
    settle();
    EXPECT_EQ(view->composerText(), QStringLiteral("d’ailleurs encore"));

    // A reply started from a card, then cancelled, is kept with the draft.
    view->startReply(11);
    settle();
    EXPECT_EQ(controller->composer().draftFor(general).reply()->id, 11);
    view->cancelReply();
    settle();
    EXPECT_FALSE(controller->composer().draftFor(general).reply());
}

TEST_F(ConversationViewTest, CardActionsReachTheServer)
{
    QSignalSpy notices(view.get(), &ConversationViewModel::notice);
    const QString heart = QStringLiteral("\u2764\ufe0f");
    view->react(10, heart);
    view->togglePin(10);
    view->toggleSaved(10);
    view->votePoll(5, 6);
    view->deleteMessage(10); // another member's message: refused without the admin role
    view->deleteMessage(12);
    view->toggleRoomNotifications();
    settle();
    const auto fieldsOf = [&](const char* action) {
        for (const auto& call : api->calls())
            if (call.action == QLatin1String(action))
                return call.fields;
        return Json();
    };
    EXPECT_EQ(fieldsOf("toggle_message_reaction")["emoji"], toStd(heart));
    EXPECT_EQ(fieldsOf("pin_message")["message_id"], 10);
    EXPECT_EQ(fieldsOf("toggle_saved_message")["saved"], true);
    EXPECT_EQ(fieldsOf("vote_poll"), (Json{{"poll_id", 5}, {"option_id", 6}}));
    EXPECT_EQ(api->count("delete_message"), 1);
    EXPECT_EQ(fieldsOf("delete_message")["message_id"], 12);
    EXPECT_EQ(fieldsOf("set_room_notifications")["muted"], true);

    // A refusal of the server becomes a notice with its text.
    api->queue(QStringLiteral("pin_message"), Reply::fail(403, QStringLiteral("Action non autorisée.")));
    view->togglePin(11);
    settle();
    ASSERT_GE(notices.count(), 1);
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Action non autorisée."));

    // A link the launcher could not open says so; one it opened says nothing.
    QList<QUrl> launched;
    view->setLinkLauncher([&](const QUrl& url) {
        launched.append(url);
        return launched.size() > 1;
    });
    view->openLink(QUrl(QStringLiteral("https://exemple.fr/page")));
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Impossible d’ouvrir ce lien."));
    const int before = notices.count();
    view->openLink(QUrl(QStringLiteral("https://exemple.fr/autre")));
    EXPECT_EQ(notices.count(), before);
    EXPECT_EQ(launched.size(), 2);

    view->copyMessage(11);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Encore moi"));
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Message copié."));
}

TEST_F(ConversationViewTest, HeaderAndTypingTexts)
{
    EXPECT_TRUE(ConversationViewModel::compactHeader(720, 1.0));
    EXPECT_FALSE(ConversationViewModel::narrowComposer(720));
    EXPECT_TRUE(ConversationViewModel::compactHeader(690, 1.0));
    EXPECT_TRUE(ConversationViewModel::narrowComposer(690));
    EXPECT_FALSE(ConversationViewModel::compactHeader(900, 1.25));
    EXPECT_TRUE(ConversationViewModel::compactHeader(900, 1.3));
    EXPECT_TRUE(view->canSend());
    EXPECT_EQ(view->typingText(), QString());
    EXPECT_TRUE(view->messagesEmpty() == false);
}

// The texts the models compose themselves follow the interface language: a notice, a typing line and a
// label with placeholders, at each change.
TEST_F(ConversationViewTest, ComposedTextsFollowTheInterfaceLanguage)
{
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    struct Case
    {
        const char* code;
        const char* copied;
        const char* typing;
        const char* addChoice;
    };
    const Case cases[] = {
        {"en", "Message copied.", "Ana, Ben and 1 others are typing…", "Add a choice (2/12)"},
        {"de", "Nachricht kopiert.", "Ana, Ben und 1 weitere schreiben…", "Auswahl hinzufügen (2/12)"},
        {"fr", "Message copié.", "Ana, Ben et 1 autres écrivent…", "Ajouter un choix (2/12)"},
    };
    const std::vector<Json> typing = {{{"username", "Ana"}}, {{"username", "Ben"}}, {{"username", "Cléo"}}};
    const auto lookup = [](const QString& key, const QVariantMap& params) { return AppLanguage::current().text(key, params); };
    qv::pickers::PollDialogModel poll;
    QSignalSpy pollChanges(&poll, &qv::pickers::PollDialogModel::changed);
    QSignalSpy notices(view.get(), &ConversationViewModel::notice);
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        view->copyMessage(11);
        ASSERT_GE(notices.count(), 1) << c.code;
        EXPECT_EQ(notices.last().at(0).toString(), QString::fromUtf8(c.copied)) << c.code;
        EXPECT_EQ(qv::conversations::typingLabel(typing, lookup), QString::fromUtf8(c.typing)) << c.code;
        EXPECT_EQ(poll.addLabel(), QString::fromUtf8(c.addChoice)) << c.code;
    }
    EXPECT_EQ(pollChanges.count(), 3); // the dialog's label is read again at each change
}

// The call cards and the stand-ins of what a message lacks (its author, its poll's question, the author of a
// deleted message it answers) are in the member's language, the author's name filled in after the
// translation; a change of language reports those roles again.
TEST_F(ConversationViewTest, CallCardsAndStandInsFollowTheInterfaceLanguage)
{
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    ConversationMessageModel model;
    Json anonymous = messageJson(12, "x", "", at("2024-03-05 08:02:00", {{"call_event", "ended"}}));
    anonymous.erase("author");
    model.setMessages({QvMessage::fromJson(messageJson(11, "ana", "", at("2024-03-05 08:01:00", {{"call_event", "missed"}}))),
                       QvMessage::fromJson(anonymous),
                       QvMessage::fromJson(messageJson(13, "bob", "Oui", at("2024-03-05 08:03:00",
                                                                           {{"poll", {{"id", 1}}}, {"reply_to", Json::object()}})))},
                      {});
    const auto value = [&model](int row, const char* role) { return model.data(model.index(row), model.role(role)); };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const struct
    {
        const char* code;
        const char* missedTitle;
        const char* endedDetail;
        const char* poll;
        const char* deleted;
    } cases[] = {{"en", "Missed call from ana", "Call started by Member.", "Poll", "Deleted message"},
                 {"de", "Verpasster Anruf von ana", "Anruf gestartet von Mitglied.", "Umfrage", "Gelöschte Nachricht"},
                 {"fr", "Appel manqué de ana", "Appel initié par Membre.", "Sondage", "Message supprimé"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        changed.clear();
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        ASSERT_EQ(changed.count(), 1);
        const QList<int> roles = changed.first().at(2).value<QList<int>>();
        for (const char* role : {"callTitle", "callDetail", "author", "poll", "replyAuthor", "replyPreview"})
            EXPECT_TRUE(roles.contains(model.role(role))) << role;
        EXPECT_EQ(value(0, "callTitle").toString(), QString::fromUtf8(c.missedTitle));
        EXPECT_EQ(value(1, "callDetail").toString(), QString::fromUtf8(c.endedDetail));
        EXPECT_EQ(value(2, "poll").toMap().value("question").toString(), QString::fromUtf8(c.poll));
        EXPECT_EQ(value(2, "replyAuthor").toString(), QString::fromUtf8(c.deleted));
        EXPECT_EQ(value(2, "author").toString(), u"bob");
    }
}

// The compact badge row beside an author's name is the profile's row, read from the message's author fields.
TEST(ConversationMessageModelBadges, TheAuthorsBadgesAreTheProfilesRow)
{
    ConversationMessageModel model;
    model.setMessages({QvMessage::fromJson(messageJson(10, "bob", "Salut", at("2024-03-05 08:00:00",
                                           {{"team_id", "forge"}, {"is_quorvane_founder", "1"}, {"discord_id", "42"}}))),
                       QvMessage::fromJson(messageJson(11, "eve", "Re", at("2024-03-05 08:01:00", {{"is_quorvane_founder", 0}})))},
                      {});
    const auto kinds = [&model](int row) {
        QStringList found;
        for (const QVariant& badge : model.data(model.index(row), model.role("badges")).toList())
            found << badge.toMap().value(QStringLiteral("kind")).toString();
        return found;
    };
    EXPECT_EQ(kinds(0), (QStringList{"forge", "founder", "discord"}));
    EXPECT_TRUE(kinds(1).isEmpty());
}

// Rows are read when asked: a refresh bringing the same messages reports nothing, the member becoming an
// admin reports who may delete, and a changed message only the roles it changes.
TEST(ConversationMessageModelRefresh, ReportsOnlyWhatChanged)
{
    ConversationMessageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto messages = [](const char* body) {
        return std::vector<QvMessage>{
            QvMessage::fromJson(messageJson(10, "bob", "Bonjour", at("2024-03-05 08:00:00", {{"author_id", 8}, {"mentions", Json::array({{{"id", 7}, {"username", "alice"}}})}}))),
            QvMessage::fromJson(messageJson(11, "bob", body, at("2024-03-05 08:01:00", {{"author_id", 8}})))};
    };
    ConversationMessageModel::Context context;
    context.scope = QStringLiteral("7:1:public:1");
    model.setMessages(messages("Encore"), context);
    const auto value = [&model](int row, const char* role) { return model.data(model.index(row), model.role(role)); };
    EXPECT_EQ(value(1, "grouped").toBool(), true);
    EXPECT_EQ(value(0, "canDelete").toBool(), false);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setMessages(messages("Encore"), context);
    EXPECT_EQ(changed.count(), 0);

    context.memberIsAdmin = true;
    model.setMessages(messages("Encore"), context);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(2).value<QList<int>>().contains(model.role("canDelete")));
    EXPECT_EQ(value(0, "canDelete").toBool(), true);

    changed.clear();
    model.setMessages(messages("Encore **modifié**"), context);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    const QList<int> roles = changed.at(0).at(2).value<QList<int>>();
    EXPECT_TRUE(roles.contains(model.role("body")));
    EXPECT_FALSE(roles.contains(model.role("time")));
    EXPECT_FALSE(roles.contains(model.role("grouped")));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(value(0, "mentions").toList().size(), 1);
}

// The message list's newest-first rows mirror every change of their source: after each one they read as the
// source backwards (the model tester checks that each change was told at coherent rows).
TEST(NewestFirstRows, MirrorEveryChangeOfTheSource)
{
    QStringListModel source(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    qv::conversations::NewestFirstRows rows;
    rows.setSource(&source);
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto mirrored = [&] {
        QStringList shown;
        for (int row = 0; row < rows.rowCount(); ++row)
            shown.prepend(rows.index(row).data().toString());
        return shown;
    };
    QList<int> changedRows;
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, &rows, [&](const QModelIndex& first) { changedRows.append(first.row()); });

    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"append", [&] { source.insertRows(3, 2); source.setData(source.index(3), "d"); source.setData(source.index(4), "e"); }},
        {"insert at the start", [&] { source.insertRows(0, 1); source.setData(source.index(0), "z"); }},
        {"remove in the middle", [&] { source.removeRows(1, 2); }},
        {"move down", [&] { source.moveRows({}, 0, 1, {}, 3); }},
        {"move up", [&] { source.moveRows({}, 2, 2, {}, 0); }},
        {"reset", [&] { source.setStringList({QStringLiteral("x"), QStringLiteral("y")}); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_EQ(mirrored(), source.stringList()) << name;
    }
    changedRows.clear();
    source.setData(source.index(0), "w");
    EXPECT_EQ(changedRows, QList<int>{1});
    EXPECT_EQ(rows.sourceRow(1), 0);
    EXPECT_EQ(rows.sourceRow(2), -1);
}

} // namespace
} // namespace qv::test
