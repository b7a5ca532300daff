// The call settings as the settings page shows them: the real view compiled as shipped over the call engine on
// the fake facility, a fake microphone-test recorder and fake players.
#include "ui/calls/call_settings_model.h"
#include "ui/calls/call_overlays.h"

#include "l10n/app_language.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_engine_fixture.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"
#include "ui/calls/call_shortcut_capture.h"
#include "ui/foundation/qv_navigator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using qv::Json;
using qv::media::RecorderInputDevice;
using qv::webrtc::MediaDevice;

// Records what the view asks; each start, stop and level is the test's to give.
class FakeTestRecorder final : public qv::media::MicrophoneTestRecorder
{
public:
    // Permission is granted unless a test says otherwise; the failure table turns it off before
    // the view is shown.
    bool permission = true;
    // Empty unless a test fills it, in which case there is no device to match and the test records
    // from the default input.
    std::vector<RecorderInputDevice> inputs;
    // One entry for each start that did not throw, in order. The last path is also where `stop`
    // writes, so the entries have to outlive the recording.
    std::vector<std::pair<qv::media::MicrophoneTestSettings, QString>> starts;
    // Kept as an exception pointer so that a test can choose the exception type. It stays set, so
    // each later start fails too.
    std::optional<std::exception_ptr> startFailure;
    // Bytes written into the started file at stop; none answers no file.
    std::optional<int> fileBytes = 4000;
    // The last interval asked for. The microphone test below expects 120 while recording and 0
    // once stopped, which shows that the level reports were switched off again.
    int levelInterval = 0;
    bool disposed = false;

    QCoro::Task<bool> hasPermission() override { co_return permission; }
    // Copies: QCoro moves what `co_return` names.
    QCoro::Task<std::vector<RecorderInputDevice>> inputDevices() override
    {
        // Returning the member itself would leave `inputs` emptied, and the second recording of
        // one test would find no device.
        std::vector<RecorderInputDevice> listed = inputs;
        co_return listed;
    }
    QCoro::Task<void> start(qv::media::MicrophoneTestSettings settings, QString path) override
    {
        // Thrown before anything is recorded, so a failed start leaves `starts` as it was. In a
        // coroutine the exception is kept in the task and comes out where the caller awaits it, as
        // a real start failure would.
        if (startFailure)
            std::rethrow_exception(*startFailure);
        starts.emplace_back(settings, path);
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Without an earlier start there is no path to write to, and without `fileBytes` the
        // recorder reports that nothing was written. Neither case creates a file.
        if (starts.empty() || !fileBytes)
            co_return std::nullopt;
        // The file appears at stop, not at start, so during a recording its path does not exist
        // yet. The local QFile is destroyed, and so flushed and closed, before the awaiting code
        // resumes, which lets that code read the full size.
        QFile file(starts.back().second);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(*fileBytes, '\1'));
        // A copy again: the tests compare the path left in `starts` with the one the model reports
        // and the player receives.
        const QString written = starts.back().second;
        co_return written;
    }
    void setLevelInterval(int ms) override { levelInterval = ms; }
    QCoro::Task<void> dispose() override
    {
        disposed = true;
        co_return;
    }
};

// Holds what a settings view needs to run: folder, call engine, language, players, recorder and
// the window. Members are destroyed in reverse order, so the view in `root` goes before the
// window, the QML engine and the services declared above it. Tests arrange the services first,
// then call `show()`, then act through the items or the model.
class CallSettings : public ::testing::Test
{
protected:
    qv::test::TempAppFolder folder;
    qv::test::CallEngineHarness h;
    // Reads the folder and the harness clock, so both have to be declared above it.
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, h.clock};
    qv::test::FakeAudioPlayers players;
    // Shared with the model through the environment's factory, so the test can still inspect it
    // after the view is gone, for instance to check `disposed`.
    std::shared_ptr<FakeTestRecorder> recorder = std::make_shared<FakeTestRecorder>();
    QQmlEngine engine;
    QQuickWindow window;
    // Owns the item tree; the window's content item is merely its visual parent. Resetting it is
    // how a test closes the view.
    std::unique_ptr<QQuickItem> root;
    // Points into the tree owned by `root` and does not own it. After a reset it has to be nulled
    // before `model()` is used again; the next `show()` finds the new view.
    QQuickItem* view = nullptr;
    // Texts of the model's `notice` signal in order, gathered across views until a test clears
    // them.
    QStringList notices;

    void SetUp() override
    {
        // Set before a component is created, as the French texts expected below are read while the
        // view is built.
        AppLanguage::setQmlInstance(&language);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The expected list sizes come from these entries: two microphones, one camera and one
        // speaker with an id, each list with a default entry in front, so 3, 2 and 2. One test
        // removes `spk-a` by its index 4, so a reordering here has to be followed there.
        h.webrtc->devices = {
            {QStringLiteral("mic-a"), QStringLiteral("Micro USB"), QStringLiteral("audioinput")},
            {QStringLiteral("mic-b"), QString(), QStringLiteral("audioinput")},
            {QStringLiteral("cam-a"), QString(), QStringLiteral("videoinput")},
            {QString(), QStringLiteral("Sortie sans id"), QStringLiteral("audiooutput")},
            {QStringLiteral("spk-a"), QStringLiteral("Casque"), QStringLiteral("audiooutput")},
        };
        window.resize(900, 2000);
    }
    void TearDown() override
    {
        // The view goes first, while the call engine, recorder and players given to its model
        // still exist. Then the default environment is cleared, since its recorder factory holds
        // this fixture's `this` and must not outlive it.
        root.reset();
        CallSettingsModel::setDefaultEnvironment({});
    }
    qv::calls::CallSettingsEnvironment environment()
    {
        qv::calls::CallSettingsEnvironment made;
        made.calls = h.calls.get();
        // Reads `recorder` when called, not when the environment is made. A test that puts in
        // another recorder before `show()` therefore gets that one into the new model.
        made.recorders = [this] { return qv::media::MicrophoneTestRecorderPtr(recorder); };
        made.players = players.factory();
        made.temporaryFolder = folder.path();
        return made;
    }
    // The view as the settings panel makes it (its model from the environment start-up gives), in a window's
    // root so that its dialogs and bars open as they do in the client.
    void show()
    {
        CallSettingsModel::setDefaultEnvironment(environment());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Calls\n"
                          "QvWindowRoot { width: 900; height: 2000; initialPage: Component { Item { CallSettingsView { width: 600 } } } }",
                          QUrl(QStringLiteral("qrc:/calls-test/Settings.qml")));
        // A failed ASSERT leaves `show()` but not the calling test, which then goes on with `view`
        // unset; `item()` reports the missing names after that.
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root);
        // An item created from a component has no visual parent, and without one it belongs to no
        // window and gets neither visibility nor key events there.
        root->setParentItem(window.contentItem());
        window.show();
        window.requestActivate();
        // Qt Quick gives an item active focus only in an active window, and the shortcut tests
        // depend on that focus to receive their keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Lets the work started by the view's creation run, such as the device listing, before the
        // tree is searched.
        h.settle();
        view = findItem(window.contentItem(), "call-settings");
        ASSERT_TRUE(view);
        // Connected after the first settle, so a notice sent while the view loads is not
        // collected. The model is also the context object, which ends the connection when the view
        // is destroyed.
        QObject::connect(model(), &CallSettingsModel::notice, model(), [this](const QString& text) { notices << text; });
    }
    // Depth first over the visual children, the start item included, and the first match wins.
    // Visual children are used because a dialog opened over the view hangs elsewhere in the
    // window's content, outside the view itself. A null start gives null.
    static QQuickItem* findItem(QQuickItem* from, const QString& name)
    {
        if (!from)
            return nullptr;
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    // Null when there is no view, or when its `model` property holds something other than a
    // CallSettingsModel.
    CallSettingsModel* model() const { return view ? qobject_cast<CallSettingsModel*>(view->property("model").value<QObject*>()) : nullptr; }
    // Searches the whole window, so names in dialogs are found too. A missing name is a non-fatal
    // failure and returns null; use `findItem` directly where absence is a valid answer, as the
    // capture dialog's checks do.
    QQuickItem* item(const char* name) const
    {
        QQuickItem* found = findItem(window.contentItem(), QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // `isVisible` takes the ancestors into account, so an item inside a hidden row counts as not
    // shown. The item must exist: a missing one fails the test besides giving false.
    bool shown(const char* name) const { return item(name) && item(name)->isVisible(); }
    // Relies on the naming of the view's lists: the box inside a list `x` is called `x-box`. Its
    // current text is what the user reads, whatever id is stored.
    QString boxText(const char* list) const
    {
        auto* box = item((QByteArray(list) + "-box").constData());
        return box ? box->property("currentText").toString() : QString();
    }
};

// The lists: the default entry first, fallback names for unnamed devices, speakers without an id left out, a
// saved device shown once listed and the default entry when it is gone.
TEST_F(CallSettings, TheListsShowTheSavedDeviceOrTheDefaultEntry)
{
    // `mic-gone` is in no device entry while `cam-a` and `spk-a` are, so one saved choice falls
    // back and two are shown. They are saved before `show()`, because the view has to pick them up
    // while loading.
    h.calls->selectDevices(QStringLiteral("mic-gone"), QStringLiteral("cam-a"));
    awaitTask(h.calls->selectSpeaker(QStringLiteral("spk-a")));
    show();
    const QVariantList microphones = model()->microphones();
    // The default entry, then `mic-a` and `mic-b`; index 2 is the one without a label and so
    // carries the fallback name.
    ASSERT_EQ(microphones.size(), 3);
    EXPECT_EQ(microphones[0].toMap().value("text"), "Microphone par défaut");
    EXPECT_EQ(microphones[2].toMap().value("text"), "Microphone");
    EXPECT_EQ(model()->cameras()[1].toMap().value("text"), "Caméra");
    ASSERT_EQ(model()->speakers().size(), 2);
    EXPECT_EQ(model()->speakers()[0].toMap().value("text"), "Sortie audio par défaut");
    EXPECT_EQ(boxText("call-settings-microphone"), "Microphone par défaut");
    EXPECT_EQ(boxText("call-settings-camera"), "Caméra");
    EXPECT_EQ(boxText("call-settings-speaker"), "Casque");
    EXPECT_EQ(boxText("call-settings-quality"), "Standard · 720p / 30 i/s");

    // Chosen in the view: stored by the engine and shown.
    QMetaObject::invokeMethod(item("call-settings-microphone"), "chosen", Q_ARG(QString, QStringLiteral("mic-a")));
    // The choice passes through the model to the engine and back to the box, so both ends are
    // checked after the pending work has run.
    h.settle();
    EXPECT_EQ(h.calls->microphoneId(), "mic-a");
    EXPECT_EQ(boxText("call-settings-microphone"), "Micro USB");
}

// Device listing: the refresh button is off while a load runs; a failed listing leaves the default entries.
TEST_F(CallSettings, AFailedListingLeavesTheDefaultEntriesAndTheRefreshButtonBack)
{
    // Held before `show()`, since creating the view starts the listing at once. The hold covers
    // that one enumeration; the refresh further down is answered normally.
    auto held = h.webrtc->holdNextEnumeration();
    show();
    EXPECT_TRUE(model()->loadingDevices());
    EXPECT_FALSE(shown("call-settings-refresh"));
    held.setException(std::make_exception_ptr(std::runtime_error("no devices")));
    h.settle();
    EXPECT_FALSE(model()->loadingDevices());
    EXPECT_TRUE(shown("call-settings-refresh"));
    // Just the default entry is left, which keeps the list usable, and the failure is not
    // announced in a bar.
    EXPECT_EQ(model()->microphones().size(), 1);
    EXPECT_TRUE(notices.isEmpty());
    // The difference is compared rather than a total, so the listing done by `show()` does not
    // count.
    const int before = h.webrtc->enumerations;
    model()->refreshDevices();
    h.settle();
    EXPECT_EQ(h.webrtc->enumerations, before + 1);
    EXPECT_EQ(model()->microphones().size(), 3);
}

TEST_F(CallSettings, ASpeakerThatCannotBeSelectedShowsTheEnginesMessage)
{
    show();
    // Index 4 is `spk-a`. It is removed after the view has listed it, so the model still offers a
    // speaker that the host no longer has, as when a headset is unplugged with the page open.
    h.webrtc->devices.erase(h.webrtc->devices.begin() + 4);
    model()->selectSpeaker(QStringLiteral("spk-a"));
    h.settle();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], "Impossible de sélectionner cette sortie audio. Vérifiez que l’appareil est connecté.");
    // The failed choice is not stored: the speaker id stays empty, which stands for the default
    // output.
    EXPECT_EQ(h.calls->speakerId(), "");
}

// Processing: "Suppression renforcée du bruit" only while "Anti-bruit" is on, the heading following both.
TEST_F(CallSettings, EnhancedSuppressionShowsOnlyWhileNoiseSuppressionIsOn)
{
    show();
    // Set on the engine and not through the switches, so the view has to follow a change it did
    // not make.
    AudioProcessingUpdate both;
    both.noiseSuppression = true;
    both.enhancedNoiseSuppression = true;
    h.calls->updateAudioProcessing(both);
    h.settle();
    EXPECT_TRUE(shown("call-settings-enhanced"));
    EXPECT_EQ(item("call-settings-sensitivity-heading")->property("text"), "Seuil anti-bruit renforcé et détection vocale");
    QMetaObject::invokeMethod(item("call-settings-noise"), "toggled", Q_ARG(bool, false));
    h.settle();
    EXPECT_FALSE(h.calls->noiseSuppression());
    // Turning noise suppression off hides the enhanced switch but leaves its stored value true.
    // The heading therefore depends on both settings and not on the enhanced one alone.
    EXPECT_TRUE(h.calls->enhancedNoiseSuppression());
    EXPECT_FALSE(shown("call-settings-enhanced"));
    EXPECT_EQ(item("call-settings-sensitivity-heading")->property("text"), "Sensibilité de la détection vocale");
}

// The sensitivity slider: ten positions; a value between two (the default 0.008) sits there until moved; the
// word reads "Filtrée" above 0.01.
TEST_F(CallSettings, TheSensitivitySliderStepsAndNamesItsValue)
{
    show();
    QQuickItem* slider = item("call-settings-sensitivity");
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 0.008);
    EXPECT_EQ(item("call-settings-sensitivity-word")->property("text"), "Sensible");
    // The stored values fit steps of 0.003 from 0.003 to 0.03. For example 0.0091 / 0.003 is about
    // 3.03, rounded to 3, giving 0.009, and 0.0299 rounds to the tenth position, 0.03. Of the
    // positions used here, 0.009 still lies under the 0.01 limit of the word and 0.012 is past it.
    struct Case { double moved; double stored; const char* word; };
    for (const Case& c : {Case{0.0091, 0.009, "Sensible"}, Case{0.012, 0.012, "Filtrée"}, Case{0.0299, 0.03, "Filtrée"},
                          Case{0.0031, 0.003, "Sensible"}}) {
        model()->setVoiceSensitivity(c.moved);
        h.settle();
        // The snapped value comes from floating-point arithmetic, so it is compared with a
        // tolerance far below one step.
        EXPECT_NEAR(h.calls->voiceSensitivity(), c.stored, 1e-9) << c.moved;
        EXPECT_EQ(item("call-settings-sensitivity-word")->property("text"), c.word) << c.moved;
    }
}

TEST_F(CallSettings, ThePushToTalkKeyListShowsOnlyWhilePushToTalkIsOn)
{
    show();
    EXPECT_FALSE(shown("call-settings-ptt-key"));
    QMetaObject::invokeMethod(item("call-settings-ptt"), "toggled", Q_ARG(bool, true));
    h.settle();
    EXPECT_TRUE(shown("call-settings-ptt-key"));
    QMetaObject::invokeMethod(item("call-settings-ptt-key"), "chosen", Q_ARG(QString, QStringLiteral("alt")));
    h.settle();
    EXPECT_EQ(boxText("call-settings-ptt-key"), "Alt");
    QMetaObject::invokeMethod(item("call-settings-ptt"), "toggled", Q_ARG(bool, false));
    h.settle();
    EXPECT_FALSE(shown("call-settings-ptt-key"));
    // Turning push-to-talk off hides the list but keeps the chosen key for the next time it is
    // turned on.
    EXPECT_EQ(h.calls->pushToTalkKey(), "alt");
}

// The relay check runs once at a time and shows its label in the colour of its outcome; a server failure shows in
// a bar and leaves the previous result.
TEST_F(CallSettings, TheRelayCheckRunsOnceAtATimeAndShowsItsOutcome)
{
    show();
    struct Case { Json reply; const char* label; bool available; };
    // All three replies claim an available relay, but the label follows the URLs: a `stun:`
    // address is no relay, an array of URLs counts one by one, and the scheme is matched without
    // regard to case, so `TURNS:b` makes three. The last row's label is what the failed check
    // after the loop expects to find still shown.
    const Case cases[] = {
        {Json{{"configured", true}, {"available", true}, {"ice_servers", Json::array({{{"urls", "stun:a"}}})}},
         "TURN est configuré mais aucun relais n’est disponible.", false},
        {Json{{"configured", true}, {"available", true}, {"ice_servers", Json::array({{{"urls", "turn:a"}}})}},
         "1 relais TURN prêt.", true},
        {Json{{"configured", true}, {"available", true},
              {"ice_servers", Json::array({{{"urls", Json::array({"turn:a", "TURNS:b", "turn:c"})}}})}},
         "3 relais TURN prêts.", true},
    };
    for (const Case& c : cases) {
        // Held so that the check is still running while the further attempts are made. The
        // requests of earlier rows stay in the channel's record, hence the count taken beforehand.
        auto reply = h.channel.hold(QStringLiteral("webrtc_config"));
        const auto before = h.channel.sentAs(QStringLiteral("webrtc_config")).size();
        QMetaObject::invokeMethod(item("call-settings-turn-check"), "clicked");
        QMetaObject::invokeMethod(item("call-settings-turn-check"), "clicked");
        // Calls the model directly, past the button, which shows that the model itself refuses a
        // second check while one runs. Three attempts must add one request.
        model()->checkTurn();
        h.settle();
        EXPECT_EQ(h.channel.sentAs(QStringLiteral("webrtc_config")).size(), before + 1);
        EXPECT_FALSE(item("call-settings-turn-check")->isEnabled());
        reply.setValue(c.reply);
        h.settle();
        EXPECT_TRUE(item("call-settings-turn-check")->isEnabled());
        QQuickItem* result = item("call-settings-turn-result");
        EXPECT_TRUE(result->isVisible());
        EXPECT_EQ(result->property("text"), c.label);
        EXPECT_EQ(result->property("color").value<QColor>(), QColor(c.available ? "#73DCA2" : "#EF9A9A"));
    }
    h.channel.fail(QStringLiteral("webrtc_config"), 500, QStringLiteral("Serveur indisponible"));
    model()->checkTurn();
    h.settle();
    // The server's own message is shown as it came, and the check ends so that another can start.
    EXPECT_EQ(notices, QStringList{"Serveur indisponible"});
    EXPECT_EQ(item("call-settings-turn-result")->property("text"), "3 relais TURN prêts.");
    EXPECT_FALSE(model()->checkingTurn());
}

// The microphone test: the chosen input recorded untreated as mono 44.1 kHz with its level every 120 ms, then
// played once at full volume; the previous test file goes when a new test starts and the last when the view goes.
TEST_F(CallSettings, TheMicrophoneTestRecordsTheChosenInputAndPlaysItBack)
{
    // The recorder's ids differ from the call engine's, so `mic-a` cannot be found by id. Its
    // label "Micro USB" leads to "Micro USB #2", while the first entry guards against simply
    // taking the first input.
    recorder->inputs = {{QStringLiteral("rec-1"), QStringLiteral("Autre entrée")}, {QStringLiteral("rec-2"), QStringLiteral("Micro USB #2")}};
    h.calls->selectDevices(QStringLiteral("mic-a"), std::nullopt);
    show();
    EXPECT_EQ(item("call-settings-status")->property("text"), "Enregistrez quelques secondes, puis écoutez le résultat.");
    QMetaObject::invokeMethod(item("call-settings-test"), "clicked");
    h.settle();
    ASSERT_EQ(recorder->starts.size(), 1u);
    // Copied out, because the second recording adds to `starts` and may move its elements.
    const qv::media::MicrophoneTestSettings settings = recorder->starts[0].first;
    const QString path = recorder->starts[0].second;
    EXPECT_EQ(settings.deviceId, "rec-2");
    EXPECT_EQ(settings.sampleRate, 44'100);
    EXPECT_EQ(settings.channels, 1);
    EXPECT_EQ(settings.bitRate, 64'000);
    EXPECT_FALSE(settings.autoGain || settings.echoCancel || settings.noiseSuppress);
    EXPECT_TRUE(settings.pauseOnInterruption);
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("microphone-test-"));
    EXPECT_TRUE(path.endsWith(".wav"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_EQ(recorder->levelInterval, 120);
    EXPECT_EQ(item("call-settings-status")->property("text"), "Capture de Micro USB #2 en cours…");
    EXPECT_EQ(item("call-settings-test")->property("text"), "Arrêter et écouter le test");
    EXPECT_TRUE(shown("call-settings-test-meter"));

    emit recorder->level(-30);
    h.settle();
    // The bar maps -60 to 0 dBFS onto 0 to 1: (-30 + 60) / 60 = 0.5.
    EXPECT_DOUBLE_EQ(model()->testLevel(), 0.5);
    EXPECT_TRUE(model()->testLevelHeard());

    QMetaObject::invokeMethod(item("call-settings-test"), "clicked");
    h.settle();
    EXPECT_FALSE(model()->recording());
    EXPECT_EQ(recorder->levelInterval, 0);
    EXPECT_EQ(item("call-settings-status")->property("text"), "Lecture de votre enregistrement sur la sortie audio Windows.");
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_EQ(players.started(), QStringList{path});
    EXPECT_TRUE(players.created[0]->calls.contains("setVolume"));
    EXPECT_TRUE(shown("call-settings-replay"));
    // Levels after the stop change nothing.
    emit recorder->level(0);
    // Read without settling, as the signal reaches the model directly. Had the level been taken, 0
    // dBFS would have filled the bar to 1.
    EXPECT_EQ(model()->testLevel(), 0);

    // A second test: the first file goes; closing the view takes the second.
    const QString first = path;
    // Separates the two recordings by a little real time; the checks below need their file names
    // to differ.
    QTest::qWait(2);
    QMetaObject::invokeMethod(item("call-settings-test"), "clicked");
    h.settle();
    // The file did exist, since the recorder wrote it at the first stop, so its absence shows that
    // it was deleted. The replay button goes with it.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(shown("call-settings-replay"));
    QMetaObject::invokeMethod(item("call-settings-test"), "clicked");
    h.settle();
    ASSERT_EQ(recorder->starts.size(), 2u);
    const QString second = recorder->starts[1].second;
    ASSERT_NE(second, first);
    ASSERT_EQ(recorder->starts.size(), 2u) << notices.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(model()->recording());
    EXPECT_EQ(model()->lastTestPath(), second);
    EXPECT_TRUE(QFile::exists(second));
    root.reset();
    // Checked straight after the reset with no settling, so the deletion and the recorder's
    // disposal must be done as the model is destroyed and not left to a later event.
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(recorder->disposed);
}

// Each way a test fails: the message in the status line and in a bar, never left recording.
TEST_F(CallSettings, EachFailureOfTheTestIsToldAndEndsTheRecording)
{
    // One row for each way to fail: `arrange` prepares the recorder, `status` and `bar` are the
    // two texts, and `replay` tells whether a recording remains to be heard.
    struct Case {
        const char* what;
        std::function<void(FakeTestRecorder&)> arrange;
        const char* status;
        const char* bar;
        bool replay;
    };
    // The two texts differ for the failed start alone: the status stays general while the bar adds
    // the exception's text. 799 bytes is the largest size still refused, and as that file exists
    // the replay button remains, unlike in the other rows.
    const Case cases[] = {
        {"a refused permission", [](FakeTestRecorder& r) { r.permission = false; },
         "Autorisez le microphone pour lancer le test.", "Autorisez le microphone pour lancer le test.", false},
        {"an input that never runs", [](FakeTestRecorder& r) { r.startFailure = std::make_exception_ptr(std::runtime_error("no source")); },
         "Le test n’a pas pu accéder au microphone sélectionné.", "Test du microphone impossible : no source", false},
        {"no file", [](FakeTestRecorder& r) { r.fileBytes.reset(); }, "Enregistrement introuvable.", "Enregistrement introuvable.", false},
        {"a file under 800 bytes", [](FakeTestRecorder& r) { r.fileBytes = 799; },
         "Le test ne contient aucun son exploitable.", "Le test ne contient aucun son exploitable.", true},
    };
    for (const Case& c : cases) {
        // Replaced and arranged before `show()`, because the new view's model takes its recorder
        // from the environment made there.
        recorder = std::make_shared<FakeTestRecorder>();
        c.arrange(*recorder);
        notices.clear();
        show();
        model()->toggleMicrophoneTest();
        h.settle();
        // The first two rows fail at the start, where a second toggle would begin another test.
        // The last two start normally and fail at the stop, so they need it.
        if (model()->recording()) {
            model()->toggleMicrophoneTest();
            h.settle();
        }
        EXPECT_FALSE(model()->recording()) << c.what;
        EXPECT_EQ(item("call-settings-status")->property("text"), c.status) << c.what;
        EXPECT_EQ(notices, QStringList{c.bar}) << c.what;
        EXPECT_EQ(shown("call-settings-replay"), c.replay) << c.what;
        EXPECT_TRUE(players.playing().empty()) << c.what;
        root.reset();
        // The old pointer went with the tree; the next row's `show()` finds its own view.
        view = nullptr;
    }
}

// During a call the test is off (unless one records) and the in-call meter shows the call's own capture.
TEST_F(CallSettings, DuringACallTheTestIsOffAndTheInCallMeterShows)
{
    show();
    EXPECT_FALSE(shown("call-settings-call-meter"));
    h.enter(Json{{"id", 31}, {"conversation_id", 7}, {"status", "active"}, {"participants", qv::test::members({1, 2})}}, false);
    h.settle();
    EXPECT_FALSE(item("call-settings-test")->isEnabled());
    EXPECT_EQ(item("call-settings-status")->property("text"),
              "Pendant l’appel, le niveau ci-dessous mesure directement votre microphone WebRTC.");
    EXPECT_TRUE(shown("call-settings-call-meter"));
    // The button is disabled, so the model is called directly to show that it refuses by itself;
    // the recorder must not have been started.
    model()->toggleMicrophoneTest();
    h.settle();
    EXPECT_TRUE(recorder->starts.empty());
    EXPECT_EQ(model()->callMeterCaption(), "Mesure du microphone en cours…");
    // The caption follows the engine's mute state while the call goes on, so a flat meter is
    // explained to the user.
    awaitTask(h.calls->toggleMute());
    h.settle();
    EXPECT_EQ(model()->callMeterCaption(), "Microphone coupé.");
}

// The shortcut field: the real capture dialog over the window, fed key events as the window gets them.
class CallShortcuts : public CallSettings
{
protected:
    // Sends the event to the window, which passes it to the item with active focus, as for a real
    // key. `nativeKey` goes in as the native virtual key, which is how the left and right
    // modifiers are told apart; the scan code and native modifiers stay 0.
    void press(int key, Qt::KeyboardModifiers modifiers, quint32 nativeKey = 0, bool release = false, bool repeat = false)
    {
        QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, key, modifiers, 0, nativeKey, 0, QString(), repeat);
        QCoreApplication::sendEvent(&window, &event);
        h.settle();
    }
    // Opens the dialog of one shortcut field and returns once it is ready for keys. As the ASSERTs
    // end this helper and not the test, each state is checked in turn: dialog present, engine
    // capturing, keys focused.
    void openCapture(const char* field)
    {
        // A dialog closed just before is gone once its fade is over.
        ASSERT_TRUE(QTest::qWaitFor([this] {
            h.settle();
            return findItem(window.contentItem(), QStringLiteral("call-shortcut-capture")) == nullptr;
        }, 2000));
        QMetaObject::invokeMethod(item((QByteArray(field) + "-button").constData()), "clicked");
        h.settle();
        ASSERT_TRUE(findItem(window.contentItem(), QStringLiteral("call-shortcut-capture")));
        ASSERT_TRUE(h.calls->capturingShortcut());
        // Without this focus the keys sent to the window would go to another item and the test
        // would fail far from the cause, so the message names the item that has it.
        QQuickItem* keys = item("call-shortcut-keys");
        ASSERT_TRUE(keys->hasActiveFocus()) << (window.activeFocusItem() ? qPrintable(window.activeFocusItem()->objectName() + QStringLiteral(" ") + QString::fromUtf8(window.activeFocusItem()->metaObject()->className())) : "none");
    }
    // The dialog stays a moment while it fades out: open means not closing within a second.
    bool captureOpen()
    {
        // Returns false as soon as the dialog is gone or its route is closing, and true only after
        // the full second, so each check for an open dialog costs that second.
        return !QTest::qWaitFor([this] {
            h.settle();
            QQuickItem* dialog = findItem(window.contentItem(), QStringLiteral("call-shortcut-capture"));
            return dialog == nullptr || (dialog->property("route").value<QvRoute*>() && dialog->property("route").value<QvRoute*>()->closing());
        }, 1000);
    }
    // Empty while the message is hidden, so a text left in a hidden item is not taken for an
    // error.
    QString error() const { return item("call-shortcut-error")->isVisible() ? item("call-shortcut-error")->property("text").toString() : QString(); }
    QString buttonText(const char* field) const { return item((QByteArray(field) + "-button").constData())->property("text").toString(); }
};

TEST_F(CallShortcuts, CtrlMForMuteIsStoredAndShownAndTheGlobalKeysComeBack)
{
    show();
    EXPECT_EQ(buttonText("call-settings-mute-shortcut"), "M");
    openCapture("call-settings-mute-shortcut");
    // A modifier pressed first may be the start of a combination, so it must neither be stored nor
    // close the dialog.
    press(Qt::Key_Control, Qt::ControlModifier, 0xFFE3);
    EXPECT_TRUE(captureOpen());
    press(Qt::Key_M, Qt::ControlModifier, 'm');
    // The release of Ctrl comes after the combination was accepted and must not replace it with
    // Ctrl alone.
    press(Qt::Key_Control, Qt::NoModifier, 0xFFE3, true);
    h.settle();
    EXPECT_FALSE(captureOpen());
    EXPECT_FALSE(h.calls->capturingShortcut());
    // The form is the key code, then the modifiers: 109 is the code of `m` and 1 stands for Ctrl.
    EXPECT_EQ(h.calls->muteShortcut(), "key:109:1");
    EXPECT_EQ(buttonText("call-settings-mute-shortcut"), "Ctrl + M");
}

// Refusals keep the dialog open with the reason; Escape, repeats and the modifiers' own key-downs are taken by
// the capture, not by the dialog; a modifier alone counts at its key-up, its side told by the native code.
TEST_F(CallShortcuts, TheCaptureRefusesReservedAndDuplicateKeysAndTakesModifiersAtKeyUp)
{
    show();
    openCapture("call-settings-mute-shortcut");
    press(Qt::Key_K, Qt::ControlModifier, 'k');
    EXPECT_TRUE(captureOpen());
    EXPECT_EQ(error(), "Ctrl+K et Ctrl+R sont réservés.");
    // D is what the deafen action has without a saved preference, so it counts as a duplicate
    // here.
    press(Qt::Key_D, Qt::NoModifier, 'd');
    EXPECT_TRUE(captureOpen());
    EXPECT_EQ(error(), "Cette touche est déjà utilisée pour l’autre action.");
    // A is free and would be accepted as a fresh key-down; that the dialog stays open shows the
    // repeat was ignored.
    press(Qt::Key_A, Qt::NoModifier, 'a', false, true); // a repeat
    EXPECT_TRUE(captureOpen());
    // The right Control, alone: taken at its key-up.
    press(Qt::Key_Control, Qt::ControlModifier, 0xFFE4);
    EXPECT_TRUE(captureOpen());
    press(Qt::Key_Control, Qt::NoModifier, 0xFFE4, true);
    EXPECT_FALSE(captureOpen());
    // Compared with both sides, since a capture that ignored the native code could store the left
    // Control and still look right in the dialog.
    EXPECT_EQ(h.calls->muteShortcut(), CallShortcut(KeyboardKeys::controlRight).encoded());
    EXPECT_NE(h.calls->muteShortcut(), CallShortcut(KeyboardKeys::controlLeft).encoded());

    // Escape is a shortcut like another.
    openCapture("call-settings-deafen-shortcut");
    // A dialog would normally close on Escape and store nothing, so the closing alone proves
    // little; the stored value below is what counts.
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(captureOpen());
    EXPECT_EQ(h.calls->deafenShortcut(), CallShortcut(KeyboardKeys::fromQtKey(Qt::Key_Escape, 0, 0)).encoded());
}

TEST(CallShortcutCaptureKeys, WhichEventsAreActedOnAndWhichAreRefused)
{
    using qv::calls::CaptureKeyKind;
    using qv::calls::captureShortcutKey;
    const KeyboardKeys::Held none;
    const KeyboardKeys::Held ctrl{true, false, false, false};
    const KeyboardKeys::Held meta{false, false, false, true};
    const KeyboardKeys::Held ctrlShift{true, false, true, false};
    const KeyboardKeys::Held alt{false, true, false, false};
    // `other` is the shortcut of the other action and `acted` tells whether the event counts at
    // all. When it is false, both `accepted` and `error` are expected empty: the dialog just waits
    // on.
    struct Case { const char* what; CaptureKeyKind kind; qint64 key; KeyboardKeys::Held held; QString other; bool acted; const char* accepted; const char* error; };
    // Meta is treated like Ctrl for the reserved keys, and an added Shift does not free them,
    // whereas Alt does: `k` is 107 and Alt is 2, giving `key:107:2`. A modifier alone is stored
    // with 0 as its modifiers, although it is still held in the event. An unreadable other
    // shortcut cannot be a duplicate, so `d` is accepted beside it.
    const Case cases[] = {
        {"Ctrl held then M", CaptureKeyKind::down, 'm', ctrl, "d", true, "key:109:1", ""},
        {"Ctrl's own key-down", CaptureKeyKind::down, KeyboardKeys::controlLeft, ctrl, "d", false, "", ""},
        {"Ctrl released alone", CaptureKeyKind::up, KeyboardKeys::controlLeft, ctrl, "d", true, "key:8589934848:0", ""},
        {"M's key-up", CaptureKeyKind::up, 'm', none, "d", false, "", ""},
        {"a repeat", CaptureKeyKind::repeat, 'm', none, "d", false, "", ""},
        {"Meta + R", CaptureKeyKind::down, 'r', meta, "d", true, "", "Ctrl+K et Ctrl+R sont réservés."},
        {"Ctrl + Shift + K", CaptureKeyKind::down, 'k', ctrlShift, "d", true, "", "Ctrl+K et Ctrl+R sont réservés."},
        {"Alt + K", CaptureKeyKind::down, 'k', alt, "d", true, "key:107:2", ""},
        {"the other action's key", CaptureKeyKind::down, 'd', none, "d", true, "", "Cette touche est déjà utilisée pour l’autre action."},
        {"an other shortcut that does not read", CaptureKeyKind::down, 'd', none, "??", true, "key:100:0", ""},
        {"a key the layer does not know", CaptureKeyKind::down, 0, none, "d", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto step = captureShortcutKey(c.kind, c.key, c.held, c.other);
        EXPECT_EQ(step.acted, c.acted) << c.what;
        // No accepted shortcut reads as an empty text, which lets one column cover acceptance and
        // refusal.
        EXPECT_EQ(step.accepted ? step.accepted->encoded() : QString(), QString::fromUtf8(c.accepted)) << c.what;
        EXPECT_EQ(step.error, QString::fromUtf8(c.error)) << c.what;
    }
}

// Mended: a capture the engine refuses (the other shortcut, read from the preference file, is reserved) is told in a
// bar instead of vanishing, and the global keys come back whichever way the dialog ends.
TEST_F(CallShortcuts, ARefusedCaptureIsToldAndTheCapturingFlagAlwaysResets)
{
    {
        QFile file(QDir(folder.path()).filePath(QStringLiteral("call-preferences.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // `key:107:1` is Ctrl + K, which the capture itself would refuse but a file can hold. J
        // passes the capture's own checks, and the refusal then comes from the engine, which looks
        // at both shortcuts together.
        file.write(R"({"mute_shortcut":"m","deafen_shortcut":"key:107:1"})");
    }
    // Loaded before `show()`, so that the view and the capture start from the shortcuts in the
    // file.
    awaitTask(h.calls->initializePreferences(folder.path()));
    show();
    openCapture("call-settings-mute-shortcut");
    press(Qt::Key_J, Qt::NoModifier, 'j');
    EXPECT_FALSE(captureOpen());
    EXPECT_FALSE(h.calls->capturingShortcut());
    EXPECT_EQ(notices, QStringList{"Choisissez une touche reconnue ; Ctrl+K et Ctrl+R sont réservés."});
    // The refused change leaves the previous shortcut in force, in the plain form it was read in.
    EXPECT_EQ(h.calls->muteShortcut(), "m");

    // Cancelled, dismissed by the barrier, or the view gone with the dialog open: the flag is reset each time.
    openCapture("call-settings-mute-shortcut");
    QMetaObject::invokeMethod(item("call-shortcut-cancel"), "clicked");
    h.settle();
    EXPECT_FALSE(captureOpen());
    EXPECT_FALSE(h.calls->capturingShortcut());
    openCapture("call-settings-mute-shortcut");
    auto* navigator = qobject_cast<QvNavigator*>(findItem(window.contentItem(), QStringLiteral("qvNavigator")));
    ASSERT_TRUE(navigator);
    // Ends the dialog's route from outside, without its cancel button, so the reset cannot depend
    // on that button's handler.
    navigator->currentRoute()->dismiss();
    h.settle();
    EXPECT_FALSE(h.calls->capturingShortcut());
    openCapture("call-settings-mute-shortcut");
    // Takes the dialog down while it is capturing. The flag is read with no settling in between,
    // so it has to be reset during the destruction; left set, the engine would go on capturing
    // with no dialog to end it.
    root.reset();
    view = nullptr;
    EXPECT_FALSE(h.calls->capturingShortcut());
}

// The relay switch: the next call's connections are relay-only when the server offers a relay.
TEST_F(CallSettings, TheRelaySwitchMakesTheNextCallRelayOnly)
{
    show();
    QMetaObject::invokeMethod(item("call-settings-relay"), "toggled", Q_ARG(bool, true));
    h.settle();
    EXPECT_TRUE(h.calls->forceRelayForTest());
    EXPECT_TRUE(item("call-settings-relay-control")->property("checked").toBool());
    // The relay-only policy depends on this reply: it offers a `turn:` address with credentials,
    // so there is a relay to be limited to.
    h.channel.reply(QStringLiteral("webrtc_config"),
                    Json{{"ice_servers", Json::array({{{"urls", "turn:127.0.0.1:3478"}, {"username", "u"}, {"credential", "c"}}})}});
    const Json configuration = awaitTask(h.calls->peerConfiguration());
    // `relay` is the WebRTC policy that leaves out direct candidates.
    EXPECT_EQ(configuration.value("iceTransportPolicy", Json()), "relay");
}

// The separate window's page at its opening size: the dock alone in its popped-out, compact form, whose return
// button brings the call back through the home window.
TEST_F(CallSettings, ThePopoutPageShowsTheCompactDockThatReturnsHome)
{
    CallOverlaySources sources;
    sources.calls = h.calls.get();
    // The overlays are one shared instance, which keeps the engine of this test until it is
    // configured again; the last line of the test clears it.
    CallOverlays::instance().configure(sources);
    h.enter(Json{{"id", 31}, {"conversation_id", 7}, {"status", "active"}, {"participants", qv::test::members({1, 2})}}, false);
    QQmlComponent homeComponent(&engine);
    // Records each call of `setCallPopout` with its argument. `concat` builds a new array and
    // assigns it, so the property itself holds the result that is read back below.
    homeComponent.setData("import QtQml\nQtObject { property var asked: []; function setCallPopout(open) { asked = asked.concat([open]) } }", QUrl());
    std::unique_ptr<QObject> home(homeComponent.create());
    ASSERT_TRUE(home);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Calls/CallPopoutPage.qml")));
    ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
    // `home` is given at creation, so it is already set when the page's bindings are first
    // evaluated.
    root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("home"), QVariant::fromValue(home.get())}})));
    ASSERT_TRUE(root);
    window.resize(480, 420);
    root->setParentItem(window.contentItem());
    // Nothing sizes the page here, unlike the view in `show()`, and the dock's width is checked
    // against this size.
    root->setSize(QSizeF(480, 420));
    window.show();
    h.settle();
    QQuickItem* dock = item("call-popout-dock");
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->property("view").toMap().value("compact").toBool());
    // The dock must leave at least 16 of the 480 free across the width, so it may be 464 wide at
    // most.
    EXPECT_LE(dock->width(), 480 - 16);
    QQuickItem* back = item("dock-button-popout");
    ASSERT_TRUE(back);
    QMetaObject::invokeMethod(back, "clicked");
    h.settle();
    // One entry, false: the return button asked once for the popout to be closed.
    EXPECT_EQ(home->property("asked").toList(), QVariantList{false});
    // The page holds `home`, a local of this test, and shows the configured overlays, so it goes
    // before both.
    root.reset();
    CallOverlays::instance().configure({});
}

// The input the test records from.
TEST(CallSettingsRecordingDevice, ByIdThenByKeyedLabel)
{
    using qv::calls::selectRecordingDevice;
    const std::vector<MediaDevice> listed{{QStringLiteral("mic-a"), QStringLiteral("Micro USB (2- Realtek)"), QStringLiteral("audioinput")}};
    const Json hostDefault{{"deviceId", "host-id"}, {"label", "Casque Pro"}};
    // With case, spaces and punctuation left out, this name begins like the saved device's "Micro
    // USB (2- Realtek)" and has just "#2" added.
    const RecorderInputDevice usb{QStringLiteral("r1"), QStringLiteral("micro usb 2 realtek #2")};
    const RecorderInputDevice host{QStringLiteral("host-id"), QStringLiteral("Autre")};
    const RecorderInputDevice headset{QStringLiteral("r3"), QStringLiteral("Casque Pro")};
    const RecorderInputDevice unnamed{QStringLiteral("r4"), QStringLiteral("—")};
    // `saved` is the chosen microphone's id, looked up in `listed` for its label; `host` describes
    // the host's default device. An `id` of nullopt means that no input is named and the recorder
    // uses its default.
    struct Case { const char* what; std::vector<RecorderInputDevice> inputs; QString saved; Json host; std::optional<QString> id; };
    // The order of preference shows in the rows: the saved id, then the saved device's label, even
    // with the host's device first in the list. The host's id and label count only when nothing is
    // saved: with `gone` saved, "Casque Pro" is present and would match, yet is not taken.
    const Case cases[] = {
        {"no recorder device", {}, QStringLiteral("mic-a"), hostDefault, std::nullopt},
        {"the saved id", {usb, RecorderInputDevice{QStringLiteral("mic-a"), QStringLiteral("x")}}, QStringLiteral("mic-a"), hostDefault, QStringLiteral("mic-a")},
        {"the saved device's name with a suffix", {host, usb}, QStringLiteral("mic-a"), hostDefault, QStringLiteral("r1")},
        {"nothing saved: the host's id", {usb, host}, QString(), hostDefault, QStringLiteral("host-id")},
        {"nothing saved: the host's name", {usb, headset}, QString(), Json{{"label", "Casque Pro"}}, QStringLiteral("r3")},
        {"a saved device gone: no label, the default input", {usb, headset}, QStringLiteral("gone"), hostDefault, std::nullopt},
        // A device without letters or digits in its name would match any name.
        {"an unnamed device never matches", {unnamed, headset}, QString(), Json{{"label", "Casque Pro"}}, QStringLiteral("r3")},
        {"an unnamed device alone", {unnamed}, QString(), Json{{"label", "Casque Pro"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = selectRecordingDevice(c.inputs, c.saved, listed, c.host);
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.id) << c.what;
    }
}

TEST(CallSettingsLevels, DbfsMapsOntoTheTestBar)
{
    // The level is (dBFS + 60) / 60 held between 0 and 1. So -55.2 gives 4.8 / 60 = 0.08, while
    // -90 would fall below 0 and 6 above 1, and both are cut to the ends.
    struct Case { double dbfs; double level; };
    for (const Case& c : {Case{-30, 0.5}, Case{-60, 0}, Case{-90, 0}, Case{0, 1}, Case{6, 1}, Case{-55.2, 0.08}})
        EXPECT_NEAR(qv::calls::testLevelOf(c.dbfs), c.level, 1e-9) << c.dbfs;
}

} // namespace
