/*
 * Checks the home page model and the plain functions behind it against fakes for the session, the
 * clock and the frames, then follows a study document from download to launcher. The table tests
 * call functions directly and need no setup. The HomePage tests change the fake session or call
 * the model, run the waiting callbacks with frames.next() where an effect is put off to a later
 * frame, and then read both the model and what the session recorded. Notices end when a test
 * advances the clock. The PDF tests replace each outside step with a lambda that notes what it was
 * given.
 */
#include "fake_shell_session.h"
#include "navigator_fixture.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include "core/fake_clock.h"
#include "services/preferences/study_mode_service.h"
#include "ui/shell/home_look.h"
#include "ui/shell/home_page_model.h"
#include "ui/shell/study_pdf.h"

#include <gtest/gtest.h>

using namespace qv::shell;

namespace {

// A bare invitation code of 64 characters. openStudyInvite takes it alone or after the study link
// prefix, while a text such as "not a code" leaves the section as it was.
const QString kCode = QString(64, QLatin1Char('a'));

TEST(HomeLook, PresenceTablesReadStatusesExactly)
{
    struct Case {
        const char* status;
        QRgb colour;
        const char* label;
        const char* icon;
    };
    const Case cases[] = {
        {"online", 0xFF70E5A1, "En ligne", "presence-online"},
        {"focus", 0xFFB59BFF, "Concentré", "presence-focus"},
        {"away", 0xFFF4BD61, "Absent", "presence-away"},
        {"dnd", 0xFFF17777, "Ne pas déranger", "presence-dnd"},
        {"invisible", 0xFF70798B, "Invisible", "presence-hidden"},
        {"offline", 0xFF70798B, "Hors ligne", "presence-hidden"},
        // Unknown and differently cased statuses read as online.
        {"Away", 0xFF70E5A1, "En ligne", "presence-online"},
        {"", 0xFF70E5A1, "En ligne", "presence-online"},
    };
    for (const Case& c : cases) {
        const QString status = QString::fromUtf8(c.status);
        // rgba() includes the alpha byte, so the leading FF in the table demands an opaque colour.
        EXPECT_EQ(presenceColor(status).rgba(), c.colour) << c.status;
        EXPECT_EQ(presenceLabel(status), QString::fromUtf8(c.label)) << c.status;
        EXPECT_EQ(presenceIcon(status), QString::fromUtf8(c.icon)) << c.status;
    }
    // "offline" has a colour and a label but is not offered as a choice; the page reports it after
    // sign-out.
    EXPECT_EQ(presenceChoices(), (QStringList{"online", "focus", "away", "dnd", "invisible"}));
}

TEST(HomeLook, InitialsTakeWholeCharactersOfTheFirstTwoWords)
{
    // Runs of spaces, tabs and newlines separate words, and words after the second are ignored: "
    // jeanne   du pont " gives J and D, in upper case. One word gives one letter, and blank text
    // gives an empty string.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  jeanne   du pont "), QStringLiteral("JD")},
        {QStringLiteral("émile"), QStringLiteral("É")},
        {QStringLiteral(""), QString()},
        {QStringLiteral(" \t "), QString()},
        // A name starting with an emoji keeps the whole character, not half of its surrogate pair.
        {QStringLiteral("\U0001F600 smile"), QStringLiteral("\U0001F600S")},
        {QStringLiteral("a\nb c"), QStringLiteral("AB")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(initials(name), expected) << qPrintable(name);
}

TEST(HomeLook, ProfileColoursKeepTheLow24BitsOrFallBack)
{
    // The text is read as one hexadecimal number once a single '#' is dropped, wherever it stands,
    // and the alpha is FF whatever was written. So "#fff" is 0x000FFF and not white, "#11223344"
    // loses its top byte 11, and "##fff" still holds a '#', cannot be read and gives the fallback
    // FFAAB7FF, as a negative number does.
    const std::pair<const char*, QRgb> cases[] = {
        {"#7c8cff", 0xFF7C8CFF}, {"7c8cff", 0xFF7C8CFF}, {"#fff", 0xFF000FFF},
        {"#11223344", 0xFF223344}, {"7c#8cff", 0xFF7C8CFF}, {"", 0xFFAAB7FF},
        {"#zzzzzz", 0xFFAAB7FF}, {"#-12", 0xFFAAB7FF}, {"##fff", 0xFFAAB7FF},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(hexColor(QString::fromLatin1(text)).rgba(), expected) << text;
}

TEST(HomeLook, AvatarDecodeSizeAndRing)
{
    // The result is the size times the pixel ratio, held between 32 and 512: 31 × 1.5 = 46.5
    // becomes 47, 10 is raised to 32, and 400 × 2 = 800 is cut to 512.
    EXPECT_EQ(avatarDecodeSize(31, 1.5), 47);
    EXPECT_EQ(avatarDecodeSize(10, 1), 32);
    EXPECT_EQ(avatarDecodeSize(400, 2), 512);
    EXPECT_EQ(avatarDecodeSize(40, 1.25), 50);
    EXPECT_EQ(presenceRingWidth(34), 1.5);
    EXPECT_EQ(presenceRingWidth(36), 2.0);
    EXPECT_EQ(presenceRingWidth(40), 2.0);
}

TEST(HomeLook, SectionOrderAndNarrowRules)
{
    // Section numbers are identities, not positions: study is number 6 but stands before 5 when it
    // is on, so a number must not be used as an index into this list.
    EXPECT_EQ(homeSectionOrder(false), (std::vector<int>{0, 1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(homeSectionOrder(true), (std::vector<int>{0, 1, 2, 3, 4, 6, 5, 7}));
    EXPECT_EQ(homeSectionLabel(0, true), "Serveurs");
    EXPECT_EQ(homeSectionLabel(0, false), "Discussions");
    EXPECT_EQ(homeBottomLabel(1, false), "Messages");
    // 780 is the first width that no longer counts as narrow.
    EXPECT_TRUE(isNarrowWidth(779));
    EXPECT_FALSE(isNarrowWidth(780));
    EXPECT_EQ(chatPaneWidth(false), 272);
    EXPECT_EQ(chatPaneWidth(true), 334);
}

// Signs in one account and builds a new model for each test. Members are destroyed in reverse
// order, so `home` goes first, while the session, study service and clock it was given still
// exist; keep it declared last. In the same way `support` needs `folder` before it.
class HomePage : public ::testing::Test {
public:
    qv::test::TempAppFolder folder;
    qv::prefs::FixedFolder support{folder.path()};
    qv::FakeClock clock;
    StudyModeService study{support, clock};
    qv::test::FakeShellSession session;
    qv::test::ManualFrames frames;
    std::unique_ptr<HomePageModel> home;

    void SetUp() override
    {
        session.signIn(4, QStringLiteral("Camille"));
        home = std::make_unique<HomePageModel>(&session, &study, frames.scheduler(), clock);
        // Runs what the model scheduled while it was built, so that each test starts from a
        // settled page.
        frames.next();
    }
    // A failed ASSERT in here returns from this helper alone; the calling test goes on.
    void enableStudy()
    {
        awaitTask(study.setEnabled(true));
        ASSERT_TRUE(home->studyEnabled());
    }
};

TEST_F(HomePage, FreshHomeShowsTheFirstSectionAndStudyOnlyWhileOn)
{
    EXPECT_EQ(home->section(), 0);
    EXPECT_EQ(home->title(), "Discussions");
    // No signal follows this change, yet the next title() shows it: the title is worked out when
    // it is asked for.
    session.workspace = true;
    EXPECT_EQ(home->title(), "Serveurs");
    EXPECT_EQ(study.account(), std::optional<qint64>(4));

    home->selectSection(6);
    EXPECT_EQ(home->section(), 0);
    EXPECT_EQ(home->sections().size(), 7);
    EXPECT_TRUE(home->bottomLabelShown(2));

    enableStudy();
    EXPECT_EQ(home->sections().size(), 8);
    home->selectSection(6);
    EXPECT_EQ(home->section(), 6);
    // With eight destinations only the selected one has its label.
    EXPECT_FALSE(home->bottomLabelShown(2));
    EXPECT_TRUE(home->bottomLabelShown(6));

    awaitTask(study.setEnabled(false));
    EXPECT_EQ(home->section(), 0);
    // This counts the whole test: the refused selection of 6, the accepted one and the forced
    // return to 0 together ask for exactly one overview.
    EXPECT_EQ(session.overviews, 1);
}

TEST_F(HomePage, RoomSelectionsBringTheirSection)
{
    home->selectSection(3);
    session.select(12, QStringLiteral("private"));
    EXPECT_EQ(home->section(), 1);
    EXPECT_TRUE(home->privateConversationShown());
    EXPECT_TRUE(home->drawerAvailable());
    // After a selection the test runs a frame before it looks at what the session was told; the
    // return to the private-messages page below is reported at once.
    frames.next();
    EXPECT_EQ(session.messageViewVisible, std::optional<bool>(true));

    // Another change without a new selection keeps the conversation.
    emit session.changed();
    EXPECT_TRUE(home->privateConversationShown());

    // "Messages privés" again returns to the private-messages page.
    home->selectSection(1);
    EXPECT_FALSE(home->privateConversationShown());
    EXPECT_FALSE(home->drawerAvailable());
    EXPECT_EQ(session.messageViewVisible, std::optional<bool>(false));

    // The third argument makes the room a forum, which changes the area and gives a key built from
    // the room id.
    session.select(30, QStringLiteral("public"), true);
    EXPECT_EQ(home->section(), 0);
    EXPECT_EQ(home->roomArea(), "forum");
    EXPECT_EQ(home->forumKey(), "forum-30");

    // A private room still open on section 0 (before the overview) asks for a room instead.
    session.room = ShellSession::OpenRoom{12, QStringLiteral("private"), false};
    // Writing the room directly is not a selection, so the page does not follow it to section 1 as
    // it does after select().
    emit session.changed();
    EXPECT_EQ(home->roomArea(), "select");

    // Section 0 leaves a private conversation through the overview.
    session.select(12, QStringLiteral("private"));
    EXPECT_EQ(home->section(), 1);
    home->selectSection(0);
    EXPECT_EQ(session.overviews, 1);
    EXPECT_FALSE(session.room.has_value());
    // With no room at all the area is "conversation"; "select" was the answer to a private room
    // held open on section 0.
    EXPECT_EQ(home->roomArea(), "conversation");
}

TEST_F(HomePage, TheOpenRoomsPictureGoesOnlyThroughTheImageProvider)
{
    EXPECT_TRUE(home->conversation().isEmpty());
    QStringList asked;
    // Notes each path and returns a URL that contains it, so the test can tell both that the model
    // asked and that it used the answer.
    home->setAvatarSource([&asked](const QString& path) {
        asked << path;
        return QUrl(QStringLiteral("image://qvmedia/p/1/") + path);
    });
    session.look = ShellSession::RoomLook{QStringLiteral("noah"), QStringLiteral("#f17777"), QStringLiteral("dnd"),
                                          QStringLiteral("uploads/chat/a.png")};
    session.select(12, QStringLiteral("private"));
    QVariantMap face = home->conversation();
    EXPECT_EQ(face.value(QStringLiteral("name")).toString(), "noah");
    EXPECT_EQ(face.value(QStringLiteral("presenceStatus")).toString(), "dnd");
    EXPECT_EQ(face.value(QStringLiteral("avatarSource")).toUrl(), QUrl(QStringLiteral("image://qvmedia/p/1/uploads/chat/a.png")));
    // Building the map once asks for the picture once, with the path just as the session gave it.
    EXPECT_EQ(asked, QStringList{QStringLiteral("uploads/chat/a.png")});

    // No picture, or an empty path: the initials stay, and the provider is not asked.
    for (const std::optional<QString>& path : {std::optional<QString>(), std::optional<QString>(QString())}) {
        session.look->avatarPath = path;
        emit session.changed();
        EXPECT_TRUE(home->conversation().value(QStringLiteral("avatarSource")).toUrl().isEmpty());
    }
    // Still the single request made for the real picture; the two rounds above added none.
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(HomePage, MessageListCountsAsHiddenElsewhereAndUnderDialogs)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool visible;
    };
    // The cases run in this order on one page, and each inherits the state left by the one before.
    // The second leaves the room that the first opened, and the last keeps its dialog open for the
    // check after the loop, so reordering them changes what is tested.
    const Case cases[] = {
        {"section 0, public room", [&] { session.select(5, QStringLiteral("public")); }, true},
        {"another section", [&] { home->selectSection(4); }, false},
        {"section 0 with a private room open",
         [&] {
             session.select(5, QStringLiteral("public"));
             session.room = ShellSession::OpenRoom{9, QStringLiteral("private"), false};
             emit session.changed();
         },
         false},
        {"context dialog open",
         [&] {
             session.select(5, QStringLiteral("public"));
             home->contextDialogOpened();
         },
         false},
    };
    for (const Case& c : cases) {
        c.arrange();
        frames.next();
        EXPECT_EQ(home->messageListVisible(), c.visible) << c.what;
        EXPECT_EQ(session.messageViewVisible, std::optional<bool>(c.visible)) << c.what;
    }
    // Closing the dialog brings back the public room of the last case, and the session hears of it
    // without another frame.
    home->contextDialogClosed();
    EXPECT_EQ(session.messageViewVisible, std::optional<bool>(true));
    // The model must report the list as hidden when it is destroyed, or the session would go on
    // counting messages as seen on a page that is gone.
    home.reset();
    EXPECT_EQ(session.messageViewVisible, std::optional<bool>(false));
}

TEST_F(HomePage, AnotherAccountClearsTheInvitationAndLeavesStudy)
{
    enableStudy();
    // The link form must leave the same bare code pending as the code given alone.
    awaitTask(home->openStudyInvite(QStringLiteral("quorvane://study/") + kCode));
    EXPECT_EQ(home->section(), 6);
    EXPECT_EQ(home->pendingStudyInvite(), kCode);

    session.signIn(8, QStringLiteral("Noah"));
    EXPECT_EQ(home->section(), 0);
    EXPECT_EQ(home->pendingStudyInvite(), "");
    // The old account leaves the study service at once and the new one arrives with the next
    // frame, so in between study has no account rather than the wrong one.
    EXPECT_FALSE(study.account().has_value());
    frames.next();
    EXPECT_EQ(study.account(), std::optional<qint64>(8));
}

TEST_F(HomePage, StudyInvitationTurnsStudyOnAndIsHandedOnce)
{
    awaitTask(home->openStudyInvite(QStringLiteral("not a code")));
    EXPECT_EQ(home->section(), 0);

    awaitTask(home->openStudyInvite(kCode));
    EXPECT_TRUE(study.enabled());
    EXPECT_EQ(home->section(), 6);
    // An acknowledgement clears the pending code only when it names that code, so one meant for
    // another invitation cannot drop it.
    home->studyInviteHandled(QStringLiteral("other"));
    EXPECT_EQ(home->pendingStudyInvite(), kCode);
    home->studyInviteHandled(kCode);
    EXPECT_EQ(home->pendingStudyInvite(), "");
    // Leaving for another section drops a pending invitation.
    awaitTask(home->openStudyInvite(kCode));
    home->selectSection(2);
    EXPECT_EQ(home->pendingStudyInvite(), "");
}

TEST_F(HomePage, PresenceRefusalShowsTheServerMessageForFourSeconds)
{
    EXPECT_EQ(home->presenceStatus(), "online");
    session.presence = QStringLiteral("busy-ish");
    EXPECT_EQ(presenceLabel(home->presenceStatus()), "En ligne");

    awaitTask(home->changePresence(QStringLiteral("dnd")));
    EXPECT_EQ(home->presenceStatus(), "dnd");

    // The notice must carry the exception's own text, and the status must stay at "dnd", the last
    // accepted value, not the "away" just asked for.
    session.presenceRefusal = QvApiException(QStringLiteral("Statut refusé."), 422);
    awaitTask(home->changePresence(QStringLiteral("away")));
    EXPECT_EQ(home->presenceStatus(), "dnd");
    EXPECT_EQ(home->notice(), "Statut refusé.");
    // The notice lasts exactly 4000 ms: it is still there at 3999 and gone one millisecond later.
    clock.advance(3999);
    EXPECT_EQ(home->notice(), "Statut refusé.");
    clock.advance(1);
    EXPECT_EQ(home->notice(), "");

    session.signOut();
    EXPECT_EQ(home->presenceStatus(), "offline");
}

TEST_F(HomePage, CallWindowReplacesTheDockAndAFailureIsShown)
{
    session.inCall = true;
    // The dock is collapsed first so that the later check has something to undo: closing the call
    // window must expand it.
    home->toggleCallDock();
    EXPECT_TRUE(home->callDockCollapsed());
    awaitTask(home->callPopout(true));
    EXPECT_TRUE(home->callWindowOpen());
    awaitTask(home->callPopout(false));
    EXPECT_FALSE(home->callWindowOpen());
    // "Réintégrer l’appel" expands the dock again.
    EXPECT_FALSE(home->callDockCollapsed());

    session.callWindowFails = true;
    awaitTask(home->callPopout(true));
    EXPECT_EQ(home->notice(), HomePageModel::callWindowFailedMessage);
    clock.advance(HomePageModel::noticeMs);
    EXPECT_EQ(home->notice(), "");
}

} // namespace

namespace {

// What one run let out: the files given to the launcher, and the name and title given to the save
// step.
struct PdfRun {
    QStringList launched;
    QString proposedName;
    QString title;
};

// Runs openStudyPdf to its end with the given bytes and save result; a `savedAs` without a value
// means nothing was saved. The steps write into `run` by reference, and a coroutine lambda's
// captures live in the lambda, not in the coroutine's frame, so awaitTask has to finish before
// `run` and `steps` go out of scope.
PdfRun runStudyPdf(QString name, QByteArray bytes, std::optional<QString> savedAs)
{
    PdfRun run;
    StudyPdfSteps steps;
    steps.download = [bytes](QString, qint64 limit) -> QCoro::Task<QByteArray> {
        // 20971520 is 20 × 1024 × 1024 bytes, the limit openStudyPdf must hand to the download.
        EXPECT_EQ(limit, 20971520);
        co_return bytes;
    };
    steps.save = [&run, savedAs](QByteArray, QString title, QString fileName) -> QCoro::Task<std::optional<QString>> {
        run.title = title;
        run.proposedName = fileName;
        co_return savedAs;
    };
    steps.launch = [&run](const QUrl& url) { run.launched << url.toLocalFile(); };
    steps.current = [] { return true; };
    awaitTask(openStudyPdf(steps, QStringLiteral("uploads/study/a.pdf"), name));
    return run;
}

TEST(StudyPdf, OnlyASavedRealPdfReachesTheLauncher)
{
    const QByteArray pdf = "%PDF-1.7\n...";
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> saved;
        const char* proposed;
        bool launched;
    };
    // A launch needs both PDF content and a saved file with a PDF suffix. The bytes starting with
    // "MZ" still reach the save step, which is why the title and proposed name are checked in
    // every case, but they never reach the launcher.
    const Case cases[] = {
        {"Cours 1", pdf, QStringLiteral("/tmp/Cours 1.pdf"), "Cours 1.pdf", true},
        // The suffix test of the proposed name is case-sensitive; the saved file's is not.
        {"Cours.PDF", pdf, QStringLiteral("/tmp/Cours.PDF"), "Cours.PDF.pdf", true},
        {"Cours", pdf, QStringLiteral("/tmp/Cours.exe"), "Cours.pdf", false},
        {"Cours", "MZ\x90\x00", QStringLiteral("/tmp/Cours.pdf"), "Cours.pdf", false},
        {"Cours", pdf, std::nullopt, "Cours.pdf", false},
    };
    for (const Case& c : cases) {
        const PdfRun run = runStudyPdf(QString::fromUtf8(c.name), c.bytes, c.saved);
        EXPECT_EQ(run.proposedName, QString::fromUtf8(c.proposed)) << c.name;
        EXPECT_EQ(run.title, "Enregistrer le PDF de la classe");
        EXPECT_EQ(run.launched.size(), c.launched ? 1 : 0) << c.name;
    }
}

// The proposed name is made safe and always ends in ".pdf", whatever the server named the document.
TEST(StudyPdf, TheProposedNameIsSafeAndEndsInPdf)
{
    // Separators and unprintable characters each become '_', and dots at the start are dropped:
    // "../../etc/passwd" turns into ".._.._etc_passwd" and then "_.._etc_passwd". If nothing
    // usable is left, a fixed name is used. CON is a reserved device name on Windows, so it gets a
    // '_'. Trailing dots and spaces go before the suffix test, so "cours.pdf. " gains no second
    // ".pdf". U+202E reverses the display of the text after it and could disguise the real ending.
    const std::pair<const char*, const char*> cases[] = {
        {"..", "telechargement-quorvane.pdf"},
        {"   ", "telechargement-quorvane.pdf"},
        {"../../etc/passwd", "_.._etc_passwd.pdf"},
        {"C:\\Windows\\cours", "C__Windows_cours.pdf"},
        {"CON", "CON_.pdf"},
        {"cours.pdf. ", "cours.pdf"},
        {"fiche\x01\u202Efdp.exe", "fiche__fdp.exe.pdf"},
    };
    for (const auto& [name, proposed] : cases)
        EXPECT_EQ(studyPdfFileName(QString::fromUtf8(name)), QString::fromUtf8(proposed)) << name;
}

} // namespace
