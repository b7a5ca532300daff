// The registration codes over the real controller against the stand-in on loopback: camille (a site
// administrator) lists the demo codes, creates codes from what the fields hold, copies a new code as a
// private text unless streamer mode hides invitations, and revokes one; noah is refused by the server.
#include "state/standin_controller_services.h"
#include "support/await_task.h"

#include "core/private_clipboard.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "ui/communities/registration_codes_model.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::communities {
namespace {

QVariantMap codeNamed(const QVariantList& rows, const QString& code)
{
    for (const QVariant& row : rows) {
        if (row.toMap().value("code") == code)
            return row.toMap();
    }
    return {};
}

class RegistrationCodesAgainstStandin : public ::testing::Test
{
public:
    QTemporaryDir data;
    qv::standin::StandinServer server{qv::test::standinOptions(data.path())};
    QList<qv::standin::DemoAccount> accounts;
    qv::test::StandinControllerServices services;
    QTemporaryDir cookies;
    std::unique_ptr<AppController> controller;
    bool hidden = false;
    QStringList copied;

    void signIn(int account)
    {
        ASSERT_NE(server.listenLoopback(0), 0);
        accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("camille pass 1"), QStringLiteral("noah pass 1")});
        controller = std::make_unique<AppController>(ServerClient::createWith(server.baseUrl().toString(), cookies.path()),
                                                     services.environment());
        awaitTask(controller->login(accounts[account].email, accounts[account].password, false));
    }
    // The real actions; streamer mode and the clipboard as the test sets and sees them.
    RegistrationCodesAccess access()
    {
        RegistrationCodesAccess a = RegistrationCodesAccess::over(controller.get());
        a.invitesProtected = [this] { return hidden; };
        a.copySecret = [this](const QString& text) { copied << text; };
        return a;
    }
    qint64 codeCount() { return server.service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM registration_codes")); }
};

TEST_F(RegistrationCodesAgainstStandin, ListCreateCopyAndRevoke)
{
    signIn(0);
    RegistrationCodesModel model(access());
    EXPECT_TRUE(model.available());
    QStringList notices;
    QObject::connect(&model, &RegistrationCodesModel::notice, [&notices](const QString& text) { notices << text; });
    EXPECT_TRUE(model.loading());
    awaitTask(model.load());
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(codeNamed(model.codes(), "BIENVENUE24").value("line").toString(), QStringLiteral("Rentrée · 12/50"));
    EXPECT_EQ(codeNamed(model.codes(), "ANCIEN-CODE").value("line").toString(), QStringLiteral("Bêta fermée · 10/10 · révoqué"));
    EXPECT_TRUE(codeNamed(model.codes(), "ANCIEN-CODE").value("revoked").toBool());
    // No limit: the server leaves "max_uses" out.
    EXPECT_EQ(codeNamed(model.codes(), "PARTENAIRES").value("line").toString(), QStringLiteral(" · 3/∞"));

    // Out of range: nothing at all, and the fields keep their text.
    const qint64 before = codeCount();
    for (const char* uses : {"-1", "100001", "99999999999999999999999"}) {
        model.setUses(QString::fromLatin1(uses));
        awaitTask(model.create());
        EXPECT_EQ(codeCount(), before) << uses;
        EXPECT_EQ(model.uses(), QString::fromLatin1(uses));
    }
    EXPECT_TRUE(notices.isEmpty());

    // Letters count as 0 uses (no limit); the label goes trimmed; the fields empty after the creation.
    model.setLabel(QStringLiteral("  Salon du livre  "));
    model.setUses(QStringLiteral("abc"));
    awaitTask(model.create());
    ASSERT_EQ(copied.size(), 1);
    const QVariantMap made = codeNamed(model.codes(), copied[0]);
    EXPECT_EQ(made.value("line").toString(), QStringLiteral("Salon du livre · 0/∞"));
    EXPECT_TRUE(model.label().isEmpty());
    EXPECT_TRUE(model.uses().isEmpty());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Code d’invitation créé.")});
    EXPECT_FALSE(model.busy());

    // 100000 is accepted; with invitations hidden no code is copied (a creation that is asked while they
    // are hidden does nothing).
    model.setUses(QStringLiteral(" 100000 "));
    hidden = true;
    awaitTask(model.create());
    EXPECT_EQ(codeCount(), before + 1);
    hidden = false;
    QCoro::Task<void> creating = model.create();
    hidden = true;
    awaitTask(std::move(creating));
    EXPECT_EQ(codeCount(), before + 2);
    EXPECT_EQ(copied.size(), 1);
    EXPECT_EQ(notices.size(), 2);

    // Revoking: the row says so and offers no revocation.
    const qint64 id = made.value("id").toLongLong();
    awaitTask(model.revoke(id));
    EXPECT_EQ(codeNamed(model.codes(), copied[0]).value("line").toString(), QStringLiteral("Salon du livre · 0/∞ · révoqué"));
    EXPECT_TRUE(codeNamed(model.codes(), copied[0]).value("revoked").toBool());
}

TEST_F(RegistrationCodesAgainstStandin, AMemberWhoIsNotAnAdministratorIsRefusedInTheServersWords)
{
    signIn(1);
    RegistrationCodesModel model(access());
    EXPECT_FALSE(model.available());
    QStringList notices;
    QObject::connect(&model, &RegistrationCodesModel::notice, [&notices](const QString& text) { notices << text; });
    awaitTask(model.load());
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.codes().isEmpty());
    model.setLabel(QStringLiteral("x"));
    awaitTask(model.create());
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Action réservée aux administrateurs."), QStringLiteral("Action réservée aux administrateurs.")}));
    EXPECT_EQ(model.label(), QStringLiteral("x"));
    EXPECT_FALSE(model.busy());
}

TEST(PrivateClipboardText, CarriesTheTextAndTheMarkersThatKeepItOutOfHistories)
{
    const std::unique_ptr<QMimeData> data = qv::privateClipboardText(QStringLiteral("AB12CD"));
    EXPECT_EQ(data->text(), QStringLiteral("AB12CD"));
    const QByteArray no(4, '\0');
    EXPECT_EQ(data->data(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\"")), no);
    EXPECT_EQ(data->data(QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\"")), no);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\"")));
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
}

} // namespace
} // namespace qv::communities
