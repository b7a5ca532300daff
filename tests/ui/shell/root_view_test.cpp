/*
 * Drives a RootViewModel through a fake session, a fake update environment and a host restart
 * whose answer the test picks, with release notes kept in a temporary folder. A test changes a
 * field of a fake, emits its signal where the model has to be told, then reads the page, palette,
 * dialog or notice. Work that the model puts off until after a frame waits in `frames`, so a test
 * calls nextFrame() before it looks for the release notes dialog. Tests without the fixture check
 * the composed texts and the update banner on their own.
 */
#include "fake_shell_session.h"
#include "fake_update_service.h"
#include "notes_fixture.h"
#include "navigator_fixture.h"
#include "support/await_task.h"

#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "services/preferences/personal_theme_service.h"
#include "services/preferences/preference_file.h"
#include "services/release_notes/release_notes_service.h"
#include "support/temp_app_folder.h"
#include "ui/foundation/qv_palette.h"
#include "ui/shell/app_update_notice_model.h"
#include "ui/shell/discord_confirmation.h"
#include "ui/shell/root_view_model.h"
#include "ui/shell/startup_page_model.h"

#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::shell;

namespace {

// Gives the model a value-initialised set of services, so the sign-in page can exist without
// anything behind it. The model gets this function's address.
SignInServices noSignIn(ShellSession&)
{
    return {};
}

// The order of the members matters, as they are destroyed in reverse. `root` comes after the
// session, the update service, the notes and the frames it is given, so it goes before them.
// `support` needs the path of `folder`, and `main` needs `window`.
class RootView : public ::testing::Test {
public:
    qv::FakeClock clock;
    qv::test::TempAppFolder folder;
    qv::prefs::FixedFolder support{folder.path()};
    ReleaseNotesService notes{qv::test::kNotesServer, qv::test::releaseNotesDependencies(support, clock)};
    qv::test::FakeShellSession session;
    StagedUpdateService update{qv::test::fakeUpdateEnvironment(clock)};
    qv::test::ManualFrames frames;
    // Counts calls to the host, including those that end in an exception.
    int hostRestarts = 0;
    // What the host answers at the next restart. Empty makes the restart throw instead, which is a
    // different case from `unavailable`.
    std::optional<HostRestartOutcome> hostAnswer = HostRestartOutcome::restarted;
    std::unique_ptr<RootViewModel> root;
    QQuickWindow window;
    qv::test::NavigatorFixture main{window};

    void SetUp() override { make(nullptr); }
    // Builds the model and wires it as the application would. A test that needs call controls
    // calls it a second time, after SetUp() has passed null. The new model is then complete before
    // the assignment destroys the first.
    void make(ShellCallControls* calls)
    {
        // The closure is a coroutine that reads its captures through itself. It has no suspension
        // before its end, so it has finished with them by the time the call returns. An exception
        // thrown inside is kept in the task and comes out where the task is awaited.
        HostRestart restart = [this]() -> QCoro::Task<HostRestartOutcome> {
            ++hostRestarts;
            if (!hostAnswer) {
                throw std::runtime_error("host failed");
            }
            co_return *hostAnswer;
        };
        root = std::make_unique<RootViewModel>(&session, &update, &notes, restart, calls, &noSignIn);
        // Set before the window and the navigator are attached, because attaching can schedule the
        // release notes check. That check has to land in `frames`, where the test decides when it
        // runs.
        root->setFrameScheduler(frames.scheduler());
        root->attachWindow(&window);
        root->attachNavigator(main.navigator);
    }
    // Runs the pending after-frame callbacks and lets what they started settle.
    void nextFrame() { frames.next(); }
    QString notice() const { return main.navigator->notice(); }
};

// Uses shellChanged as the measure of a rebuild. Pages are also compared by pointer, since an
// unchanged page name alone would not show that the page object had been kept.
TEST_F(RootView, RebuildsOnlyWhenPhaseUserOrThemeChange)
{
    QSignalSpy shell(root.get(), &RootViewModel::shellChanged);
    EXPECT_EQ(root->page(), "auth");
    QObject* firstAuth = root->authPage();
    // The saved resource-saving preference is loaded once, when the view is set up; rebuilds do not load it again.
    EXPECT_EQ(session.resourceSavingLoads, 1);
    emit session.changed(); // lists, messages, errors: same record
    EXPECT_EQ(shell.size(), 0);
    EXPECT_EQ(root->authPage(), firstAuth);

    session.signIn(4, "Camille", QStringLiteral("ocean"));
    EXPECT_EQ(root->page(), "home");
    EXPECT_EQ(root->themeName(), "ocean");
    session.theme = QStringLiteral("forest");
    emit session.changed();
    EXPECT_EQ(root->themeName(), "forest");
    session.name = "Camille D.";
    emit session.changed();
    // Three changes were reported since the spy began, but two rebuilds are expected: the sign-in
    // and the new theme. A new name for the same member, id 4, is no rebuild, yet userName()
    // already returns it.
    EXPECT_EQ(shell.size(), 2);
    EXPECT_EQ(root->shellRevision(), 2);
    EXPECT_EQ(root->userName(), "Camille D.");

    // One phase gives two pages here. `deleting` takes precedence over `starting`, so the page is
    // "deletion" until the flag is cleared, and then "startup".
    session.phaseValue = ShellPhase::starting;
    session.deleting = true;
    emit session.changed();
    EXPECT_EQ(root->page(), "deletion");
    session.deleting = false;
    emit session.changed();
    EXPECT_EQ(root->page(), "startup");
    session.signOut();
    EXPECT_EQ(root->page(), "auth");
    EXPECT_NE(root->authPage(), firstAuth); // a fresh card after signing out again

    // Frame changes are counted apart from rebuilds. The session has already emitted changed()
    // several times, yet one signal from the added source brings the frame revision to 1, not
    // higher.
    QSignalSpy frame(root.get(), &RootViewModel::frameChanged);
    qv::test::FakeShellSession otherSource; // any object with changed()
    root->addFrameSource(&otherSource);
    emit otherSource.changed();
    EXPECT_EQ(frame.size(), 1);
    EXPECT_EQ(root->frameRevision(), 1);
    EXPECT_EQ(session.resourceSavingLoads, 1);
}

TEST_F(RootView, PaletteFollowsTheMemberThemeUnlessThePersonalThemeIsOn)
{
    // palette() returns a QVariant, so the palette has to be unpacked before its name can be read.
    const auto paletteName = [this] { return root->palette().value<QvPalette>().name(); };
    QSignalSpy palette(root.get(), &RootViewModel::paletteChanged);
    session.signIn(4, "Camille", QStringLiteral("ivory"));
    EXPECT_EQ(paletteName(), "ivory");
    EXPECT_GE(palette.size(), 1);

    // These three locals hide the fixture's members of the same names. The personal theme
    // therefore has its own folder and clock, apart from those of the release notes.
    qv::test::TempAppFolder folder;
    qv::prefs::FixedFolder support(folder.path());
    qv::FakeClock clock;
    PersonalThemeService personal(support, clock);
    root->setPersonalTheme(&personal);
    const QvCustomTheme mine(QStringLiteral("midnight"),
                             {{"background", "#102030"}, {"rail", "#0e1017"}, {"sidebar", "#11141c"},
                              {"panel", "#151923"}, {"raised", "#1b202c"}, {"text", "#f4f6fb"},
                              {"muted", "#9099aa"}, {"accent", "#aab7ff"}});
    awaitTask(personal.setTheme(mine));
    ASSERT_TRUE(personal.enabled());
    const QvPalette custom = root->palette().value<QvPalette>();
    EXPECT_EQ(custom.background(), QColor("#102030"));
    // The member's theme changes underneath the personal one. The background stays #102030 for
    // now, but the change is not lost: once the personal theme is turned off, the palette is
    // "ocean" and not the earlier "ivory".
    session.theme = QStringLiteral("ocean");
    emit session.changed();
    EXPECT_EQ(root->palette().value<QvPalette>().background(), QColor("#102030"));
    awaitTask(personal.setEnabled(false));
    EXPECT_EQ(paletteName(), "ocean");
}

// The order of the sentence does not come from the order of the list: phone is named first, then
// address, then e-mail. So {"address", "email", "phone"} still starts with the telephone number.
TEST(KestriveText, NamesTheKindsInTheirFixedOrder)
{
    const QString tail = ". Tous les membres autorisés dans ce salon pourront les lire. Voulez-vous envoyer ce message ?";
    struct Case {
        QStringList kinds;
        QString found;
    };
    // The last two rows fall back to the general wording. "iban" has no wording of its own and
    // "Phone" does not match "phone", because case counts; an empty list gives the same text.
    for (const Case& c : std::vector<Case>{
             {{"email", "phone"}, "un numéro de téléphone et une adresse e-mail"},
             {{"address", "email", "phone"}, "un numéro de téléphone et une adresse probable et une adresse e-mail"},
             {{"address"}, "une adresse probable"},
             {{"iban", "Phone"}, "des informations personnelles"},
             {{}, "des informations personnelles"},
         }) {
        EXPECT_EQ(RootViewModel::kestriveDetectedText(c.kinds), "Kestrive a détecté " + c.found + tail);
    }
}

TEST_F(RootView, KestriveAnswerIsYesOnlyFromTheSameMemberPressingSend)
{
    // Signed out, not shown or no navigator: no at once, no dialog.
    EXPECT_FALSE(awaitTask(root->confirmKestrive({"phone"})));
    // From here one condition is broken at a time and put back before the next: first the window,
    // then the navigator. Each refusal can thus be put down to a single cause.
    session.signIn(4, "Camille");
    root->detachWindow();
    EXPECT_FALSE(awaitTask(root->confirmKestrive({"phone"})));
    root->attachWindow(&window);
    root->attachNavigator(nullptr);
    EXPECT_FALSE(awaitTask(root->confirmKestrive({"phone"})));
    root->attachNavigator(main.navigator);
    EXPECT_FALSE(main.dialog());

    struct Case {
        const char* name;
        std::function<void(RootView&, QvRoute&)> act;
        bool expected;
    };
    // The last three acts press send while something is wrong, then restore member 4 and the
    // window before the answer is awaited. The answer must still be no, so a state that was wrong
    // at the press is not excused by being right again afterwards. Restoring it also gives the
    // next row the same start.
    const std::vector<Case> cases{
        {"send", [](RootView&, QvRoute& d) { d.close(true); }, true},
        {"cancel", [](RootView&, QvRoute& d) { d.close(false); }, false},
        {"dismissed", [](RootView&, QvRoute& d) { d.dismiss(); }, false},
        {"signed out, then send",
         [](RootView& t, QvRoute& d) {
             t.session.signOut();
             d.close(true);
             t.session.signIn(4, "Camille");
         },
         false},
        {"other member, then send",
         [](RootView& t, QvRoute& d) {
             t.session.signIn(5, "Autre");
             d.close(true);
             t.session.signIn(4, "Camille");
         },
         false},
        {"view gone, then send",
         [](RootView& t, QvRoute& d) {
             t.root->detachWindow();
             d.close(true);
             t.root->attachWindow(&t.window);
         },
         false},
    };
    for (const Case& c : cases) {
        // The task runs as far as its dialog as soon as it is created, so the dialog can be looked
        // up at once. Awaiting it here would wait for an answer that `act` has not given yet.
        auto task = root->confirmKestrive({"email", "phone"});
        QvRoute* dialog = main.dialog();
        ASSERT_TRUE(dialog) << c.name;
        EXPECT_TRUE(dialog->content()->property("body").toString().contains("un numéro de téléphone et une adresse e-mail"));
        c.act(*this, *dialog);
        EXPECT_EQ(awaitTask(std::move(task)), c.expected) << c.name;
        EXPECT_FALSE(main.dialog()) << c.name;
    }
}

// Takes the three outcomes in turn. `restarted` leaves the session alone and `unavailable` starts
// it again with one bootstrap. An exception reaches the caller and the count stays at 1, so a
// failed host is not treated as an absent one.
TEST_F(RootView, RestartGoesThroughTheHostAndFallsBackToBootstrap)
{
    awaitTask(root->restartApplication());
    EXPECT_EQ(hostRestarts, 1);
    EXPECT_EQ(session.bootstraps, 0);
    hostAnswer = HostRestartOutcome::unavailable;
    awaitTask(root->restartApplication());
    EXPECT_EQ(session.bootstraps, 1);
    hostAnswer.reset();
    EXPECT_THROW(awaitTask(root->restartApplication()), std::runtime_error);
    EXPECT_EQ(session.bootstraps, 1);
}

// Answers the model's questions from plain fields and writes each command to `log`, so a test can
// compare both which commands came and their order.
class FakeCalls final : public ShellCallControls {
public:
    bool capturing = false, inCall = true, pushToTalk = true;
    QString key = "space";
    QStringList log;
    bool capturingShortcut() const override { return capturing; }
    bool hasCallOrVoiceChannel() const override { return inCall; }
    // Modifiers are compared exactly: M with Shift held is not the mute shortcut, and D without
    // Shift is not the deafen one below.
    bool matchesMuteShortcut(const KeyInput& k) const override
    {
        return k.key == Qt::Key_M && k.modifiers == Qt::NoModifier;
    }
    bool matchesDeafenShortcut(const KeyInput& k) const override
    {
        return k.key == Qt::Key_D && k.modifiers == Qt::ShiftModifier;
    }
    bool pushToTalkEnabled() const override { return pushToTalk; }
    QString pushToTalkKey() const override { return key; }
    void toggleMute() override { log << "mute"; }
    void toggleDeafen() override { log << "deafen"; }
    void setPushToTalkPressed(bool p) override { log << (p ? "ptt on" : "ptt off"); }
};

TEST_F(RootView, GlobalKeys)
{
    FakeCalls calls;
    // SetUp() built the model without call controls, so it is built again with them. The window
    // and the navigator are attached again along the way.
    make(&calls);
    using K = KeyInput::Kind;
    struct Case {
        const char* name;
        bool signedIn;
        KeyInput input;
        bool consumed;
        int restarts;
        QStringList log;
    };
    // `consumed` and `log` are separate results. Push-to-talk rows expect a log entry together
    // with false: the key acts and still goes on to whatever has the focus. The last value of each
    // input is true for a key typed in a text field, which stops both mute and push-to-talk.
    const std::vector<Case> cases{
        {"Ctrl+R signed in", true, {Qt::Key_R, Qt::ControlModifier, K::down, false}, true, 1, {}},
        {"Meta+R signed in", true, {Qt::Key_R, Qt::MetaModifier, K::down, false}, true, 1, {}},
        {"Ctrl+R signed out (frame shortcut)", false, {Qt::Key_R, Qt::ControlModifier, K::down, false}, true, 1, {}},
        {"Meta+R signed out", false, {Qt::Key_R, Qt::MetaModifier, K::down, false}, false, 0, {}},
        {"Ctrl+Shift+R signed out", false, {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, K::down, false},
         false, 0, {}},
        {"Ctrl+K signed out", false, {Qt::Key_K, Qt::ControlModifier, K::down, false}, false, 0, {}},
        {"mute outside text", true, {Qt::Key_M, Qt::NoModifier, K::down, false}, true, 0, {"mute"}},
        {"mute typed in a text field", true, {Qt::Key_M, Qt::NoModifier, K::down, true}, false, 0, {}},
        {"deafen", true, {Qt::Key_D, Qt::ShiftModifier, K::down, false}, true, 0, {"deafen"}},
        {"push-to-talk down", true, {Qt::Key_Space, Qt::NoModifier, K::down, false}, false, 0, {"ptt on"}},
        {"push-to-talk repeat", true, {Qt::Key_Space, Qt::NoModifier, K::repeat, false}, false, 0, {"ptt on"}},
        {"push-to-talk up", true, {Qt::Key_Space, Qt::NoModifier, K::up, false}, false, 0, {"ptt off"}},
        {"push-to-talk in a text field", true, {Qt::Key_Space, Qt::NoModifier, K::down, true}, false, 0, {}},
        {"other key", true, {Qt::Key_Control, Qt::ControlModifier, K::down, false}, false, 0, {}},
    };
    for (const Case& c : cases) {
        if (c.signedIn) {
            session.signIn(4, "Camille");
        } else {
            session.signOut();
        }
        // Cleared after signing in or out, so that the log holds just what this key caused.
        calls.log.clear();
        // The counter runs on through the table, so each row compares the difference. In the third
        // row it goes from 2 to 3, which counts as one restart.
        const int before = hostRestarts;
        EXPECT_EQ(root->handleKey(c.input), c.consumed) << c.name;
        // Gives a restart that goes through the event loop the chance to be counted before the
        // comparison.
        QCoreApplication::processEvents();
        EXPECT_EQ(hostRestarts - before, c.restarts) << c.name;
        EXPECT_EQ(calls.log, c.log) << c.name;
    }
    // While a call shortcut is being recorded, no hotkey works.
    session.signIn(4, "Camille");
    calls.capturing = true;
    EXPECT_FALSE(root->handleKey({Qt::Key_R, Qt::ControlModifier, K::down, false}));
    EXPECT_FALSE(root->handleKey({Qt::Key_M, Qt::NoModifier, K::down, false}));
    // The push-to-talk key setting picks Control or Alt.
    calls.capturing = false;
    calls.key = "alt";
    calls.log.clear();
    // With "alt" as the setting, Space no longer does anything, so the log starts with the next
    // key. Alt going down and AltGr coming up then form one pair: either Alt key counts, and the
    // modifiers, already gone on release, are not needed.
    root->handleKey({Qt::Key_Space, Qt::NoModifier, K::down, false});
    root->handleKey({Qt::Key_Alt, Qt::AltModifier, K::down, false});
    root->handleKey({Qt::Key_AltGr, Qt::NoModifier, K::up, false});
    EXPECT_EQ(calls.log, (QStringList{"ptt on", "ptt off"}));
}

} // namespace

namespace {

const QString kBlockedNotice = "Terminez l’appel ou fermez la fenêtre ouverte pour consulter les nouveautés.";

TEST_F(RootView, WhatsNewOpensOncePerDocumentAndAgainOnRequest)
{
    // Not signed in: nothing opens.
    root->applicationStateChanged(Qt::ApplicationActive);
    nextFrame();
    EXPECT_FALSE(root->whatsNewRoute());

    // The view is shown after its navigator is known: the check waits for the window.
    root->detachWindow();
    session.signIn(4, "Camille");
    nextFrame();
    EXPECT_FALSE(root->whatsNewRoute());
    root->attachWindow(&window);
    nextFrame();
    QvRoute* dialog = root->whatsNewRoute();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(main.dialog(), dialog);
    const QVariantMap document = dialog->content()->property("document").toMap();
    EXPECT_EQ(document.value("title").toString(), qv::kDesktopSystem == qv::DesktopSystem::windows
                                                      ? "Quorvane 1.0.99 pour Windows" : "Quorvane 1.0.99 pour Linux");
    EXPECT_EQ(document.value("items").toList().size(), 1);
    EXPECT_EQ(dialog->content()->property("installedVersion").toString(), "1.0.99");

    dialog->close(true); // "Compris"
    nextFrame();
    EXPECT_FALSE(root->whatsNewRoute());
    // Closing with true is what acknowledges the document. The notes service is asked directly, so
    // this checks the stored answer and not just that the dialog is gone.
    EXPECT_FALSE(awaitTask(notes.shouldPresent(*awaitTask(notes.load()))));

    // Acknowledged: the automatic check shows nothing; a manual request shows it again.
    root->scheduleWhatsNew();
    nextFrame();
    EXPECT_FALSE(main.dialog());
    root->openWhatsNew();
    nextFrame();
    ASSERT_TRUE(root->whatsNewRoute());
    root->whatsNewRoute()->dismiss();
    nextFrame();
    EXPECT_FALSE(main.dialog());
}

// One event that closes an open release notes dialog. `resume` stays empty in rows that do not
// block. Calling an empty std::function throws, so the test calls it just when `blocks` is true.
struct GateCase {
    const char* name;
    bool blocks; // the gate stays shut until `resume`
    std::function<void(RootView&)> end;
    std::function<void(RootView&)> resume;
};

// GoogleTest finds this overload by its name and prints the row's name in its messages, instead of
// the raw bytes of the structure.
void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

// RootView already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class WhatsNewGate : public RootView, public ::testing::WithParamInterface<GateCase> {};

TEST_P(WhatsNewGate, ClosesTheDialogWithoutAcknowledgingAndItComesBack)
{
    const GateCase& c = GetParam();
    session.signIn(4, "Camille");
    nextFrame();
    ASSERT_TRUE(root->whatsNewRoute());
    c.end(*this);
    // No frame has run since `end`, so the dialog has to close at the event itself and not at the
    // next check.
    EXPECT_FALSE(main.dialog());
    // A blocking row must stay shut over a whole frame before the gate is lifted. Without that
    // frame, a dialog that reopened too early would go unnoticed. Another member or a new session
    // does not block, so there the dialog returns at the next frame.
    if (c.blocks) {
        nextFrame();
        EXPECT_FALSE(root->whatsNewRoute());
        c.resume(*this);
    }
    nextFrame();
    ASSERT_TRUE(root->whatsNewRoute()) << "shown again: the closed one was not acknowledged";
    EXPECT_TRUE(awaitTask(notes.shouldPresent(*awaitTask(notes.load()))));
}

// The session rows emit a signal after changing a field, because the model has to hear of the
// change to close the dialog. The last argument names each test after its row; GoogleTest accepts
// just letters, digits and underscores there, which is why these names have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Moments, WhatsNewGate,
    ::testing::Values(
        GateCase{"incomingCall", true, [](RootView& t) { t.session.ringing = true; emit t.session.callsChanged(); },
                 [](RootView& t) { t.session.ringing = false; emit t.session.callsChanged(); }},
        GateCase{"callOrVoiceChannel", true, [](RootView& t) { t.session.inCall = true; emit t.session.callsChanged(); },
                 [](RootView& t) { t.session.inCall = false; emit t.session.callsChanged(); }},
        GateCase{"updateDownloads", true, [](RootView& t) { t.update._set(NativeUpdatePhase::downloading, {}, {}); },
                 [](RootView& t) { t.update._set(NativeUpdatePhase::available, {}, {}); }},
        GateCase{"restartPending", true, [](RootView& t) { t.update._setRestartPendingForTest(true); },
                 [](RootView& t) { t.update._setRestartPendingForTest(false); }},
        GateCase{"signedOut", true, [](RootView& t) { t.session.signOut(); },
                 [](RootView& t) { t.session.signIn(4, "Camille"); }},
        GateCase{"anotherMember", false, [](RootView& t) { t.session.signIn(5, "Noah"); }, {}},
        GateCase{"newSession", false, [](RootView& t) { ++t.session.generation; emit t.session.changed(); }, {}}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(RootView, WhatsNewWaitsForTheHomePageAndTellsAManualRequestWhy)
{
    // No frame runs between signing in and opening the other dialog. The automatic check therefore
    // meets a route above home the first time it runs.
    session.signIn(4, "Camille");
    // Another dialog above home: the automatic check waits, a manual request says why.
    QQmlComponent other(&main.engine);
    other.setData("import QtQuick\nItem { implicitWidth: 300; implicitHeight: 100 }\n", QUrl("qrc:/shell-test/Other.qml"));
    QvRoute* above = qvShowDialog(main.navigator, &other);
    ASSERT_TRUE(above);
    nextFrame();
    EXPECT_EQ(main.navigator->currentRoute(), above);
    root->openWhatsNew();
    nextFrame();
    EXPECT_EQ(main.navigator->currentRoute(), above);
    EXPECT_EQ(notice(), kBlockedNotice);
    above->close();
    nextFrame();
    // The release notes appear after the other dialog closes, without a further request: a blocked
    // request is put off, not dropped.
    ASSERT_TRUE(root->whatsNewRoute());
    root->whatsNewRoute()->close(true);
    nextFrame();

    // A manual request during a call: the notice and no dialog. Not resumed: no automatic dialog either.
    main.navigator->hideNotice();
    session.inCall = true;
    emit session.callsChanged();
    root->openWhatsNew();
    nextFrame();
    EXPECT_FALSE(main.dialog());
    EXPECT_EQ(notice(), kBlockedNotice);
    // The call is over, so the hidden application is the one thing left to block the request. The
    // same notice must come back for that reason alone.
    session.inCall = false;
    root->applicationStateChanged(Qt::ApplicationHidden);
    main.navigator->hideNotice();
    root->openWhatsNew();
    nextFrame();
    EXPECT_FALSE(main.dialog());
    EXPECT_EQ(notice(), kBlockedNotice);
}

// Reads the gate directly, without frames or dialogs. The rows change the session without emitting
// anything, so notesBlocked() has to work from the state at the moment of the call.
TEST_F(RootView, WhatsNewGateTable)
{
    struct Case {
        const char* name;
        std::function<void(RootView&)> set;
        bool blocked;
    };
    // Among the update phases, checking, downloading and installing block, while available,
    // warning and ready do not. A running operation or a pending restart blocks by itself, even
    // with the phase at idle.
    const std::vector<Case> cases{
        {"signed in, idle", [](RootView&) {}, false},
        {"signed out", [](RootView& t) { t.session.signOut(); }, true},
        {"starting", [](RootView& t) { t.session.phaseValue = ShellPhase::starting; }, true},
        {"in a call", [](RootView& t) { t.session.inCall = true; }, true},
        {"ringing", [](RootView& t) { t.session.ringing = true; }, true},
        {"operation running", [](RootView& t) { t.update._setRunningForTest(true); }, true},
        {"restart pending", [](RootView& t) { t.update._setRestartPendingForTest(true); }, true},
        {"checking", [](RootView& t) { t.update._set(NativeUpdatePhase::checking, {}, {}); }, true},
        {"downloading", [](RootView& t) { t.update._set(NativeUpdatePhase::downloading, {}, {}); }, true},
        {"installing", [](RootView& t) { t.update._set(NativeUpdatePhase::installing, {}, {}); }, true},
        {"available", [](RootView& t) { t.update._set(NativeUpdatePhase::available, {}, {}); }, false},
        {"warning", [](RootView& t) { t.update._set(NativeUpdatePhase::warning, {}, {}); }, false},
        {"ready", [](RootView& t) { t.update._set(NativeUpdatePhase::ready, {}, {}); }, false},
    };
    for (const Case& c : cases) {
        // Puts back each value that an earlier row may have changed. Otherwise "in a call" would
        // still be blocking when "available" expects an open gate.
        session.signIn(4, "Camille");
        session.inCall = session.ringing = false;
        update._setRunningForTest(false);
        update._setRestartPendingForTest(false);
        update._set(NativeUpdatePhase::idle, {}, {});
        c.set(*this);
        EXPECT_EQ(root->notesBlocked(), c.blocked) << c.name;
    }
}

TEST_F(RootView, ResumeTellsForegroundChecksForUpdatesAndRefreshesTheGame)
{
    struct Case {
        const char* name;
        ShellPhase phase;
        Qt::ApplicationState state;
        bool foreground;
        int updateChecks, gameRefreshes;
    };
    // Inactive still counts as foreground; hidden and suspended do not. Resuming checks for
    // updates even when signed out, but the game is refreshed just for a signed-in member, and a
    // session that is still starting gets neither.
    const std::vector<Case> cases{
        {"resumed, signed in", ShellPhase::signedIn, Qt::ApplicationActive, true, 1, 1},
        {"resumed, signed out", ShellPhase::signedOut, Qt::ApplicationActive, true, 1, 0},
        {"resumed, starting", ShellPhase::starting, Qt::ApplicationActive, true, 0, 0},
        {"inactive", ShellPhase::signedIn, Qt::ApplicationInactive, true, 0, 0},
        {"hidden", ShellPhase::signedIn, Qt::ApplicationHidden, false, 0, 0},
        {"suspended", ShellPhase::signedIn, Qt::ApplicationSuspended, false, 0, 0},
    };
    for (const Case& c : cases) {
        session.phaseValue = c.phase;
        update.resumeChecks = session.gameActivityRefreshes = 0;
        root->applicationStateChanged(c.state);
        QCoreApplication::processEvents();
        EXPECT_EQ(session.foreground, c.foreground) << c.name;
        EXPECT_EQ(update.resumeChecks, c.updateChecks) << c.name;
        EXPECT_EQ(session.gameActivityRefreshes, c.gameRefreshes) << c.name;
    }
}

TEST_F(RootView, DetailedNotesOpenInTheBrowserOrANoticeNamesTheSite)
{
    QList<QUrl> opened;
    bool browserWorks = true;
    // Stands in for the browser: it records the address and reports the success the test has
    // chosen. It holds references to the two locals above, so it may be called just while they
    // exist.
    root->setBrowserOpener([&](const QUrl& url) {
        opened << url;
        return browserWorks;
    });
    session.signIn(4, "Camille");
    nextFrame();
    QvRoute* dialog = root->whatsNewRoute();
    ASSERT_TRUE(dialog);
    root->openReleaseNotesDetails(dialog->content());
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://chat.quorvane.example/notes-de-version.html")});
    EXPECT_EQ(notice(), "");
    // The model learns of the failure from the opener's return value. It then names the site in a
    // notice and leaves the dialog open, so the member does not lose the text.
    browserWorks = false;
    root->openReleaseNotesDetails(dialog->content());
    EXPECT_EQ(notice(), "Les notes détaillées sont disponibles sur chat.quorvane.example.");
    EXPECT_EQ(main.dialog(), dialog); // still open
}

} // namespace

namespace {

TEST(UpdateNotice, BannerFollowsTheUpdateService)
{
    qv::FakeClock clock;
    StagedUpdateService update(qv::test::fakeUpdateEnvironment(clock));
    qv::shell::AppUpdateNoticeModel notice(&update, {});
    EXPECT_FALSE(notice.bannerShown());

    // A check that fails with no manifest, then a successful one that finds 1.1.0 and clears the error.
    update._setLastErrorForTest(QStringLiteral("Le service de mise à jour est injoignable."));
    EXPECT_TRUE(notice.bannerShown());
    EXPECT_EQ(notice.bannerText(), "La mise à jour nécessite votre attention.");
    // An error ranks above an available version, so the offer changes nothing in the banner until
    // the error is cleared. Then 1.1.0 appears without a second offer.
    update.offer("1.1.0");
    EXPECT_EQ(notice.bannerText(), "La mise à jour nécessite votre attention."); // the error still stands
    update._setLastErrorForTest(std::nullopt);
    EXPECT_EQ(notice.bannerText(), "Quorvane 1.1.0 est disponible.");

    struct Case {
        NativeUpdatePhase phase;
        bool absorbs;
    };
    // The banner absorbs the pointer just while a download or an installation is under way. A
    // check does not, although it too is work in progress.
    for (const Case& c : std::vector<Case>{{NativeUpdatePhase::available, false},
                                           {NativeUpdatePhase::checking, false},
                                           {NativeUpdatePhase::downloading, true},
                                           {NativeUpdatePhase::installing, true},
                                           {NativeUpdatePhase::warning, false}}) {
        update._set(c.phase, {}, {});
        EXPECT_EQ(notice.absorbsPointer(), c.absorbs) << nativeUpdatePhaseName(c.phase).toStdString();
    }

    // Disposed: no banner whatever it holds.
    update._setLastErrorForTest(QStringLiteral("Échec"));
    update.dispose();
    EXPECT_FALSE(notice.bannerShown());
    EXPECT_EQ(notice.bannerText(), "");
}

} // namespace

namespace {

// The shell's models compose their texts in the language the views show, and tell their views to read
// them again when it changes (they stayed French in English and German before). The placeholder texts are
// the ones whose words move between languages.
TEST(ShellTexts, FollowTheInterfaceLanguage)
{
    qv::FakeClock clock;
    qv::test::TempAppFolder folder;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    // The texts are looked up through this process-wide pointer, not through an argument to the
    // models. It has to be set before their texts are read.
    AppLanguage::setQmlInstance(&language);
    // Declared after `language`, so it runs before that object is destroyed. Without it the global
    // pointer would dangle for later tests in this process.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });

    StagedUpdateService update(qv::test::fakeUpdateEnvironment(clock));
    update.offer("1.1.0");
    qv::shell::AppUpdateNoticeModel notice(&update, {});
    qv::test::FakeShellSession session;
    session.phaseValue = ShellPhase::starting;
    session.restoring = true;
    StartupPageModel startup(&session, &update);
    QSignalSpy noticeChanges(&notice, &qv::shell::AppUpdateNoticeModel::changed);
    QSignalSpy startupChanges(&startup, &StartupPageModel::changed);

    struct Case {
        const char* code;
        QString banner, startupTitle, kestrive, pageHeading;
    };
    for (const Case& c : std::vector<Case>{
             {"en", "Quorvane 1.1.0 is available.", "Restoring your session…",
              "Kestrive found a phone number and an email address. Every member allowed in this room will be able to "
              "read it. Do you want to send this message?",
              "<html lang=\"en\"><h1>Sign-in not completed</h1>"},
             {"de", "Quorvane 1.1.0 ist verfügbar.", "Deine Sitzung wird wiederhergestellt…",
              "Kestrive hat eine Telefonnummer und eine E-Mail-Adresse erkannt. Alle Mitglieder, die in diesem Raum "
              "zugelassen sind, können sie lesen. Möchtest du diese Nachricht senden?",
              "<html lang=\"de\"><h1>Anmeldung nicht abgeschlossen</h1>"},
         }) {
        // Counts are compared with those before the switch, as the spies keep running over both
        // languages. More than one signal per switch is allowed; none is not, since the views
        // would keep the old words.
        const int noticeBefore = noticeChanges.count();
        const int startupBefore = startupChanges.count();
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        EXPECT_GT(noticeChanges.count(), noticeBefore) << c.code;
        EXPECT_GT(startupChanges.count(), startupBefore) << c.code;
        EXPECT_EQ(notice.bannerText(), c.banner);
        EXPECT_EQ(startup.title(), c.startupTitle);
        EXPECT_EQ(RootViewModel::kestriveDetectedText({"email", "phone"}), c.kestrive);
        // The small template shows just the two placeholders that depend on the language. `false`
        // picks the heading for a sign-in that was not completed, and the next argument does not
        // appear in the result.
        EXPECT_EQ(qv::shell::renderDiscordConfirmation(QStringLiteral("<html lang=\"{{LANG}}\"><h1>{{HEADING}}</h1>"),
                                                       false, QStringLiteral("abcdEFGH1234-_xy"), {}),
                  c.pageHeading);
    }
    // Going back to French shows that the text is composed again at each reading and not kept from
    // an earlier language.
    awaitTask(language.setLanguage(QStringLiteral("fr")));
    EXPECT_EQ(notice.bannerText(), "Quorvane 1.1.0 est disponible.");
}

} // namespace

namespace {

TEST_F(RootView, AWindowHiddenOrMinimisedAfterItShowedPutsTheApplicationInTheBackground)
{
    session.signIn(4, "Camille");
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The first showing is the start, not a return from the background.
    EXPECT_NE(session.foreground, false);
    EXPECT_FALSE(root->windowHidden());

    struct Step {
        const char* name;
        std::function<void(QQuickWindow&)> act;
        bool foreground;
    };
    const std::vector<Step> steps{
        {"hidden", [](QQuickWindow& w) { w.hide(); }, false},
        {"shown again", [](QQuickWindow& w) { w.show(); }, true},
        {"minimised", [](QQuickWindow& w) { w.showMinimized(); }, false},
        {"restored", [](QQuickWindow& w) { w.showNormal(); }, true},
    };
    for (const Step& step : steps) {
        // Emptying the value makes the next report recognisable. Otherwise the wait below would
        // end at once on the answer of the step before.
        session.foreground.reset();
        step.act(window);
        // Hiding and minimising reach the model through window events, whose moment depends on the
        // platform, so the test waits up to two seconds for a report.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.foreground.has_value(); }, 2000)) << step.name;
        EXPECT_EQ(*session.foreground, step.foreground) << step.name;
        EXPECT_EQ(root->windowHidden(), !step.foreground) << step.name;
    }

    // Either side keeps the application in the background: a resumed application with its window hidden,
    // a shown window of a hidden application.
    window.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->windowHidden(); }, 2000));
    // An active application is not enough while its window is hidden. Its state is still
    // remembered: showing the window below gives the foreground back without another state change.
    root->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(session.foreground, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->windowHidden(); }, 2000));
    EXPECT_EQ(session.foreground, true);
    root->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(session.foreground, false);
    window.hide();
}

} // namespace
