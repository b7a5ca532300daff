// quorvane_shell_screens --server http://127.0.0.1:PORT/ --email E --password P --out DIR [--controller]
// Signs in to a stand-in server through the real sign-in card and saves a PNG of each step, then draws the
// update banner (available, attention, downloading), its "Détails" dialog, the what's-new dialog and a data
// page with the update service's phases set by the tool. With
// --controller the application controller itself is behind the shell (run it with a temporary HOME: the
// controller's services use the member's folders).
#include "core/clock.h"
#include "l10n/app_language.h"
#include "models/qv_user.h"
#include "services/api/server_client.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "services/release_notes/release_notes_service.h"
#include "services/update/staged_update_service.h"
#include "state/app_controller.h"
#include "services/api/server_client.h"
#include "ui/shell/app_controller_session.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/shell/main_window_content.h"
#include "ui/shell/root_view_model.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace qv::shell;

namespace {

// The application state reduced to what the shell shows, over the server client.
class StandinSession final : public ShellSession {
public:
    // Takes ownership of the client, which must not be null because sessionGeneration()
    // dereferences it.
    explicit StandinSession(std::unique_ptr<ServerClient> api) : _api(std::move(api)) {}

    ShellPhase phase() const override { return _phase; }
    std::optional<qint64> userId() const override { return _user ? std::optional(_user->id()) : std::nullopt; }
    std::optional<QString> userTheme() const override
    {
        return _user ? std::optional(_user->theme()) : std::nullopt;
    }
    QString userDisplayName() const override { return _user ? _user->username() : QString(); }
    bool sessionRestoring() const override { return _restoring; }
    QString startupError() const override { return {}; }
    bool accountDeletionPending() const override { return false; }
    ServerClient* api() const override { return _api.get(); }
    qint64 sessionGeneration() const override { return _api->transport().sessionGeneration(); }
    void setForeground(bool) override {}
    bool inCallOrVoiceChannel() const override { return false; }
    bool incomingCallRinging() const override { return false; }
    bool sending() const override { return false; }
    void refreshGameActivity() override {}
    void loadResourceSaving() override {}
    QString visibleError() const override { return {}; }
    bool refreshing() const override { return false; }
    void refreshAll() override {}
    void setMessageViewVisible(bool) override {}

    QCoro::Task<void> bootstrap() override
    {
        // Listeners hear of the restore twice: here, before the request, and again from setUser.
        // The flag is cleared before setUser so that the second signal shows the restore finished
        // and the new phase together.
        _restoring = true;
        emit changed();
        auto task = _api->session.restoreSession();
        auto user = co_await std::move(task);
        _restoring = false;
        setUser(user);
    }
    QCoro::Task<void> login(QString email, QString password, bool remember) override
    {
        // The e-mail is trimmed but the password goes as typed, since spaces can be part of it. A
        // failure leaves through the task and skips setUser, so the phase stays what it was.
        auto task = _api->session.login(email.trimmed(), password, remember);
        auto user = co_await std::move(task);
        setUser(user);
    }
    QCoro::Task<void> registerAccount(QString name, QString email, QString password, QString code) override
    {
        auto task = _api->session.registerAccount(name.trimmed(), email.trimmed(), password, code.trimmed());
        auto user = co_await std::move(task);
        setUser(user);
    }
    QCoro::Task<void> loginWithDiscord(QString ticket, QString nonce, bool remember) override
    {
        auto task = _api->session.completeNativeDiscordLogin(ticket, nonce, remember);
        auto user = co_await std::move(task);
        setUser(user);
    }
    QCoro::Task<void> loginWithPasskey(qv::Json reply) override
    {
        // The reply already holds the user, so no request is made. The co_return below makes this
        // a coroutine, and an exception thrown while reading the reply therefore ends up in the
        // task instead of leaving the call directly.
        setUser(QvUser::fromJson(reply.at("user")));
        co_return;
    }

private:
    // The one place where the user and the phase change. An empty user means signedOut and a
    // present one signedIn; changed() comes last so that listeners read a matching pair.
    void setUser(std::optional<QvUser> user)
    {
        _user = std::move(user);
        _phase = _user ? ShellPhase::signedIn : ShellPhase::signedOut;
        emit changed();
    }

    std::unique_ptr<ServerClient> _api;
    // Stays at starting until the first setUser; no later step returns to it.
    ShellPhase _phase = ShellPhase::starting;
    std::optional<QvUser> _user;
    bool _restoring = false;
};


// The first item of the visual tree below `from` (depth first) that `match` accepts.
QQuickItem* findItem(QQuickItem* from, const std::function<bool(QQuickItem*)>& match)
{
    // The starting item is tested too, so it can itself be the result. It must not be null.
    if (match(from)) {
        return from;
    }
    // childItems() follows the visual parents, not QObject ownership, so it also reaches items
    // that were created elsewhere and placed in the window.
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, match)) {
            return found;
        }
    }
    return nullptr;
}

// Turns the event loop instead of sleeping, so animations, timers and network replies move on
// between two pictures.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Numbers and saves the pictures. It does not wait by itself: the caller settles first, or leaves
// that out on purpose to catch a state that the next events would change.
struct Screens {
    QQuickWindow* window;
    QDir out;
    int index = 0;
    void shot(const QString& name)
    {
        // The index is raised before use and padded to two digits, so the first file is
        // 01-startup-update-check.png and the files sort in the order they were taken.
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(++index, 2, 10, QChar('0')).arg(name));
        window->grabWindow().save(path);
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    }
};

// Drops the task's result and turns a std::exception into a line on stderr, so one failed step
// does not end the run. The task is taken by value and so lives in the coroutine's frame until it
// is done.
template<class T>
QCoro::Task<void> quietly(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "step failed: %s\n", error.what());
    }
}

template<class T>
void run(QCoro::Task<T> task)
{
    // Blocks this function but keeps an event loop running until the task ends, which network
    // replies need in order to arrive.
    QCoro::waitFor(quietly(std::move(task)));
}

} // namespace

// Plays one long scenario: start-up, sign-in card, signed-in dialogs, update banner, data page.
// The order matters, since each step relies on the mode, texts and phases left by those before it.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"server", "stand-in base address", "url"},
                       {"email", "demo member e-mail", "email"},
                       {"password", "demo member password", "password"},
                       {"out", "folder for the PNG files", "dir"},
                       {"controller", "sign in through the application controller"}});
    parser.process(app);
    // New on each run, so nothing stored there by an earlier run can sign the member in before the
    // card is drawn.
    QTemporaryDir cookies;
    QTemporaryDir languageFolder;
    auto api = ServerClient::createWith(parser.value("server"), cookies.path());
    // The controller's services, each on a temporary folder, silent.
    QTemporaryDir controllerFolder;
    // This folder, the services and their environment are declared before the controller, so they
    // are destroyed after it.
    qv::prefs::FixedFolder controllerSupport(controllerFolder.path());
    ResourceSavingService resourceSaving(controllerSupport, qv::Clock::system());
    StreamerModeService streamerMode(controllerSupport, qv::Clock::system());
    SoundService sound(controllerFolder.path(), [] { return true; });
    // The toast callback finishes without doing anything, so no notification reaches the desktop.
    NotificationService notifications([](NotificationService::MessageToast) -> QCoro::Task<void> { co_return; });
    NativePushService push;
    AppControllerEnvironment controllerEnvironment{
        qv::Clock::system(), resourceSaving, streamerMode, sound, notifications, push, controllerSupport};
    // Declared before the session because AppControllerSession is built on a reference to it: the
    // session has to be destroyed first.
    std::unique_ptr<AppController> controller;
    std::unique_ptr<ShellSession> shellSession;
    // Either branch moves the client away, so api is empty from here on. The rest of the scenario
    // goes through the session interface and runs the same way in both modes.
    if (parser.isSet("controller")) {
        controller = std::make_unique<AppController>(std::move(api), controllerEnvironment);
        shellSession = std::make_unique<AppControllerSession>(*controller);
    } else {
        shellSession = std::make_unique<StandinSession>(std::move(api));
    }
    ShellSession& session = *shellSession;
    AppLanguage language([&]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, qv::Clock::system());
    AppLanguage::setQmlInstance(&language);
    QTemporaryDir supportFolder;
    qv::prefs::FixedFolder support(supportFolder.path());
    NativeUpdateEnvironment updateEnvironment;
    // The phases shown below are set by hand; the service is given a temporary folder to work on.
    updateEnvironment.supportFolder = &support;
    StagedUpdateService update(updateEnvironment);
    ReleaseNotesService::Dependencies notesDependencies;
    notesDependencies.folder = &support;
    ReleaseNotesService notes(QUrl(parser.value("server")), notesDependencies);
    // The root holds on to three objects declared above it, which therefore outlive it.
    RootViewModel root(&session, &update, &notes);
    if (controller) {
        // The controller starts restoring only when start-up asks it to.
        settle(100);
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, quorvaneAppUrl());
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&root)}}));
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(960, 900);
    window.setColor(QColor("#0b0d12"));
    // Sets the visual parent only; the unique_ptr keeps ownership, and it is reset by hand at the
    // end.
    qobject_cast<QQuickItem*>(made.get())->setParentItem(window.contentItem());
    window.show();
    QDir out(parser.value("out"));
    out.mkpath(".");
    Screens screens{&window, out};
    settle(300);

    // The start-up check of the update service, then restoring: the page is drawn before the server's
    // answer is read.
    update._set(NativeUpdatePhase::checking, QStringLiteral("Vérification de Quorvane"),
                QStringLiteral("Recherche d’une mise à jour sécurisée…"));
    settle(300);
    screens.shot("startup-update-check");
    update._set(NativeUpdatePhase::downloading, QStringLiteral("Téléchargement de la mise à jour"),
                QStringLiteral("36.2 Mo reçus…"), 0.6);
    settle(300);
    screens.shot("startup-update-download");
    // Ends the update phases before the restore starts, so that the next picture shows the restore
    // and not the download.
    update._set(NativeUpdatePhase::ready, QStringLiteral("Quorvane est à jour"), QStringLiteral("Version locale prête."),
                1.0);
    // A QCoro task starts running when it is called, up to its first suspension. With
    // StandinSession the restoring flag is therefore already set here, and the picture is taken
    // without settling, which would let the answer in.
    auto restore = session.bootstrap();
    screens.shot("startup-restoring");
    // Now lets the restore finish. The pictures after it need its outcome.
    run(std::move(restore));
    settle(300);
    screens.shot("sign-in");

    // The card in the main window's own size (1280 × 720), scrolled to its end, and the language
    // drop-down open with its highlighted item.
    window.resize(1280, 720);
    settle(300);
    screens.shot("sign-in-1280x720");
    if (auto* scroller = findItem(window.contentItem(), [](QQuickItem* item) {
            // inherits() also accepts classes derived from the flickable; the height test passes
            // over those with no content.
            return item->inherits("QQuickFlickable") && item->property("contentHeight").toReal() > 0;
        })) {
        // The last scroll position is the content height less the visible height: 900 of content
        // in a view of 720 gives 180.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        settle(300);
        screens.shot("sign-in-1280x720-scrolled");
        // Back to the top, so the pictures that follow start from the head of the card.
        scroller->setProperty("contentY", 0);
    }
    // The card draws the closed drop-down itself and makes the real one when it is first opened.
    if (auto* face = findItem(window.contentItem(), [](QQuickItem* item) {
            return item->objectName().startsWith(QLatin1String("interface-language-")) && !item->inherits("QQuickComboBox");
        })) {
        // Emitting the click signal makes the card create its real drop-down. The next search
        // looks for the same name prefix but requires a combo box, so it finds that one and not
        // the drawn face.
        QMetaObject::invokeMethod(face, "clicked");
        settle(300);
    }
    if (auto* languages = findItem(window.contentItem(), [](QQuickItem* item) {
            return item->objectName().startsWith(QLatin1String("interface-language-")) && item->inherits("QQuickComboBox");
        })) {
        if (auto* popup = languages->property("popup").value<QObject*>()) {
            QMetaObject::invokeMethod(popup, "open");
            settle(400);
            screens.shot("language-drop-down");
            // Closed before the window changes size, or the list would cover the next pictures.
            QMetaObject::invokeMethod(popup, "close");
            settle(300);
        }
    }
    window.resize(960, 900);
    settle(300);

    AuthPageModel* card = root.auth();
    // The mode flips on each call, so the toggles in this scenario come in pairs: registration
    // here, sign-in again before the wrong password, and the same once more around the Polish
    // picture.
    card->toggleMode();
    settle(200);
    screens.shot("registration");
    // Values chosen to break the field rules: a one-letter name, an e-mail without an @ sign, a
    // password of five letters.
    card->setUserName("A");
    card->setInvitationCode("ABC");
    card->setEmail("camille.example.test");
    card->setPassword("court");
    run(card->submit());
    settle(200);
    screens.shot("registration-field-rules");

    card->toggleMode();
    card->setEmail(parser.value("email"));
    // The right e-mail with a wrong password, so that the refusal comes from the server and not
    // from the field rules.
    card->setPassword("not the password");
    settle(200);
    screens.shot("sign-in-keeps-typed-text");
    run(card->submit());
    settle(300);
    screens.shot("sign-in-server-error");

    run(language.setLanguage("en"));
    settle(300);
    screens.shot("sign-in-english");
    run(language.setLanguage("de"));
    settle(300);
    screens.shot("sign-in-german");
    // The field rules' messages are translated too.
    run(language.setLanguage("pl"));
    card->toggleMode();
    // Submits the registration again without setting its name or code anew, to draw the messages
    // in Polish.
    run(card->submit());
    settle(300);
    screens.shot("registration-field-rules-polish");
    card->toggleMode();
    // French again, to match the French texts that the tool itself passes to the update service
    // below.
    run(language.setLanguage("fr"));

    card = root.auth();
    // The e-mail is still the one set before the failed attempt, so the password is the one field
    // to replace.
    card->setPassword(parser.value("password"));
    run(card->submit());
    settle(400);
    // What's new opens by itself once the home page is alone on the navigator (or on request).
    if (!root.whatsNewRoute()) {
        root.openWhatsNew();
        settle(400);
    }
    screens.shot("whats-new-dialog");
    // Closes the dialog to uncover the page beneath; the route is read again because it can still
    // be null after the request to open it.
    if (QvRoute* dialog = root.whatsNewRoute()) {
        dialog->close(true);
    }
    settle(400);
    screens.shot("signed-in-frame");

    // Kept in a variable and not passed to run() at once: run() would wait for an answer that this
    // same function gives only after the picture is taken.
    auto kestrive = root.confirmKestrive({"email", "phone"});
    settle(400);
    screens.shot("kestrive-dialog");
    if (QvRoute* dialog = root.navigator() ? root.navigator()->currentRoute() : nullptr) {
        // Refuses the dialog, which is the topmost route at this point. That answer lets the
        // waiting task end in the run() below.
        dialog->close(false);
    }
    run(std::move(kestrive));
    settle(300);

    // The update banner in its three states, and its "Détails" dialog during the download.
    update.offer(QStringLiteral("1.1.0"));
    update._set(NativeUpdatePhase::available, QStringLiteral("Mise à jour disponible"),
                QStringLiteral("Quorvane 1.1.0 peut être installé."));
    settle(400);
    screens.shot("update-banner-available");
    // The phase stays at available; the error alone turns the banner to its attention state.
    update._setLastErrorForTest(QStringLiteral("Le service de mise à jour n’a pas répondu."));
    settle(400);
    screens.shot("update-banner-attention");
    // Cleared before the download is shown, or the banner would still carry the error.
    update._setLastErrorForTest(std::nullopt);
    update._setRunningForTest(true);
    update._set(NativeUpdatePhase::downloading, QStringLiteral("Téléchargement de la mise à jour"),
                QStringLiteral("12.4 Mo reçus…"), 0.4);
    settle(400);
    screens.shot("update-banner-downloading");
    // Null when no dialog was opened, in which case its picture is skipped and the numbering
    // simply goes on.
    if (QvRoute* details = root.notice()->openDetails()) {
        settle(400);
        screens.shot("update-details-dialog");
        details->close();
        settle(300);
    }
    // Undoes the three settings made for the banner (running, offer, phase), so that it does not
    // stay above the data page.
    update._setRunningForTest(false);
    update.withdraw();
    update._set(NativeUpdatePhase::ready, QStringLiteral("Quorvane est à jour"), QStringLiteral("Version locale prête."),
                1.0);

    // A list page in the data page frame, with items and empty.
    QQmlComponent listPage(&engine);
    // Both the list's model and itemCount follow the shown property, so a single write changes the
    // rows and the empty state together.
    listPage.setData(R"(import QtQuick
import Quorvane.Foundation
import Quorvane.Shell
DataPage {
    property int shown: 3
    title: "Galerie"
    emptyText: "Aucune publication pour le moment."
    itemCount: shown
    actions: [ QvButton { kind: "outlined"; text: "Publier" } ]
    listView: ListView {
        model: shown
        spacing: 8
        topMargin: 16
        delegate: QvCard { x: 16; width: ListView.view.width - 32; height: 72
            QvLabel { anchors.centerIn: parent; text: "Publication " + (index + 1) } }
    }
})",
                     QUrl(QStringLiteral("qrc:/shell-preview/ListPage.qml")));
    if (QvRoute* page = root.navigator() ? root.navigator()->pushPage(&listPage) : nullptr) {
        settle(400);
        screens.shot("data-page");
        // Going from 3 to 0 on the open page draws the empty text without pushing a second page.
        page->content()->setProperty("shown", 0);
        settle(300);
        screens.shot("data-page-empty");
        page->close();
        settle(300);
    } else {
        // Reached when the page was not pushed; the component's error text tells whether its QML
        // failed to load.
        std::fprintf(stderr, "list page: %s\n", qPrintable(listPage.errorString()));
    }
    // The language object is a local of this function, so the global pointer is cleared before it
    // goes out of scope.
    AppLanguage::setQmlInstance(nullptr);
    // The view goes first: its bindings read the root and the session, which must not be torn down
    // beneath it. The controller is disposed of only after that.
    made.reset();
    if (controller) {
        controller->dispose();
    }
    return 0;
}
