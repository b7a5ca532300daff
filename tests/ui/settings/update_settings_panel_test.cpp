// The update panel: what it shows for each state of the update service, the confirmed installation, the
// copied diagnostic and the page of versions; then the QML panel with its real dialog, offscreen.
#include "services/update/staged_update_service.h"

#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/streamer_mode_service.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"
#include "support/view_sources.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/settings/update_settings_panel_model.h"
#include "ui/settings/windows_startup_setting_model.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <gmock/gmock.h>

#include <stdexcept>

namespace {

// Fixture shared by the tests in this file. The model is driven through the fake service and a
// platform whose callbacks record into the members below, so a test changes a flag or a future and
// reads the lists afterwards. The callbacks capture the fixture, so a model must not outlive it.
class UpdatePanelTest : public testing::Test {
protected:
    // Runs from the initializer of `service`, while the fixture is still being constructed, so it
    // may use only members declared above that one: `clock` and `folder`.
    NativeUpdateEnvironment environment()
    {
        NativeUpdateEnvironment env;
        env.clock = &clock;
        env.supportFolder = &folder;
        env.serverBaseAddress = QUrl(QStringLiteral("https://quorvane.example/"));
        return env;
    }
    // Each callback looks at the fixture when it is called, not when the model is made. A test can
    // therefore change `mayRestart`, `browserWorks` or `answer` after this returns and the same
    // model sees it.
    std::unique_ptr<UpdateSettingsPanelModel> makeModel()
    {
        UpdateSettingsPanelPlatform platform;
        platform.copyText = [this](const QString& text) { copied << text; };
        platform.openUrl = [this](const QUrl& address) {
            // Recorded before the throw and before the result, so failed attempts are counted too;
            // the versions page test relies on that for its three entries.
            opened << address;
            if (browserThrows)
                throw std::runtime_error("no browser");
            return browserWorks;
        };
        platform.confirmInstall = [this](QObject* context) -> QCoro::Task<bool> {
            askedOver << context;
            // The copy shares its result with `answer` but lives in the coroutine, so a test can
            // put a fresh future in `answer` without disturbing a question that is still waiting.
            const qv::SharedFuture<bool> pending = answer;
            co_return co_await pending;
        };
        platform.showNotice = [this](QObject* context, const QString& text) { notices << qMakePair(context, text); };
        // The path matters: the versions page is expected at the root of this host, as
        // /telechargements.html, and not under /api/.
        platform.siteAddress = QUrl(QStringLiteral("https://quorvane.example/api/"));
        return std::make_unique<UpdateSettingsPanelModel>(&service, [this] { return mayRestart; }, platform);
    }

    qv::test::TempAppFolder app;
    qv::prefs::FixedFolder folder{app.path()};
    qv::FakeClock clock;
    // The interface language a test may hand to the views; it outlives them.
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return app.path(); }, clock};
    // Must stay below `folder` and `clock`, whose addresses it receives. Members go in reverse
    // order, so it is also destroyed before them.
    StagedUpdateService service{environment()};
    // Answers the owner's "may the application restart now" question. It is a plain flag that
    // signals nothing when it changes, so a view learns of a new value only after the model's
    // refresh().
    bool mayRestart = true;
    bool browserWorks = true;
    bool browserThrows = false;
    // Left without a value, it keeps the confirmation open; setValue() is the user's answer.
    qv::SharedFuture<bool> answer;
    QStringList copied;
    QList<QUrl> opened;
    // Only its size is compared. When a case destroys the view during the question, the pointer
    // kept here dangles and must not be dereferenced.
    QList<QObject*> askedOver;
    QList<QPair<QObject*, QString>> notices;
};

// ---------------------------------------------------------------------------------------------------------

struct PanelState
{
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters and digits only.
    const char* name;
    // Applied once the model exists, so a row checks a model that sees its service change, not one
    // built over a service already in that state.
    std::function<void(StagedUpdateService&)> stage;
    bool mayRestart;
    // Expected:
    const char* available;
    const char* status;
    // True in the rows where a version has been offered, even while an operation runs. Enabling is
    // stricter: it also needs `mayRestart`, no running operation and no pending restart.
    bool installShown;
    bool installEnabled;
    // Independent of `mayRestart`: looking for an update stays possible during a call, and only a
    // running operation or a pending restart turns it off.
    bool checkEnabled;
    bool hint;
    double progress; // -2: no bar; -1: a bar without value
};

// GoogleTest finds this overload through the namespace of the type and prints the row's name in
// failure messages instead of its raw bytes.
void PrintTo(const PanelState& state, std::ostream* os)
{
    *os << state.name;
}

// The 59 seconds are deliberate: a text rounded to the nearest minute would read 14:06, while the
// expected one cuts to 14:05.
const QDateTime kCheckedAt(QDate(2026, 3, 8), QTime(14, 5, 59), Qt::LocalTime);
const char* const kUpToDate = "Version 1.0.99 vérifiée.";
const char* const kHttpError = "Le serveur de mise à jour répond HTTP 500.";
const char* const kIdle = "Vous pouvez vérifier les mises à jour maintenant.";

void checkedUpToDate(StagedUpdateService& s)
{
    s._setLastCheckedAtForTest(kCheckedAt);
    // The progress of 1.0 must not bring up a bar: the UpToDate row expects -2 in this phase,
    // whereas RestartPending expects a full bar for the same 1.0 in the installing phase.
    s._set(NativeUpdatePhase::ready, QStringLiteral("Quorvane est à jour"), QString::fromUtf8(kUpToDate), 1.0);
}

void checkedAvailable(StagedUpdateService& s)
{
    s._setLastCheckedAtForTest(kCheckedAt);
    // The offered version stays known when the phase changes later, which is why the rows that go
    // on to download or install still expect 1.1.0.
    s.offer(QStringLiteral("1.1.0"));
    s._set(NativeUpdatePhase::available, QStringLiteral("Mise à jour disponible"),
           QStringLiteral("Quorvane 1.1.0 est disponible. Installez-la quand vous êtes prêt."));
}

// GoogleTest makes a new fixture for each row, so no row inherits the phase, error or flags staged
// by another.
class PanelStates : public UpdatePanelTest, public testing::WithParamInterface<PanelState> {};

TEST_P(PanelStates, FollowTheService)
{
    const PanelState& c = GetParam();
    mayRestart = c.mayRestart;
    auto model = makeModel();
    c.stage(service);

    EXPECT_EQ(model->availableVersionText(), QStringLiteral("Version disponible : ") + QString::fromUtf8(c.available));
    EXPECT_EQ(model->statusText(), QString::fromUtf8(c.status));
    EXPECT_EQ(model->installVisible(), c.installShown);
    EXPECT_EQ(model->installEnabled(), c.installEnabled);
    EXPECT_EQ(model->checkEnabled(), c.checkEnabled);
    // The label follows the same flag as the button: a disabled check button always reads as a
    // check in progress, even when it is an installation that runs.
    EXPECT_EQ(model->checkLabel(), c.checkEnabled ? QStringLiteral("Rechercher une mise à jour")
                                                  : QStringLiteral("Vérification en cours…"));
    EXPECT_EQ(model->restartHintVisible(), c.hint);
    // Both -1 and a real fraction mean a visible bar: -1 > -2 and 0.42 > -2 hold, while the -2
    // rows expect none. The value itself is compared only when there is a bar.
    EXPECT_EQ(model->progressVisible(), c.progress > -2);
    if (c.progress > -2) {
        EXPECT_DOUBLE_EQ(model->progress(), c.progress);
    }
}

const PanelState panelStates[] = {
    {"BeforeAnyCheck", [](StagedUpdateService&) {}, true, "non vérifiée", kIdle, false, false, true, false, -2},
    {"UpToDate", checkedUpToDate, true, "1.0.99", kUpToDate, false, false, true, false, -2},
    {"FailedCheckWithNoUpdateKnown",
     [](StagedUpdateService& s) {
         // A check time without an offered version is what separates "inconnue" here from "non
         // vérifiée" in the first row, where no check was ever recorded.
         s._setLastCheckedAtForTest(kCheckedAt);
         s._setLastErrorForTest(QString::fromUtf8(kHttpError));
         s._set(NativeUpdatePhase::warning, QStringLiteral("Mise à jour non installée"), QString::fromUtf8(kHttpError));
     },
     true, "inconnue", kHttpError, false, false, true, false, -2},
    {"Available", checkedAvailable, true, "1.1.0", "Quorvane 1.1.0 est disponible. Installez-la quand vous êtes prêt.",
     true, true, true, false, -2},
    {"AvailableDuringACallOrASend", checkedAvailable, false, "1.1.0",
     "Quorvane 1.1.0 est disponible. Installez-la quand vous êtes prêt.", true, false, true, true, -2},
    {"FailedInstallationOfAKnownVersion",
     [](StagedUpdateService& s) {
         checkedAvailable(s);
         // The phase keeps its own "disponible" message, but the last error takes its place in the
         // status line. Installing stays enabled so the user can try again.
         s._setLastErrorForTest(QStringLiteral("La dernière installation a échoué."));
     },
     true, "1.1.0", "La dernière installation a échoué.", true, true, true, false, -2},
    {"OperationRunning",
     [](StagedUpdateService& s) {
         checkedAvailable(s);
         // Only the running flag changes. It disables both buttons by itself, while the status
         // text and the absence of a bar still come from the available phase.
         s._setRunningForTest(true);
     },
     true, "1.1.0", "Quorvane 1.1.0 est disponible. Installez-la quand vous êtes prêt.", true, false, false, false, -2},
    {"RestartPending",
     [](StagedUpdateService& s) {
         checkedAvailable(s);
         s._set(NativeUpdatePhase::installing, QStringLiteral("Installation de la mise à jour"),
                QStringLiteral("Redémarrage…"), 1.0);
         // The running flag is left alone here, so this row shows that a pending restart is enough
         // to disable both buttons.
         s._setRestartPendingForTest(true);
     },
     true, "1.1.0", "Redémarrage…", true, false, false, false, 1.0},
    {"Downloading",
     [](StagedUpdateService& s) {
         checkedAvailable(s);
         s._setRunningForTest(true);
         s._set(NativeUpdatePhase::downloading, QStringLiteral("Téléchargement de la mise à jour"),
                QStringLiteral("42 %"), 0.42);
     },
     true, "1.1.0", "42 %", true, false, false, false, 0.42},
    {"InstallingWithoutProgress",
     [](StagedUpdateService& s) {
         checkedAvailable(s);
         s._setRunningForTest(true);
         // No progress argument is given, and the model reports that as -1: a bar is shown, but
         // without a value.
         s._set(NativeUpdatePhase::installing, QStringLiteral("Installation de la mise à jour"),
                QStringLiteral("Installation…"));
     },
     true, "1.1.0", "Installation…", true, false, false, false, -1},
};

// The name function replaces the default index, giving names such as
// UpdatePanel/PanelStates.FollowTheService/Downloading that can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(UpdatePanel, PanelStates, testing::ValuesIn(panelStates),
                         [](const testing::TestParamInfo<PanelState>& info) { return std::string(info.param.name); });

TEST_F(UpdatePanelTest, LastCheckIsShownToTheMinuteInLocalTime)
{
    auto model = makeModel();
    EXPECT_EQ(model->lastCheckText(), QStringLiteral("Dernière vérification : pas encore effectuée"));
    // Created after the first read and before the change, so the count of 1 belongs to the new
    // check time alone.
    QSignalSpy changed(model.get(), &UpdateSettingsPanelModel::changed);
    service._setLastCheckedAtForTest(kCheckedAt);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->lastCheckText(), QStringLiteral("Dernière vérification : 2026-03-08 14:05"));
    // The same instant expressed in UTC must give the same text, so the model has to convert to
    // local time before formatting; on a machine outside UTC, printing the stored fields directly
    // would show another hour.
    service._setLastCheckedAtForTest(kCheckedAt.toUTC());
    EXPECT_EQ(model->lastCheckText(), QStringLiteral("Dernière vérification : 2026-03-08 14:05"));
    EXPECT_EQ(model->installedVersionText(), QStringLiteral("Version installée : 1.0.99"));
}

TEST_F(UpdatePanelTest, CheckButtonAsksTheService)
{
    auto model = makeModel();
    model->checkForUpdates();
    EXPECT_EQ(service.checks, 1);
}

// ---------------------------------------------------------------------------------------------------------

struct InstallCase
{
    const char* name;
    // Looked at before the question: when false, the dialog is not opened at all and nothing is
    // installed.
    bool mayRestartBefore;
    std::optional<bool> answer; // none: the dialog is still open when the test looks
    // Looked at again after the answer: a yes given to a dialog opened before a call must not
    // restart the application during that call.
    bool mayRestartAfter;
    bool viewGone;
    bool asked;
    bool installed;
};

TEST_F(UpdatePanelTest, InstallOnlyWithAYesTheViewStillShownAndNoCallMeanwhile)
{
    const InstallCase cases[] = {
        {"yes", true, true, true, false, true, true},
        {"later or dismissed", true, false, true, false, true, false},
        {"call before", false, true, true, false, false, false},
        {"call started while the dialog was open", true, true, false, false, true, false},
        {"panel closed while the dialog was open", true, true, true, true, true, false},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One service and one set of lists serve all the cases, so what the previous case left is
        // cleared before each model is made.
        service.installs = 0;
        askedOver.clear();
        // The previous case gave its future a value. Without a fresh one the dialog would be
        // answered at once, and the changes made below would come after the decision instead of
        // during it.
        answer = qv::SharedFuture<bool>();
        checkedAvailable(service);
        mayRestart = c.mayRestartBefore;
        auto model = makeModel();
        auto view = std::make_unique<QObject>();

        bool done = false;
        // Named: a coroutine lambda keeps its captures in the lambda object, which must outlive the task.
        auto install = [&]() -> QCoro::Task<void> {
            co_await model->_install(view.get());
            done = true;
        };
        // A QCoro task starts running at the call and stops at its first unfinished wait, so the
        // dialog has already been asked for when the next line counts it.
        QCoro::Task<void> running = install();
        EXPECT_EQ(askedOver.size(), c.asked ? 1 : 0);
        // From here to setValue() the dialog counts as open; the restart permission and the view
        // change in that gap, before the model learns the answer.
        mayRestart = c.mayRestartAfter;
        if (c.viewGone)
            view.reset();
        if (c.answer)
            answer.setValue(*c.answer);
        // No event loop runs in between: the answer itself must carry the installation to its end.
        // Completion is not demanded of the case that never asked.
        EXPECT_TRUE(done || !c.asked);
        EXPECT_EQ(service.installs, c.installed ? 1 : 0);
    }
}

TEST_F(UpdatePanelTest, InstallationKeepsAskingTheMayRestartTest)
{
    checkedAvailable(service);
    auto model = makeModel();
    // Answered in advance, so the installation goes through the confirmation without stopping.
    answer.setValue(true);
    QObject view;
    awaitTask(model->_install(&view));
    ASSERT_EQ(service.installs, 1);
    ASSERT_TRUE(service.lastCanApply);
    EXPECT_TRUE(service.lastCanApply());
    // The service received the question and not its result at the time of the click: the function
    // it keeps must turn to false when a call starts after the installation was requested.
    mayRestart = false;
    EXPECT_FALSE(service.lastCanApply());
}

TEST_F(UpdatePanelTest, DiagnosticIsCopiedInEveryStateThenANoticeWhileShown)
{
    checkedAvailable(service);
    // A state in which both the install and the check buttons are disabled; copying the diagnostic
    // must work regardless.
    service._setRunningForTest(true);
    auto model = makeModel();
    QObject view;
    model->copyDiagnostics(&view);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied[0], service.diagnostics());
    EXPECT_THAT(copied[0].toStdString(), testing::HasSubstr("\"availableVersion\": \"1.1.0\""));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].first, &view);
    EXPECT_EQ(notices[0].second, QStringLiteral("Diagnostic copié, sans données de compte."));

    // Without a view there is nowhere to show a notice, but the text is still copied: the copies
    // go from 1 to 2 while the notices stay at 1.
    model->copyDiagnostics(nullptr);
    EXPECT_EQ(copied.size(), 2);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(UpdatePanelTest, VersionsPageIsOnTheSiteAndABrowserFailureIsIgnored)
{
    auto model = makeModel();
    model->openVersions();
    // Two kinds of failure follow, a browser that reports false and one that throws. Neither may
    // reach the caller, and neither may stop the next attempt.
    browserWorks = false;
    model->openVersions();
    browserThrows = true;
    EXPECT_NO_THROW(model->openVersions());
    const QUrl page(QStringLiteral("https://quorvane.example/telechargements.html"));
    EXPECT_EQ(opened, (QList<QUrl>{page, page, page}));
}

// ---------------------------------------------------------------------------------------------------------

// The QML panel in a window root with its navigator: texts as the model says, the real confirmation
// dialog opened by the install button.
class UpdatePanelView : public UpdatePanelTest {
protected:
    // The QML reads motion, streamer mode and scale through process-wide singletons, so these must
    // point at the fixture's services before load() creates any item. With motion off, the tests
    // need not wait for animations and run the events just once after a click.
    void SetUp() override
    {
        AppMotionScope::instance().setSources(motion, system);
        QvStreamerMode::instance().setService(streamer);
        QvInterfaceScale::instance().setService(scale);
        awaitTask(motion.setPreference(AppMotionPreference::off));
    }
    void TearDown() override
    {
        // component.create() leaves ownership with the caller, and setParentItem() sets only the
        // visual parent, so nothing else deletes the root. It goes here, while the engine and
        // window still exist; after a failed load it is null and the delete does nothing.
        delete root;
    }
    void load(UpdateSettingsPanelModel* model)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Set before the component is created, because the bindings in the QML below look up
        // `panelModel` while they are first evaluated.
        engine.rootContext()->setContextProperty(QStringLiteral("panelModel"), model);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Settings
QvWindowRoot {
    width: 800
    height: 700
    initialPage: Component {
        Rectangle {
            color: QvTheme.palette.panel
            UpdateSettingsPanel { objectName: "panel"; model: panelModel; x: 20; y: 20; width: 520 }
        }
    }
})",
                          QUrl(QStringLiteral("qrc:/settings-test/Root.qml")));
        root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(800, 700);
        // An item's isVisible() depends on its visual ancestors, so the root is placed in a shown
        // window before the tests ask what can be seen.
        root->setParentItem(window.contentItem());
        window.show();
        QCoreApplication::processEvents();
        navigator = root->findChild<QvNavigator*>(QStringLiteral("qvNavigator"));
        panel = root->findChild<QQuickItem*>(QStringLiteral("panel"));
        ASSERT_TRUE(navigator && panel);
    }
    QQuickItem* item(const char* name) const
    {
        return root->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // Searches only the route on top, and only when it is a dialog; otherwise it returns null.
    // This keeps a name in the page underneath from being taken for one in the dialog.
    QQuickItem* dialogItem(const char* name) const
    {
        QvRoute* route = navigator->currentRoute();
        if (!route || route->kind() != QvRoute::Dialog || !route->content())
            return nullptr;
        // findChild() looks at descendants only, so the content itself has to be compared
        // separately; the dialog's own name may sit there.
        if (route->content()->objectName() == QLatin1String(name))
            return route->content();
        return route->content()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    static void click(QQuickItem* button)
    {
        ASSERT_TRUE(button);
        // Emits the signal directly instead of sending a mouse event, so it would act on a
        // disabled button as well. Whether a button can be used has to be checked through
        // isEnabled().
        QMetaObject::invokeMethod(button, "clicked");
        QCoreApplication::processEvents();
    }

    FixedAnimationSetting system{true};
    AppMotionService motion{folder, clock};
    StreamerModeService streamer{folder, clock};
    InterfaceScaleService scale{folder, clock};
    // Once the views below have gone and before these services go, the singletons read the process-wide ones.
    qv::test::RestoreViewSources restoreSources;
    // Declared after the services so that it is destroyed before them; the QML it runs reads them
    // through the singletons.
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    QvNavigator* navigator = nullptr;
    QQuickItem* panel = nullptr;
};

TEST_F(UpdatePanelView, ShowsTheModelAndConfirmsThroughTheDialog)
{
    checkedAvailable(service);
    // confirmInstall and showNotice stay unset, so the model falls back to the window's navigator:
    // the question appears as a dialog route and the notice through navigator->notice().
    UpdateSettingsPanelPlatform platform; // the real dialog
    platform.copyText = [this](const QString& text) { copied << text; };
    UpdateSettingsPanelModel model(&service, [this] { return mayRestart; }, platform);
    load(&model);

    // The heading names the system the client runs on.
    EXPECT_EQ(UpdateSettingsPanelModel::headingFor(qv::DesktopSystem::windows), QStringLiteral("Quorvane pour Windows"));
    EXPECT_EQ(UpdateSettingsPanelModel::headingFor(qv::DesktopSystem::linuxDesktop), QStringLiteral("Quorvane pour Linux"));
    EXPECT_EQ(item("update-heading")->property("text").toString(), model.heading());
    EXPECT_EQ(item("update-available")->property("text").toString(), QStringLiteral("Version disponible : 1.1.0"));
    EXPECT_EQ(item("update-last-check")->property("text").toString(),
              QStringLiteral("Dernière vérification : 2026-03-08 14:05"));
    EXPECT_FALSE(item("update-progress")->isVisible());
    EXPECT_TRUE(item("update-install")->isVisible());
    EXPECT_FALSE(item("update-restart-hint")->isVisible());

    // "Plus tard" says no.
    click(item("update-install"));
    ASSERT_TRUE(dialogItem("update-install-dialog"));
    EXPECT_EQ(dialogItem("update-install-dialog")->property("title").toString(),
              QStringLiteral("Installer et redémarrer Quorvane ?"));
    click(dialogItem("update-install-later"));
    EXPECT_EQ(service.installs, 0);

    // Dismissing says no.
    click(item("update-install"));
    ASSERT_TRUE(navigator->currentRoute());
    // Closes the route without pressing either button, so the model has to treat the lack of an
    // answer as a no.
    navigator->currentRoute()->dismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.installs, 0);

    // The two refusals left the count at 0, so the 1 expected below can only come from this
    // confirmation.
    click(item("update-install"));
    click(dialogItem("update-install-confirm"));
    EXPECT_EQ(service.installs, 1);

    // A call starts: the button is disabled and the hint shows, once the owner says so.
    mayRestart = false;
    model.refresh();
    EXPECT_FALSE(item("update-install")->isEnabled());
    EXPECT_TRUE(item("update-restart-hint")->isVisible());
    EXPECT_TRUE(item("update-check")->isEnabled());

    click(item("update-copy"));
    EXPECT_EQ(copied.size(), 1);
    EXPECT_EQ(navigator->notice(), QStringLiteral("Diagnostic copié, sans données de compte."));
}

} // namespace

// The settings models compose their texts in the language the views show, and the views follow a change of
// language (they stayed French in English and German before). The system the client runs on fills the
// texts that name it.
TEST_F(UpdatePanelView, TextsFollowTheInterfaceLanguage)
{
    AppLanguage::setQmlInstance(&language);
    // The QML instance is process-wide while `language` belongs to this fixture; resetting it on
    // every way out keeps later tests from reaching a destroyed object.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    checkedAvailable(service);
    auto model = makeModel();
    load(model.get());
    WindowsStartupSettingModel startup(WindowsStartupSwitch::over(nullptr)); // fails to read at once
    // Taken from the running system, so the same expected texts hold on each desktop the client is
    // built for.
    const QString system = QString::fromUtf8(qv::systemName(qv::kDesktopSystem));

    struct Case {
        const char* code;
        QString heading, available, check, startupError, confirmStart;
    };
    for (const Case& c : std::vector<Case>{
             {"en", "Quorvane for " + system, "Available version: 1.1.0", "Check for updates",
              "Could not read the " + system + " startup setting.",
              "Save your changes before continuing. " + system + " will ask"},
             {"de", "Quorvane für " + system, "Verfügbare Version: 1.1.0", "Nach Updates suchen",
              "Die " + system + "-Starteinstellung konnte nicht gelesen werden.",
              "Speichere deine Änderungen, bevor du fortfährst. " + system + " fragt"},
             {"fr", "Quorvane pour " + system, "Version disponible : 1.1.0", "Rechercher une mise à jour",
              "Impossible de lire le réglage de démarrage " + system + ".",
              "Enregistrez vos modifications avant de continuer. " + system + " demandera"},
         }) {
        // Made anew for each language, before the switch, so the count covers this change alone.
        // The error was set when the model was built; it must be composed again, not kept as the
        // old text.
        QSignalSpy startupChanges(&startup, &WindowsStartupSettingModel::changed);
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        QCoreApplication::processEvents();
        EXPECT_EQ(item("update-heading")->property("text").toString(), c.heading) << c.code;
        EXPECT_EQ(item("update-available")->property("text").toString(), c.available) << c.code;
        EXPECT_EQ(item("update-check")->property("text").toString(), c.check) << c.code;
        // Only the beginning is compared, up to the point where the system's name appears in the
        // sentence.
        EXPECT_TRUE(model->confirmText().startsWith(c.confirmStart)) << qPrintable(model->confirmText());
        EXPECT_EQ(startup.error(), c.startupError);
        EXPECT_GE(startupChanges.count(), 1) << c.code;
    }
    // Relies on "fr" being the last row: headingFor() uses the current language, so another order
    // of the rows would change this text.
    EXPECT_EQ(UpdateSettingsPanelModel::headingFor(qv::DesktopSystem::windows), "Quorvane pour Windows");
}
