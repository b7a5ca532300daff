// Draws the call settings (devices and sections, during a call, during a microphone test), the shortcut capture
// dialog with a refusal, and the separate call window's page, over the call engine on the fake facility:
//   quorvane_call_settings_preview [--palette ivory] [--out-dir DIR]
// One file per state, <state>-<palette>.png; the paths are printed. Test infrastructure.
#include "services/calls/call_engine_fixture.h"
#include "ui/calls/call_overlays.h"
#include "ui/calls/call_settings_model.h"
#include "ui/calls/preview/calls_preview_tool.h"
#include "ui/foundation/preview/preview_page.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

using qv::Json;

// A microphone recorder with no device behind it. Its coroutines finish at once, start() records
// nothing, and stop() returns no value. A level appears only when main() emits the signal itself.
class PreviewRecorder final : public qv::media::MicrophoneTestRecorder
{
public:
    // The recorder last made, to give it a level.
    static inline QPointer<PreviewRecorder> last;
    // Each new recorder replaces the last one. The QPointer turns null by itself when that
    // recorder is destroyed, so it has to be tested before use.
    PreviewRecorder() { last = this; }
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<std::vector<qv::media::RecorderInputDevice>> inputDevices() override
    {
        // The id mic-a is also the microphone that main() selects in the call engine, so both
        // device lists name the same one.
        std::vector<qv::media::RecorderInputDevice> inputs{{QStringLiteral("mic-a"), QStringLiteral("Micro USB")}};
        co_return inputs;
    }
    QCoro::Task<void> start(qv::media::MicrophoneTestSettings, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    void setLevelInterval(int) override {}
    QCoro::Task<void> dispose() override { co_return; }
};

// The object name must stay "view", since modelIn() finds the settings view by it.
const char kSettingsPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Calls
Rectangle {
    color: QvTheme.palette.background
    CallSettingsView { objectName: "view"; x: 30; y: 20; width: 560 }
}
)";

// Searches depth first, testing an item before its children, and returns the first match. It
// follows visual children, not QObject children, and accepts null, so results can be passed on
// without a check.
QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Returns the model that the settings view made for itself, or null if the view is missing or its
// property holds another type; callers must test it.
CallSettingsModel* modelIn(QQuickItem* content)
{
    QQuickItem* view = findItem(content, QStringLiteral("view"));
    return view ? qobject_cast<CallSettingsModel*>(view->property("model").value<QObject*>()) : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    qv::ui::previewOffscreenByDefault();
    QGuiApplication app(argc, argv);
    qv::ui::CallsPreviewTool tool(app);
    const QString palette = tool.palette;
    const QDir out = tool.out;

    // The tool is created earlier and so outlives the harness, which is given a pointer to its
    // folder.
    qv::test::CallEngineHarness h(1, &tool.folder);
    h.webrtc->devices = {
        {QStringLiteral("mic-a"), QStringLiteral("Micro USB"), QStringLiteral("audioinput")},
        {QStringLiteral("mic-b"), QStringLiteral("Micro du casque"), QStringLiteral("audioinput")},
        {QStringLiteral("cam-a"), QStringLiteral("Webcam HD"), QStringLiteral("videoinput")},
        {QStringLiteral("spk-a"), QStringLiteral("Casque"), QStringLiteral("audiooutput")},
    };
    h.calls->selectDevices(QStringLiteral("mic-a"), std::nullopt);
    QCoro::waitFor(h.calls->updatePushToTalk(true, QStringLiteral("control")));
    qv::test::FakeAudioPlayers players;
    qv::calls::CallSettingsEnvironment environment;
    environment.calls = h.calls.get();
    // Makes a new recorder on every call and hands it over to the returned pointer;
    // PreviewRecorder::last only watches it.
    environment.recorders = [] { return qv::media::MicrophoneTestRecorderPtr(new PreviewRecorder()); };
    environment.players = players.factory();
    environment.temporaryFolder = tool.folderPath();
    // The QML pages pass no model or environment to the view, so the default has to be in place
    // before the first page is loaded.
    CallSettingsModel::setDefaultEnvironment(environment);
    CallOverlaySources sources;
    sources.calls = h.calls.get();
    CallOverlays::instance().configure(sources);

    int failures = 0;
    const auto path = [&](const char* state) { return out.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(state), palette)); };
    // Each picture gets its own engine, and so a fresh view and model. The optional prepare step
    // changes the loaded page before it is drawn; an empty function means that nothing is changed.
    const auto grab = [&](const QByteArray& page, const char* state, QSize size, std::function<void(QQuickItem*)> prepare) {
        QQmlEngine engine;
        qv::ui::PreviewPage preview{page, QStringLiteral("call-settings-preview"), size, palette};
        preview.prepare = std::move(prepare);
        preview.roundPauseMs = 20;
        failures += qv::ui::grabPreviewPage(engine, preview, path(state));
    };

    // The answer is registered before the check runs, because runTurnCheck() is awaited inside the
    // page's prepare step and its result should be in the picture.
    h.channel.always(QStringLiteral("webrtc_config"),
                     Json{{"configured", true}, {"available", true},
                          {"ice_servers", Json::array({{{"urls", Json::array({"turn:a", "turns:b"})}}})}});
    grab(kSettingsPage, "call-settings", QSize(620, 1640), [&](QQuickItem* content) {
        if (CallSettingsModel* model = modelIn(content))
            QCoro::waitFor(model->runTurnCheck());
    });
    grab(kSettingsPage, "call-settings-recording", QSize(620, 560), [&](QQuickItem* content) {
        CallSettingsModel* model = modelIn(content);
        if (!model)
            return;
        // The test is started first, so that a recorder is running when the level is emitted.
        QCoro::waitFor(model->runMicrophoneTest());
        // A level as a voice gives it.
        if (PreviewRecorder::last)
            emit PreviewRecorder::last->level(-18);
    });
    grab(kSettingsPage, "call-shortcut-capture", QSize(620, 1640), [&](QQuickItem* content) {
        QMetaObject::invokeMethod(findItem(content, QStringLiteral("call-settings-mute-shortcut-button")), "clicked");
        // Lets the dialog opened by the click come into being before its items are looked up.
        QCoreApplication::processEvents();
        // Searched from the window's root item rather than the page, since a popup is placed
        // outside the page's own item tree.
        if (QQuickItem* keys = findItem(content->window()->contentItem(), QStringLiteral("call-shortcut-keys"))) {
            // The window passes key events to the item with active focus, so without this the
            // Ctrl+K press would not reach the capture field.
            keys->forceActiveFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, 0, 'k', 0);
            QCoreApplication::sendEvent(content->window(), &press);
        }
    });

    // The call is entered only now, because all pictures share one harness and the earlier ones
    // must show the settings outside a call.
    h.enter(Json{{"id", 31}, {"conversation_id", 7}, {"status", "active"}, {"participants", qv::test::members({1, 2})}}, false);
    h.settle();
    grab(kSettingsPage, "call-settings-in-call", QSize(620, 560), {});
    grab("import QtQuick\nimport Quorvane.Calls\nCallPopoutPage {}\n", "call-window", QSize(480, 420), {});
    // Clears the raw pointer to the harness's call manager before the harness is destroyed at the
    // end of main().
    CallOverlays::instance().configure({});
    return failures == 0 ? 0 : 1;
}
