// Download, verification, the installation transaction with its helpers and marker files, the wait for the
// restart, and the acknowledgement by the new build.
#include "update_fixture.h"
#include "zip_fixture.h"
#include "services/update/archive_code_check.h"

#include <QTemporaryDir>

#include "core/json.h"
#include "l10n/app_language.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace qv::test;
using quorvane::engine::EncodableMap;
using quorvane::engine::EncodableValue;
using qv::Json;

namespace {

// Written by the fake broker as its confirmation and expected back as the worker's
// "RegistrationUserSid". It is complete, unlike the bare "S-1-5-" that one failure case uses to
// have the confirmation refused.
const QString kSid = QStringLiteral("S-1-5-21-100-200-300-1001");

// Gives lowercase hexadecimal, the form used in the manifest and compared with the hashes in the
// helpers' parameters.
QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The assertion only leaves this function, so a caller goes on after a file that could not be
// opened. Opening for writing empties an existing file, and the content is flushed when `file`
// goes out of scope, so the service's next poll can read all of it.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// A missing file and an empty one both read as an empty string, so comparing with a non-empty text
// also proves that the file exists.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One call of "launchUpdateHelper", its command decoded.
struct Launch
{
    qint64 pid = 0;
    bool administrator = false;
    QString directory;
    QString command;
    Json data;
    // Reads from the decoded `data`, so it works only on a launch whose command was decoded. The
    // launch handed to `launchAnswer` has not been.
    QString parameter(const char* key) const { return qv::toQString(data["parameters"][key]); }
};

// A fixture whose host starts the helpers at once: the broker confirms itself, the worker gets ready.
class InstallHarness : public UpdateFixture
{
public:
    // The handlers capture `this`, so a harness has to stay where it was built; a copy's handlers
    // would still change the first one. Tests change the behaviour by replacing `onLaunch` or
    // `launchAnswer` before they install.
    InstallHarness()
    {
        // The broker is the launch without administrator rights and the worker the one with them.
        // The broker has to report its own pid along with the user's SID, while the worker's ready
        // file is just a text.
        onLaunch = [this](const Launch& launch) {
            if (!launch.administrator)
                writeFile(launch.parameter("BrokerReady"), qv::dumpJson(Json{{"pid", launch.pid}, {"sid", kSid.toStdString()}}));
            else
                writeFile(launch.parameter("Ready"), "ready");
        };
        host.methods["launchUpdateHelper"] = [this](const EncodableValue& arguments) -> std::optional<FakeHostMessenger::Answer> {
            Launch launch;
            launch.command = QString::fromStdString(arguments.find("command")->get<std::string>());
            launch.directory = QString::fromStdString(arguments.find("directory")->get<std::string>());
            launch.administrator = arguments.find("administrator")->get<bool>();
            // A set `launchAnswer` takes over completely: the command stays undecoded, no pid is
            // given out, nothing is added to `launches` and `onLaunch` does not run. A test that
            // still needs a working broker must do those steps itself.
            if (launchAnswer)
                return launchAnswer(launch);
            // The fixture's launcher text is "launch __DATA__", so what follows the seven
            // characters of "launch " is the Base64 of the JSON that the service put in the
            // placeholder's stead.
            launch.data = qv::parseJson(QByteArray::fromBase64(launch.command.mid(int(qstrlen("launch "))).toLatin1()));
            // The pid is assigned before `onLaunch` runs because the broker's confirmation
            // contains it. Counting starts at 501, so in a normal installation the broker is 501
            // and the worker 502.
            launch.pid = nextPid++;
            launches.push_back(launch);
            // Runs before the answer goes back, so the marker files of a prompt helper already
            // exist when the service learns its pid.
            onLaunch(launch);
            return launched(launch.pid, 0);
        };
        // The argument is the bare pid rather than a map. A helper counts as running until a test
        // puts its pid in `stopped`; from then on the exit code stored there is reported in place
        // of 259.
        host.methods["updateHelperStatus"] = [this](const EncodableValue& pid) -> std::optional<FakeHostMessenger::Answer> {
            ++statusCalls[*pid.integer()];
            EncodableMap reply;
            const auto stop = stopped.find(*pid.integer());
            reply[EncodableValue("running")] = EncodableValue(stop == stopped.end());
            reply[EncodableValue("exitCode")] = EncodableValue(std::int64_t(stop == stopped.end() ? 259 : stop->second));
            return FakeHostMessenger::Answer::success(EncodableValue(reply));
        };
        // Agrees to the exit but ends nothing, so the service stays in its wait for the restart
        // and the tests can look at that state.
        host.methods["exitForUpdate"] = [this](const EncodableValue&) -> std::optional<FakeHostMessenger::Answer> {
            ++exitRequests;
            return FakeHostMessenger::Answer::success(EncodableValue(true));
        };
    }

    // The host's answer to a launch: a started process has its pid and error 0, a refused one has
    // pid 0 and an error code, such as `launched(0, 2)`.
    static FakeHostMessenger::Answer launched(qint64 pid, qint64 error)
    {
        EncodableMap reply;
        reply[EncodableValue("pid")] = EncodableValue(std::int64_t(pid));
        reply[EncodableValue("error")] = EncodableValue(std::int64_t(error));
        return FakeHostMessenger::Answer::success(EncodableValue(reply));
    }

    // The newer build 1.1.0, its archive served in two chunks.
    void serveRelease(const QByteArray& body)
    {
        // Size and hash come from the member `archive`, while the bytes served are `body`. Passing
        // a different body therefore gives a download that contradicts its manifest, and a test
        // that wants another archive must assign it before this call.
        const Json manifest = {{"version", "1.1.0"},
                               {"url", "quorvane-1.1.0.zip"},
                               {"sha256", qv::toStd(sha256(archive))},
                               {"size", archive.size()}};
        server.enqueue(manifestPath(), FakeReply::json(qv::dumpJson(manifest)));
        FakeReply reply;
        // Two chunks make the download report progress more than once. With an odd size the second
        // chunk takes the extra byte: 5 bytes are split into 2 and 3.
        reply.chunks = {body.left(body.size() / 2), body.mid(body.size() / 2)};
        server.enqueue("/updates/windows/native/quorvane-1.1.0.zip", reply);
    }
    // The manifest's path ends in ".json" and isn't counted, so 0 means that an archive already on
    // disk was used without a download.
    int archiveRequests() const
    {
        int count = 0;
        for (const FakeRequest& request : server.requests())
            count += request.path().endsWith(".zip") ? 1 : 0;
        return count;
    }
    // Judges by the first ".cancelled" file it meets, whose content has to be exactly the word
    // "cancelled"; an empty marker does not count.
    bool cancelMarkerWritten() const
    {
        for (const QString& name : temp.entries("updates/native")) {
            if (name.endsWith(".cancelled"))
                return readFile(workspaceFile(name)) == "cancelled";
        }
        return false;
    }
    // Looks at the messenger's calls and not at `launches`, because a launch answered by
    // `launchAnswer` never gets into that list.
    bool launchedAnything() const
    {
        for (const auto& call : host.calls) {
            if (call.method == "launchUpdateHelper")
                return true;
        }
        return false;
    }
    Json diagnostics() { return qv::parseJson(service().diagnostics().toUtf8()); }

    // Runs the member's installation with the fake clock moving in poll steps.
    bool install(std::function<bool()> canApply = {})
    {
        // The service is fetched here, after the test has had its chance to change scripts, paths
        // and host methods.
        NativeUpdateService& updates = service();
        std::optional<bool> result;
        // A QCoro task starts running when it is called and goes on when its task object is
        // dropped, so the result is taken from `result`. The lambda captures by reference: the
        // locals and `canApply` have to live until the result is stored, which the loop below
        // waits for.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await updates.installAvailableUpdate(canApply);
        };
        (void)run();
        // Only checking and downloading talk to the loopback server and need real time. In the
        // other phases the fake clock can run at full speed, which keeps the two-minute waits
        // short.
        const auto network = [&] {
            return updates.phase() == NativeUpdatePhase::checking || updates.phase() == NativeUpdatePhase::downloading;
        };
        // The step equals the helpers' poll interval of 250 ms. The limit of 200 seconds of fake
        // time leaves room for the longest wait the tests expect, 480 polls or 120 seconds.
        EXPECT_TRUE(runWithClock(clock, [&] { return result.has_value(); }, 250, 200000, network));
        return result.value_or(false);
    }

    // A signed build: its program files carry a certificate table; about 68 kB in all.
    QByteArray archive = zipArchive({{QStringLiteral("Quorvane/quorvane_native.exe"), programFile(0x900, 2000), true},
                                     {QStringLiteral("Quorvane/data/app.bin"), QByteArray("quorvane archive ").repeated(4000)}});
    // In order of launch: a normal installation has the broker at index 0 and the worker at index
    // 1.
    std::vector<Launch> launches;
    // Plays the helper's side of a launch, mostly by writing marker files at the paths found in
    // its parameters.
    std::function<void(const Launch&)> onLaunch;
    // Empty by default. When set, it decides the host's answer alone, which is how tests show
    // refused launches and failed calls.
    std::function<std::optional<FakeHostMessenger::Answer>(const Launch&)> launchAnswer;
    // Status questions per pid, from which a test can tell how many polls a wait took.
    std::map<qint64, int> statusCalls;
    std::map<qint64, qint64> stopped;  // pid → exit code
    qint64 nextPid = 501;
    int exitRequests = 0;
    // Kept as a member so that the timer outlives the handler that starts it. As a member of the
    // derived class it is destroyed before the fixture's clock it came from.
    std::unique_ptr<qv::Timer> later;  // a helper's step that lands after the current poll
};

// Gives each test a fresh harness. The tests that go through a table use plain `TEST` and build
// one harness per case instead, so that no files or pids carry over.
class UpdateInstall : public testing::Test, public InstallHarness
{
};

TEST_F(UpdateInstall, TheMembersInstallationIsVerifiedAndHandedToTheHelpers)
{
    serveRelease(archive);
    NativeUpdateService& updates = service();
    QStringList downloadTexts;
    // The signal can come several times with the same text, so a message is kept only when it
    // differs from the last one kept.
    QObject::connect(&updates, &NativeUpdateService::changed, [&] {
        if (updates.phase() == NativeUpdatePhase::downloading && (downloadTexts.isEmpty() || downloadTexts.last() != updates.message()))
            downloadTexts << updates.message();
    });

    EXPECT_TRUE(install());
    ASSERT_FALSE(downloadTexts.isEmpty());
    EXPECT_EQ(downloadTexts.first(), "Téléchargement de Quorvane 1.1.0…");
    // The archive is about 68 kB, so the complete download is roughly 0.07 MB, which one decimal
    // shows as 0.1.
    EXPECT_EQ(downloadTexts.last(), "0.1 Mo reçus…");
    EXPECT_TRUE(updates.restartPending());
    EXPECT_EQ(exitRequests, 1);
    // The host has agreed to the exit but the process still runs, so the phase stays at installing
    // and isn't reported as finished.
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::installing);
    EXPECT_EQ(temp.read("updates/native/quorvane-1.1.0.zip"), archive);
    EXPECT_FALSE(QFile::exists(workspaceFile("quorvane-1.1.0.zip.part")));

    ASSERT_EQ(launches.size(), 2u);
    const Launch& broker = launches[0];
    const Launch& worker = launches[1];
    EXPECT_FALSE(broker.administrator);
    EXPECT_TRUE(worker.administrator);
    EXPECT_EQ(broker.directory, QDir::toNativeSeparators(workspace()));
    EXPECT_TRUE(qv::toQString(broker.data["script"]).endsWith("-broker.ps1"));
    // The launch data names a script file and the hash of its text. The checks take both helpers
    // in turn: the hash must be that of the configured script, and the file must hold exactly that
    // script.
    EXPECT_EQ(qv::toQString(broker.data["sha256"]), sha256("broker script"));
    EXPECT_EQ(readFile(qv::toQString(broker.data["script"])), "broker script");
    EXPECT_EQ(qv::toQString(worker.data["sha256"]), sha256("worker script"));
    EXPECT_EQ(readFile(qv::toQString(worker.data["script"])), "worker script");

    // Each helper gets its own set of parameters, in this order.
    auto keys = [](const Launch& launch) {
        // List equality includes the order, and the expected names are not alphabetical, so the
        // JSON type has to keep the order of insertion for this to pass.
        QStringList names;
        for (const auto& item : launch.data["parameters"].items())
            names << QString::fromStdString(item.key());
        return names;
    };
    const QStringList shared = {"WaitForPid", "Archive", "ExpectedArchiveSha256", "Stage", "Target", "Backup",
                                "ExeName", "ExpectedVersion", "Ready", "Failed", "Commit", "Acknowledgement",
                                "Cancelled", "Log"};
    // Only the broker learns the worker's script and hash and the files that concern the worker's
    // launch; only the worker gets the elevation flag and the user's SID.
    const QStringList brokerOnly = {"HelperScript", "HelperSha256", "LaunchRequest", "LaunchResponse",
                                    "WorkerFinished", "BrokerReady", "WorkerLaunched"};
    const QStringList workerOnly = {"LaunchRequest", "LaunchResponse", "WorkerFinished", "ElevatedInstall",
                                    "RegistrationUserSid"};
    EXPECT_EQ(keys(broker), shared + brokerOnly);
    EXPECT_EQ(keys(worker), shared + workerOnly);
    // 4242 is the process id the fixture gives the service. The acknowledgement test expects the
    // same number in the file the new build writes.
    EXPECT_EQ(worker.data["parameters"]["WaitForPid"], 4242);
    EXPECT_EQ(worker.data["parameters"]["ElevatedInstall"], true);
    // The member's user is the one the broker reported from its own token; no process id of the
    // unelevated side picks it.
    EXPECT_EQ(worker.parameter("RegistrationUserSid"), kSid);
    EXPECT_FALSE(worker.data["parameters"].contains("BrokerPid"));
    // Folder and program name both come from the fixture's `executablePath`:
    // "/opt/quorvane/quorvane_native" is split at its last slash.
    EXPECT_EQ(worker.parameter("Target"), "/opt/quorvane");
    EXPECT_EQ(worker.parameter("ExeName"), "quorvane_native");
    EXPECT_EQ(worker.parameter("ExpectedVersion"), "1.1.0");
    EXPECT_EQ(worker.parameter("ExpectedArchiveSha256"), sha256(archive));
    EXPECT_EQ(worker.parameter("Archive"), QDir::toNativeSeparators(workspaceFile("quorvane-1.1.0.zip")));
    // Taking ".ready" off the worker's ready path leaves the stem that the transaction's files
    // share. The version's dots turn into dashes in it, so 1.1.0 gives "transaction-1-1-0-"
    // followed by a suffix of the run.
    const QString base = worker.parameter("Ready").chopped(int(qstrlen(".ready")));
    EXPECT_TRUE(base.startsWith(QDir::toNativeSeparators(workspaceFile("transaction-1-1-0-")))) << base.toStdString();
    // The section after "transaction-" is "1-1-0-" and the suffix, so the backup carries the
    // transaction's identity. It lies beside the installed folder, while the stage lies in the
    // workspace.
    EXPECT_EQ(worker.parameter("Backup"), "/opt/quorvane.quorvane-backup-" + base.section("transaction-", 1));
    EXPECT_EQ(worker.parameter("Stage"), base + "-stage");
    EXPECT_EQ(broker.parameter("HelperScript"), qv::toQString(worker.data["script"]));
    EXPECT_EQ(broker.parameter("HelperSha256"), sha256("worker script"));
    // The harness never writes this file, so the service must have done it after the worker's
    // launch, at a path that only the broker is given.
    EXPECT_EQ(qv::parseJson(readFile(broker.parameter("WorkerLaunched")).toUtf8()), (Json{{"pid", worker.pid}}));

    // Pending: every operation answers true at once; the diagnostics tell how far it got.
    EXPECT_TRUE(awaitTask(updates.checkForUpdates()));
    EXPECT_EQ(diagnostics()["helperStage"], "worker-ready-client-exit-requested");
    EXPECT_EQ(diagnostics()["administratorRequested"], true);
}

TEST(UpdateRestart, ARestartThatDoesNotHappenEndsOnTheHelpersFailureOrAfterTwoMinutes)
{
    // Each case stays pending until the last second of `waitMs`. Without a restart that is 119
    // seconds of waiting and an end at 120; a failure file is noticed within one second.
    struct Case
    {
        const char* name;
        std::optional<QByteArray> failure;  // written by the worker after the exit was asked for
        qint64 waitMs;
        QString text;
    };
    const Case cases[] = {
        {"no restart", std::nullopt, 120000,
         "Quorvane ne s’est pas fermé pour installer la mise à jour. Quittez complètement l’application puis réessayez."},
        {"worker failure", QByteArray("Echec de l’extraction dans C:\\Quorvane\\tmp"), 1000,
         "Echec de l’extraction dans [chemin local]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHarness h;
        h.serveRelease(h.archive);
        ASSERT_TRUE(h.install());
        NativeUpdateService& updates = h.service();
        // Written after `install` has returned, so the failure is found by the wait for the
        // restart and not by the wait for a ready worker. Its local path must be replaced in the
        // text shown.
        if (c.failure)
            writeFile(h.launches[1].parameter("Failed"), *c.failure);
        // For the worker's failure this advances by 0, which shows that the file alone changes
        // nothing until the clock reaches the next look at it.
        h.clock.advance(c.waitMs - 1000);
        h.settle();
        EXPECT_TRUE(updates.restartPending());
        EXPECT_FALSE(h.cancelMarkerWritten());
        h.clock.advance(1000);
        h.settle();
        EXPECT_FALSE(updates.restartPending());
        EXPECT_EQ(updates.phase(), NativeUpdatePhase::warning);
        EXPECT_EQ(updates.message(), c.text);
        EXPECT_TRUE(h.cancelMarkerWritten());
        EXPECT_EQ(h.diagnostics()["lastFailedVersion"], "1.1.0");
        // The failure also goes to the status file on disk, with the same text as on screen and
        // hence without the local path.
        EXPECT_EQ(qv::parseJson(h.temp.read("updates/native/update-status.json"))["lastError"], c.text.toStdString());
    }
}

TEST(UpdateTransaction, EveryWayTheHelpersFailCancelsTheTransactionWithItsText)
{
    struct Case
    {
        const char* name;
        // Runs after the release is served and before the installation starts, so it can replace
        // the host's behaviour but has no pids or paths to work with yet.
        std::function<void(InstallHarness&)> arrange;
        QString text;
        NativeUpdatePhase phase = NativeUpdatePhase::warning;
    };
    // Replaces the broker's confirmation with a given document. The pid is unknown when the table
    // is built, so "own" stands for it and is filled in at launch. In the SID case the pid is
    // therefore right, and only the SID can be the cause of the refusal.
    const auto brokerWrites = [](Json ready) {
        return [ready](InstallHarness& h) {
            h.onLaunch = [&h, ready](const Launch& launch) {
                Json document = ready;
                // The array case has no "pid" to look up; without the check for an object, the
                // lookup by name would fail in the test itself.
                if (document.is_object() && document["pid"] == "own")
                    document["pid"] = launch.pid;
                writeFile(launch.parameter("BrokerReady"), qv::dumpJson(document));
            };
        };
    };
    // Leaves the broker's normal confirmation in place and swaps only the worker's step. An action
    // that does nothing thus means a worker that starts and never gets ready.
    const auto workerDoes = [](std::function<void(InstallHarness&, const Launch&)> action) {
        return [action](InstallHarness& h) {
            // The default behaviour is copied before `onLaunch` is overwritten; looking it up
            // later through the harness would make the new function call itself.
            auto confirm = h.onLaunch;
            h.onLaunch = [&h, confirm, action](const Launch& launch) {
                if (launch.administrator)
                    action(h, launch);
                else
                    confirm(launch);
            };
        };
    };
    const QString invalidBroker = "Confirmation du relais utilisateur invalide.";
    // Cases that name no phase end in a warning with an error. Those that name `available` are
    // postponements: the authorisation was declined, or a cancel marker appeared and the broker
    // neither left a failure text nor ended with a failing code.
    const Case cases[] = {
        {"broker confirms another process", brokerWrites(Json{{"pid", 9999}, {"sid", kSid.toStdString()}}), invalidBroker},
        {"broker's identity is no SID", brokerWrites(Json{{"pid", "own"}, {"sid", "S-1-5-"}}), invalidBroker},
        {"broker's confirmation is no object", brokerWrites(Json::array()), invalidBroker},
        {"broker never confirms", [](InstallHarness& h) { h.onLaunch = [](const Launch&) {}; },
         "Le relais utilisateur ne confirme pas son démarrage. Quorvane reste ouvert ; consultez les alertes de "
         "sécurité Windows."},
        {"broker stops", [](InstallHarness& h) { h.onLaunch = [&h](const Launch& l) { h.stopped[l.pid] = 3; }; },
         "Le relais utilisateur s’est arrêté avant la préparation de la mise à jour (code 3). Quorvane reste ouvert. "
         "Consultez les alertes de sécurité Windows."},
        {"worker never ready", workerDoes([](InstallHarness&, const Launch&) {}),
         "L’assistant n’est pas prêt dans le délai prévu. Quorvane reste ouvert ; vérifiez les autorisations et les "
         "alertes Windows, puis réessayez."},
        {"worker fails", workerDoes([](InstallHarness&, const Launch& l) { writeFile(l.parameter("Failed"), "Archive corrompue"); }),
         "Archive corrompue"},
        {"worker stops after its start", workerDoes([](InstallHarness& h, const Launch& l) { h.stopped[l.pid] = 1; }),
         "L’assistant d’installation s’est arrêté avant la préparation de la mise à jour (code 1). Quorvane reste "
         "ouvert. Consultez les alertes de sécurité Windows."},
        {"authorisation refused",
         [](InstallHarness& h) {
             auto confirm = h.onLaunch;
             // With `launchAnswer` set the handler neither decodes the command nor gives out a
             // pid, so the broker's launch is completed here by hand. Only the administrator
             // launch is refused, with pid 0 and an error code, and that yields the text about the
             // declined authorisation.
             h.launchAnswer = [&h, confirm](const Launch& launch) -> std::optional<FakeHostMessenger::Answer> {
                 if (launch.administrator)
                     return InstallHarness::launched(0, 1223);
                 Launch broker = launch;
                 broker.data = qv::parseJson(QByteArray::fromBase64(launch.command.mid(7).toLatin1()));
                 broker.pid = 501;
                 confirm(broker);
                 return InstallHarness::launched(501, 0);
             };
         },
         "L’autorisation Windows a été annulée. Quorvane reste ouvert ; aucune installation n’a été remplacée.",
         NativeUpdatePhase::available},
        {"broker cancels for the worker", workerDoes([](InstallHarness&, const Launch& l) { writeFile(l.parameter("Cancelled"), "cancelled"); }),
         "L’autorisation Windows a été annulée. Quorvane reste ouvert ; aucune installation n’a été remplacée.",
         NativeUpdatePhase::available},
        // A failing broker writes its cancel marker first and its failure text a moment later.
        {"broker fails a poll after its cancel marker",
         workerDoes([](InstallHarness& h, const Launch& l) {
             // The timer runs for 100 ms and polls are 250 ms apart, so the failure text arrives
             // after the poll that first sees the cancel marker and before the next. The service
             // must not report a postponement straight away, or the real reason would be lost.
             writeFile(l.parameter("Cancelled"), "cancelled");
             const QString failed = l.parameter("Failed");
             h.later = h.clock.createTimer();
             QObject::connect(h.later.get(), &qv::Timer::timeout, [failed] {
                 writeFile(failed, "Le relais de mise a jour a depasse le delai prevu.");
             });
             h.later->start(100);
         }),
         "Le relais de mise a jour a depasse le delai prevu."},
        {"broker ends with a failure after its cancel marker",
         workerDoes([](InstallHarness& h, const Launch& l) {
             writeFile(l.parameter("Cancelled"), "cancelled");
             // 501 is the broker's pid. Together with the cancel marker, exit code 1 makes this a
             // failure; the following case differs only in its code 0 and counts as a
             // postponement.
             h.stopped[501] = 1;
         }),
         "Le relais utilisateur s’est arrêté avant la préparation de la mise à jour (code 1). Quorvane reste ouvert. "
         "Consultez les alertes de sécurité Windows."},
        {"broker ends cleanly after its cancel marker",
         workerDoes([](InstallHarness& h, const Launch& l) {
             writeFile(l.parameter("Cancelled"), "cancelled");
             h.stopped[501] = 0;
         }),
         "L’autorisation Windows a été annulée. Quorvane reste ouvert ; aucune installation n’a été remplacée.",
         NativeUpdatePhase::available},
        {"broker refused by Windows", [](InstallHarness& h) { h.launchAnswer = [](const Launch&) { return InstallHarness::launched(0, 2); }; },
         "Windows refuse de lancer le relais utilisateur (code 2). Quorvane reste ouvert. Consultez les alertes de "
         "sécurité Windows ; ne désactivez pas les protections."},
        {"host refuses the call",
         [](InstallHarness& h) {
             // The call itself fails here, unlike a launch that Windows refuses. The host's code
             // and message don't reach the member; the service shows its own text.
             h.launchAnswer = [](const Launch&) -> std::optional<FakeHostMessenger::Answer> {
                 return FakeHostMessenger::Answer::failure("invalid_update_arguments", "Parametres de mise a jour invalides.");
             };
         },
         "L’application n’a pas pu se fermer pour terminer la mise à jour."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHarness h;
        h.serveRelease(h.archive);
        c.arrange(h);
        EXPECT_FALSE(h.install());
        NativeUpdateService& updates = h.service();
        EXPECT_EQ(updates.phase(), c.phase);
        EXPECT_EQ(updates.message(), c.text);
        // Holds for all cases, even those in which no helper was started: a helper that comes up
        // late must find the transaction cancelled.
        EXPECT_TRUE(h.cancelMarkerWritten());
        EXPECT_FALSE(updates.restartPending());
        EXPECT_EQ(h.exitRequests, 0);
        const Json diagnostics = h.diagnostics();
        // A warning keeps the error and records the version as failed. A postponement leaves no
        // error and records the version as deferred, so the two are never mixed up in the
        // diagnostics.
        if (c.phase == NativeUpdatePhase::warning) {
            EXPECT_EQ(updates.lastError(), c.text);
            EXPECT_EQ(diagnostics["lastFailedVersion"], "1.1.0");
        } else {
            EXPECT_EQ(updates.title(), "Installation reportée");
            EXPECT_FALSE(updates.lastError());
            EXPECT_EQ(diagnostics["lastDeferredVersion"], "1.1.0");
        }
        // Wrapped in a QString because comparing two C strings with == would compare their
        // addresses. 502 is the worker, the second process launched, and its 480 polls come to 120
        // seconds.
        if (QString(c.name) == "worker never ready") {
            // 480 polls 250 ms apart, each asking whether the worker still runs.
            EXPECT_EQ(h.statusCalls[502], 480);
        }
    }
}

// The states and failures the service keeps are read in the interface language of the moment: a switch
// changes what a view reading them again shows, placeholders and an unknown exit code included.
TEST(UpdateTexts, TheStateAndTheFailureFollowTheInterfaceLanguage)
{
    InstallHarness h;
    // Declared after the harness, whose folder and clock it uses, so it is destroyed first.
    AppLanguage language{[&h]() -> QCoro::Task<QString> { co_return h.temp.path(); }, h.clock};
    AppLanguage::setQmlInstance(&language);
    // Declared last, so it runs first at the end of the test, also after a failed assertion, and
    // clears the global pointer before `language` is gone.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    struct Case
    {
        const char* code;
        const char* availableTitle;
        const char* available;
        const char* failedTitle;
        const char* failed;
    };
    const Case cases[] = {
        {"en", "Update available", "Quorvane 1.1.0 is available. Install it when you are ready.", "Update not installed",
         "Windows refuses to start the user relay (code unknown). Quorvane stays open. Check the Windows security "
         "alerts; do not turn off the protections."},
        {"de", "Update verfügbar", "Quorvane 1.1.0 ist verfügbar. Installiere es, wenn du bereit bist.",
         "Update nicht installiert",
         "Windows verweigert den Start des Benutzer-Relais (Code unbekannt). Quorvane bleibt geöffnet. Sieh dir die "
         "Windows-Sicherheitswarnungen an; schalte die Schutzfunktionen nicht aus."},
        {"fr", "Mise à jour disponible", "Quorvane 1.1.0 est disponible. Installez-la quand vous êtes prêt.",
         "Mise à jour non installée",
         "Windows refuse de lancer le relais utilisateur (code inconnu). Quorvane reste ouvert. Consultez les alertes "
         "de sécurité Windows ; ne désactivez pas les protections."},
    };
    h.serveRelease(h.archive);
    NativeUpdateService& updates = h.service();
    EXPECT_FALSE(awaitTask(updates.checkForUpdates()));
    // There is no new check between the languages, so the texts must be made when they are read
    // and not when the update was found.
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        EXPECT_EQ(updates.title(), QString::fromUtf8(c.availableTitle)) << c.code;
        EXPECT_EQ(updates.message(), QString::fromUtf8(c.available)) << c.code;
    }

    // The host answers without a process or an error code.
    h.launchAnswer = [](const Launch&) -> std::optional<FakeHostMessenger::Answer> {
        // Leaves out the "error" entry altogether. The message then has to say that the code is
        // unknown, and that word must be translated too.
        EncodableMap reply;
        reply[EncodableValue("pid")] = EncodableValue(std::int64_t(0));
        return FakeHostMessenger::Answer::success(EncodableValue(reply));
    };
    EXPECT_FALSE(h.install());
    // The previous loop ended in French, so the installation failed in French. Reading English
    // first shows that the failure was not stored as finished text.
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        EXPECT_EQ(updates.title(), QString::fromUtf8(c.failedTitle)) << c.code;
        EXPECT_EQ(updates.message(), QString::fromUtf8(c.failed)) << c.code;
        EXPECT_EQ(updates.lastError(), QString::fromUtf8(c.failed)) << c.code;
    }
}

TEST_F(UpdateInstall, ARestartRefusedWhileTheWorkerPreparesLeavesTheUpdateAvailable)
{
    serveRelease(archive);
    // Copies the default behaviour before replacing it: the broker still confirms, while the
    // worker stays silent and keeps the service polling.
    onLaunch = [this, confirm = onLaunch](const Launch& launch) {
        if (!launch.administrator)
            confirm(launch);
    };
    // The first three questions are answered with yes and the fourth with no. Two launches are
    // expected all the same, so the refusal comes after the worker's start, and the cancel marker
    // is what calls the helpers off.
    int asked = 0;
    EXPECT_FALSE(install([&] { return ++asked < 4; }));
    NativeUpdateService& updates = service();
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::available);
    EXPECT_EQ(updates.title(), "Redémarrage reporté");
    EXPECT_EQ(updates.message(), "Terminez l’appel ou l’envoi en cours, puis réessayez. La mise à jour reste disponible.");
    EXPECT_FALSE(updates.lastError());
    EXPECT_TRUE(cancelMarkerWritten());
    EXPECT_EQ(launches.size(), 2u);
}

TEST(UpdateDownload, AVerifiedArchiveIsKeptAndABadDownloadIsRefused)
{
    struct Case
    {
        const char* name;
        // Returning nothing means that the workspace holds no archive for this version beforehand.
        std::function<std::optional<QByteArray>(const QByteArray&)> onDisk;  // the archive already in the workspace
        std::function<QByteArray(const QByteArray&)> served;
        int archiveRequests;
        std::optional<QString> failure;
    };
    const auto same = [](const QByteArray& a) { return a; };
    const auto none = [](const QByteArray&) { return std::optional<QByteArray>(); };
    // Flips one bit in the middle byte. The size still matches, so only the hash can tell that the
    // file on disk is unusable and has to be downloaded again.
    const auto otherBytes = [](const QByteArray& a) {
        QByteArray other = a;
        other[other.size() / 2] = char(other[other.size() / 2] ^ 1);
        return std::optional<QByteArray>(other);
    };
    // The last three cases separate the two checks: one byte less or more fails on the size, while
    // replacing the last byte keeps the size and fails on the hash.
    const Case cases[] = {
        {"already downloaded", [](const QByteArray& a) { return std::optional<QByteArray>(a); }, same, 0, std::nullopt},
        {"same size, other bytes", otherBytes, same, 1, std::nullopt},
        {"one byte short", none, [](const QByteArray& a) { return a.chopped(1); }, 1,
         "Taille du téléchargement invalide."},
        {"one byte more", none, [](const QByteArray& a) { return a + "x"; }, 1, "Taille du téléchargement invalide."},
        {"other bytes", none, [](const QByteArray& a) { return a.chopped(1) + "#"; }, 1,
         "Vérification de sécurité invalide."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHarness h;
        // The manifest still describes `h.archive`, whatever the case serves.
        h.serveRelease(c.served(h.archive));
        if (const auto onDisk = c.onDisk(h.archive))
            h.writeWorkspaceFile("quorvane-1.1.0.zip", *onDisk);
        // A partial download an earlier run left behind.
        h.writeWorkspaceFile("quorvane-1.0.100.zip.part", "partial");
        EXPECT_EQ(h.install(), !c.failure);
        EXPECT_EQ(h.archiveRequests(), c.archiveRequests);
        // No partial download stays in the workspace, whatever the outcome.
        for (const QString& name : h.temp.entries("updates/native"))
            EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
        if (!c.failure) {
            EXPECT_EQ(h.temp.read("updates/native/quorvane-1.1.0.zip"), h.archive);
            continue;
        }
        EXPECT_EQ(h.service().message(), *c.failure);
        EXPECT_FALSE(h.launchedAnything());
        // A refused download must not remain under the final name, where a later run would look
        // for a finished archive.
        EXPECT_FALSE(h.temp.exists("updates/native/quorvane-1.1.0.zip"));
        EXPECT_EQ(h.diagnostics()["lastFailedVersion"], "1.1.0");
    }
}

TEST(UpdateLaunch, ALaunchCommandLongerThanThirtyThousandCharactersIsRefusedBeforeAnythingStarts)
{
    // The command's length without padding, measured once: the same paths and the same moment give the
    // same data.
    const QDateTime moment = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    // Measured with a launcher that is nothing but the placeholder, so it is the length of the
    // encoded data alone.
    qsizetype bare = 0;
    {
        InstallHarness h;
        h.scripts.launcher = "__DATA__";
        h.serveRelease(h.archive);
        h.clock.setNowUtc(moment);
        // The launch is refused after its length is noted, so the worker's longer or shorter
        // command never comes up and `bare` belongs to the broker's.
        h.launchAnswer = [&](const Launch& launch) {
            bare = launch.command.size();
            return InstallHarness::launched(0, 5);
        };
        EXPECT_FALSE(h.install());
        ASSERT_GT(bare, 0);
    }
    for (const qsizetype length : {qsizetype(30000), qsizetype(30001)}) {
        SCOPED_TRACE(length);
        InstallHarness h;
        // The padding fills the command up to exactly `length`: if the data took 2000 characters,
        // 28000 spaces would give 30000 and 28001 would give 30001.
        h.scripts.launcher = "__DATA__" + QString(length - bare, QLatin1Char(' '));
        h.serveRelease(h.archive);
        h.clock.setNowUtc(moment);
        qsizetype sent = 0;
        h.launchAnswer = [&](const Launch& launch) {
            sent = launch.command.size();
            return InstallHarness::launched(0, 5);
        };
        EXPECT_FALSE(h.install());
        // Exactly 30000 is still accepted and reaches the host; one character more is refused
        // before the host is called at all.
        if (length == 30000) {
            EXPECT_EQ(sent, 30000);
        } else {
            EXPECT_FALSE(h.launchedAnything());
            EXPECT_EQ(h.service().message(), "Le chemin de préparation est trop long pour l’assistant Windows.");
        }
    }
}

TEST_F(UpdateInstall, WithoutItsHelperScriptsTheBuildInstallsNothing)
{
    // Only the worker's text is missing; launcher and broker are there. One empty script is enough
    // to stop the installation, and it stops before any transaction file is written.
    scripts.worker.clear();
    serveRelease(archive);
    EXPECT_FALSE(install());
    EXPECT_EQ(service().message(), "La mise à jour a échoué. Consultez les diagnostics et réessayez.");
    EXPECT_FALSE(launchedAnything());
    for (const QString& name : temp.entries("updates/native"))
        EXPECT_FALSE(name.startsWith("transaction-")) << name.toStdString();
}

TEST_F(UpdateInstall, TheHelperScriptsAreReadOnlyWhenAnInstallationBegins)
{
    // A start that checks and finds the update reads none of them; the installation reads them once.
    int loads = 0;
    // The texts are copied into the lambda before `scripts` is emptied below. A service that used
    // `scripts` instead of the loader would then fail as in the test above.
    loadScripts = [&loads, texts = scripts] {
        ++loads;
        return texts;
    };
    scripts = {};
    serveRelease(archive);
    EXPECT_FALSE(awaitTask(service().checkForUpdates()));
    EXPECT_EQ(service().phase(), NativeUpdatePhase::available);
    // The check has already found the update at this point, so finding one must not touch the
    // loader.
    EXPECT_EQ(loads, 0);

    serveRelease(archive);
    EXPECT_TRUE(install());
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(readFile(qv::toQString(launches[1].data["script"])), "worker script");
}

TEST_F(UpdateInstall, AHostWithoutTheExitMethodLeavesTheProcessToExitItself)
{
    // An erased method is answered as not implemented. The service then asks for the exit through
    // its environment, and the fixture records the exit code 0 in `exits` instead of ending the
    // test process.
    host.methods.erase("exitForUpdate");
    serveRelease(archive);
    EXPECT_TRUE(install());
    EXPECT_EQ(exits, QList<int>{0});
}

TEST(UpdateAcknowledgement, TheNewBuildConfirmsOnlyAMatchingCommitInsideTheWorkspace)
{
    struct Case
    {
        const char* name;
        // A function, because the workspace path is known only once the case's own fixture exists.
        std::function<Json(const UpdateFixture&)> commit;
        QStringList arguments;  // "%ack" stands for the acknowledgement path in the workspace
        std::optional<QString> written;  // file name in the workspace, none: nothing written
    };
    // "%ws" is replaced by that fixture's workspace. Without an acknowledgement the entry is left
    // out of the commit, and the build must fall back to a name made from its version. The default
    // version 1.0.99 is the one the running build has.
    const auto commitWith = [](const char* target, std::optional<QString> acknowledgement, const char* version = "1.0.99") {
        return [=](const UpdateFixture& f) {
            Json commit = {{"version", version}, {"target", target}};
            if (acknowledgement)
                commit["acknowledgement"] = qv::toStd(QString(*acknowledgement).replace("%ws", f.workspace()));
            return commit;
        };
    };
    const QString ack = "--quorvane-update-ack=%ws/transaction-1.started";
    // The target is compared without regard to case. The path with "/../" begins with the
    // workspace's text and yet leads out of it, so a mere comparison of prefixes would let it
    // pass. The argument may be absent, but if given it has to name the same file as the commit.
    const Case cases[] = {
        {"target differing in case", commitWith("/OPT/Quorvane", "%ws/transaction-1.started"), {ack}, "transaction-1.started"},
        {"no update argument", commitWith("/opt/quorvane", "%ws/transaction-1.started"), {}, "transaction-1.started"},
        {"default acknowledgement file", commitWith("/opt/quorvane", std::nullopt), {}, "installed-1.0.99.ok"},
        {"acknowledgement outside the workspace", commitWith("/opt/quorvane", "%ws/../transaction-1.started"), {}, std::nullopt},
        {"argument naming another file", commitWith("/opt/quorvane", "%ws/transaction-1.started"),
         {"--quorvane-update-ack=%ws/transaction-2.started"}, std::nullopt},
        {"another installation", commitWith("/opt/other", "%ws/transaction-1.started"), {}, std::nullopt},
        {"another version", commitWith("/opt/quorvane", "%ws/transaction-1.started", "1.0.98"), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        // The commit file starts with a UTF-8 byte order mark, which the reader has to skip before
        // it parses the JSON.
        f.writeWorkspaceFile("transaction-1.commit.json", "\xEF\xBB\xBF" + qv::dumpJson(c.commit(f)));
        QStringList arguments{"quorvane_native"};
        for (QString argument : c.arguments)
            arguments << argument.replace("%ws", f.workspace());
        awaitTask(f.service().acknowledgeAppliedUpdate(arguments));
        f.settle();
        // Gathers both kinds of acknowledgement names, so a file written under the wrong name or
        // in addition to the right one also fails the comparison.
        QStringList acknowledged;
        for (const QString& name : f.temp.entries("updates/native")) {
            if (name.endsWith(".started") || name.endsWith(".ok"))
                acknowledged << name;
        }
        if (!c.written) {
            EXPECT_TRUE(acknowledged.isEmpty()) << acknowledged.join(' ').toStdString();
            // The shortcuts are refreshed only together with an acknowledgement, and then exactly
            // once.
            EXPECT_EQ(f.shortcutRefreshes, 0);
            continue;
        }
        EXPECT_EQ(acknowledged, QStringList{*c.written});
        EXPECT_EQ(qv::parseJson(f.temp.read("updates/native/" + *c.written)),
                  (Json{{"version", "1.0.99"}, {"target", "/opt/quorvane"}, {"pid", 4242}}));
        EXPECT_EQ(f.shortcutRefreshes, 1);
    }
}

} // namespace

TEST(UpdateArchiveCode, EveryProgramFileOfTheArchiveMustCarryASignature)
{
    QTemporaryDir folder;
    struct Case
    {
        const char* what;
        std::vector<ZipFixtureEntry> entries;
        QStringList refused;
    };
    // In these fixtures `programFile(0)` has no signature and a non-zero first argument gives one.
    // The last case shows that a file counts as code by its content, whatever its name, and also
    // by a library's name in capitals, whatever its content.
    const Case cases[] = {
        {"a signed build, deflated and stored, with other files",
         {{"Quorvane/quorvane_native.exe", programFile(0x900, 3000), true},
          {"Quorvane/qt/Qt6Core.dll", programFile(0x600), false},
          {"Quorvane/qml/Main.qml", "import QtQuick\n", true},
          {"Quorvane/data/", {}, false}},
         {}},
        {"an unsigned library beside a signed program",
         {{"Quorvane/quorvane_native.exe", programFile(0x900), true},
          {"Quorvane/quorvane_core.dll", programFile(0, 5000), true}},
         {"Quorvane/quorvane_core.dll"}},
        {"a program under another name, and a library name over something that is no program",
         {{"Quorvane/quorvane_native.exe", programFile(0x900), false},
          {"Quorvane/plugins/helper.bin", programFile(0), true},
          {"Quorvane/fake.DLL", "not a program", false}},
         {"Quorvane/plugins/helper.bin", "Quorvane/fake.DLL"}},
    };
    for (const Case& c : cases) {
        // The same path is used for every case, as writing replaces the previous archive.
        const QString path = folder.filePath(QStringLiteral("archive.zip"));
        writeFile(path, zipArchive(c.entries));
        const std::optional<ArchiveCodeReport> report = inspectArchiveCode(path);
        ASSERT_TRUE(report) << c.what;
        EXPECT_EQ(report->unsignedCode, c.refused) << c.what;
    }
    // What cannot be read as an archive is not passed on either.
    const QString text = folder.filePath(QStringLiteral("text.zip"));
    writeFile(text, QByteArray("quorvane archive ").repeated(100));
    // An unreadable archive gives no report at all. An empty list of unsigned files would mean the
    // opposite, that the archive was read and nothing was refused.
    EXPECT_EQ(inspectArchiveCode(text), std::nullopt);
    // A ZIP file ends with its directory's end record, 22 bytes long when it has no comment.
    // Cutting 30 bytes removes it and part of the directory before it, although the program's data
    // at the start is intact.
    writeFile(text, zipArchive({{"a.exe", programFile(0x900), false}}).chopped(30));
    EXPECT_EQ(inspectArchiveCode(text), std::nullopt);
}

TEST_F(UpdateInstall, AnArchiveWithAnUnsignedLibraryIsRefusedUnlessThisIsADevelopmentBuild)
{
    // Assigned before `serveRelease`, so the manifest matches this archive; size and hash pass,
    // and only the missing signature can stop the installation.
    archive = zipArchive({{QStringLiteral("Quorvane/quorvane_native.exe"), programFile(0x900), true},
                          {QStringLiteral("Quorvane/quorvane_core.dll"), programFile(0), true}});
    // Moved into the test's own folder, because the marker of a development build has to be
    // written beside the executable further down.
    executablePath = temp.filePath(QStringLiteral("install/quorvane_native.exe"));
    serveRelease(archive);
    EXPECT_FALSE(install());
    EXPECT_EQ(service().message(), "La signature de la nouvelle version ne correspond pas à Quorvane ; installation refusée.");
    EXPECT_FALSE(launchedAnything());
    for (const QString& name : temp.entries("updates/native"))
        EXPECT_FALSE(name.startsWith("transaction-")) << name.toStdString();

    // A build made without signing says so beside its executable, and hands unsigned code to the helpers.
    temp.write(QStringLiteral("install/data/development-build"), "");
    // The marker is an empty file in "data" under the executable's folder; that it exists is
    // enough, its content plays no part.
    EXPECT_TRUE(isDevelopmentBuild(executablePath));
    EXPECT_TRUE(install());
    EXPECT_EQ(launches.size(), 2u);
}
