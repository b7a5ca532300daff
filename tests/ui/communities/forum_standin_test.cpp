// The server forum between two members, each with a controller of their own against the stand-in on loopback:
// the founder of the workshop pages through its demo forum, opens a thread with the subject editor, edits it;
// a moderator answers it (a text with personal data asks for a confirmation first) and may delete it but not
// edit it; a reply is edited by its author only and deleted by a member who manages messages.
#include "servers_standin_fixture.h"

#include "ui/communities/forum/forum_models.h"

#include "services/api/qv_api_exception.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using qv::Json;
using qv::communities::ForumAccess;
using qv::communities::ForumSubjectEditorModel;
using qv::communities::ForumThreadModel;
using qv::communities::ServerForumModel;

namespace {

// Opens the workshop's forum channel in `controller`.
bool openWorkshopForum(AppController& controller)
{
    for (const QvRoom& room : controller.publicRooms())
        if (room.isForum() && room.name() == u"discussions") {
            awaitTask(controller.selectRoom(room));
            return controller.currentRoom() && controller.currentRoom()->id() == room.id();
        }
    return false;
}

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// Saves the editor; the reply it closed with, none when it did not close.
std::optional<QVariant> saveAndWait(ForumSubjectEditorModel& editor)
{
    QSignalSpy finished(&editor, &ForumSubjectEditorModel::finished);
    editor.save();
    EXPECT_TRUE(waitFor([&] { return !finished.isEmpty() || !editor.saving(); }));
    if (finished.isEmpty())
        return std::nullopt;
    return finished[0][0];
}

} // namespace

TEST(ForumAgainstStandin, MembersPageOpenAnswerEditAndDeleteThreadsAsAllowed)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    auto& service = standin.server->service();
    service.database().transaction([&] { service.seedForumDemo(standin.leaId, standin.bobId); });
    qv::test::StandinControllerServices services;
    AppController lea(ServerClient::createWith(standin.base, standin.leaCookies.path()), services.environment());
    AppController bob(ServerClient::createWith(standin.base, standin.bobCookies.path()), services.environment());
    for (AppController* controller : {&lea, &bob}) {
        awaitTask(controller->bootstrap());
        ASSERT_EQ(controller->phase(), AppPhase::signedIn);
        ASSERT_TRUE(openWorkshopForum(*controller));
        EXPECT_TRUE(controller->currentRoom()->canPostForum());
    }

    // Two pages of threads, newest first.
    ServerForumModel forum(ForumAccess::over(&lea));
    forum.open();
    ASSERT_TRUE(waitFor([&] { return forum.phase() != QStringLiteral("loading"); }));
    ASSERT_EQ(forum.phase(), QStringLiteral("list"));
    EXPECT_EQ(forum.shownThreads().size(), 8u);
    EXPECT_EQ(forum.shownThreads().front()["title"], "Bienvenue sur le forum de l’atelier");
    EXPECT_EQ(forum.shownThreads().front()["reply_count"], 14);
    EXPECT_TRUE(forum.hasMore());
    forum.next();
    ASSERT_TRUE(waitFor([&] { return !forum.loadingOlder(); }));
    EXPECT_EQ(forum.shownThreads().size(), 11u);
    EXPECT_FALSE(forum.hasMore());

    // The welcome thread's replies come in two pages.
    const qint64 welcome = forum.shownThreads().front()["id"].get<qint64>();
    ForumThreadModel reading(ForumAccess::over(&lea), forum.room(), welcome);
    reading.start();
    ASSERT_TRUE(waitFor([&] { return !reading.loading(); }));
    EXPECT_EQ(reading.heldPosts().size(), 10u);
    EXPECT_TRUE(reading.hasMore());
    reading.load(true);
    ASSERT_TRUE(waitFor([&] { return !reading.loadingMore(); }));
    EXPECT_EQ(reading.heldPosts().size(), 14u);
    EXPECT_FALSE(reading.hasMore());

    // lea opens a thread; the list comes back from its first page and the new thread opens.
    QSignalSpy opened(&forum, &ServerForumModel::threadRequested);
    ForumSubjectEditorModel creation;
    creation.setOpener(&forum);
    creation.setTitle(QStringLiteral("Premier atelier de l’année"));
    creation.setContent(QStringLiteral("On se retrouve **samedi** ?"));
    const std::optional<QVariant> created = saveAndWait(creation);
    ASSERT_TRUE(created) << creation.errorText().toStdString();
    forum.editorClosed(*created);
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    const qint64 threadId = opened[0][0].toLongLong();
    ASSERT_TRUE(waitFor([&] { return forum.shownThreads().size() == 8u && forum.shownThreads().front()["id"] == threadId; }));

    ForumThreadModel own(ForumAccess::over(&lea), forum.room(), threadId);
    own.start();
    ASSERT_TRUE(waitFor([&] { return !own.loading(); }));
    EXPECT_TRUE(own.canEdit());
    EXPECT_TRUE(own.canDelete());
    QSignalSpy editing(&own, &ForumThreadModel::editorRequested);
    own.edit();
    ASSERT_EQ(editing.size(), 1);
    ForumSubjectEditorModel edit;
    edit.setOpener(&own);
    EXPECT_TRUE(edit.editing());
    EXPECT_EQ(edit.title(), QStringLiteral("Premier atelier de l’année"));
    edit.setTitle(QStringLiteral("Premier atelier de 2026"));
    const std::optional<QVariant> edited = saveAndWait(edit);
    ASSERT_TRUE(edited) << edit.errorText().toStdString();
    own.editorClosed(*edited);
    EXPECT_EQ(own.subject()[QStringLiteral("title")].toString(), QStringLiteral("Premier atelier de 2026"));

    // bob moderates the workshop: he answers and may delete lea's thread, not edit it. With the server's
    // detector on, an e-mail address asks first: declined, the text stays; confirmed, it goes.
    service.database().exec(QStringLiteral("INSERT OR REPLACE INTO server_settings (server_id, kestrive_enabled) "
                                           "SELECT server_id, 1 FROM server_channels WHERE room_id = ?"),
                            {forum.room().id});
    bool confirm = false;
    int asked = 0;
    bob.server().transport().setKestriveConfirmer([&](QStringList) -> QCoro::Task<bool> {
        ++asked;
        co_return confirm;
    });
    ForumThreadModel answer(ForumAccess::over(&bob), forum.room(), threadId);
    answer.start();
    ASSERT_TRUE(waitFor([&] { return !answer.loading(); }));
    EXPECT_FALSE(answer.canEdit());
    EXPECT_TRUE(answer.canDelete());
    answer.setReplyText(QStringLiteral("Écris-moi à bob@exemple.fr"));
    answer.send();
    ASSERT_TRUE(waitFor([&] { return !answer.sending(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(answer.errorText(), QStringLiteral("Envoi annulé : votre message est conservé."));
    EXPECT_EQ(answer.replyText(), QStringLiteral("Écris-moi à bob@exemple.fr"));
    EXPECT_TRUE(answer.heldPosts().empty());
    confirm = true;
    answer.send();
    ASSERT_TRUE(waitFor([&] { return !answer.sending(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(answer.errorText().isEmpty()) << answer.errorText().toStdString();
    EXPECT_TRUE(answer.replyText().isEmpty());
    ASSERT_EQ(answer.heldPosts().size(), 1u);
    EXPECT_EQ(answer.heldPosts()[0]["author"], "bob");

    // A reply is edited by its author only and deleted by its author or a member who manages messages.
    const qint64 postId = answer.heldPosts()[0]["id"].get<qint64>();
    const auto postAction = [&](AppController& who, const char* action, bool withContent) -> QString {
        Json fields = answer.scope();
        fields["post_id"] = postId;
        if (withContent)
            fields["content"] = "Écrivez-moi plutôt ici.";
        try {
            awaitTask(who.server().transport().action(QString::fromLatin1(action), fields));
            return QString();
        } catch (const QvApiException& error) {
            return error.message();
        }
    };
    EXPECT_EQ(postAction(lea, "update_server_forum_post", true), QStringLiteral("Action non autorisée."));
    EXPECT_EQ(postAction(bob, "update_server_forum_post", true), QString());
    own.load(false);
    ASSERT_TRUE(waitFor([&] { return !own.loading(); }));
    ASSERT_EQ(own.heldPosts().size(), 1u);
    EXPECT_EQ(own.heldPosts()[0]["content"], "Écrivez-moi plutôt ici.");
    EXPECT_EQ(postAction(lea, "delete_server_forum_post", false), QString());
    answer.setReplyText(QStringLiteral("Je reviens sur ma réponse."));
    answer.send();
    ASSERT_TRUE(waitFor([&] { return !answer.sending(); }));

    // lea's view picks the answer up on its next full load; bob deletes the thread.
    own.load(false);
    ASSERT_TRUE(waitFor([&] { return !own.loading(); }));
    EXPECT_EQ(own.heldPosts().size(), 1u);
    QSignalSpy closed(&answer, &ForumThreadModel::closeRequested);
    answer.remove();
    answer.deleteConfirmed();
    ASSERT_TRUE(waitFor([&] { return !closed.isEmpty() || !answer.errorText().isEmpty(); }));
    ASSERT_EQ(closed.size(), 1) << answer.errorText().toStdString();
    own.load(false);
    ASSERT_TRUE(waitFor([&] { return !own.loading(); }));
    EXPECT_FALSE(own.errorText().isEmpty());
}
