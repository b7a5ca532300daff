// Draws the theme editors to PNG files:
//   quorvane_theme_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member, with the
// application's folders in a temporary folder: the personal theme section, the editor on a base and with an
// invalid colour, the colour picker, and the profile theme section with and without a theme. One file per
// state, <prefix>-<state>.png; the paths are printed.
#include "core/clock.h"
#include "l10n/app_language.h"
#include "services/api/server_client.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "ui/foundation/preview/preview_page.h"
#include "ui/settings/profile_theme_editor_model.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ShellPlugin)

namespace {

template<class T>
void themeScreensRun(QCoro::Task<T> task)
{
    auto quietly = [](QCoro::Task<T> inner) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "step failed: %s\n", error.what());
        }
    };
    QCoro::waitFor(quietly(std::move(task)));
}

QQuickItem* themeScreensItem(QQuickItem* root, const QString& name)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = themeScreensItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // The personal theme is kept in the application's folder: a temporary one here.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"out-dir", "folder for the PNG files", "dir", QStringLiteral("build/screenshots")},
                       {"prefix", "file name prefix", "name", QStringLiteral("theme")}});
    parser.process(app);

    QTemporaryDir data;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    qv::standin::StandinServer server(options);
    server.listenLoopback(0);
    const auto accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("aperçu camille"), QStringLiteral("aperçu noah")});

    QTemporaryDir cookies;
    QTemporaryDir folder;
    qv::prefs::FixedFolder support(folder.path());
    ResourceSavingService resourceSaving(support, qv::Clock::system());
    StreamerModeService streamerMode(support, qv::Clock::system());
    SoundService sound(folder.path(), [] { return true; });
    NotificationService notifications([](NotificationService::MessageToast) -> QCoro::Task<void> { co_return; });
    NativePushService push;
    AppControllerEnvironment environment{qv::Clock::system(), resourceSaving, streamerMode, sound, notifications, push, support};
    AppController controller(ServerClient::createWith(server.baseUrl().toString(), cookies.path()), environment);
    themeScreensRun(controller.login(accounts[0].email, accounts[0].password, false));
    qv::settings::ProfileThemeEditorModel::setDefaultController(&controller);

    QTemporaryDir languageFolder;
    AppLanguage language([&]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, qv::Clock::system());
    AppLanguage::setQmlInstance(&language);

    QDir out(parser.value("out-dir"));
    out.mkpath(QStringLiteral("."));
    const QString prefix = parser.value("prefix");
    int failures = 0;
    const auto draw = [&](const char* state, const QByteArray& body, QSize size, std::function<void(QQuickItem*)> prepare = {}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        qv::ui::PreviewPage page;
        page.qml = "import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Settings\n"
                   "Rectangle {\n color: QvTheme.palette.background\n" + body + "\n}\n";
        page.name = QString::fromLatin1(state);
        page.size = size;
        page.settleRounds = 12;
        page.roundPauseMs = 40;
        page.prepare = std::move(prepare);
        failures += qv::ui::grabPreviewPage(engine, page, out.filePath(QStringLiteral("%1-%2.png").arg(prefix, QLatin1String(state))));
    };
    const auto editorCall = [](const char* method, QString argument, QString second = {}) {
        return [method, argument, second](QQuickItem* root) {
            QQuickItem* dialog = themeScreensItem(root, QStringLiteral("_ThemeEditorDialog"));
            QObject* editor = dialog ? dialog->property("editor").value<QObject*>() : nullptr;
            if (!editor)
                return;
            QMetaObject::invokeMethod(editor, "setupPersonalFromService");
            QMetaObject::invokeMethod(editor, "chooseBase", Q_ARG(QString, QStringLiteral("ivory")));
            if (second.isEmpty())
                QMetaObject::invokeMethod(editor, method, Q_ARG(QString, argument));
            else
                QMetaObject::invokeMethod(editor, method, Q_ARG(QString, argument), Q_ARG(QString, second));
        };
    };

    draw("panel", "ThemeSettingsSection { anchors.centerIn: parent; kind: \"personal\" }", QSize(720, 420));
    draw("editor", "ThemeEditorDialog { anchors.centerIn: parent }", QSize(640, 900), editorCall("chooseBase", QStringLiteral("ivory")));
    draw("editor-invalid", "ThemeEditorDialog { anchors.centerIn: parent }", QSize(640, 900),
         editorCall("setColor", QStringLiteral("text"), QStringLiteral("#12")));
    draw("picker", "ThemeColorPickerDialog { anchors.centerIn: parent; title: \"Couleur d’accent\"; startColor: \"#466EE8\" }", QSize(420, 420));
    draw("profile-default", "ThemeSettingsSection { anchors.centerIn: parent; kind: \"profile\" }", QSize(720, 900));
    draw("profile-preset", "ThemeSettingsSection { anchors.centerIn: parent; kind: \"profile\" }", QSize(720, 900), [](QQuickItem* root) {
        QQuickItem* editor = themeScreensItem(root, QStringLiteral("ProfileThemeEditor"));
        if (QObject* state = editor ? editor->property("editorState").value<QObject*>() : nullptr)
            QMetaObject::invokeMethod(state, "choosePreset", Q_ARG(int, 3));
    });
    return failures == 0 ? 0 : 1;
}
