// Draws the settings page to PNG files:
//   quorvane_settings_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member, with the
// application's folders in a temporary folder and an icon host that accepts every style: the page wide and
// narrow in two palettes, with streamer mode on, and the icon grid. One file per state, <prefix>-<state>.png;
// the paths are printed.
#include "conversation_preview_kit.h"
#include "core/fake_clock.h"
#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"
#include "services/desktop/app_icon_service.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/streamer_mode_service.h"
#include "ui/foundation/preview/preview_page.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/settings/profile_theme_editor_model.h"
#include "ui/settings/settings_page_model.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

namespace engine = quorvane::engine;
using qv::conversations::preview::itemsNamed;
using qv::conversations::preview::Shots;

// Prepares temporary folders, then hands over to the preview runner, whose callback builds the
// services, points the page's defaults at them, draws each state and undoes those defaults before
// the services go away.
int main(int argc, char** argv)
{
    // Lives in main so that the folder outlasts the whole run. The variables below are set before
    // the runner starts, because anything that works out its paths earlier would use the user's
    // real folders.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    return qv::conversations::preview::runPreviewTool(argc, argv, QStringLiteral("settings"), QStringLiteral("Général"),
                                                      [&home](qv::conversations::preview::PreviewSession& session, Shots& shots) {
        qv::settings::ProfileThemeEditorModel::setDefaultController(&session.controller());
        // An icon host that accepts every style, on the in-memory engine.
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        // The engine is created outside the inner block and destroyed after it, so the messenger,
        // channel and services that rely on it are gone by then. Keep anything that uses the
        // engine inside the block.
        QvEngineRef engineRef = QvEngineCreate(&properties);
        {
            engine::EngineMessenger application(QvEngineGetApplicationMessenger(engineRef));
            engine::PluginRegistrar host(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
            // Uses the service's own channel name, so calls made by the icon service arrive at the
            // handler below.
            engine::MethodChannel channel(host.messenger(), AppIconService::channelName);
            channel.setMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                if (call.method == "status") {
                    engine::EncodableMap status;
                    status[engine::EncodableValue("supported")] = engine::EncodableValue(true);
                    result->success(engine::EncodableValue(status));
                } else {
                    // Other calls succeed and get their own arguments back, so selecting "aurora"
                    // is answered with what was sent.
                    result->success(call.arguments);
                }
            });
            // Shared by the streamer and icon services. It is declared before them because locals
            // are destroyed in reverse order, and it must outlive both.
            qv::FakeClock clock;
            qv::prefs::FixedFolder folder(home.path());
            StreamerModeService streamer(folder, clock);
            AppIconService::Environment icons;
            icons.messenger = &application;
            icons.clock = &clock;
            const QString support = home.path();
            // The path is captured by copy, and the coroutine has no co_await, so it completes
            // within the call.
            icons.supportFolder = [support]() -> QCoro::Task<QString> { co_return support; };
            AppIconService appIcons(std::move(icons));
            (void)appIcons.initialize();
            // The task above is not awaited; it advances only as the engine's pending messages are
            // run. One answer can lead to another message, hence several rounds, and the fixed
            // count keeps an unanswered call from hanging the tool.
            for (int i = 0; i < 20; ++i)
                QvFakeEngineRunPending(engineRef);
            (void)appIcons.select(QStringLiteral("aurora"));
            for (int i = 0; i < 20; ++i) {
                QvFakeEngineRunPending(engineRef);
                // Qt's own queue is emptied too, so that work posted there by the selection is
                // done before the first drawing.
                QCoreApplication::processEvents();
            }
            // Streamer mode is global state, pointed here at the local service so that the update
            // further down affects the drawn pages. It has to be pointed back before that service
            // is destroyed.
            QvStreamerMode::instance().setService(streamer);

            // Holds plain pointers, several of them to locals of this block. The page model takes
            // it as a default because the page is created from QML, which passes no services.
            qv::settings::SettingsPageEnvironment environment;
            environment.controller = &session.controller();
            environment.clock = &qv::Clock::system();
            environment.streamerMode = &streamer;
            environment.motion = &AppMotionService::instance();
            environment.interfaceScale = &InterfaceScaleService::instance();
            environment.appIcons = &appIcons;
            // Reports success without opening anything.
            environment.openUrl = [](const QUrl&) { return true; };
            qv::settings::SettingsPageModel::setDefaultEnvironment(environment);

            const auto draw = [&](const char* state, const char* palette, QSize size, const char* section,
                                  const char* scrollTo = nullptr) {
                // Each state gets a fresh QML engine, so no QML objects carry over from the
                // previous picture. The services are shared, however, and what they hold does
                // carry over.
                QQmlEngine qml;
                qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
                qv::ui::PreviewPage page;
                page.qml = "import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Settings\nimport Quorvane.Shell\n"
                           "Rectangle {\n color: QvTheme.palette.background\n"
                           " SettingsPage { objectName: \"page\"; anchors.fill: parent\n"
                           "  languagePicker: Component { ShellLanguagePicker { width: 340 } } }\n}\n";
                page.name = QString::fromLatin1(state);
                page.size = size;
                page.palette = QString::fromLatin1(palette);
                page.settleRounds = 10;
                page.roundPauseMs = 30;
                // The two names are captured by value. They are pointers to string literals, so
                // they stay valid whenever the callback runs.
                page.prepare = [section, scrollTo](QQuickItem* root) {
                    const auto pages = itemsNamed(root, QStringLiteral("page"));
                    if (pages.empty())
                        return;
                    QObject* model = pages.front()->property("model").value<QObject*>();
                    QMetaObject::invokeMethod(model, "select", Q_ARG(QString, QString::fromLatin1(section)));
                    // Gives the chosen section a chance to be built before its items are searched
                    // by name.
                    QCoreApplication::processEvents();
                    if (!scrollTo)
                        return;
                    // The section's name is part of the object name: "appearance" gives
                    // "settings-content-appearance".
                    const auto contents = itemsNamed(root, QStringLiteral("settings-content-") + QLatin1String(section));
                    const auto targets = itemsNamed(root, QString::fromLatin1(scrollTo));
                    if (contents.empty() || targets.empty())
                        return;
                    auto* flick = contents.front();
                    // A Flickable's first child item is the one that holds its content. Measuring
                    // against it gives a position within the content, whatever the present scroll
                    // offset.
                    const QPointF at = targets.front()->mapToItem(flick->childItems().value(0), QPointF(0, 0));
                    // Leaves 12 units above the target: a panel at 500 scrolls the content to 488.
                    flick->setProperty("contentY", at.y() - 12);
                };
                // Failures are added up, so one bad state does not stop the others from being
                // drawn. Both placeholders are filled in a single call, so a prefix that itself
                // contains "%2" is not expanded again.
                shots.failures += qv::ui::grabPreviewPage(
                    qml, page, shots.out.filePath(QStringLiteral("%1-%2.png").arg(shots.prefix, QLatin1String(state))));
            };

            draw("wide-midnight", "midnight", QSize(1200, 720), "appearance");
            draw("wide-ivory", "ivory", QSize(1200, 720), "appearance");
            draw("narrow-midnight", "midnight", QSize(720, 720), "privacy");
            draw("narrow-ivory", "ivory", QSize(720, 720), "privacy");
            draw("profile-wide-ocean", "ocean", QSize(1200, 720), "profile");
            // Taller than the other wide pictures and scrolled to the icon panel. It must precede
            // the update below, which leaves streamer mode on for everything drawn afterwards.
            draw("icons", "midnight", QSize(1200, 900), "appearance", "settings-panel-app-icon");
            (void)streamer.update({.enabled = true});
            // Lets the changed setting reach its listeners before the next page is drawn.
            QCoreApplication::processEvents();
            draw("streamer-wide", "midnight", QSize(1200, 720), "connections");
            draw("streamer-narrow", "ivory", QSize(720, 720), "account");
            // Both defaults are released while the local services still exist; otherwise they
            // would keep pointing at destroyed objects after the block.
            QvStreamerMode::instance().setService(StreamerModeService::instance());
            qv::settings::SettingsPageModel::setDefaultEnvironment({});
        }
        QvEngineDestroy(engineRef);
    });
}
