// The update check: manifest rules, versions, the request, failure texts, single flight, automatic checks,
// the status file and the restore of the last failure at start-up.
#include "update_fixture.h"

#include "core/json.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace qv::test;
using qv::Json;

namespace {

const QString kHash = QString(64, QLatin1Char('a'));
const QUrl kManifestUri(QStringLiteral("https://quorvane.example/updates/windows/native/latest.json"));

Json manifestJson(const std::string& version, const std::string& url = "quorvane.zip")
{
    return Json{{"version", version}, {"url", url}, {"sha256", kHash.toStdString()}, {"size", 1234}};
}

// A manifest accepted whole or refused; `message` is the refusal's text.
struct ManifestCase
{
    const char* name;
    Json object;
    std::optional<QString> message;  // none: accepted
};

TEST(UpdateManifestRules, AcceptOnlyAnHttpsZipOfTheManifestOriginWithAHashAndASize)
{
    const QString invalid = QStringLiteral("Manifest de mise à jour invalide.");
    auto with = [](const char* key, Json value) {
        Json object = manifestJson("1.2.3");
        object[key] = std::move(value);
        return object;
    };
    const ManifestCase cases[] = {
        {"relative address", manifestJson("1.2.3", "../files/Quorvane-1.2.3.ZIP"), std::nullopt},
        {"absolute address, same origin", manifestJson("1.2.3", "https://quorvane.example:443/a.zip"), std::nullopt},
        {"other host", manifestJson("1.2.3", "https://cdn.example/a.zip"), invalid},
        {"other port", manifestJson("1.2.3", "https://quorvane.example:8443/a.zip"), invalid},
        {"plain http", manifestJson("1.2.3", "http://quorvane.example/a.zip"), invalid},
        {"not a zip", manifestJson("1.2.3", "a.zip.exe"), invalid},
        {"no address", with("url", nullptr), invalid},
        {"upper-case hash", with("sha256", QString(64, QLatin1Char('A')).toStdString()), std::nullopt},
        {"63 digits", with("sha256", std::string(63, 'a')), invalid},
        {"65 digits", with("sha256", std::string(65, 'a')), invalid},
        {"a letter past f", with("sha256", std::string(63, 'a') + "g"), invalid},
        {"size 0", with("size", 0), invalid},
        {"size over 1 GiB", with("size", 1073741825), invalid},
        {"size 1 GiB", with("size", 1073741824), std::nullopt},
        {"fractional size", with("size", 12.9), std::nullopt},
        {"version with two parts", with("version", "1.2"), invalid},
        {"version in other digits", with("version", "١.٢.٣"), invalid},
        // The version names the archive's file: blanks around it would end up in the name.
        {"version with blanks", with("version", " 9.9.9\n"), invalid},
        {"address with user information", manifestJson("1.2.3", "https://ana:pw@quorvane.example/a.zip"), invalid},
        {"address with a user name", manifestJson("1.2.3", "https://ana@quorvane.example/a.zip"), invalid},
        {"version of the wrong type", with("version", 123), QString()},
        {"size of the wrong type", with("size", "1234"), QString()},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const UpdateManifest manifest = UpdateManifest::fromJson(c.object, kManifestUri);
            EXPECT_FALSE(c.message) << "accepted";
            EXPECT_EQ(manifest.sha256, manifest.sha256.toLower());
            EXPECT_EQ(manifest.url.scheme(), "https");
            EXPECT_FALSE(manifest.archivePath);
        } catch (const UpdateFormatError& error) {
            ASSERT_TRUE(c.message) << "refused: " << error.message().toStdString();
            EXPECT_EQ(error.message(), *c.message);
        }
    }
    const UpdateManifest relative = UpdateManifest::fromJson(cases[0].object, kManifestUri);
    EXPECT_EQ(relative.url, QUrl("https://quorvane.example/updates/windows/files/Quorvane-1.2.3.ZIP"));
    EXPECT_EQ(UpdateManifest::fromJson(with("size", 12.9), kManifestUri).size, 12);
}

TEST(UpdateVersions, CompareNumbersNotText)
{
    using update_versions::compareVersions;
    EXPECT_GT(compareVersions("1.0.100", "1.0.99"), 0);
    EXPECT_LT(compareVersions("1.0.99", "1.1.0"), 0);
    EXPECT_EQ(compareVersions(" 2.0.0\n", "2.0.0"), 0);
    EXPECT_LT(compareVersions("0.9.999", "1.0.0"), 0);
    for (const char* bad : {"1.0", "1.0.0.0", "v1.0.0", "1.0.x", "", "1.0.99999999999999999999", "+1.0.0", "1..0",
                            "1.0.0.", "1.0. 0", "1.-0.0"})
        EXPECT_THROW(compareVersions(bad, "1.0.0"), UpdateFormatError) << bad;
}

class UpdateCheck : public testing::Test, public UpdateFixture
{
protected:
    void serveManifest(const Json& manifest, int status = 200)
    {
        server.enqueue(manifestPath(), FakeReply::json(qv::dumpJson(manifest), status));
    }
};

TEST_F(UpdateCheck, AnUpToDateBuildIsReadyAndTheRequestIsFreshEveryTime)
{
    clock.setNowUtc(QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC));
    serveManifest(manifestJson("1.0.99"));
    NativeUpdateService& updates = service();
    QSignalSpy changed(&updates, &NativeUpdateService::changed);

    EXPECT_FALSE(awaitTask(updates.checkForUpdates()));
    ASSERT_EQ(server.requests().size(), 1);
    const FakeRequest request = server.requests().first();
    EXPECT_EQ(request.path(), manifestPath());
    EXPECT_EQ(request.query(), "checked_at=1767225600123");
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");

    EXPECT_EQ(updates.phase(), NativeUpdatePhase::ready);
    EXPECT_EQ(updates.title(), "Quorvane est à jour");
    EXPECT_EQ(updates.message(), "Version 1.0.99 vérifiée.");
    EXPECT_EQ(updates.progress(), 1.0);
    EXPECT_FALSE(updates.manifest());
    EXPECT_FALSE(updates.lastError());
    EXPECT_EQ(updates.lastCheckedAt(), QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC).toLocalTime());
    EXPECT_FALSE(updates.operationRunning());
    EXPECT_GE(changed.count(), 3) << "checking, ready, and the end of the operation";

    // The diagnostics are on disk once the operation's write ends, and no temporary sibling is left.
    settle();
    const Json status = qv::parseJson(temp.read("updates/native/update-status.json"));
    EXPECT_EQ(status["phase"], "ready");
    EXPECT_EQ(status["lastResult"], "Version 1.0.99 vérifiée.");
    EXPECT_EQ(temp.entries("updates/native"), QStringList{"update-status.json"});
}

TEST_F(UpdateCheck, ANewerBuildIsOfferedWithItsVersion)
{
    // A byte-order mark before the document is tolerated.
    server.enqueue(manifestPath(), FakeReply::json("\xEF\xBB\xBF" + qv::dumpJson(manifestJson("1.0.100"))));
    NativeUpdateService& updates = service();
    EXPECT_FALSE(awaitTask(updates.checkForUpdates()));
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::available);
    EXPECT_EQ(updates.title(), "Mise à jour disponible");
    EXPECT_EQ(updates.message(), "Quorvane 1.0.100 est disponible. Installez-la quand vous êtes prêt.");
    ASSERT_TRUE(updates.manifest());
    EXPECT_EQ(updates.manifest()->version, "1.0.100");
    EXPECT_EQ(updates.manifest()->url, server.url("/updates/windows/native/quorvane.zip"));
    EXPECT_EQ(server.requests().size(), 1) << "a check downloads nothing";
}

TEST_F(UpdateCheck, EveryFailureEndsInAWarningWithItsOwnText)
{
    struct Case
    {
        const char* name;
        std::function<void(UpdateFixture&)> arrange;
        QString text;
    };
    const Case cases[] = {
        {"redirect", [](UpdateFixture& f) {
             f.server.enqueue(manifestPath(), FakeReply::text("", 302).header("Location", "https://elsewhere.example/"));
         }, "Le serveur de mise à jour répond HTTP 302."},
        {"server error", [](UpdateFixture& f) { f.server.enqueue(manifestPath(), FakeReply::json("{}", 503)); },
         "Le serveur de mise à jour répond HTTP 503."},
        {"not an object", [](UpdateFixture& f) { f.server.enqueue(manifestPath(), FakeReply::json("[1]")); },
         "Manifest invalide."},
        {"not JSON", [](UpdateFixture& f) { f.server.enqueue(manifestPath(), FakeReply::text("<html>")); },
         "Manifest invalide."},
        {"refused manifest", [](UpdateFixture& f) {
             f.server.enqueue(manifestPath(), FakeReply::json(qv::dumpJson(manifestJson("1.0.100", "https://cdn.example/a.zip"))));
         }, "Manifest de mise à jour invalide."},
        {"manifest past its size cap", [](UpdateFixture& f) {
             // A valid manifest, padded: the reply is read only up to the cap, never whole.
             const QByteArray padded = qv::dumpJson(manifestJson("1.0.100")) +
                                       QByteArray(NativeUpdateService::manifestLimit, ' ');
             f.server.enqueue(manifestPath(), FakeReply::json(padded));
         }, "Manifest invalide."},
        {"wrong type", [](UpdateFixture& f) {
             f.server.enqueue(manifestPath(), FakeReply::json(R"({"version": 3})"));
         }, "La mise à jour a échoué. Consultez les diagnostics et réessayez."},
        {"connection dropped", [](UpdateFixture& f) {
             // The transport retries a dropped connection once.
             FakeReply reply;
             reply.drop = true;
             f.server.enqueue(manifestPath(), reply);
             f.server.enqueue(manifestPath(), reply);
         }, "Impossible de joindre le serveur de mise à jour."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        c.arrange(fixture);
        NativeUpdateService& updates = fixture.service();
        EXPECT_FALSE(awaitTask(updates.checkForUpdates()));
        EXPECT_EQ(updates.phase(), NativeUpdatePhase::warning);
        EXPECT_EQ(updates.title(), "Mise à jour non installée");
        EXPECT_EQ(updates.message(), c.text);
        EXPECT_EQ(updates.lastError(), c.text);
        EXPECT_TRUE(updates.lastCheckedAt());
        EXPECT_EQ(updates.lastResult(), c.text);
    }
}

TEST_F(UpdateCheck, ASilentServerTimesOutOnTheClock)
{
    FakeReply reply = FakeReply::json("{}");
    reply.hold = true;
    server.enqueue(manifestPath(), reply);
    NativeUpdateService& updates = service();
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await updates.checkForUpdates();
        done = true;
    };
    (void)run();
    ASSERT_TRUE(runWithClock(clock, [&] { return done; }, 1000, 40000));
    EXPECT_EQ(updates.lastError(), "Le serveur de mise à jour ne répond pas dans le délai prévu.");
}

TEST_F(UpdateCheck, CallersArrivingDuringACheckShareItsOneRequest)
{
    FakeReply reply = FakeReply::json(qv::dumpJson(manifestJson("1.0.99")));
    reply.hold = true;
    server.enqueue(manifestPath(), reply);
    NativeUpdateService& updates = service();
    int finished = 0;
    auto run = [&]() -> QCoro::Task<void> {
        const bool result = co_await updates.checkForUpdates();
        EXPECT_FALSE(result);
        ++finished;
    };
    (void)run();
    (void)run();
    EXPECT_TRUE(updates.operationRunning());
    ASSERT_TRUE(runWithClock(clock, [&] { return server.requests().size() == 1; }, 1, 1000));
    server.releaseHeld();
    ASSERT_TRUE(runWithClock(clock, [&] { return finished == 2; }, 1, 1000));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(updates.operationRunning());
}

TEST_F(UpdateCheck, AutomaticChecksWaitAMinuteAfterTheLastOneAndFollowTheHost)
{
    for (int i = 0; i < 4; ++i)
        serveManifest(manifestJson("1.0.99"));
    NativeUpdateService& updates = service();
    EXPECT_FALSE(host.hasHandler(NativeUpdateService::lifecycleChannel));
    updates.startAutomaticChecks();
    ASSERT_TRUE(host.hasHandler(NativeUpdateService::lifecycleChannel));

    awaitTask(updates.checkAfterResume());
    EXPECT_EQ(server.requests().size(), 1) << "the first resume checks";
    clock.advance(59000);
    host.deliver(NativeUpdateService::lifecycleChannel, "appActivated");
    settle();
    EXPECT_EQ(server.requests().size(), 1) << "59 s later nothing happens";
    clock.advance(1000);
    host.deliver(NativeUpdateService::lifecycleChannel, "appActivated");
    ASSERT_TRUE(runWithClock(clock, [&] { return server.requests().size() == 2 && !updates.operationRunning(); }, 1, 1000));

    // Every 900 s on its own (the timer started with the automatic checks, 60 s ago).
    clock.advance(839999);
    settle();
    EXPECT_EQ(server.requests().size(), 2);
    clock.advance(1);
    ASSERT_TRUE(runWithClock(clock, [&] { return server.requests().size() == 3 && !updates.operationRunning(); }, 1, 1000));

    updates.dispose();
    EXPECT_FALSE(host.hasHandler(NativeUpdateService::lifecycleChannel));
    clock.advance(900000);
    settle();
    awaitTask(updates.checkAfterResume());
    EXPECT_EQ(server.requests().size(), 3) << "nothing after disposal";
}

class DrivenUpdates : public NativeUpdateService
{
public:
    using NativeUpdateService::NativeUpdateService;
    using NativeUpdateService::_setRestartPendingForTest;
};

TEST_F(UpdateCheck, APendingRestartAnswersTrueWithoutRunningAnything)
{
    DrivenUpdates updates(environment());
    updates._setRestartPendingForTest(true);
    EXPECT_TRUE(awaitTask(updates.checkForUpdates()));
    awaitTask(updates.checkAfterResume());
    EXPECT_TRUE(server.requests().isEmpty());
    updates.dispose();
}

// ---- restore at start-up ----

void touch(const QString& path, const QByteArray& data, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.flush();
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST_F(UpdateCheck, TheNewestFailureMarkerOfANewerBuildIsShownCutAndRedacted)
{
    QDir().mkpath(workspace());
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    const QString longText = QStringLiteral("Echec dans C:\\Program Files\\Quorvane\\app.dll\nvoir "
                                            "\\\\serveur\\partage\\log\net https://quorvane.example/aide?t=1 ; ") +
                             QString(5000, QLatin1Char('x'));
    touch(workspaceFile("transaction-1-1-0-100.failed"), "older", base);
    touch(workspaceFile("transaction-1-1-0-200.failed"), "\xEF\xBB\xBF  " + longText.toUtf8(), base.addSecs(60));
    touch(workspaceFile("transaction-1-0-99-300.failed"), "same build, newer file", base.addSecs(30));
    serveManifest(manifestJson("1.1.0"));

    NativeUpdateService& updates = service();
    EXPECT_FALSE(awaitTask(updates.checkAndInstallAtStartup()));
    const QString shown = updates.lastError().value_or(QString());
    EXPECT_TRUE(shown.startsWith("Dernière installation de 1.1.0 : Echec dans [chemin local]\nvoir [chemin réseau]\n"
                                 "et [adresse du serveur] ; xxx"))
        << shown.toStdString();
    // Cut to 1,200 characters (the two blanks before the text among them), then trimmed.
    EXPECT_EQ(shown.count(QLatin1Char('x')), 1198 - (longText.indexOf(QLatin1Char(';')) + 2));

    // The failed build is only offered at start-up, with the failure kept as the error.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::available);
    EXPECT_EQ(updates.message(), "La dernière installation de 1.1.0 a échoué. Consultez les diagnostics avant de "
                                 "réessayer dans les paramètres.");
    EXPECT_EQ(updates.lastError(), shown);
    const Json diagnostics = qv::parseJson(updates.diagnostics().toUtf8());
    EXPECT_EQ(diagnostics["lastFailedVersion"], "1.1.0");
    EXPECT_EQ(diagnostics["lastInstallationFailure"], shown.toStdString());
}

TEST_F(UpdateCheck, MarkersOfTheInstalledBuildAndOversizedStatusFilesAreIgnored)
{
    QDir().mkpath(workspace());
    touch(workspaceFile("transaction-1-0-99-300.failed"), "same build", QDateTime::currentDateTimeUtc());
    Json status = {{"lastFailedVersion", "1.2.0"}, {"lastInstallationFailure", "ancienne panne"},
                   {"padding", std::string(16384, ' ')}};
    writeWorkspaceFile("update-status.json", qv::dumpJson(status));
    serveManifest(manifestJson("1.0.99"));

    NativeUpdateService& updates = service();
    EXPECT_FALSE(awaitTask(updates.checkAndInstallAtStartup()));
    EXPECT_FALSE(updates.lastError());
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::ready);
    EXPECT_EQ(qv::parseJson(updates.diagnostics().toUtf8())["lastFailedVersion"], nullptr);
}

TEST_F(UpdateCheck, TheStatusFileOfAnEarlierRunRestoresItsFailureAndItsDeferral)
{
    const Json status = {{"lastFailedVersion", "1.3.0"},
                         {"lastInstallationFailure", "Echec dans D:/Quorvane/app"},
                         {"permissionRequired", true},
                         {"helperStage", "starting-worker"},
                         {"helperExitCode", 7},
                         {"lastDeferredVersion", "1.2.0"}};
    writeWorkspaceFile("update-status.json", qv::dumpJson(status));
    // An update start checks nothing: it shows what it restored.
    NativeUpdateService& updates = service();
    awaitTask(updates.acknowledgeAppliedUpdate({"--quorvane-update-recovery"}));
    EXPECT_FALSE(awaitTask(updates.checkAndInstallAtStartup()));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::warning);
    EXPECT_EQ(updates.lastError(), "Echec dans [chemin local]");
    const Json diagnostics = qv::parseJson(updates.diagnostics().toUtf8());
    EXPECT_EQ(diagnostics["lastFailedVersion"], "1.3.0");
    EXPECT_EQ(diagnostics["lastDeferredVersion"], "1.2.0");
    EXPECT_EQ(diagnostics["permissionRequired"], true);
    EXPECT_EQ(diagnostics["helperStage"], "starting-worker");
    EXPECT_EQ(diagnostics["helperExitCode"], 7);
}

TEST_F(UpdateCheck, AnUpdateStartWithoutFailureIsReadyWithoutChecking)
{
    NativeUpdateService& updates = service();
    awaitTask(updates.acknowledgeAppliedUpdate({"quorvane", "--quorvane-update-ack=C:\\x.started"}));
    EXPECT_TRUE(updates.updateStart());
    EXPECT_FALSE(awaitTask(updates.checkAndInstallAtStartup()));
    EXPECT_EQ(updates.phase(), NativeUpdatePhase::ready);
    EXPECT_EQ(updates.title(), "Quorvane est prêt");
    EXPECT_EQ(updates.message(), "Version locale prête.");
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
