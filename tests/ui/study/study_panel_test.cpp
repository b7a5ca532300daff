// The study panel and its dialogs: a whole class built, reviewed, shared and joined against the stand-in on
// loopback; the load, error and progress rules against a scripted server; the editors' and review's own rules.
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "services/api/server_client.h"
#include "standin_server/standin_server.h"
#include "state/invitation_links.h"
#include "state/list_models/study_list_models.h"
#include "state/scripted_server.h"
#include "state/study/study_rules.h"
#include "study_fixture.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::study {
namespace {

using test::PanelView;
using test::settled;

// Writes `bytes` to a file in `dir` and returns its path. A `size` of zero or more then cuts or
// extends the file to that length, so a 20 MiB file needs no buffer of its own. A failed open is
// only an EXPECT, because a function that returns a value cannot use ASSERT.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes, qint64 size = -1)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Zero is a real size here, and the empty-file case below uses it, so "leave the length alone"
    // is -1 and the test is not `size > 0`.
    if (size >= 0)
        file.resize(size);
    return file.fileName();
}

// Finds the role number from its name by a reverse lookup in roleNames(). An unknown name gives
// key 0, which is Qt::DisplayRole, so a misspelt role reads the wrong data instead of failing on
// its own.
QVariant roleOf(QAbstractItemModel* model, int row, const char* role)
{
    return model->data(model->index(row, 0), model->roleNames().key(role));
}

// --- against the stand-in

class StudyAgainstStandin : public testing::Test
{
protected:
    // Starts one server and registers two accounts on it. The order is fixed: the clients need the
    // address of a listening server, and the stores need the ids that registration returns. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        standin::StandinOptions options;
        options.dataDir = data.path();
        options.passwordIterations = 1000;
        server = std::make_unique<standin::StandinServer>(options);
        ASSERT_NE(server->listenLoopback(0), 0);
        // Each client has its own cookie folder, so both members stay signed in at the same time
        // without replacing each other's session.
        owner = ServerClient::createWith(server->baseUrl().toString(), ownerCookies.path());
        reader = ServerClient::createWith(server->baseUrl().toString(), readerCookies.path());
        ownerId = awaitTask(owner->session.registerAccount(QStringLiteral("camille"), QStringLiteral("camille@test.example"),
                                                           QStringLiteral("correct horse 1"), QString())).id();
        readerId = awaitTask(reader->session.registerAccount(QStringLiteral("noah"), QStringLiteral("noah@test.example"),
                                                             QStringLiteral("correct horse 2"), QString())).id();
        ownerStore = std::make_unique<StudyStore>(owner->transport(), ownerId);
        readerStore = std::make_unique<StudyStore>(reader->transport(), readerId);
    }
    // Builds what a panel needs from its home, around the store given. Both panels share this
    // fixture's `picked`, `copied` and `opened`, so a later copy or open from either one
    // overwrites the earlier value.
    StudyAccess accessOf(StudyStore* store)
    {
        StudyAccess access;
        access.store = [store] { return store; };
        access.serverBase = [this] { return server->baseUrl(); };
        access.pickPdf = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> chosen = picked;   // co_return moves from what it names
            co_return chosen;
        };
        access.copyText = [this](const QString& text) { copied = text; };
        // The address and name are taken by value because a coroutine keeps its own copy of such
        // parameters, while references could outlive what they refer to. Nothing is really opened;
        // the pair is kept for the test to compare.
        access.openPdf = [this](QString address, QString name) -> QCoro::Task<void> {
            opened = {address, name};
            co_return;
        };
        return access;
    }

    // Members are destroyed from last to first: the stores go before the clients whose transport
    // they were given, the clients before the server, and the server before its data folder. Keep
    // that order when adding a member.
    QTemporaryDir data, ownerCookies, readerCookies, files;
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<ServerClient> owner, reader;
    qint64 ownerId = 0, readerId = 0;
    std::unique_ptr<StudyStore> ownerStore, readerStore;
    // Stands for the user's answer to the file picker; empty means that no file was chosen.
    std::optional<QString> picked;
    QString copied;
    std::pair<QString, QString> opened;
};

// One long scenario in which each part uses what the former left behind: the subject id, the card
// topic's id, the invitation link and the reader's membership. Parts cannot be reordered or run
// alone.
TEST_F(StudyAgainstStandin, AnOwnerBuildsAClassThatAReaderJoinsByLinkAndReviews)
{
    StudyPanelModel panel(accessOf(ownerStore.get()), nullptr);
    PanelView view(panel);
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(static_cast<QAbstractItemModel*>(panel.classes())->rowCount(), 0);

    // The class: a name of blanks is refused in the form, which stays open with what was typed.
    panel.newClass();
    // last() does not wait, so this also requires newClass() to ask for its dialog before it
    // returns. Dialogs that may open later are fetched with waitFor() instead.
    auto* form = view.last<StudyFormState>(QStringLiteral("form"));
    ASSERT_TRUE(form);
    form->setValue(0, QStringLiteral("   "));
    awaitTask(form->submitting());
    EXPECT_EQ(form->error(), QStringLiteral("Indiquez le nom de la classe."));
    EXPECT_TRUE(form->open());
    form->setValue(0, QStringLiteral(" Terminale "));
    form->setValue(1, QStringLiteral(" Révisions du bac "));
    awaitTask(form->submitting());
    ASSERT_TRUE(settled(panel));
    // The pointer in `dialogs` is a QPointer, so the form counts as closed whether its state was
    // marked gone or already deleted.
    EXPECT_FALSE(view.dialogs[0].state && view.dialogs[0].state->open());
    EXPECT_EQ(panel.title(), QStringLiteral("Terminale"));
    EXPECT_EQ(panel.subtitle(), QStringLiteral("Révisions du bac"));
    EXPECT_TRUE(panel.isOwner());

    // Subjects: an icon of blanks is saved as "📚"; reordering is offered from two subjects on.
    const auto addSubject = [&](const QString& name, const QString& icon) {
        // Id 0 asks for a new subject; the row count rises after each call.
        panel.editSubject(0);
        auto* subject = view.last<StudyFormState>(QStringLiteral("form"));
        // A failed ASSERT leaves only this lambda, not the test. The row count and canReorder()
        // checks after the calls are what notice a subject that was not added.
        ASSERT_TRUE(subject);
        EXPECT_EQ(subject->fields().at(1).toMap().value(QStringLiteral("initial")).toString(), QStringLiteral("📚"));
        subject->setValue(0, name);
        subject->setValue(1, icon);
        awaitTask(subject->submitting());
        ASSERT_TRUE(settled(panel));
    };
    addSubject(QStringLiteral("Biologie"), QStringLiteral("   "));
    // This pointer is taken once and read after every later reload, so the panel has to refill the
    // same model and not replace it.
    auto* subjects = static_cast<QAbstractItemModel*>(panel.subjects());
    ASSERT_EQ(subjects->rowCount(), 1);
    EXPECT_EQ(roleOf(subjects, 0, "heading").toString(), QStringLiteral("📚 Biologie"));
    EXPECT_FALSE(panel.canReorder());
    addSubject(QStringLiteral("Histoire"), QStringLiteral("🏛"));
    EXPECT_TRUE(panel.canReorder());
    const qint64 biology = roleOf(subjects, 0, "subjectId").toLongLong();

    // A card topic: a new one starts with two empty cards, which are refused as they are.
    panel.editTopic(biology, 0);
    auto* editor = view.waitFor<StudyTopicEditorState>(QStringLiteral("topic"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->cards().size(), 2);
    editor->setTopicTitle(QStringLiteral("La cellule"));
    awaitTask(editor->submitting());
    EXPECT_EQ(editor->error(), QStringLiteral("Chaque carte doit avoir une question (1 000 caractères maximum) et une réponse (2 000 caractères maximum)."));
    // The blanks around this question are trimmed on saving: the reader's review further down
    // expects "Organite de la respiration" without them.
    editor->setQuestion(0, QStringLiteral(" Organite de la respiration "));
    editor->setAnswer(0, QStringLiteral("La  mitochondrie"));
    editor->setQuestion(1, QStringLiteral("Support de l’information génétique"));
    editor->setAnswer(1, QStringLiteral("L’ADN"));
    awaitTask(editor->submitting());
    // loading() alone would also be false before a reload has begun. Waiting for the topic itself
    // as well makes sure that the new class data is what gets read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.loading() && roleOf(subjects, 0, "topics").toList().size() == 1; }, 5000));
    // A copy of the row, so the topic's id is still at hand after the model reloads. The reader's
    // panel uses the same id later, since both accounts see one server's data.
    const QVariantMap cellTopic = roleOf(subjects, 0, "topics").toList().at(0).toMap();
    EXPECT_EQ(cellTopic.value(QStringLiteral("cardCount")).toInt(), 2);

    // A PDF topic: none chosen is refused; a real PDF is uploaded and opened through the home's operation.
    panel.editTopic(biology, 0);
    // At first the newest "topic" dialog is still the card editor that was just submitted.
    // waitFor() passes over it because it also asks for open(), and so returns the new editor.
    editor = view.waitFor<StudyTopicEditorState>(QStringLiteral("topic"));
    ASSERT_TRUE(editor);
    editor->setTopicTitle(QStringLiteral("Cours"));
    editor->setKind(QStringLiteral("pdf"));
    awaitTask(editor->submitting());
    EXPECT_EQ(editor->error(), QStringLiteral("Choisissez un fichier PDF."));
    // Setting `picked` is the user's choice made in advance: the next picking() receives this
    // path, and the editor shows only the file name from it.
    picked = writeFile(files, QStringLiteral("cours.pdf"), "%PDF-1.4\n%%EOF\n");
    awaitTask(editor->picking());
    EXPECT_EQ(editor->documentName(), QStringLiteral("cours.pdf"));
    awaitTask(editor->submitting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.loading() && roleOf(subjects, 0, "topics").toList().size() == 2; }, 5000));
    const QVariantMap pdfTopic = roleOf(subjects, 0, "topics").toList().at(1).toMap();
    EXPECT_TRUE(pdfTopic.value(QStringLiteral("isPdf")).toBool());
    awaitTask(panel.openingPdf(pdfTopic.value(QStringLiteral("id")).toLongLong()));
    // The token comes from the server and cannot be known here, so only the start of the address
    // is compared.
    EXPECT_TRUE(opened.first.startsWith(QStringLiteral("api/study-media.php?token="))) << qPrintable(opened.first);
    EXPECT_EQ(opened.second, QStringLiteral("cours.pdf"));
    EXPECT_EQ(panel.error(), QString());

    // The invitation: a link the application opens, copied as it is.
    panel.invite();
    auto* invites = view.last<StudyInviteState>(QStringLiteral("invite"));
    ASSERT_TRUE(invites);
    awaitTask(invites->creating());
    // The link is judged by the same parser that reads incoming invitations. It must be accepted,
    // and must give back exactly the code shown beside it.
    ASSERT_TRUE(parseStudyInvite(invites->link(), false)) << qPrintable(invites->link());
    EXPECT_EQ(parseStudyInvite(invites->link(), false), invites->code());
    invites->copy();
    EXPECT_EQ(copied, invites->link());
    // Copied out before markGone(), since the dialog's state need not exist after it has gone.
    const QString link = invites->link();
    invites->markGone();
    ASSERT_TRUE(settled(panel));

    // The reader joins with the link: the class opens read-only.
    StudyPanelModel readerPanel(accessOf(readerStore.get()), nullptr);
    PanelView readerView(readerPanel);
    ASSERT_TRUE(settled(readerPanel));
    readerPanel.join();
    auto* join = readerView.waitFor<StudyFormState>(QStringLiteral("form"));
    ASSERT_TRUE(join);
    // An encoded blank at the end is part of the link and makes it invalid, while the plain blanks
    // typed before it in the next attempt are trimmed. The form stays usable after the refusal.
    join->setValue(0, link + QStringLiteral("%20"));
    awaitTask(join->submitting());
    EXPECT_EQ(join->error(), QStringLiteral("Indiquez un code ou un lien d’invitation valide."));
    join->setValue(0, QStringLiteral("  ") + link);
    awaitTask(join->submitting());
    ASSERT_TRUE(settled(readerPanel));
    EXPECT_EQ(readerPanel.title(), QStringLiteral("Terminale"));
    EXPECT_FALSE(readerPanel.canWrite());
    EXPECT_FALSE(readerPanel.isOwner());
    EXPECT_FALSE(readerPanel.canReorder());

    // The reader reviews the card topic: "Connue" on the last card not yet known ends on all known.
    readerPanel.review(cellTopic.value(QStringLiteral("id")).toLongLong());
    auto* review = readerView.last<StudyReviewState>(QStringLiteral("review"));
    ASSERT_TRUE(review);
    ASSERT_TRUE(review->progressAvailable());
    EXPECT_EQ(review->question(), QStringLiteral("Organite de la respiration"));
    // marking() is awaited up to the server's reply. The known card then leaves the session, so
    // the second question comes up without a call to next().
    awaitTask(review->marking(true));
    EXPECT_EQ(review->error(), QString());
    EXPECT_EQ(review->knownCount(), 1);
    EXPECT_EQ(review->question(), QStringLiteral("Support de l’information génétique"));
    awaitTask(review->marking(true));
    EXPECT_EQ(review->phase(), QStringLiteral("allKnown"));
    // The panel keeps the returned progress for the next review of the topic.
    review->markGone();
    readerPanel.review(cellTopic.value(QStringLiteral("id")).toLongLong());
    ASSERT_TRUE(readerView.last<StudyReviewState>(QStringLiteral("review")));
    // Nothing is awaited since the dialog was reopened, so this phase can only come from progress
    // the panel already held.
    EXPECT_EQ(readerView.last<StudyReviewState>(QStringLiteral("review"))->phase(), QStringLiteral("allKnown"));

    // Members: the owner's line is "Créateur" without a choice; the owner makes the reader a writer.
    panel.refresh();
    // The owner's class was last loaded before the reader joined. Without this finished reload the
    // member list would lack the second row.
    ASSERT_TRUE(settled(panel));
    panel.members();
    auto* members = view.last<StudyMembersState>(QStringLiteral("members"));
    ASSERT_TRUE(members);
    // A snapshot of the rows: after the role changes, members() has to be called again to see the
    // new value.
    const QVariantList rows = members->members();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].toMap().value(QStringLiteral("editable")).toBool());
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Créateur"));
    EXPECT_TRUE(rows[1].toMap().value(QStringLiteral("editable")).toBool());
    awaitTask(members->changingRole(readerId, QStringLiteral("write")));
    EXPECT_EQ(members->members().at(1).toMap().value(QStringLiteral("role")).toString(), QStringLiteral("write"));
    // This panel was loaded with the read role, so it needs a reload before canWrite() can reflect
    // the change made by the owner.
    readerPanel.refresh();
    ASSERT_TRUE(settled(readerPanel));
    EXPECT_TRUE(readerPanel.canWrite());
}

// --- against a scripted server

class StudyScripted : public testing::Test
{
protected:
    // The store is made for user 7, the id that a marking later sends as `expected_user_id`. Only
    // the store and the server address are set in `access`, so tests on this fixture should not
    // pick or open a PDF or copy text.
    void SetUp() override
    {
        client = server.makeClient();
        store = std::make_unique<StudyStore>(client->transport(), 7);
        access.store = [this] { return store.get(); };
        access.serverBase = [] { return QUrl(QStringLiteral("https://quorvane.example/")); };
    }
    FakeClock clock;
    // The server is constructed with the clock, so the clock has to be declared before it.
    qv::test::ScriptedServer server{clock};
    std::unique_ptr<ServerClient> client;
    std::unique_ptr<StudyStore> store;
    StudyAccess access;
};

// Builds the reply to a class request. Ordering is always offered, so whether canReorder() holds
// depends on the role and the number of subjects. For example, studyClass(3, "write") is "Classe
// 3" with no subjects.
Json studyClass(qint64 id, const char* role, Json subjects = Json::array())
{
    return Json{{"class", {{"id", id}, {"name", "Classe " + std::to_string(id)}, {"my_role", role},
                           {"subject_ordering_available", true}, {"subjects", subjects}}}};
}

// Follows one panel through a list with a malformed entry, a reply whose class is not an object,
// and two loads that overlap. The title shows at each step which class is really applied.
TEST_F(StudyScripted, AReplyWithoutAClassKeepsTheOldOneAndOnlyTheNewestLoadApplies)
{
    // Queued before the panel exists, because the panel loads its list as soon as it is made. The
    // bare number 1 is dropped, the id "4" is read as the number 4, and a class without a role is
    // labelled read-only.
    server.queue(QStringLiteral("study_classes"), qv::test::ScriptedServer::Reply::of(Json{{"classes", Json::array({1, Json{{"id", "4"}, {"name", "Maths"}}})}}));
    StudyPanelModel panel(access, nullptr);
    ASSERT_TRUE(settled(panel));
    auto* classes = static_cast<QAbstractItemModel*>(panel.classes());
    ASSERT_EQ(classes->rowCount(), 1);
    EXPECT_EQ(roleOf(classes, 0, "classId").toLongLong(), 4);
    EXPECT_EQ(roleOf(classes, 0, "roleLabel").toString(), QStringLiteral("Lecture seule"));

    const Json subjects = Json::array({{{"id", 1}, {"name", "A"}}, {{"id", 2}, {"name", "B"}}});
    server.queue(QStringLiteral("study_class"), qv::test::ScriptedServer::Reply::of(studyClass(1, "read", subjects)));
    panel.openClass(1);
    ASSERT_TRUE(settled(panel));
    // A reader: no editing, no reordering even with ordering offered and two subjects.
    EXPECT_EQ(panel.title(), QStringLiteral("Classe 1"));
    EXPECT_FALSE(panel.canWrite());
    EXPECT_FALSE(panel.canReorder());

    // Here "class" is a string, so the reply arrives but holds no class. The panel reports an
    // error and keeps showing class 1.
    server.queue(QStringLiteral("study_class"), qv::test::ScriptedServer::Reply::of(Json{{"class", "gone"}}));
    panel.refresh();
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel.error(), QStringLiteral("Action impossible. Réessayez sans quitter votre classe."));
    EXPECT_EQ(panel.title(), QStringLiteral("Classe 1"));

    server.setDefault(QStringLiteral("study_class"), qv::test::ScriptedServer::Reply::held());
    panel.openClass(2);
    panel.openClass(3);
    // Both requests must have reached the server before either is answered; otherwise the replies
    // would not overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(QStringLiteral("study_class")) == 2; }, 5000));
    // The first release answers the older request, for class 2, which the request for class 3 has
    // already replaced.
    ASSERT_TRUE(server.release(QStringLiteral("study_class"), studyClass(2, "owner")));
    // Lets the outdated reply be handled before the checks. Without this they could pass merely
    // because it had not arrived yet.
    server.settle();
    EXPECT_TRUE(panel.loading());
    EXPECT_EQ(panel.title(), QStringLiteral("Classe 1"));
    ASSERT_TRUE(server.release(QStringLiteral("study_class"), studyClass(3, "write")));
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel.title(), QStringLiteral("Classe 3"));
    EXPECT_EQ(panel.error(), QString());
}

// Topic id 10 exists in both classes here, so matching a late progress reply by topic id alone
// would put class 1's progress into class 2.
TEST_F(StudyScripted, AProgressReplyIsKeptOnlyWhileItsClassIsStillOpen)
{
    const Json cards = Json::array({{{"question", "Q1"}, {"answer", "R1"}}, {{"question", "Q2"}, {"answer", "R2"}}});
    // Card keys follow the order of the cards: "k1" belongs to Q1 and "k2" to Q2, which is why
    // marking the first card must send "k1".
    const Json progress = {{"available", true}, {"known_count", 0}, {"card_keys", {"k1", "k2"}}, {"known_keys", Json::array()}};
    const auto withTopic = [&](qint64 classId, bool withProgress) {
        Json topic = {{"id", 10}, {"title", "Cellule"}, {"kind", "cards"}, {"cards", cards}};
        if (withProgress)
            topic["progress"] = progress;
        return studyClass(classId, "read", Json::array({{{"id", 1}, {"name", "Bio"}, {"topics", {topic}}}}));
    };
    StudyPanelModel panel(access, nullptr);
    PanelView view(panel);
    ASSERT_TRUE(settled(panel));
    server.queue(QStringLiteral("study_class"), qv::test::ScriptedServer::Reply::of(withTopic(1, true)));
    panel.openClass(1);
    ASSERT_TRUE(settled(panel));
    panel.review(10);
    auto* review = view.last<StudyReviewState>(QStringLiteral("review"));
    ASSERT_TRUE(review);
    server.setDefault(QStringLiteral("study_card_progress"), qv::test::ScriptedServer::Reply::held());
    // Started without awaiting, since the held reply would keep an awaited marking from ever
    // finishing at this point.
    review->markKnown(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(QStringLiteral("study_card_progress")) == 1; }, 5000));
    const Json sent = server.calls().back().fields;
    EXPECT_EQ(sent["class_id"], 1);
    EXPECT_EQ(sent["topic_id"], 10);
    EXPECT_EQ(sent["card_key"], "k1");
    EXPECT_EQ(sent["known"], true);
    EXPECT_EQ(sent["expected_user_id"], 7);

    // Another class with a topic of the same id opens before the reply comes.
    server.queue(QStringLiteral("study_class"), qv::test::ScriptedServer::Reply::of(withTopic(2, false)));
    panel.openClass(2);
    ASSERT_TRUE(settled(panel));
    // The late reply differs from the first progress by one known card, so its effect can be told
    // apart in the dialog and in the store.
    Json known = progress;
    known["known_count"] = 1;
    known["known_keys"] = {"k1"};
    ASSERT_TRUE(server.release(QStringLiteral("study_card_progress"), Json{{"progress", known}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->busy(); }, 5000));
    // The dialog still applies the reply to its own session, although its class is no longer the
    // open one.
    EXPECT_EQ(review->knownCount(), 1);
    // Class 2 was sent without any progress, so a "progress" field found here could only have come
    // from the reply meant for class 1.
    const Json topic = store->openClass()->at("subjects")[0]["topics"][0];
    EXPECT_FALSE(topic.contains("progress")) << topic.dump();
}

// Moves subjects until the order truly differs, then answers the save first with another class and
// then with the right one. Only the second reply may change the panel.
TEST_F(StudyScripted, TheOrderDialogSavesOnlyAChangedOrderAndItsOwnClass)
{
    const Json subjects = Json::array({{{"id", 1}, {"name", "A"}}, {{"id", 2}, {"name", "B"}}, {{"id", 3}, {"name", "C"}}});
    server.queue(QStringLiteral("study_class"), qv::test::ScriptedServer::Reply::of(studyClass(5, "write", subjects)));
    StudyPanelModel panel(access, nullptr);
    PanelView view(panel);
    ASSERT_TRUE(settled(panel));
    panel.openClass(5);
    ASSERT_TRUE(settled(panel));
    ASSERT_TRUE(panel.canReorder());
    panel.reorder();
    auto* order = view.waitFor<StudySubjectOrderState>(QStringLiteral("order"));
    ASSERT_TRUE(order);
    // From A, B, C this gives B, A, C. The next move brings back A, B, C, so there is nothing to
    // save, and move(2, 0) then gives C, A, B, sent as ids 3, 1, 2.
    order->move(0, 1);
    EXPECT_TRUE(order->canSave());
    order->move(1, 0);
    EXPECT_FALSE(order->canSave());
    order->move(2, 0);

    // The reply is well formed but describes class 6 while the dialog belongs to class 5. It
    // counts as unconfirmed, and the dialog stays open with its order for another try.
    server.queue(QStringLiteral("study_subject_reorder"), qv::test::ScriptedServer::Reply::of(studyClass(6, "write")));
    awaitTask(order->saving());
    EXPECT_EQ(order->error(), QStringLiteral("Le nouvel ordre n’a pas pu être confirmé. Réessayez."));
    EXPECT_TRUE(order->open());
    EXPECT_EQ(server.calls().back().fields["subject_ids"], Json::array({3, 1, 2}));

    const Json reordered = Json::array({{{"id", 3}, {"name", "C"}}, {{"id", 1}, {"name", "A"}}, {{"id", 2}, {"name", "B"}}});
    server.queue(QStringLiteral("study_subject_reorder"), qv::test::ScriptedServer::Reply::of(studyClass(5, "write", reordered)));
    awaitTask(order->saving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return roleOf(static_cast<QAbstractItemModel*>(panel.subjects()), 0, "subjectId").toLongLong() == 3; }, 5000));
    // The one request is the first opening of class 5: the new order comes from the save's own
    // reply, with no reload.
    EXPECT_EQ(server.count(QStringLiteral("study_class")), 1);
}

// --- the editors' and review's own rules

TEST(StudyTopicEditor, APdfIsChosenWithinItsSizeAndItsTokenIsChecked)
{
    QTemporaryDir dir;
    std::optional<QString> picked;
    std::vector<Json> sent;
    // Both tokens used in this test are 64 characters long, so this one is refused for its
    // characters and not for its length.
    Json uploadReply = {{"pdf_token", QString(64, QLatin1Char('A')).toStdString()}};
    // Class 3, subject 4 and no existing topic, followed by the upload, the file picker and the
    // save. The callbacks refer to the locals above, which are declared first so that they outlive
    // the editor.
    StudyTopicEditorState editor(
        3, 4, std::nullopt,
        [&](qint64, QString) -> QCoro::Task<Json> {
            Json reply = uploadReply;
            co_return reply;
        },
        [&]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> chosen = picked;
            co_return chosen;
        },
        [&](QString, Json fields) -> QCoro::Task<Json> {
            sent.push_back(fields);
            co_return Json::object();
        });
    editor.setKind(QStringLiteral("pdf"));
    editor.setTopicTitle(QStringLiteral("Cours"));
    // The limit is 20 × 1,048,576 = 20,971,520 bytes, inclusive; one byte more is refused, and so
    // is an empty file. The accepted size must stay last, because the submission below uses that
    // file.
    const struct {
        qint64 size;
        bool accepted;
    } sizes[] = {{0, false}, {20'971'521, false}, {20'971'520, true}};
    for (const auto& c : sizes) {
        // The file holds no PDF header, only its length, so this choice is decided by size alone.
        picked = writeFile(dir, QStringLiteral("c%1.pdf").arg(c.size), QByteArray(), c.size);
        awaitTask(editor.picking());
        EXPECT_EQ(editor.pickedFile() == *picked, c.accepted) << c.size;
        EXPECT_EQ(editor.error(), c.accepted ? QString() : QStringLiteral("Choisissez un PDF de 20 Mio maximum.")) << c.size;
    }
    // The upload answers, but its token is refused, so the save callback must not be reached.
    awaitTask(editor.submitting());
    EXPECT_EQ(editor.error(), QStringLiteral("Le document n’a pas pu être préparé."));
    EXPECT_TRUE(sent.empty());
    // The upload callback reads this variable on each call, so the second submission gets the new
    // token. The file chosen earlier is still there and need not be picked again.
    uploadReply = {{"pdf_token", QString(64, QLatin1Char('b')).toStdString()}};
    awaitTask(editor.submitting());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["pdf_token"], QString(64, QLatin1Char('b')).toStdString());
    EXPECT_EQ(sent[0]["kind"], "pdf");
    EXPECT_TRUE(editor.result());
}

// An existing topic is passed in, so submitting sends an update that reuses the stored token. The
// upload counter shows that no file was sent for a mere change of title.
TEST(StudyTopicEditor, AStoredPdfIsKeptWhenOnlyTheTitleChanges)
{
    std::vector<Json> sent;
    int uploads = 0;
    const Json topic = {{"id", 9}, {"title", "Cours"}, {"kind", "pdf"}, {"pdf_token", std::string(64, 'c')}, {"pdf_name", "c.pdf"}};
    StudyTopicEditorState editor(
        3, 4, topic, [&](qint64, QString) -> QCoro::Task<Json> { ++uploads; co_return Json::object(); },
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [&](QString action, Json fields) -> QCoro::Task<Json> {
            // The action is put among the fields so that one comparison checks both.
            fields["action"] = action.toStdString();
            sent.push_back(fields);
            co_return Json::object();
        });
    EXPECT_EQ(editor.documentName(), QStringLiteral("c.pdf"));
    editor.setTopicTitle(QStringLiteral("Cours 2"));
    awaitTask(editor.submitting());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(uploads, 0);
    // The whole object is compared, so a field sent in addition, such as the PDF's name, would
    // fail the test too.
    EXPECT_EQ(sent[0], (Json{{"class_id", 3}, {"subject_id", 4}, {"topic_id", 9}, {"title", "Cours 2"}, {"kind", "pdf"},
                             {"pdf_token", std::string(64, 'c')}, {"action", "study_topic_update"}}));
}

// A review over generated cards whose server is the replaceable `answer`. The state's callback
// keeps `this`, so a run must not be moved after construction. `answer` must be set before any
// marking, as calling an empty std::function throws.
struct ReviewRun
{
    std::vector<Json> cards;
    Json progress;
    std::function<Json(const QString&, bool)> answer;
    std::unique_ptr<StudyReviewState> state;

    ReviewRun(int count, Json startProgress)
    {
        // Numbering starts at 0: the first card is "Q0" with the answer "Réponse 0".
        for (int i = 0; i < count; ++i)
            cards.push_back({{"question", "Q" + std::to_string(i)}, {"answer", "Réponse " + std::to_string(i)}});
        progress = std::move(startProgress);
        state = std::make_unique<StudyReviewState>(QStringLiteral("T"), cards, progress,
                                                   [this](QString key, bool known) -> QCoro::Task<Json> {
                                                       // `answer` is looked up at each marking, so a test
                                                       // can change the reply between two of them. An
                                                       // exception it throws travels through the task like
                                                       // a refused request.
                                                       co_return answer(key, known);
                                                   });
    }
};

// Builds a progress object whose count is taken from the list of known keys, so the two cannot
// disagree. With keys a, b and a known, the count is 1.
Json knownOf(std::vector<std::string> keys, std::vector<std::string> known)
{
    return {{"available", true}, {"known_count", known.size()}, {"card_keys", keys}, {"known_keys", known}};
}

TEST(StudyReview, TheQuizScoresACardOnceAndFinishesOnTheScore)
{
    ReviewRun run(2, Json::object());
    StudyReviewState& review = *run.state;
    EXPECT_FALSE(review.progressAvailable());
    // The first argument chooses the quiz; the second asks for the known cards to be included as
    // well.
    review.restart(true, false);
    // Case and extra blanks do not matter, so this matches "Réponse 0". Accents do: "reponse 1" is
    // counted wrong below.
    review.setTyped(QStringLiteral("  RÉPONSE   0 "));
    review.check();
    review.check();   // Enter again
    EXPECT_TRUE(review.correct());
    EXPECT_EQ(review.score(), 1);
    // Once checked, the typed answer is locked until the next card, so this text is ignored.
    review.setTyped(QStringLiteral("autre"));
    EXPECT_EQ(review.typed(), QStringLiteral("  RÉPONSE   0 "));
    review.next();
    review.setTyped(QStringLiteral("reponse 1"));
    review.check();
    EXPECT_FALSE(review.correct());
    review.next();
    EXPECT_EQ(review.phase(), QStringLiteral("finished"));
    EXPECT_EQ(review.score(), 1);
    EXPECT_EQ(review.sessionTotal(), 2);
    // Switching mode restarts at the first card with no score.
    review.restart(false, false);
    EXPECT_EQ(review.position(), 0);
    EXPECT_EQ(review.score(), 0);
}

// Five cards but only four keys, so Q0 to Q3 can be marked and Q4 cannot. The test follows which
// card is on screen as known ones leave the session.
TEST(StudyReview, MarkingKeepsTheCardOnScreenAndLeavesKnownCardsOut)
{
    const std::vector<std::string> keys = {"a", "b", "c", "d"};
    ReviewRun run(5, knownOf(keys, {}));
    StudyReviewState& review = *run.state;
    review.next();
    review.next();
    ASSERT_EQ(review.question(), QStringLiteral("Q2"));
    // Marked known here, while "a" was marked known elsewhere: both leave, the next card takes the place.
    run.answer = [&](const QString& key, bool) { return knownOf(keys, {"a", key.toStdString()}); };
    // The reply makes Q0 and Q2 known, leaving Q1, Q3 and Q4. Q3 follows the marked card and now
    // has index 1, not 2, while the session's total stays at 5.
    awaitTask(review.marking(true));
    EXPECT_EQ(review.question(), QStringLiteral("Q3"));
    EXPECT_EQ(review.position(), 1);
    EXPECT_EQ(review.sessionTotal(), 5);
    // "À revoir" stays on the card; the fifth card has no key and marking it does nothing.
    run.answer = [&](const QString&, bool) { return knownOf(keys, {"a", "c"}); };
    awaitTask(review.marking(false));
    EXPECT_EQ(review.question(), QStringLiteral("Q3"));
    review.next();
    EXPECT_EQ(review.question(), QStringLiteral("Q4"));
    run.answer = [&](const QString&, bool) -> Json { ADD_FAILURE() << "no key, no marking"; return Json::object(); };
    awaitTask(review.marking(true));
    // A refused marking says so and changes nothing.
    review.restart(false, false);
    // The return type is written out because a lambda that only throws would be deduced as void
    // and would not fit `answer`. The restart left out the known Q0 and Q2, so Q1 is on screen and
    // must remain there.
    run.answer = [&](const QString&, bool) -> Json { throw std::runtime_error("refused"); };
    awaitTask(review.marking(true));
    EXPECT_EQ(review.error(), QStringLiteral("Progression non enregistrée. Réessayez."));
    EXPECT_EQ(review.question(), QStringLiteral("Q1"));
}

TEST(StudyReview, TheLastUnknownCardMarkedKnownEndsOnAllKnown)
{
    const std::vector<std::string> keys = {"a", "b"};
    ReviewRun run(2, knownOf(keys, {"a"}));
    StudyReviewState& review = *run.state;
    // "a" is known from the start, so the session holds only the card with key "b".
    EXPECT_EQ(review.sessionCount(), 1);
    run.answer = [&](const QString&, bool) { return knownOf(keys, {"a", "b"}); };
    awaitTask(review.marking(true));
    EXPECT_EQ(review.phase(), QStringLiteral("allKnown"));
    // Asking for known cards too brings both back, where a plain restart would leave them out.
    review.restart(false, true);
    EXPECT_EQ(review.phase(), QStringLiteral("card"));
    EXPECT_EQ(review.sessionCount(), 2);
}

// For each address the server might return, checks what the dialog shows and what copy() yields.
// The code stays available even where the link is left out.
TEST(StudyInvites, ALinkTheApplicationWouldNotOpenIsNeitherShownNorCopied)
{
    const std::string code(64, 'e');
    const struct {
        Json url;
        bool linkShown;
    } cases[] = {
        {Json("https://invite.quorvane.example/study/" + code), true},
        {Json("https://evil.example/study/" + code), false},
        {Json("javascript:alert(1)"), false},
        {Json(), false},
    };
    for (const auto& c : cases) {
        QString copied;
        std::vector<QString> actions;
        // The one invitation given has a revocation time and an expiry that is not a date; the
        // list below leaves it out.
        StudyInviteState invites(
            5, Json{{"invites", {{{"id", 1}, {"expires_at", "x"}, {"revoked_at", "y"}}}}}, QUrl(QStringLiteral("https://quorvane.example/")),
            [&](QString action, Json fields) -> QCoro::Task<Json> {
                actions.push_back(action);
                if (action == QLatin1String("study_invite_create")) {
                    // 168 hours are seven days.
                    EXPECT_EQ(fields["expires_hours"], 168);
                }
                Json reply = {{"invite_code", code}, {"invite_id", 8}, {"expires_at", "2026-12-23"}};
                // A null case leaves the field out of the reply altogether, which tests a missing
                // address and not one sent as null.
                if (!c.url.is_null())
                    reply["invite_url"] = c.url;
                co_return reply;
            },
            [&](const QString& text) { copied = text; });
        EXPECT_TRUE(invites.invites().isEmpty());
        awaitTask(invites.creating());
        EXPECT_EQ(!invites.link().isEmpty(), c.linkShown) << c.url.dump();
        EXPECT_EQ(invites.code(), QString::fromStdString(code));
        invites.copy();
        // Without a link to show, copy() falls back to the bare code, so there is still something
        // to pass on.
        EXPECT_EQ(copied, c.linkShown ? invites.link() : invites.code());
        // 8 is the `invite_id` from the creation reply. Revoking that invitation also removes its
        // code from the dialog.
        awaitTask(invites.revoking(8));
        EXPECT_EQ(invites.code(), QString());
        EXPECT_TRUE(invites.changedSomething());
    }
}

} // namespace
} // namespace qv::study
