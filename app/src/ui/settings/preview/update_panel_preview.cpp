// Draws the update panel in its main states to PNG files:
//   quorvane_update_panel_preview [--palette ivory] [--out-dir DIR]
// One file per state, <state>-<palette>.png; the paths are printed.
#include "services/update/staged_update_service.h"

#include "core/clock.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/streamer_mode_service.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/settings/update_settings_panel_model.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// The inline page under test. The context property panelModel must be set before this page is
// created, and the objectName "panel" is what main() searches for when a state needs the dialog.
// The panel starts 32 + 24 = 56 pixels in and is 520 wide, so it ends at 576 within the 640-pixel
// window.
const char kPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Settings
Rectangle {
    color: QvTheme.palette.background
    QvCard {
        x: 32; y: 32
        padding: 24
        UpdateSettingsPanel { objectName: "panel"; model: panelModel; width: 520 }
    }
}
)";

// One picture to draw. The name becomes part of the file name, so two states with the same name
// would overwrite each other.
struct State {
    const char* name;
    // Answer given to the panel model when it asks whether a restart is allowed; false stands for
    // a member in a call.
    bool mayRestart;
    // When true, main() calls install() on the model after the first layout, so the dialog is in
    // the picture.
    bool dialog;
    // Runs on a fresh service before the panel model is built on it, so the model starts from the
    // finished state.
    std::function<void(StagedUpdateService&)> stage;
};

// A constant local time keeps the pictures the same from run to run, and reads 17:42 whatever the
// machine's time zone.
const QDateTime kCheckedAt(QDate(2026, 12, 14), QTime(17, 42), Qt::LocalTime);

// Shared by three states directly, and by "downloading" as its starting point.
void available(StagedUpdateService& s)
{
    s._setLastCheckedAtForTest(kCheckedAt);
    s.offer(QStringLiteral("1.1.0"));
    s._set(NativeUpdatePhase::available, QStringLiteral("Mise à jour disponible"),
           QStringLiteral("Quorvane 1.1.0 est disponible. Installez-la quand vous êtes prêt."));
}

const State kStates[] = {
    {"before-check", true, false, [](StagedUpdateService&) {}},
    {"up-to-date", true, false,
     [](StagedUpdateService& s) {
         s._setLastCheckedAtForTest(kCheckedAt);
         s._set(NativeUpdatePhase::ready, QStringLiteral("Quorvane est à jour"),
                QStringLiteral("Version 1.0.99 vérifiée."), 1.0);
     }},
    {"failed-check", true, false,
     [](StagedUpdateService& s) {
         // The same sentence is stored as the last error and as the phase's detail text.
         const QString error = QStringLiteral("Impossible de joindre le serveur de mise à jour.");
         s._setLastCheckedAtForTest(kCheckedAt);
         s._setLastErrorForTest(error);
         s._set(NativeUpdatePhase::warning, QStringLiteral("Mise à jour non installée"), error);
     }},
    {"available", true, false, available},
    {"available-in-call", false, false, available},
    {"checking", true, false,
     [](StagedUpdateService& s) {
         s._setRunningForTest(true);
         s._set(NativeUpdatePhase::checking, QStringLiteral("Vérification de Quorvane"),
                QStringLiteral("Recherche d’une mise à jour sécurisée…"));
     }},
    {"downloading", true, false,
     [](StagedUpdateService& s) {
         // Starts from the offered 1.1.0 and its check time, then replaces the phase. The progress
         // 0.42 has to agree with the "42 %" written in the text.
         available(s);
         s._setRunningForTest(true);
         s._set(NativeUpdatePhase::downloading, QStringLiteral("Téléchargement de la mise à jour"),
                QStringLiteral("Téléchargement : 42 %"), 0.42);
     }},
    {"confirm-dialog", true, true, available},
};

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform plugin when the application object is built, so this must come first.
    // A value already in the environment wins; an unset or empty one becomes "offscreen", which
    // needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"palette", "Built-in palette key.", "key", "midnight"});
    parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
    // Ends the process itself on --help or on an unknown option.
    parser.process(app);
    const QString palette = parser.value("palette");
    const QDir out(parser.value("out-dir"));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "preview: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    // Preferences and the update service's files live in a throw-away folder. Motion is off so that the
    // dialog is drawn at rest.
    QTemporaryDir folderDir;
    // Declared before the services that receive it, so it is destroyed after them.
    qv::prefs::FixedFolder folder(folderDir.path());
    AppMotionService motion(folder, qv::Clock::system());
    InterfaceScaleService scale(folder, qv::Clock::system());
    StreamerModeService streamer(folder, qv::Clock::system());
    FixedAnimationSetting system(true);
    // Blocks until the preference is stored, before the motion scope gets its source.
    QCoro::waitFor(motion.setPreference(AppMotionPreference::off));
    AppMotionScope::instance().setSources(motion, system);
    QvInterfaceScale::instance().setService(scale);
    QvStreamerMode::instance().setService(streamer);

    // A picture that cannot be written is counted and the loop goes on; a page that cannot be
    // created ends the run at once.
    int failures = 0;
    // Service, model, engine and window are made anew for each state, so nothing carries over from
    // one picture to the next.
    for (const State& state : kStates) {
        NativeUpdateEnvironment environment;
        environment.supportFolder = &folder;
        environment.serverBaseAddress = QUrl(QStringLiteral("https://quorvane.example/"));
        StagedUpdateService service(environment);
        state.stage(service);
        const bool mayRestart = state.mayRestart;
        UpdateSettingsPanelPlatform platform;
        // Copying does nothing, and opening a link reports success without starting a browser.
        platform.copyText = [](const QString&) {};
        platform.openUrl = [](const QUrl&) { return true; };
        // Declared before the engine, so it is destroyed after the QML that binds to it.
        UpdateSettingsPanelModel model(&service, [mayRestart] { return mayRestart; }, platform);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("panelModel"), &model);
        QQmlComponent page(&engine);
        // The text comes from kPage; the URL only names it in errors and serves as the base for
        // relative addresses.
        page.setData(kPage, QUrl(QStringLiteral("qrc:/update-panel-preview/Page.qml")));
        QQmlComponent rootComponent(&engine);
        rootComponent.setData("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot {}",
                              QUrl(QStringLiteral("qrc:/update-panel-preview/Root.qml")));
        QQuickWindow window;
        window.resize(640, 520);
        const QVariantMap initial{
            {QStringLiteral("targetPalette"), QVariant::fromValue(QvPalette::fromName(palette))},
            {QStringLiteral("initialPage"), QVariant::fromValue(&page)},
            {QStringLiteral("width"), window.width()},
            {QStringLiteral("height"), window.height()},
        };
        auto* root = qobject_cast<QQuickItem*>(rootComponent.createWithInitialProperties(initial, engine.rootContext()));
        if (!root) {
            // The page is instantiated inside the root, so a failure may be recorded in either
            // component.
            std::fprintf(stderr, "preview: %s\n", qPrintable(rootComponent.errorString() + page.errorString()));
            return 1;
        }
        // Gives the item a place in the window's scene but not an owner, hence the delete at the
        // end of the loop.
        root->setParentItem(window.contentItem());
        window.show();
        QCoreApplication::processEvents();
        if (state.dialog) {
            auto* panel = root->findChild<QQuickItem*>(QStringLiteral("panel"));
            model.install(panel);
            QCoreApplication::processEvents();
        }
        // State "available" with the default palette gives "available-midnight.png". The
        // two-argument arg() fills both places in one pass, so a percent sign in the palette name
        // is not expanded again.
        const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(state.name), palette));
        const QImage image = window.grabWindow();
        if (image.isNull() || !image.save(file)) {
            std::fprintf(stderr, "preview: cannot write %s\n", qPrintable(file));
            ++failures;
        } else {
            // Written paths go to standard output and errors to standard error, so a script can
            // read the list alone.
            std::printf("%s\n", qPrintable(file));
        }
        delete root;
    }
    return failures == 0 ? 0 : 1;
}
