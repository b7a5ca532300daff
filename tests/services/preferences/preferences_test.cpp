/*
 * Drives the motion, interface scale, resource saving, streamer mode and personal theme services
 * against a temporary folder and a fake clock, comparing their state, their changed signals and
 * the exact JSON left on disk. A typical test puts a file in place, builds a service, waits for
 * initialize() or a setter, then checks the getters or reads the folder through a second service.
 * QCoro tasks start running when they are called, so a test that starts several before awaiting
 * them is checking order. The services differ in when they signal and in what a failed write
 * leaves behind, so an expectation from one group does not carry over to another.
 */
#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "l10n/app_language.h"
#include "services/preferences/app_motion_service.h"
#include "models/model_errors.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/personal_theme_service.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>

using namespace qv::prefs;
using namespace std::chrono_literals;

namespace {

// A folder lookup that answers only once the test opens its gate (or never).
class GatedFolder final : public AppSupportFolder {
public:
    explicit GatedFolder(QString path) : _path(std::move(path)) {}
    QCoro::Task<QString> path() override
    {
        // The local copy shares its state with the member, so gate.setValue() in a test resumes
        // this wait. Several services can wait on the one gate at the same time.
        const qv::SharedFuture<void> opened = gate;
        co_await opened;
        co_return QString(_path);
    }
    qv::SharedFuture<void> gate;

private:
    QString _path;
};

// The failure of a task, or none. (QCoro::waitFor never returns when the awaited task throws.)
QCoro::Task<void> catchInto(QCoro::Task<void> task, std::exception_ptr* error)
{
    // On success the pointer is left untouched, so the caller must start it at null. The task is
    // taken by value and therefore lives in this coroutine's frame for as long as it is awaited.
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

// Blocks until the task has ended and gives null when it succeeded, so a true result means
// failure. The error variable can be handed over by address because waitFor returns only after
// catchInto has finished with it.
std::exception_ptr preferenceFailureOf(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor(catchInto(std::move(task), &error));
    return error;
}

// Gives each test its own empty directory and its own clock, so neither files nor elapsed time
// carry over from one test to the next.
class PreferencesTest : public testing::Test {
protected:
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(file(name));
        // A fatal assertion returns from the helper alone, and the calling test goes on. It also
        // requires a void return type, which is why the helper reports nothing back.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray contents(const QString& name) const
    {
        QFile f(file(name));
        // The marker text keeps an absent file apart from an empty one, so a comparison that fails
        // shows which of the two it was.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Must stay declared before folder, whose initialiser reads dir.path(); members are built in
    // declaration order.
    QTemporaryDir dir;
    FixedFolder folder{dir.path()};
    qv::FakeClock clock;
};

// ---------------------------------------------------------------------------------------------------------

TEST_F(PreferencesTest, MotionFileIsReadOnlyWhenSmallValidAndVersionOne)
{
    struct Case {
        const char* name;
        QByteArray content;
        AppMotionPreference expected;
    };
    // The document is 28 bytes long, so 229 spaces bring it to 257. Blanks after a JSON value are
    // legal, which leaves the size as the one reason to refuse it.
    const QByteArray padded = R"({"version":1,"motion":"off"})" + QByteArray(257 - 28, ' ');
    const Case cases[] = {
        {"valid", R"({"version":1,"motion":"off"})", AppMotionPreference::off},
        {"version as 1.0", R"({"version":1.0,"motion":"reduced"})", AppMotionPreference::reduced},
        {"257 bytes", padded, AppMotionPreference::system},
        {"version 2", R"({"version":2,"motion":"off"})", AppMotionPreference::system},
        {"version as text", R"({"version":"1","motion":"off"})", AppMotionPreference::system},
        {"unknown name", R"({"version":1,"motion":"Off"})", AppMotionPreference::system},
        {"not JSON", R"({"version":1,"motion":)", AppMotionPreference::system},
        {"not UTF-8", "{\"version\":1,\"motion\":\"off\xff\"}", AppMotionPreference::system},
        {"an array", R"([1,"off"])", AppMotionPreference::system},
    };
    // Refused content has to give the system default and must not make initialize() throw, since
    // waitFor would then not return.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening with WriteOnly truncates, so each case replaces the previous one. A new service
        // is needed per case because the loaded preference is kept in the object.
        put("interface-motion.json", c.content);
        AppMotionService service(folder, clock);
        QCoro::waitFor(service.initialize());
        EXPECT_EQ(service.preference(), c.expected);
    }
}

TEST_F(PreferencesTest, MotionChangesAreWrittenInOrderAndExactly)
{
    AppMotionService service(folder, clock);
    QSignalSpy changed(&service, &AppMotionService::changed);
    // The three calls are made before any is awaited. The preference goes from system to off to
    // reduced, and the third call asks for what is already set, hence two signals for three calls.
    auto first = service.setPreference(AppMotionPreference::off);
    auto second = service.setPreference(AppMotionPreference::reduced);
    auto same = service.setPreference(AppMotionPreference::reduced);
    EXPECT_EQ(changed.count(), 2); // announced at once, only for real changes
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(same));
    // The last value has to be the one on disk; if the two writes could overtake each other, the
    // file might end with off.
    EXPECT_EQ(contents("interface-motion.json"), R"({"version":1,"motion":"reduced"})");
    // Writes go through a sibling with the suffix .next, which must be gone once they are done.
    EXPECT_FALSE(QFile::exists(file("interface-motion.json.next")));
    // The text form carries the type name, unlike the bare name stored in the file.
    EXPECT_EQ(toString(AppMotionPreference::reduced), "AppMotionPreference.reduced");

    AppMotionService reread(folder, clock);
    QSignalSpy rereadChanged(&reread, &AppMotionService::changed);
    QCoro::waitFor(reread.initialize());
    EXPECT_EQ(reread.preference(), AppMotionPreference::reduced);
    // Loading signals here because the stored reduced differs from the system default the service
    // starts with.
    EXPECT_EQ(rereadChanged.count(), 1);
}

// Each stored value differs from the change made on top of it, so the final state shows which of
// the two was kept.
TEST_F(PreferencesTest, ChangeMadeDuringTheFirstLoadWins)
{
    put("interface-motion.json", R"({"version":1,"motion":"normal"})");
    put("streamer-mode.json", R"({"version":1,"enabled":false,"hidePersonal":false})");
    put("resource-saving.json", R"({"version":1,"enabled":true})");
    GatedFolder gated(dir.path());

    AppMotionService motion(gated, clock);
    StreamerModeService streamer(gated, clock);
    ResourceSavingService saving(gated, clock);
    // These three suspend inside the folder lookup. The changes below must be made before the gate
    // opens, otherwise the loads would be over and there would be no overlap to test.
    auto motionLoad = motion.initialize();
    auto streamerLoad = streamer.initialize();
    auto savingLoad = saving.initialize();
    auto motionWrite = motion.setPreference(AppMotionPreference::off);
    // A switch left out of the update keeps its current value, which at this moment is the default
    // because the file has not been read.
    auto streamerWrite = streamer.update({.enabled = true});
    auto savingWrite = saving.setEnabled(false);
    gated.gate.setValue();
    QCoro::waitFor(std::move(motionLoad));
    QCoro::waitFor(std::move(streamerLoad));
    QCoro::waitFor(std::move(savingLoad));
    QCoro::waitFor(std::move(motionWrite));
    QCoro::waitFor(std::move(streamerWrite));
    QCoro::waitFor(std::move(savingWrite));

    EXPECT_EQ(motion.preference(), AppMotionPreference::off);
    EXPECT_EQ(contents("interface-motion.json"), R"({"version":1,"motion":"off"})");
    EXPECT_TRUE(streamer.config().enabled);
    // The stored false for hidePersonal is dropped as a whole along with the rest of the file. The
    // update is not merged with it, so the default true stands.
    EXPECT_TRUE(streamer.config().hidePersonal);
    // The whole configuration is written, with all five switches, although the update named one.
    EXPECT_EQ(contents("streamer-mode.json"),
              R"({"version":1,"enabled":true,"hidePersonal":true,"hideInvites":true,"hidePrivate":true,"muteNotifications":true})");
    EXPECT_FALSE(saving.enabled());
    EXPECT_EQ(contents("resource-saving.json"), R"({"version":1,"enabled":false})");
}

// The gate stays closed throughout, so the fake clock is the one thing that can end these loads.
TEST_F(PreferencesTest, FolderLookupThatNeverAnswersTimesOutWithDefaults)
{
    GatedFolder never(dir.path());
    // Holds a function and not a started task, because the time limit runs from the call. Were all
    // four started in the table, the 8000 ms loads would already have used up time spent on the
    // earlier cases.
    struct Case {
        qint64 timeoutMs;
        std::function<QCoro::Task<void>()> initialize;
    };
    AppMotionService motion(never, clock);
    InterfaceScaleService scale(never, clock);
    ResourceSavingService saving(never, clock);
    StreamerModeService streamer(never, clock);
    const Case cases[] = {
        {3000, [&] { return motion.initialize(); }},
        {8000, [&] { return scale.initialize(); }},
        {3000, [&] { return saving.initialize(); }},
        {8000, [&] { return streamer.initialize(); }},
    };
    for (const auto& c : cases) {
        bool done = false;
        // The lambda captures nothing and takes its data as parameters, which are copied into the
        // coroutine frame. Captures would live in the temporary lambda object and be gone by the
        // time the clock resumes the coroutine.
        auto waiter = [](std::function<QCoro::Task<void>()> init, bool* flag) -> QCoro::Task<void> {
            co_await init();
            *flag = true;
        }(c.initialize, &done);
        // Checks both sides of the limit: with 3000, the load is still pending after 2999 ms and
        // finished after one more.
        clock.advance(c.timeoutMs - 1);
        EXPECT_FALSE(done) << c.timeoutMs;
        clock.advance(1);
        EXPECT_TRUE(done) << c.timeoutMs;
    }
    EXPECT_EQ(motion.preference(), AppMotionPreference::system);
    EXPECT_EQ(scale.scale(), 1.0);
    // Resource saving is on by default, unlike streamer mode, so a load that gives up leaves it
    // on.
    EXPECT_TRUE(saving.enabled());
    EXPECT_FALSE(streamer.config().enabled);
}

// Covers the two places where a write can be blocked: a directory named like the .next sibling,
// and a directory named like the final file.
TEST_F(PreferencesTest, FolderInPlaceOfTheSiblingFailsWritesSilently)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("resource-saving.json.next"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("interface-motion.json"));
    ResourceSavingService saving(folder, clock);
    AppMotionService motion(folder, clock);
    QCoro::waitFor(saving.setEnabled(false)); // does not throw
    QCoro::waitFor(motion.setPreference(AppMotionPreference::off));
    // The choice holds in memory for this run even though nothing reached the disk.
    EXPECT_FALSE(saving.enabled());
    EXPECT_EQ(motion.preference(), AppMotionPreference::off);
    EXPECT_FALSE(QFile::exists(file("resource-saving.json")));
    // The directory in the way is left alone; the failed write does not remove it to make room.
    EXPECT_TRUE(QFileInfo(file("interface-motion.json")).isDir());

    // The chain goes on: once the obstacle is gone the next write lands.
    ASSERT_TRUE(QDir(dir.path()).rmdir("resource-saving.json.next"));
    // Going back to true is a real change after the failed false, so it is written. One failed
    // write must not stop the ones queued after it.
    QCoro::waitFor(saving.setEnabled(true));
    EXPECT_EQ(contents("resource-saving.json"), R"({"version":1,"enabled":true})");
}

TEST_F(PreferencesTest, DisposedServicesNeitherChangeNorWrite)
{
    AppMotionService motion(folder, clock);
    StreamerModeService streamer(folder, clock);
    ResourceSavingService saving(folder, clock);
    // Disposal comes before any change, and the spy is attached after it, so the count covers just
    // what happens on a disposed service.
    motion.dispose();
    streamer.dispose();
    saving.dispose();
    QSignalSpy spy(&saving, &ResourceSavingService::changed);
    // The tasks must still complete after disposal, or waitFor would hang; the calls are ignored
    // without an error.
    QCoro::waitFor(motion.setPreference(AppMotionPreference::off));
    QCoro::waitFor(streamer.update({.enabled = true}));
    QCoro::waitFor(saving.setEnabled(false));
    saving.setAppVisible(false);
    EXPECT_EQ(motion.preference(), AppMotionPreference::system);
    EXPECT_FALSE(streamer.config().enabled);
    EXPECT_TRUE(saving.appVisible());
    EXPECT_EQ(spy.count(), 0);
    // An empty directory rules out a leftover .next sibling as well as a finished file.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// ---------------------------------------------------------------------------------------------------------

TEST_F(PreferencesTest, ScaleFileAcceptsOnlyTheFourScales)
{
    // An accepted scale is announced even if it equals the default 1.0, while a refused one is
    // not. The notification count is therefore what tells a stored 1 from a refused 1.5, as both
    // end at 1.0.
    struct Case {
        QByteArray content;
        double expected;
        int notifications;
    };
    const Case cases[] = {
        {R"({"version":1,"scale":1.25})", 1.25, 1},
        {R"({"version":1,"scale":1})", 1.0, 1}, // an integer 1 is 1.0, and still announced
        {R"({"version":1,"scale":1.5})", 1.0, 0},
        {R"({"version":1,"scale":"1.1"})", 1.0, 0},
        {R"({"version":2,"scale":0.9})", 1.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        put("interface-scale.json", c.content);
        InterfaceScaleService service(folder, clock);
        QSignalSpy spy(&service, &InterfaceScaleService::changed);
        QCoro::waitFor(service.initialize());
        // Exact comparison of doubles is right here: the literal in the JSON and the one in the
        // table parse to the same value.
        EXPECT_EQ(service.scale(), c.expected);
        EXPECT_EQ(spy.count(), c.notifications);
    }
}

// Goes through the two kinds of failure: a scale that is not offered is refused before anything
// changes, and a failed write is reported after the value has changed.
TEST_F(PreferencesTest, SettingAScaleValidatesFirstAndReportsWriteFailures)
{
    InterfaceScaleService service(folder, clock);
    QSignalSpy spy(&service, &InterfaceScaleService::changed);
    EXPECT_THROW(
        {
            try {
                // The task is not awaited, so the exception has to come out of the call itself.
                // Were setScale a plain coroutine, the error would be stored in the task and this
                // test would fail.
                auto ignored = service.setScale(1.2);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "scale");
                // EXPECT_THROW checks the type alone, so the text is compared in the inner handler
                // and the exception passed on to it.
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(service.scale(), 1.0);
    EXPECT_FALSE(QFile::exists(file("interface-scale.json")));

    QCoro::waitFor(service.setScale(1.1));
    EXPECT_EQ(contents("interface-scale.json"), R"({"version":1,"scale":1.1})");
    QCoro::waitFor(service.setScale(1.1));
    EXPECT_EQ(spy.count(), 2); // announced even when unchanged

    // A file where the folder should be: the write fails and the caller sees it.
    put("blocked", "x");
    // A path below a regular file cannot be created, which makes the write fail on any platform
    // without touching permissions.
    FixedFolder blocked(file("blocked"));
    InterfaceScaleService failing(blocked, clock);
    EXPECT_TRUE(preferenceFailureOf(failing.setScale(0.9)));
    // The chosen scale stays in use after the failed write. A personal theme, by contrast, is
    // rolled back.
    EXPECT_EQ(failing.scale(), 0.9);
}

// A scale above 1 is limited to width / 340 but does not drop below 1. For 1.25, a width of 400
// gives 400 / 340, about 1.18; 425 gives exactly 1.25; 300 would give 0.88 and is raised to 1. A
// chosen 0.9 is kept at any width in the table, and 1.3 and 1.5, which are not offered, count as
// 1.
TEST(EffectiveInterfaceScale, FollowsChosenScaleAndAvailableWidth)
{
    struct Case {
        double chosen, width, expected;
    };
    const Case cases[] = {
        {1.25, 340, 1.0},        {1.25, 400, 400.0 / 340.0}, {1.25, 300, 1.0}, {1.25, 425, 1.25},
        {1.25, 1000, 1.25},      {0.9, 200, 0.9},            {0.9, 2000, 0.9}, {1.5, 1000, 1.0},
        {1.3, 1000, 1.0},        {1.1, 1000, 1.1},           {1.0, 100, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(qvEffectiveInterfaceScale(c.chosen, c.width), c.expected) << c.chosen << " @ " << c.width;
}

// ---------------------------------------------------------------------------------------------------------

TEST_F(PreferencesTest, PollingFollowsVisibilityAndSaving)
{
    // The policy depends on two inputs, saving and visibility. While the application is visible,
    // saving makes no difference; once hidden, the middle interval grows from 16 s to 60 s without
    // saving, and all three grow with it.
    ResourceSavingService service(folder, clock);
    QSignalSpy spy(&service, &ResourceSavingService::changed);
    EXPECT_EQ(service.polling(), (ResourceRefreshPolicy{8s, 16s, 3s}));
    QCoro::waitFor(service.setEnabled(false));
    EXPECT_EQ(service.polling(), (ResourceRefreshPolicy{8s, 16s, 3s}));
    service.setAppVisible(false);
    EXPECT_EQ(service.polling(), (ResourceRefreshPolicy{8s, 60s, 3s}));
    // Repeats the current state on purpose of the count below: it must not signal again.
    service.setAppVisible(false);
    QCoro::waitFor(service.setEnabled(true));
    EXPECT_EQ(service.polling(), (ResourceRefreshPolicy{30s, 120s, 60s}));
    QCoro::waitFor(service.setEnabled(true));
    // Five calls, of which the second setAppVisible(false) and the second setEnabled(true) change
    // nothing, leave three signals.
    EXPECT_EQ(spy.count(), 3); // once per actual change
}

TEST_F(PreferencesTest, ResourceSavingFileNeedsABoolean)
{
    // Unlike the scale, a loaded value is announced only when it differs from the default, so a
    // valid true and a refused text look the same from outside.
    struct Case {
        QByteArray content;
        bool expected;
        int notifications;
    };
    const Case cases[] = {
        {R"({"version":1,"enabled":"no"})", true, 0},
        {R"({"version":1,"enabled":true})", true, 0}, // equal to the default: no announcement
        {R"({"version":1,"enabled":false})", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        put("resource-saving.json", c.content);
        ResourceSavingService service(folder, clock);
        QSignalSpy spy(&service, &ResourceSavingService::changed);
        QCoro::waitFor(service.initialize());
        EXPECT_EQ(service.enabled(), c.expected);
        EXPECT_EQ(spy.count(), c.notifications);
    }
}

// ---------------------------------------------------------------------------------------------------------

TEST_F(PreferencesTest, StreamerFileKeepsDefaultsForMissingOrMistypedSwitches)
{
    // The expected switches are in the order enabled, hidePersonal, hideInvites, hidePrivate,
    // muteNotifications. A mistyped switch falls back to its default alone, and its neighbours are
    // still read; a wrong version or a document that is not an object discards everything.
    struct Case {
        QByteArray content;
        StreamerModeConfig expected;
    };
    const Case cases[] = {
        {R"({"version":1,"enabled":true,"hideInvites":"yes"})", {true, true, true, true, true}},
        {R"({"version":1,"enabled":"true","hidePrivate":false})", {false, true, true, false, true}},
        {R"({"version":2,"enabled":true,"hidePersonal":false})", {}},
        {R"([true])", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        put("streamer-mode.json", c.content);
        StreamerModeService service(folder, clock);
        QCoro::waitFor(service.initialize());
        EXPECT_EQ(service.config(), c.expected);
    }
    // Muting needs streamer mode itself to be on: the mute switch is true in both configurations
    // and just the first field differs.
    EXPECT_FALSE((StreamerModeConfig{false, true, true, true, true}.notificationsMuted()));
    EXPECT_TRUE((StreamerModeConfig{true, true, true, true, true}.notificationsMuted()));
}

TEST_F(PreferencesTest, ProtectsOnlyWhileStreamerModeIsOn)
{
    StreamerModeService service(folder, clock);
    QSignalSpy spy(&service, &StreamerModeService::changed);
    using K = StreamerSensitiveKind;
    // All hide switches are on by default, yet nothing is protected while the mode is off.
    for (K kind : {K::personal, K::invites, K::private_})
        EXPECT_FALSE(service.protects(kind));

    QCoro::waitFor(service.update({.enabled = true, .hidePrivate = false}));
    EXPECT_TRUE(service.protects(K::personal));
    EXPECT_TRUE(service.protects(K::invites));
    EXPECT_FALSE(service.protects(K::private_));

    // Names one switch, so the mode stays on and the earlier hidePrivate = false is kept.
    QCoro::waitFor(service.update({.hidePersonal = false}));
    EXPECT_FALSE(service.protects(K::personal));
    EXPECT_TRUE(service.protects(K::invites));

    QCoro::waitFor(service.update({.enabled = false}));
    for (K kind : {K::personal, K::invites, K::private_})
        EXPECT_FALSE(service.protects(kind));
    QCoro::waitFor(service.update({})); // announced even when nothing changes
    // Four updates give four signals, including the empty one; the streamer service does not
    // compare old and new values.
    EXPECT_EQ(spy.count(), 4);
    // Switching the mode off keeps the individual choices, so hidePersonal and hidePrivate are
    // still false on disk for the next time it is switched on.
    EXPECT_EQ(contents("streamer-mode.json"),
              R"({"version":1,"enabled":false,"hidePersonal":false,"hideInvites":true,"hidePrivate":false,"muteNotifications":true})");
}

// ---------------------------------------------------------------------------------------------------------

QvCustomTheme midnightTheme(const QString& base = QStringLiteral("ivory"))
{
    // The colours are listed in the order in which the expected file text has them.
    return QvCustomTheme(base, {{"background", "#0b0d12"}, {"rail", "#0e1017"}, {"sidebar", "#11141c"},
                                {"panel", "#151923"}, {"raised", "#1b202c"}, {"text", "#f4f6fb"},
                                {"muted", "#9099aa"}, {"accent", "#aab7ff"}});
}

// Rethrows the stored exception to reach its type, since an exception_ptr cannot be inspected
// directly. The pointer must not be null, as rethrowing a null one is undefined.
QString messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QvFormatError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

TEST_F(PreferencesTest, PersonalThemeMustExistBeforeItIsSwitchedOn)
{
    PersonalThemeService service(folder, clock);
    QSignalSpy spy(&service, &PersonalThemeService::changed);
    const std::exception_ptr refused = preferenceFailureOf(service.setEnabled(true));
    // Fatal, because the next line rethrows the pointer.
    ASSERT_TRUE(refused);
    // No AppLanguage instance is registered in this test, and the text then comes in French.
    EXPECT_EQ(messageOf(refused), "Créez d’abord un thème personnel.");
    EXPECT_FALSE(service.enabled());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(QFile::exists(file("personal-theme.json")));

    EXPECT_FALSE(preferenceFailureOf(service.setTheme(midnightTheme())));
    // Setting a theme also switches it on, with no separate call.
    EXPECT_TRUE(service.enabled());
    EXPECT_EQ(contents("personal-theme.json"),
              R"({"version":1,"enabled":true,"theme":{"version":1,"base":"ivory","colors":{"background":"#0b0d12","rail":"#0e1017","sidebar":"#11141c","panel":"#151923","raised":"#1b202c","text":"#f4f6fb","muted":"#9099aa","accent":"#aab7ff"}}})");
    EXPECT_FALSE(preferenceFailureOf(service.setEnabled(false)));
    // Switching off keeps the theme, both here and in the file that the next service reads.
    EXPECT_TRUE(service.hasTheme());
    EXPECT_FALSE(service.enabled());

    PersonalThemeService reread(folder, clock);
    QCoro::waitFor(reread.initialize());
    EXPECT_TRUE(reread.hasTheme());
    EXPECT_FALSE(reread.enabled());

    EXPECT_FALSE(preferenceFailureOf(service.reset()));
    // A reset writes a document with a null theme; the file is not deleted.
    EXPECT_EQ(contents("personal-theme.json"), R"({"version":1,"enabled":false,"theme":null})");
    // One signal each for setTheme, setEnabled(false) and reset; the refused call at the start
    // gave none.
    EXPECT_EQ(spy.count(), 3);
    PersonalThemeService afterReset(folder, clock);
    QCoro::waitFor(afterReset.initialize());
    EXPECT_FALSE(afterReset.hasTheme());
    EXPECT_FALSE(afterReset.enabled());
}

// The refusal is made in the interface language: the settings panel shows it as it stands.
TEST_F(PreferencesTest, PersonalThemeRefusalIsInTheInterfaceLanguage)
{
    QTemporaryDir languageFolder;
    // The lambda refers to languageFolder, which must therefore outlive the language object; the
    // declaration order sees to that.
    AppLanguage language{[&languageFolder]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // Declared after language, so it runs first at scope exit and the global pointer is cleared
    // before the object it points to is destroyed. Without it, later tests would see a dangling
    // instance.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    // One service serves both languages, which shows that the text is chosen when the refusal is
    // made and not when the service is built.
    PersonalThemeService service(folder, clock);
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Create a personal theme first."}, {"de", "Erstelle zuerst ein persönliches Thema."}};
    for (const auto& [code, message] : cases) {
        QCoro::waitFor(language.setLanguage(QString::fromLatin1(code)));
        EXPECT_EQ(messageOf(preferenceFailureOf(service.setEnabled(true))), QString::fromUtf8(message)) << code;
    }
}

TEST_F(PreferencesTest, PersonalThemeFileWithABrokenThemeLoadsAsNone)
{
    // These eight colours are valid, so each case below is refused for its one other defect: an
    // unknown base, an extra key, a text in place of a boolean, or no theme at all.
    const QByteArray colors =
        R"({"background":"#0b0d12","rail":"#0e1017","sidebar":"#11141c","panel":"#151923","raised":"#1b202c","text":"#f4f6fb","muted":"#9099aa","accent":"#aab7ff"})";
    const QByteArray cases[] = {
        R"({"version":1,"enabled":true,"theme":{"version":1,"base":"sunset","colors":)" + colors + "}}",
        R"({"version":1,"enabled":true,"theme":{"version":1,"base":"ocean","name":"x","colors":)" + colors + "}}",
        R"({"version":1,"enabled":"true","theme":{"version":1,"base":"ocean","colors":)" + colors + "}}",
        R"({"version":1,"enabled":true,"theme":null})",
    };
    for (const auto& content : cases) {
        SCOPED_TRACE(content.toStdString());
        put("personal-theme.json", content);
        PersonalThemeService service(folder, clock);
        QCoro::waitFor(service.initialize());
        // A bad enabled flag discards the theme along with it, even though the theme itself could
        // be read.
        EXPECT_FALSE(service.hasTheme());
        EXPECT_FALSE(service.enabled());
    }
    // The retired base name reads as midnight and the theme is in use.
    put("personal-theme.json", R"({"version":1,"enabled":true,"theme":{"version":1,"base":"windows-xp","colors":)" + colors + "}}");
    PersonalThemeService service(folder, clock);
    QCoro::waitFor(service.initialize());
    // Fatal, because the following line dereferences the theme.
    ASSERT_TRUE(service.hasTheme());
    EXPECT_EQ(service.theme()->base(), "midnight");
    EXPECT_TRUE(service.enabled());
}

TEST_F(PreferencesTest, PersonalThemeChangeDuringLoadRunsAfterItAndWins)
{
    put("personal-theme.json",
        R"({"version":1,"enabled":true,"theme":{"version":1,"base":"ocean","colors":{"background":"#0b0d12","rail":"#0e1017","sidebar":"#11141c","panel":"#151923","raised":"#1b202c","text":"#f4f6fb","muted":"#9099aa","accent":"#aab7ff"}}})");
    GatedFolder gated(dir.path());
    PersonalThemeService service(gated, clock);
    auto load = service.initialize();
    // Started while the load is held at the gate. Unlike the motion or streamer setters, which
    // apply at once, theme changes queue behind the load.
    auto reset = service.reset();
    EXPECT_FALSE(service.hasTheme()); // nothing applied before the load ends
    gated.gate.setValue();
    QCoro::waitFor(std::move(load));
    EXPECT_FALSE(preferenceFailureOf(std::move(reset)));
    // The stored ocean theme was enabled, so finding none shows that the reset ran after the load
    // and was not overwritten by it.
    EXPECT_FALSE(service.hasTheme());
    EXPECT_EQ(contents("personal-theme.json"), R"({"version":1,"enabled":false,"theme":null})");
}

TEST_F(PreferencesTest, FailedPersonalThemeWriteIsUndoneAndReported)
{
    put("blocked", "x");
    FixedFolder blocked(file("blocked"));
    PersonalThemeService service(blocked, clock);
    QSignalSpy spy(&service, &PersonalThemeService::changed);
    // Both calls are made before either result is known. The second can be refused only if the
    // failed theme has been undone by the time its turn comes.
    auto first = service.setTheme(midnightTheme());
    auto second = service.setEnabled(true); // runs after the failed one, and is refused: no theme
    EXPECT_TRUE(preferenceFailureOf(std::move(first)));
    EXPECT_EQ(messageOf(preferenceFailureOf(std::move(second))), "Créez d’abord un thème personnel.");
    EXPECT_FALSE(service.hasTheme());
    EXPECT_FALSE(service.enabled());
    // Neither the theme that was rolled back nor the refused switch may be announced, so listeners
    // do not see a theme that did not last.
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
