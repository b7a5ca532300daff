// The installation scripts inside the application are the source tree's bytes, their hashes are what the
// launcher and the broker compare, and every parameter the installation hands over is one the script
// declares. The scripts themselves need Windows PowerShell, which these machines do not have.
#include "services/update/update_scripts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened gives an empty array. The embedding test first asserts that the
// embedded copy is not empty, so a missing source fails there instead of matching as two empty
// arrays.
QByteArray sourceScript(const char* name)
{
    QFile file(QStringLiteral(QUORVANE_UPDATE_SCRIPTS_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList declaredParameters(const QByteArray& script)
{
    const qsizetype start = script.indexOf("param(");
    // Only a closing parenthesis at the start of a line ends the block, so one inside it, as in an
    // indented attribute, does not cut the list short.
    const qsizetype end = script.indexOf("\n)", start);
    QStringList names;
    // Matches a name only where its dollar sign directly follows a closing bracket:
    // "[string]$Stage" yields "Stage", while "[string] $Stage" would be missed.
    const QRegularExpression name(QStringLiteral("\\]\\$([A-Za-z0-9]+)"));
    for (auto it = name.globalMatch(QString::fromUtf8(script.mid(start, end - start))); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

} // namespace

TEST(UpdateScripts, EmbeddedByteForByteWithTheHashesTheLauncherChecks)
{
    for (const char* name : {"launcher.ps1", "worker.ps1", "broker.ps1"}) {
        const QByteArray embedded = embeddedUpdateScript(QLatin1String(name));
        ASSERT_FALSE(embedded.isEmpty()) << name;
        EXPECT_EQ(embedded, sourceScript(name)) << name;
    }
    const UpdateScriptTexts texts = embeddedUpdateScripts();
    EXPECT_EQ(texts.worker.toUtf8(), embeddedUpdateScript("worker.ps1"));
    // The broker text has gone through QString, so equal hashes show that decoding and re-encoding
    // changed no byte.
    EXPECT_EQ(QCryptographicHash::hash(texts.broker.toUtf8(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(sourceScript("broker.ps1"), QCryptographicHash::Sha256));
    EXPECT_EQ(texts.launcher.count(QStringLiteral("__DATA__")), 1);
    // The launcher compares exactly and runs the bytes it hashed.
    EXPECT_TRUE(texts.launcher.contains(QStringLiteral("-cne [string]$data.sha256")));
    // The expected text is literal, so even a respacing of this launcher statement fails here.
    EXPECT_TRUE(texts.launcher.contains(QStringLiteral("ScriptBlock]::Create((New-Object System.Text.UTF8Encoding($false)).GetString($bytes))")));
}

TEST(UpdateScripts, EveryParameterTheInstallationPassesIsDeclared)
{
    const QStringList worker = declaredParameters(embeddedUpdateScript("worker.ps1"));
    const QStringList broker = declaredParameters(embeddedUpdateScript("broker.ps1"));
    // Names both scripts must declare. The lookup is case-sensitive, stricter than PowerShell's
    // own parameter binding.
    const QStringList shared = {"WaitForPid", "Archive", "ExpectedArchiveSha256", "Stage", "Target", "Backup", "ExeName",
                                "ExpectedVersion", "Ready", "Failed", "Commit", "Acknowledgement", "Cancelled", "Log",
                                "LaunchRequest", "LaunchResponse", "WorkerFinished", "SkipRegistration"};
    for (const QString& name : shared) {
        EXPECT_TRUE(worker.contains(name)) << qPrintable(name);
        EXPECT_TRUE(broker.contains(name)) << qPrintable(name);
    }
    // Checked against the worker alone; nothing here requires the broker to lack them.
    for (const char* name : {"ElevatedInstall", "RegistrationUserSid"})
        EXPECT_TRUE(worker.contains(QLatin1String(name))) << name;
    for (const char* name : {"HelperScript", "HelperSha256", "BrokerReady", "WorkerLaunched"})
        EXPECT_TRUE(broker.contains(QLatin1String(name))) << name;
}
