// Draws the sound screens in their main states to PNG files:
//   quorvane_sound_screens_preview [--palette ivory] [--out-dir DIR]
// One file per state, <state>-<palette>.png; the paths are printed.
#include "core/clock.h"
#include "services/calls/call_manager.h"
#include "services/sounds/sound_service.h"
#include "ui/calls/soundboard_clip_editor_model.h"
#include "ui/calls/soundboard_dialog_model.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/settings/custom_sound_settings_model.h"

#include "ui/calls/preview/calls_preview_tool.h"
#include "ui/foundation/preview/preview_page.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

using qv::Json;

// Shared by the three soundboard states. The id screenModel is the context property that grab()
// sets, so the two names must stay the same.
const char kDialogPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Calls
Rectangle {
    color: QvTheme.palette.background
    SoundboardDialog { x: 40; y: 30; model: screenModel }
}
)";

const char kPanelPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Settings
Rectangle {
    color: QvTheme.palette.background
    SoundSettingsSheet { x: 30; y: 20; width: 540; height: 1160; model: screenModel }
}
)";

// Makes `count` rows as the server would list them. The count must lie in 0..5, since names has
// five entries and is read without a bound check. For i = 2 the row has id 3, "Ding", 1200 + 1800
// = 3000 ms and volume 0.8.
std::vector<Json> sounds(int count)
{
    const char* names[] = {"Applaudissements", "Tambour", "Ding", "Rire", "Sirène"};
    std::vector<Json> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"id", i + 1}, {"label", names[i]}, {"file_path", "uploads/soundboard/a.ogg"},
                            {"duration_ms", 1200 + 900 * i}, {"volume", 1.0 - 0.1 * i}});
    return list;
}

// A new engine for each picture keeps one page's context out of the next. The model stays the
// caller's and must outlive the call; the result is added to the failure count.
int grab(const QByteArray& page, QObject* model, const QString& file, QSize size, const QString& palette)
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("screenModel"), model);
    return qv::ui::grabPreviewPage(engine, {page, QStringLiteral("sound-screens-preview"), size, palette}, file);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, whose constructor reads QT_QPA_PLATFORM.
    qv::ui::previewOffscreenByDefault();
    QGuiApplication app(argc, argv);
    qv::ui::CallsPreviewTool tool(app);
    const QString palette = tool.palette;
    const QDir out = tool.out;
    // Bound by reference: the services below use the tool's own folder, which goes when the tool
    // does.
    qv::prefs::FixedFolder& folder = tool.folder;

    // Nothing is played: the players of the preview never make a sound.
    const qv::media::AudioPlayerFactory silent = [] { return qv::media::AudioPlayerPtr(); };
    // Declared outside the loop because each dialog gets a pointer to it. It has no server client
    // and no facility: the pages are only drawn.
    CallManager calls(nullptr, nullptr, qv::Clock::system(), &folder);
    int failures = 0;
    const auto path = [&](const char* state) { return out.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(state), palette)); };
    for (const auto& [state, count] : std::vector<std::pair<const char*, int>>{{"soundboard-list", 3}, {"soundboard-empty", 0}, {"soundboard-full", 5}}) {
        SoundboardServer server;
        const std::vector<Json> list = sounds(count);
        // The coroutine reads list from the closure, not from its own frame, so the stored
        // function must live until the task has ended.
        server.sounds = [list]() -> QCoro::Task<SoundboardServer::Sounds> { co_return SoundboardServer::Sounds(list); };
        SoundboardDialogModel dialog(server, &calls, {}, qv::Clock::system(), silent);
        // Waited for, so that the page is not drawn while the opening is still under way.
        QCoro::waitFor(dialog.open());
        failures += grab(kDialogPage, &dialog, path(state), QSize(540, 620), palette);
    }
    {
        // The result of make() is dereferenced untested, so these numbers must form a clip it
        // accepts: 2.5 s to 9.5 s of a 20 s source. The path is used only when a preview is
        // started.
        SoundboardClipEditorModel editor(QStringLiteral("Applaudissements"), *SoundboardClip::make(20'000, 2'500, 9'500, 0.8),
                                         qv::media::AudioSource::file(QStringLiteral("/tmp/a.ogg")), true, qv::Clock::system(), silent);
        const char page[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Calls
Rectangle {
    color: QvTheme.palette.background
    SoundboardClipEditor { x: 30; y: 30; model: screenModel }
}
)";
        failures += grab(page, &editor, path("clip-editor"), QSize(540, 560), palette);
    }
    {
        SoundServiceSetup setup;
        setup.folder = &folder;
        setup.players = silent;
        setup.notificationsMuted = [] { return false; };
        SoundService sounds(setup);
        // Both tasks end before the panel is built, so it starts from a service that is loaded and
        // has one sound turned off.
        QCoro::waitFor(sounds.initialize());
        QCoro::waitFor(sounds.setSoundEnabled(QvSound::friend_, false));
        CustomSoundSettingsModel panel(&sounds, {}, qv::Clock::system());
        panel.setExpanded(true);
        failures += grab(kPanelPage, &panel, path("sound-settings"), QSize(600, 1200), palette);
    }
    // The sum is reduced to 0 or 1 because many systems keep only the low eight bits of an exit
    // status, where 256 would read as success.
    return failures == 0 ? 0 : 1;
}
