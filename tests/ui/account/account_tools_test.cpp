// The account tools' screens against the stand-in on loopback: device sessions listed and signed out one by
// one, all others and this one; the account deletion with its checks, both identity proofs and the servers'
// fate; and the replies the stand-in never gives through a scripted channel.
#include "account_tools_fixture.h"

#include "ui/account/account_deletion.h"
#include "ui/account/bug_report_panel.h"
#include "ui/account/device_sessions_panel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

namespace qv::account {
namespace {

using test::AccountToolsStandin;
using test::ScriptedChannel;

// Gives false after five seconds and records no failure itself, so the result has to be asserted
// by the caller.
bool settled(const DeviceSessionsPanelModel& panel)
{
    return QTest::qWaitFor([&] { return !panel.busy(); }, 5000);
}

// A row out of range, a missing key and an empty text all read as an empty string. Comparing with
// a non-empty text therefore also proves that the row exists.
QString field(const QVariantList& rows, int row, const char* key)
{
    return rows.value(row).toMap().value(QString::fromLatin1(key)).toString();
}

// --- device sessions

TEST_F(AccountToolsStandin, DeviceSessionsAreListedAndSignedOutOneByOneThenAllOthersThenThisOne)
{
    DeviceSessionsPanelModel panel;
    // The spy is attached before the client is set, because setting it starts the first load and
    // that load may already end the session.
    QSignalSpy ended(&panel, &DeviceSessionsPanelModel::sessionEnded);
    panel.setClient(bound(*camille, camilleId), camilleId);
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel.error(), QString());
    QVariantList rows = panel.sessions();
    // Four rows: the session camille's client got by registering, and the three seeded devices.
    ASSERT_EQ(rows.size(), 4);
    // This device first, with no label of its own; the seeded devices with theirs and their icons.
    EXPECT_EQ(field(rows, 0, "label"), QStringLiteral("Appareil"));
    EXPECT_TRUE(rows[0].toMap().value(QStringLiteral("current")).toBool());
    EXPECT_EQ(field(rows, 0, "icon"), QStringLiteral("device"));
    EXPECT_EQ(field(rows, 1, "label"), QStringLiteral("PC du bureau"));
    EXPECT_EQ(field(rows, 1, "icon"), QStringLiteral("computer"));
    EXPECT_TRUE(rows[1].toMap().value(QStringLiteral("remembered")).toBool());
    EXPECT_EQ(field(rows, 2, "icon"), QStringLiteral("phone"));
    EXPECT_NE(field(rows, 1, "lastSeen"), QStringLiteral("Date inconnue"));
    EXPECT_TRUE(panel.canRevokeOthers());

    // One other device, after the question.
    QVariantMap question = panel.askRevoke(1);
    EXPECT_EQ(question.value(QStringLiteral("title")).toString(), QStringLiteral("Déconnecter cet appareil ?"));
    awaitTask(panel.revoking(1, question.value(QStringLiteral("token")).toInt()));
    ASSERT_TRUE(settled(panel));
    rows = panel.sessions();
    ASSERT_EQ(rows.size(), 3);
    // The list has closed up after the removal, so the phone that was row 2 is now row 1.
    EXPECT_EQ(field(rows, 1, "label"), QStringLiteral("iPhone de Camille"));

    // A question answered too late (a reload came between) starts nothing.
    const int stale = panel.askRevoke(-1).value(QStringLiteral("token")).toInt();
    panel.load();
    ASSERT_TRUE(settled(panel));
    awaitTask(panel.revoking(-1, stale));
    EXPECT_EQ(panel.sessions().size(), 3);

    // Every other device: only this one is left, and the button turns off.
    question = panel.askRevoke(-1);
    EXPECT_EQ(question.value(QStringLiteral("title")).toString(), QStringLiteral("Déconnecter les autres appareils ?"));
    awaitTask(panel.revoking(-1, question.value(QStringLiteral("token")).toInt()));
    ASSERT_TRUE(settled(panel));
    ASSERT_EQ(panel.sessions().size(), 1);
    EXPECT_FALSE(panel.canRevokeOthers());
    // Counted on the server as well, because the panel could shorten its own list without a
    // session having been removed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE user_id = ?"), {camilleId}), 1);

    // This device: the panel ends, empties and asks once for the local sign-out.
    question = panel.askRevoke(0);
    EXPECT_EQ(question.value(QStringLiteral("title")).toString(), QStringLiteral("Vous déconnecter de cet appareil ?"));
    awaitTask(panel.revoking(0, question.value(QStringLiteral("token")).toInt()));
    EXPECT_TRUE(panel.ended());
    EXPECT_TRUE(panel.sessions().isEmpty());
    EXPECT_EQ(ended.size(), 1);
    // An ended panel gives an empty question, so there is no token with which another revocation
    // could start.
    EXPECT_TRUE(panel.askRevoke(-1).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE user_id = ?"), {camilleId}), 0);
}

// The session is already revoked when the panel is made, so its very first load meets the refusal.
// A second load then checks that the signal is not sent again.
TEST_F(AccountToolsStandin, ADeviceSignedOutElsewhereEndsThePanelOnce)
{
    // camille on a second computer signs every other device out, this one among them.
    auto elsewhere = ServerClient::createWith(server->baseUrl().toString(), otherCookies.path());
    (void)awaitTask(elsewhere->session.login(QStringLiteral("camille@test.example"), QStringLiteral("correct horse 1"), false));
    // The request names the account it is meant for. It goes out through the bare transport of the
    // second computer and not through a bound channel.
    Json fields = {{"expected_user_id", camilleId}};
    (void)awaitTask(elsewhere->transport().action(QStringLiteral("revoke_other_device_sessions"), fields));

    DeviceSessionsPanelModel panel;
    QSignalSpy ended(&panel, &DeviceSessionsPanelModel::sessionEnded);
    panel.setClient(bound(*camille, camilleId), camilleId);
    ASSERT_TRUE(settled(panel));
    EXPECT_TRUE(panel.ended());
    EXPECT_FALSE(panel.error().isEmpty());
    awaitTask(panel.loading());
    EXPECT_EQ(ended.size(), 1);
}

// Each case scripts the answer to "me", which the panel asks before it lists anything. A plain
// server failure leaves the panel usable, while a lost session or an account that is not camille's
// ends it.
TEST_F(AccountToolsStandin, DeviceSessionFailuresEndThePanelOnlyFor401And419OrAnotherAccount)
{
    struct Case
    {
        const char* what;
        ScriptedChannel::Answer me;
        QString error;
        bool ends;
    };
    // The id "0" is text and not above zero, so it counts as no id at all. Noah's id is valid but
    // differs from the one given to setClient, and it gets the same message.
    const Case cases[] = {
        {"server failure", QvApiException(QStringLiteral("Erreur interne du serveur."), 500),
         QStringLiteral("Erreur interne du serveur."), false},
        {"signed out", QvApiException(QStringLiteral("Session expirée. Reconnectez-vous."), 401),
         QStringLiteral("Session expirée. Reconnectez-vous."), true},
        {"security token", QvApiException(QStringLiteral("Jeton de sécurité expiré. Réessayez."), 419),
         QStringLiteral("Jeton de sécurité expiré. Réessayez."), true},
        {"no id", Json{{"user", Json{{"id", "0"}}}}, QStringLiteral("Compte actif indisponible."), true},
        // The server speaks of another member than the one the dialog was opened for.
        {"another member", Json{{"user", Json{{"id", noahId}}}}, QStringLiteral("Compte actif indisponible."), true},
    };
    for (const Case& c : cases) {
        auto channel = std::make_shared<ScriptedChannel>(camille->transport());
        channel->replies[QStringLiteral("me")].push_back(c.me);
        // A good session list is queued although it should not be asked for. If the panel went on
        // after a bad "me", the list would be answered and show up as a second entry in the log.
        channel->replies[QStringLiteral("device_sessions")].push_back(Json{{"sessions", Json::array({Json{{"id", 1}, {"is_current", true}}})}});
        DeviceSessionsPanelModel panel;
        QSignalSpy ended(&panel, &DeviceSessionsPanelModel::sessionEnded);
        panel.setClient(channel, camilleId);
        ASSERT_TRUE(settled(panel)) << c.what;
        EXPECT_EQ(panel.error(), c.error) << c.what;
        EXPECT_EQ(panel.ended(), c.ends) << c.what;
        EXPECT_EQ(ended.size(), c.ends ? 1 : 0) << c.what;
        // One request in every case: the panel stopped at "me", even after the 500 that does not
        // end it.
        EXPECT_EQ(channel->sent.size(), 1u) << c.what;
    }
}

// The zone is fixed to Paris, since the expected texts depend on it and not on the machine that
// runs the test.
TEST(DeviceSessionDates, ServerDatesAreReadAsUtcAndShownInLocalTime)
{
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    struct Case
    {
        Json value;
        const char* shown;
    };
    // In March Paris is one hour ahead of UTC, so 08:07 becomes 09:07. In July it is two hours
    // ahead: 08:07+02:00 is 06:07 UTC and is shown as 08:07 again. The number 12 is not taken as a
    // timestamp.
    const Case cases[] = {
        {"2025-03-05 08:07:00", "05.03.2025 09:07"},  // blank-separated, no zone: UTC, as every server date
        {"2025-03-05T08:07:00Z", "05.03.2025 09:07"},
        {"2025-07-05T08:07:00+02:00", "05.07.2025 08:07"},
        {"hier", "Date inconnue"},
        {"", "Date inconnue"},
        {Json(), "Date inconnue"},
        {12, "Date inconnue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceSessionsPanelModel::dateText(c.value), QString::fromUtf8(c.shown)) << c.value.dump();
    EXPECT_EQ(DeviceSessionsPanelModel::iconOf(QStringLiteral("macos")), QStringLiteral("computer"));
    EXPECT_EQ(DeviceSessionsPanelModel::iconOf(QStringLiteral("ios")), QStringLiteral("phone"));
    // A platform the panel has no icon for falls back to the general device icon.
    EXPECT_EQ(DeviceSessionsPanelModel::iconOf(QStringLiteral("tv")), QStringLiteral("device"));
}

// --- account deletion

bool loaded(const AccountDeletionModel& model)
{
    // True on an error too, so that a failed load ends the wait at once. A test that needs the
    // form asserts model.loaded() or what the load brought.
    return QTest::qWaitFor([&] { return model.loaded() || !model.error().isEmpty(); }, 5000);
}

TEST(AccountOwnershipActions, EachServerNeedsAnOfferedChoice)
{
    // The id comes as text and has to reach the action as the number 12. The second candidate is
    // not an object and has to be passed over without spoiling the first.
    const Json atelier = {{"id", "12"}, {"name", "Atelier"}, {"can_delete", true},
                          {"transfer_candidates", Json::array({Json{{"id", 8}, {"username", "noah"}}, "x"})}};
    // An official server is not offered for deletion even though can_delete is true; keeping it
    // with an unavailable owner is the choice it has.
    const Json official = {{"id", 3}, {"name", "Officiel"}, {"can_delete", true}, {"is_official", true},
                           {"can_retain_unavailable_owner", true}};
    // The text "true" is not the boolean true, so this server offers no deletion.
    const Json bare = {{"id", 4}, {"name", "Rien"}, {"can_delete", "true"}};
    struct Case
    {
        Json server;
        QString choice;
        Json action;  // null: refused
    };
    // A choice has to match an offered one exactly as text: "transfer:8" passes, while
    // "transfer:08" is refused although it names the same number. An empty choice is refused as
    // well.
    const Case cases[] = {
        {atelier, QStringLiteral("delete"), Json{{"server_id", 12}, {"action", "delete"}}},
        {atelier, QStringLiteral("transfer:8"), Json{{"server_id", 12}, {"action", "transfer"}, {"transfer_user_id", 8}}},
        {atelier, QStringLiteral("transfer:9"), Json()},
        {atelier, QStringLiteral("transfer:08"), Json()},
        {atelier, QStringLiteral("retain"), Json()},
        {atelier, QString(), Json()},
        {official, QStringLiteral("delete"), Json()},
        {official, QStringLiteral("retain"), Json{{"server_id", 3}, {"action", "retain_unavailable_owner"}}},
        {bare, QStringLiteral("delete"), Json()},
    };
    for (const Case& c : cases) {
        // The choices are keyed by the numeric id, so the one server whose id is text needs the 12
        // written out here.
        const qint64 id = c.server["id"].is_string() ? 12 : c.server["id"].get<qint64>();
        QMap<qint64, QString> choices{{id, c.choice}};
        if (c.action.is_null()) {
            try {
                (void)accountOwnershipActions({c.server}, choices);
                ADD_FAILURE() << "accepted " << c.choice.toStdString();
            } catch (const QvApiException& refusal) {
                // The refusal names the server, so that a person with several of them knows which
                // one still needs an answer.
                EXPECT_EQ(refusal.message(), QStringLiteral("Choisissez quoi faire du serveur « ")
                                                 + qv::toQString(c.server["name"]) + QStringLiteral(" »."));
            }
        } else {
            EXPECT_EQ(accountOwnershipActions({c.server}, choices), Json::array({c.action})) << c.choice.toStdString();
        }
    }
}

// Runs the whole form against the real server. Local checks come first and send nothing, then a
// cancelled attempt, one the server refuses and one that goes through, all on the same model, so
// each has to leave it ready for the next.
TEST_F(AccountToolsStandin, DeletionByPasswordChecksTheFormSettlesTheServerAndRemovesTheAccount)
{
    standin::StandinService& service = server->service();
    const qint64 atelier = service.createServer(camilleId, QStringLiteral("Atelier"), QString(), QStringLiteral("friends"), {}, {});
    // Noah's membership makes him a candidate for the transfer. Without it the options would hold
    // no entry for him.
    service.addServerMember(atelier, noahId, QStringLiteral("member"));
    AccountDeletionModel model;
    QSignalSpy completed(&model, &AccountDeletionModel::completed);
    model.setClient(bound(*camille, camilleId), [] { return false; });
    ASSERT_TRUE(loaded(model));
    ASSERT_TRUE(model.loaded()) << model.error().toStdString();
    EXPECT_EQ(model.method(), QStringLiteral("password"));
    EXPECT_EQ(model.methods().size(), 2);
    EXPECT_EQ(model.warning(), QStringLiteral("Cette action supprimera votre compte et tous vos messages (0), stories et publications."));
    const QVariantList servers = model.servers();
    ASSERT_EQ(servers.size(), 1);
    const QVariantList options = servers[0].toMap().value(QStringLiteral("options")).toList();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(field(options, 0, "label"), QStringLiteral("Transférer à noah"));
    EXPECT_EQ(field(options, 1, "value"), QStringLiteral("delete"));

    // The checks, in their order; nothing is sent and nothing typed is lost.
    const auto refused = [&](const QString& expected) {
        EXPECT_FALSE(model.prepareDeletion());
        EXPECT_EQ(model.error(), expected);
        EXPECT_FALSE(model.busy());
    };
    // The word is compared with its case but without blanks around it: "supprimer" fails, while "
    // SUPPRIMER " passes and moves the refusal on to the missing password.
    model.setConfirmation(QStringLiteral("supprimer"));
    refused(AccountDeletionModel::confirmationMessage);
    model.setConfirmation(QStringLiteral(" SUPPRIMER "));
    refused(AccountDeletionModel::identityMessage);
    // Blanks count as a password here, so the next refusal is about the server. This gives the
    // order of the checks: confirmation, identity, servers.
    model.setPassword(QStringLiteral("  "));
    refused(QStringLiteral("Choisissez quoi faire du serveur « Atelier »."));
    model.chooseServer(atelier, QStringLiteral("transfer:") + QString::number(noahId));

    // "Annuler" in the last question sends nothing and gives the form back.
    ASSERT_TRUE(model.prepareDeletion());
    EXPECT_TRUE(model.busy());
    awaitTask(model.deleting(false));
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ?"), {camilleId}), 1);

    // A password of blanks is sent as typed, and refused by the server; the form keeps it.
    ASSERT_TRUE(model.prepareDeletion());
    awaitTask(model.deleting(true));
    EXPECT_EQ(model.error(), QStringLiteral("Vérification d’identité refusée."));
    EXPECT_EQ(model.password(), QStringLiteral("  "));
    EXPECT_EQ(completed.size(), 0);

    model.setPassword(QStringLiteral("correct horse 1"));
    ASSERT_TRUE(model.prepareDeletion());
    awaitTask(model.deleting(true));
    // The completed signal carries the server's reply as a map, and the spy is still empty up to
    // here: neither the cancelled nor the refused attempt may announce an end.
    ASSERT_EQ(completed.size(), 1) << model.error().toStdString();
    EXPECT_TRUE(completed[0][0].toMap().value(QStringLiteral("deleted")).toBool());
    EXPECT_EQ(model.password(), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ?"), {camilleId}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE user_id = ?"), {camilleId}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bug_reports WHERE user_id = ?"), {camilleId}), 0);
    // The server outlives its owner and now belongs to noah, as chosen above. The rows tied to
    // camille alone are gone.
    EXPECT_EQ(count(QStringLiteral("SELECT owner_id FROM servers WHERE id = ?"), {atelier}), noahId);
}

// Noah has no server to settle, so the identity check is what decides here.
TEST_F(AccountToolsStandin, DeletionByEmailCodeTrimsTheCodeAndRefusesOtherForms)
{
    AccountDeletionModel model;
    QSignalSpy completed(&model, &AccountDeletionModel::completed);
    model.setClient(bound(*noah, noahId), [] { return false; });
    ASSERT_TRUE(loaded(model));
    model.setMethod(QStringLiteral("email"));
    EXPECT_EQ(model.emailLine(), QStringLiteral("Le code sera envoyé à n•••@test.example."));
    awaitTask(model.requestingCode());
    EXPECT_EQ(model.message(), QStringLiteral("Code envoyé. Il est valable 15 minutes."));
    const std::optional<QString> code = server->service().accountDeletionOutbox(noahId);
    ASSERT_TRUE(code);
    model.setConfirmation(QStringLiteral("SUPPRIMER"));
    // Upper case, one cut to 31 characters and an empty code are turned down before anything is
    // sent. The real code stays valid, as the next attempt shows.
    for (const QString& wrong : {code->toUpper(), code->left(31), QString()}) {
        model.setCode(wrong);
        EXPECT_FALSE(model.prepareDeletion());
        EXPECT_EQ(model.error(), AccountDeletionModel::identityMessage);
    }
    model.setCode(QStringLiteral(" ") + *code + QStringLiteral(" "));
    ASSERT_TRUE(model.prepareDeletion()) << model.error().toStdString();
    awaitTask(model.deleting(true));
    ASSERT_EQ(completed.size(), 1) << model.error().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ?"), {noahId}), 0);
}

// Uses scripted replies, because the information the real server gives for these accounts lists
// both methods.
TEST_F(AccountToolsStandin, DeletionInformationDecidesTheMethodAndStreamerModeStopsEverything)
{
    struct Case
    {
        Json methods;
        const char* method;
        int shown;
    };
    // The password is preferred wherever it is offered, even in second place; otherwise the method
    // is email, also for an empty list. In the last case the number 4 is dropped and "sms" stays,
    // so one method is shown while email is selected.
    const Case cases[] = {{Json::array({"email", "password"}), "password", 2},
                          {Json::array({"email"}), "email", 1},
                          {Json::array(), "email", 0},
                          {Json::array({"sms", 4}), "email", 1}};
    for (const Case& c : cases) {
        auto channel = std::make_shared<ScriptedChannel>(camille->transport());
        channel->replies[QStringLiteral("account_deletion_info")].push_back(Json{{"verification_methods", c.methods}});
        AccountDeletionModel model;
        model.setClient(channel, [] { return false; });
        ASSERT_TRUE(loaded(model));
        EXPECT_EQ(model.method(), QString::fromLatin1(c.method)) << c.methods.dump();
        EXPECT_EQ(model.methods().size(), c.shown) << c.methods.dump();
    }
    // An offered method the dialog does not know asks for no identity and is refused with the identity sentence.
    {
        auto channel = std::make_shared<ScriptedChannel>(camille->transport());
        channel->replies[QStringLiteral("account_deletion_info")].push_back(Json{{"verification_methods", Json::array({"sms", "password"})}});
        AccountDeletionModel model;
        model.setClient(channel, [] { return false; });
        ASSERT_TRUE(loaded(model));
        model.setMethod(QStringLiteral("sms"));
        model.setConfirmation(QStringLiteral("SUPPRIMER"));
        EXPECT_FALSE(model.prepareDeletion());
        EXPECT_EQ(model.error(), AccountDeletionModel::identityMessage);
    }
    // Streamer mode: neither the code request nor the deletion starts.
    auto channel = std::make_shared<ScriptedChannel>(camille->transport());
    channel->replies[QStringLiteral("account_deletion_info")].push_back(Json{{"verification_methods", Json::array({"password"})}});
    AccountDeletionModel model;
    // The second argument is the model's question whether streamer mode is on, and here it answers
    // yes.
    model.setClient(channel, [] { return true; });
    ASSERT_TRUE(loaded(model));
    model.setConfirmation(QStringLiteral("SUPPRIMER"));
    model.setPassword(QStringLiteral("x"));
    awaitTask(model.requestingCode());
    EXPECT_FALSE(model.prepareDeletion());
    // The one request is the information read on opening. The form was complete, so nothing but
    // streamer mode can have held back the deletion.
    EXPECT_EQ(channel->sent.size(), 1u);
}

// --- bug reports

QByteArray pngBytes(int side = 4)
{
    // The side length lets a test recognise its own picture again later by its width.
    QImage image(side, side, QImage::Format_RGB32);
    // A new QImage has undefined pixels; filling it makes the bytes the same on each call.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The file is flushed and closed when the local goes out of scope, so the caller can read it
    // by the path returned.
    return file.fileName();
}

// What is sent is built from known fields with checked values. One bad value drops that field and
// leaves the others, and names such as "token" do not get through.
TEST(BugReportDiagnostics, OnlyTheWhitelistPassesInItsOrder)
{
    // The width is one above the upper bound of 16384 and goes, while the height stays. "admin" is
    // not an accepted view, and the blanks around the route and the version are trimmed before
    // they are judged.
    const Json offered = {{"height", 720}, {"extra", "secret"}, {"width", 16385}, {"view", "admin"},
                          {"appRoute", " settings "}, {"os", "Windows 10.0.19045"}, {"version", " 1.0.99 "},
                          {"token", "x"}};
    EXPECT_EQ(sanitizeBugReportDiagnostics(offered),
              Json({{"version", "1.0.99"}, {"os", "Windows 10.0.19045"}, {"appRoute", "settings"}, {"height", 720}}));
    struct Case
    {
        Json offered;
        Json kept;
    };
    // The newline after "1.0" is trimmed like a blank, so the version passes. Sizes have to be
    // whole numbers from 1 to 16384: 0, 12.5 and the text "800" are left out. An input that is no
    // object gives an empty one.
    const Case cases[] = {
        {{{"version", "v1"}}, Json::object()},
        {{{"version", "1.0\n"}}, {{"version", "1.0"}}},
        {{{"os", "Windows10"}}, Json::object()},
        {{{"os", "TempleOS"}}, Json::object()},
        {{{"width", 0}, {"height", 1}}, {{"height", 1}}},
        {{{"width", 16384}, {"height", "800"}}, {{"width", 16384}}},
        {{{"width", 12.5}}, Json::object()},
        {"pas une carte", Json::object()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizeBugReportDiagnostics(c.offered), c.kept) << c.offered.dump();
}

TEST(BugReportTexts, NormalisedAndCountedInCodePoints)
{
    const QString description = QStringLiteral("Le son se répète.");
    // The default description has 17 characters, above the minimum of 10, so a refusal below comes
    // from the title or the steps.
    const auto texts = [&](const QString& title, const QString& desc = QStringLiteral("Le son se répète."),
                           const QString& steps = QString()) {
        return bugReportTexts({title, desc, steps, QString(), QString()});
    };
    // Both \r\n and a lone \r become \n, the ends are trimmed and the tab inside is kept. Optional
    // fields left empty are still present as empty texts.
    const Json ok = texts(QStringLiteral("\r\n\r\n Titre \r\n"), QStringLiteral("Ligne 1\r\nLigne 2\rLigne 3\tfin"));
    EXPECT_EQ(ok, Json({{"title", "Titre"}, {"description", "Ligne 1\nLigne 2\nLigne 3\tfin"}, {"steps", ""},
                        {"expected", ""}, {"actual", ""}}));
    // One code point but two UTF-16 units in a QString, so it tells the two ways of counting
    // apart.
    const QString emoji = QStringLiteral("😀");
    struct Case
    {
        QString title;
        QString steps;
        bool accepted;
    };
    // Four emoji are 8 units but 4 code points, below the minimum of 5. 159 letters and an emoji
    // are 161 units but 160 code points, just within the limit. Vertical tab, form feed and DEL
    // are refused wherever they stand.
    const Case cases[] = {
        {QStringLiteral("abcd"), QString(), false},
        {QStringLiteral("abcde"), QString(), true},
        {emoji.repeated(5), QString(), true},
        {emoji.repeated(4), QString(), false},
        {QStringLiteral("a").repeated(160), QString(), true},
        {QStringLiteral("a").repeated(159) + emoji, QString(), true},
        {QStringLiteral("a").repeated(161), QString(), false},
        {QStringLiteral("Titre"), QStringLiteral("un\vdeux"), false},
        {QStringLiteral("Titre"), QStringLiteral("un\fdeux"), false},
        {QStringLiteral("Titre"), QStringLiteral("un") + QChar(0x7F), false},
        {QStringLiteral("Titre"), QStringLiteral("x").repeated(4001), false},
    };
    for (const Case& c : cases) {
        try {
            (void)texts(c.title, description, c.steps);
            EXPECT_TRUE(c.accepted) << c.title.toStdString();
        } catch (const QvApiException& refusal) {
            EXPECT_FALSE(c.accepted) << c.title.toStdString();
            EXPECT_EQ(refusal.message(), QStringLiteral("Vérifiez le titre (5–160 caractères), la description (10–8000) et "
                                                         "les champs facultatifs (4000 maximum)."));
            // The local refusal has the status a server gives for input it cannot process, so
            // callers can treat both alike.
            EXPECT_EQ(refusal.statusCode(), 422);
        }
    }
}

TEST(BugReportIds, VersionFourUuidsFromTheSecureGenerator)
{
    // Anchored, so that nothing may stand before or after the id. The 4 that opens the third group
    // is the version, and the fourth group has to begin with 8, 9, a or b, which is the variant.
    const QRegularExpression v4 = QRegularExpression(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = bugReportUuid();
        EXPECT_TRUE(v4.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops duplicates, so 200 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST(BugReportScreenshotCopy, NeverWritesOverWhatIsAlreadyThere)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = writeFile(elsewhere, QStringLiteral("kept.txt"), "kept");
    // The name the copy would take is already a link to a file outside the folder. Opening it for
    // writing in the usual way would follow the link and overwrite that file.
    ASSERT_TRUE(QFile::link(target, folder.filePath(QStringLiteral("screenshot.png"))));
    EXPECT_FALSE(writeScreenshotCopy(folder.path(), QStringLiteral("png"), pngBytes()));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    // Another suffix gives another name, so the copy succeeds in the same folder. The bytes are no
    // image: this function writes what it is given and leaves judging the content to its caller.
    const std::optional<QString> made = writeScreenshotCopy(folder.path(), QStringLiteral("jpg"), "bytes");
    ASSERT_TRUE(made);
    EXPECT_EQ(QFileInfo(*made).fileName(), QStringLiteral("screenshot.jpg"));
}

// Adds to the two-member server what a bug report panel needs: a file picker answered by the test
// and a private folder for its copies, where leftovers can be counted.
class BugReportPanelTest : public AccountToolsStandin
{
protected:
    BugReportPanelModel::Services services(std::shared_ptr<ApiChannel> client)
    {
        // The picker captures the fixture and reads picked at the moment it is asked, so a test
        // sets it just before picking() and can change it between picks.
        return {std::move(client),
                [this]() -> QCoro::Task<std::optional<QString>> {
                    std::optional<QString> chosen = picked;
                    co_return chosen;
                },
                temp.path()};
    }
    static bool idle(const BugReportPanelModel& panel)
    {
        // Loading, submitting and reading a picture overlap, so all three have to be over at the
        // same moment.
        return QTest::qWaitFor([&] { return !panel.loading() && !panel.submitting() && !panel.reading(); }, 5000);
    }
    // Hidden and system entries are included, so an empty list means that nothing at all was left
    // behind.
    QStringList leftovers() const
    {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
    // Texts well within the limits, so that a refused submission cannot come from the form.
    void fill(BugReportPanelModel& panel)
    {
        panel.setField(QStringLiteral("title"), QStringLiteral("Le son se répète"));
        panel.setField(QStringLiteral("description"), QStringLiteral("Chaque message joue le son deux fois."));
    }
    QTemporaryDir temp, files;
    std::optional<QString> picked;
};

TEST_F(BugReportPanelTest, ScreenshotsAreJudgedByTheirBytesAndLimitedTo3MiB)
{
    BugReportPanelModel panel;
    panel.setServices(services(bound(*noah, noahId)), false);
    ASSERT_TRUE(idle(panel));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString notice;
        const char* stored;  // the copy's name, or none when refused
    };
    QByteArray exact = pngBytes();
    // Padded with zeros after the end of the PNG to exactly the limit. The image still counts as
    // valid, which makes it the largest file accepted; one more byte makes the one that is
    // refused.
    exact.append(QByteArray(BugReportPanelModel::screenshotLimit - exact.size(), '\0'));
    const QString tooLarge = QStringLiteral("La capture doit peser au maximum 3 Mio.");
    const QString notImage = QStringLiteral("Choisissez une image PNG, JPEG ou WebP valide.");
    const QString check = QStringLiteral("Vérifiez que la capture ne contient aucune information privée.");
    // The file's name decides nothing: a GIF called .png is refused, and a PNG called .jpg is
    // stored as screenshot.png. An empty file gets the sentence about the size and not the one
    // about the format.
    const Case cases[] = {
        {"animation.png", QByteArray("GIF89a\x04\x00\x04\x00\x00\x00\x00;", 13), notImage, nullptr},
        {"texte.png", "pas une image", notImage, nullptr},
        {"vide.png", QByteArray(), tooLarge, nullptr},
        {"grande.png", exact + "x", tooLarge, nullptr},
        {"capture.jpg", pngBytes(), check, "screenshot.png"},
        {"exacte.png", exact, check, "screenshot.png"},
    };
    QStringList copies;
    for (const Case& c : cases) {
        picked = writeFile(files, QString::fromLatin1(c.name), c.bytes);
        awaitTask(panel.picking());
        EXPECT_EQ(panel.notice(), c.notice) << c.name;
        if (!c.stored) {
            // A refused file leaves the list of copies as it was before the pick.
            EXPECT_EQ(panel.screenshotCopies(), copies) << c.name;
            continue;
        }
        ASSERT_TRUE(panel.hasScreenshot()) << c.name;
        ASSERT_EQ(panel.screenshotCopies().size(), 1) << c.name;
        const QString copy = panel.screenshotCopies().first();
        EXPECT_EQ(QFileInfo(copy).fileName(), QString::fromLatin1(c.stored));
        EXPECT_TRUE(QFileInfo(copy).dir().dirName().startsWith(QStringLiteral("quorvane-bug-")));
        // The copy it replaces is gone with its folder.
        for (const QString& former : copies)
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(former).path())) << c.name;
        copies = panel.screenshotCopies();
    }
    // One entry is left, the folder of the last accepted picture, and removing the screenshot
    // takes it away too.
    EXPECT_EQ(leftovers().size(), 1);
    panel.removeScreenshot();
    EXPECT_FALSE(panel.hasScreenshot());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(BugReportPanelTest, AFailedSubmissionIsRetriedAsTheSameReportWithoutASecondUpload)
{
    auto channel = std::make_shared<ScriptedChannel>(noah->transport());
    const QString stored = QStringLiteral("bug-report-media:") + QStringLiteral("ab").repeated(24);
    // Two lists are queued: one for the load on opening, one for the reload after the report has
    // been accepted.
    channel->replies[QStringLiteral("my_bug_reports")] = {Json{{"reports", Json::array()}}, Json{{"reports", Json::array()}}};
    // A single answer: a second upload would find the queue empty and fail, and the retry with it.
    channel->replies[QStringLiteral("upload")] = {Json{{"screenshot_path", toStd(stored)}}};
    // The first try fails after the upload has already succeeded, so the retry has a stored path
    // to reuse. The id comes back as text and still has to be read as 17.
    channel->replies[QStringLiteral("submit_bug_report")] = {QvApiException(QStringLiteral("Erreur interne du serveur."), 500),
                                                            Json{{"report", Json{{"id", "17"}}}}};
    BugReportPanelModel panel;
    panel.resolveDiagnostics({{QStringLiteral("version"), QStringLiteral("1.0.99")}}, 1280, 720);
    panel.setServices(services(channel), false);
    ASSERT_TRUE(idle(panel));
    fill(panel);
    picked = writeFile(files, QStringLiteral("capture.png"), pngBytes());
    awaitTask(panel.picking());
    ASSERT_TRUE(panel.hasScreenshot());

    awaitTask(panel.submitting_());
    // The failure leaves the report pending and the form locked, since the server may have
    // received it all the same. Repeating it with the same client id lets both tries be known as
    // one report.
    EXPECT_EQ(panel.notice(), QStringLiteral("Erreur interne du serveur."));
    EXPECT_TRUE(panel.pending());
    EXPECT_TRUE(panel.locked());
    EXPECT_EQ(panel.submitText(), QStringLiteral("Réessayer le même signalement"));
    panel.setField(QStringLiteral("title"), QStringLiteral("Autre titre"));  // locked: the retry sends the same report

    awaitTask(panel.submitting_());
    ASSERT_TRUE(idle(panel));
    EXPECT_EQ(panel.notice(), QStringLiteral("Signalement #17 reçu."));
    EXPECT_FALSE(panel.pending());
    EXPECT_FALSE(panel.hasScreenshot());
    EXPECT_EQ(panel.fields().value(QStringLiteral("title")).toString(), QString());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(channel->count(QStringLiteral("upload")), 1);
    std::vector<Json> submitted;
    for (const auto& [name, fields] : channel->sent)
        if (name == u"submit_bug_report")
            submitted.push_back(fields);
    ASSERT_EQ(submitted.size(), 2u);
    // Compared as a whole, the client id included; the title typed in between must not show up in
    // the second request.
    EXPECT_EQ(submitted[0], submitted[1]);
    EXPECT_EQ(submitted[0]["title"], "Le son se répète");
    EXPECT_EQ(submitted[0]["screenshot_path"], toStd(stored));
    EXPECT_EQ(submitted[0]["platform"], "windows");
    EXPECT_EQ(submitted[0]["app_version"], "1.0.99");
    // Platform and version go along in any case. The detailed diagnostics need consent, and
    // without it the key is missing altogether instead of being empty.
    EXPECT_EQ(submitted[0]["consent_diagnostics"], false);
    EXPECT_FALSE(submitted[0].contains("diagnostics"));
    // The list is read again after the success.
    EXPECT_EQ(channel->count(QStringLiteral("my_bug_reports")), 2);
}

TEST_F(BugReportPanelTest, AnAbandonedTryBecomesANewReportWithItsDiagnosticsWhenConsented)
{
    auto channel = std::make_shared<ScriptedChannel>(noah->transport());
    channel->replies[QStringLiteral("my_bug_reports")] = {Json{{"reports", Json::array()}}, Json{{"reports", Json::array()}}};
    // A reply with the id 0 is no confirmation although the request itself succeeded, so the first
    // try stays pending.
    channel->replies[QStringLiteral("submit_bug_report")] = {Json{{"report", Json{{"id", 0}}}}, Json{{"report", Json{{"id", 4}}}}};
    BugReportPanelModel panel;
    // "dev build" is no valid version and is dropped. The width of 0 offered by the caller is
    // dropped as well and not replaced by the window's 1280.4, while the missing height is taken
    // from the window, 719.6 rounded to 720.
    panel.resolveDiagnostics({{QStringLiteral("version"), QStringLiteral("dev build")}, {QStringLiteral("width"), 0}}, 1280.4, 719.6);
    EXPECT_EQ(panel.headerLine(), QStringLiteral("Le signalement indique toujours la plateforme windows et la version non "
                                                 "renseignée. Le diagnostic détaillé ci-dessous reste facultatif."));
    EXPECT_EQ(panel.diagnostics(), Json({{"os", "Windows"}, {"appRoute", "bugs"}, {"view", "bugs"}, {"height", 720}}));
    panel.setServices(services(channel), false);
    ASSERT_TRUE(idle(panel));
    fill(panel);
    panel.setConsent(true);
    awaitTask(panel.submitting_());
    EXPECT_EQ(panel.notice(), QStringLiteral("Le serveur n’a pas confirmé le signalement. Réessayez sans le recréer."));
    // Copied before abandon() clears the pending report, so that the two ids can be compared
    // afterwards.
    const Json first = *panel.pendingReport();
    panel.abandon();
    EXPECT_FALSE(panel.pending());
    EXPECT_EQ(panel.notice(), QStringLiteral("Essai abandonné localement. Vérifiez vos signalements avant de le recréer : "
                                             "il a peut-être déjà été reçu."));
    // Nothing is filled in again: the abandoned form kept its texts and its consent, and they go
    // out as a new report.
    awaitTask(panel.submitting_());
    ASSERT_TRUE(idle(panel));
    EXPECT_EQ(panel.notice(), QStringLiteral("Signalement #4 reçu."));
    // The submission is followed by a reload of the list, which may be the last entry in the log;
    // the report is then the one before it.
    const Json second = channel->sent.back().first == u"submit_bug_report" ? channel->sent.back().second
                                                                          : channel->sent[channel->sent.size() - 2].second;
    EXPECT_NE(first["client_report_id"], second["client_report_id"]);
    EXPECT_EQ(second["app_version"], "");
    EXPECT_EQ(second["diagnostics"], panel.diagnostics());
    EXPECT_FALSE(panel.consent());
}

TEST_F(BugReportPanelTest, ASubmissionEndingDuringALoadReloadsOnceThatLoadIsOver)
{
    auto channel = std::make_shared<ScriptedChannel>(noah->transport());
    // The list takes 300 ms and the submission about 1 ms, so the report is accepted while the
    // first load is still running.
    channel->delayMs[QStringLiteral("my_bug_reports")] = 300;
    const Json report = {{"id", 9}, {"title", "Le son se répète"}, {"status", "new"}};
    channel->replies[QStringLiteral("my_bug_reports")] = {Json{{"reports", Json::array()}},
                                                          Json{{"reports", Json::array({report})}}};
    channel->replies[QStringLiteral("submit_bug_report")] = {Json{{"report", Json{{"id", 9}}}}};
    BugReportPanelModel panel;
    panel.setServices(services(channel), false);
    // The test goes on without waiting for idle, because the load has to be under way when the
    // form is sent.
    ASSERT_TRUE(panel.loading());
    fill(panel);
    awaitTask(panel.submitting_());
    EXPECT_EQ(panel.notice(), QStringLiteral("Signalement #9 reçu."));
    // Both conditions are needed: after the first load the panel can be idle for a moment, and the
    // second request is logged before its answer has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->count(QStringLiteral("my_bug_reports")) == 2 && !panel.loading(); }, 5000));
    ASSERT_EQ(panel.reports().size(), 1);
    EXPECT_EQ(panel.reports()[0].toMap().value(QStringLiteral("heading")).toString(), QStringLiteral("#9 — Le son se répète"));
}

TEST_F(BugReportPanelTest, ListsPageFilterAndNeverAskAdministratorsListsForMembers)
{
    auto channel = std::make_shared<ScriptedChannel>(noah->transport());
    // One report full of odd values beside an entry that is no object. The page names the id to
    // continue from as text, and it has to go out as the number 30.
    const Json page = {{"reports", Json::array({Json{{"id", 30}, {"title", "A"}, {"status", "bizarre"}, {"app_version", "1.0"},
                                                     {"consent_diagnostics", false}, {"diagnostics", Json{{"os", "Linux"}}},
                                                     {"screenshot_path", "bug-report-media:123"}, {"admin_note", 5}},
                                                "pas une carte"})},
                       {"next_before_id", "30"}};
    channel->replies[QStringLiteral("my_bug_reports")] = {page, page, Json{{"reports", Json::array()}}};
    BugReportPanelModel panel;
    panel.setServices(services(channel), false);
    ASSERT_TRUE(idle(panel));
    ASSERT_EQ(panel.reports().size(), 1);
    const QVariantMap card = panel.reports()[0].toMap();
    // A status the panel does not know gets a sentence of its own, and the missing platform reads
    // "unknown". The diagnostics stay hidden because consent is false, and the screenshot path is
    // dropped because its form is not valid.
    EXPECT_EQ(card.value(QStringLiteral("statusLine")).toString(), QStringLiteral("État inconnu · unknown 1.0"));
    EXPECT_EQ(card.value(QStringLiteral("diagnostics")).toString(), QString());
    EXPECT_EQ(card.value(QStringLiteral("screenshotPath")).toString(), QString());
    EXPECT_EQ(field(card.value(QStringLiteral("sections")).toList(), 0, "value"), QStringLiteral("5"));
    EXPECT_TRUE(panel.hasOlder());
    panel.toggleAdminView();  // not an administrator: nothing changes
    EXPECT_FALSE(panel.adminView());

    // Changing the filter starts a load itself, which is the second request. load(true) is the
    // third and asks for older reports under the same filter.
    panel.setStatusFilter(QStringLiteral("resolved"));
    ASSERT_TRUE(idle(panel));
    panel.load(true);
    ASSERT_TRUE(idle(panel));
    // The empty older page is added to the list and does not replace it, so the one report stays
    // while the way to older ones closes.
    EXPECT_EQ(panel.reports().size(), 1);
    EXPECT_FALSE(panel.hasOlder());
    // Three requests in all, so the refused toggle above sent none.
    ASSERT_EQ(channel->sent.size(), 3u);
    EXPECT_EQ(channel->sent[1].second, Json({{"status", "resolved"}}));
    EXPECT_EQ(channel->sent[2].second, Json({{"status", "resolved"}, {"before_id", 30}}));
    EXPECT_EQ(channel->count(QStringLiteral("admin_bug_reports")), 0);
}

TEST_F(BugReportPanelTest, AReportWithItsScreenshotIsFollowedUpByAnAdministrator)
{
    // The right is set on the server; the true handed to the administrator's panel below only
    // tells the panel to offer the view.
    server->service().setSiteAdmin(camilleId);
    BugReportPanelModel member;
    member.setServices(services(bound(*noah, noahId)), false);
    ASSERT_TRUE(idle(member));
    fill(member);
    // A side of 40 serves as a mark: the picture fetched back at the end of the chain is known by
    // its width.
    picked = writeFile(files, QStringLiteral("capture.png"), pngBytes(40));
    awaitTask(member.picking());
    awaitTask(member.submitting_());
    ASSERT_TRUE(idle(member));
    ASSERT_TRUE(member.notice().startsWith(QStringLiteral("Signalement #"))) << member.notice().toStdString();
    ASSERT_FALSE(member.reports().isEmpty());
    const QVariantMap mine = member.reports()[0].toMap();
    EXPECT_TRUE(mine.value(QStringLiteral("heading")).toString().endsWith(QStringLiteral("Le son se répète")));
    const QString capture = mine.value(QStringLiteral("screenshotPath")).toString();
    ASSERT_FALSE(capture.isEmpty());

    BugReportPanelModel admin;
    admin.setServices(services(bound(*camille, camilleId)), true);
    ASSERT_TRUE(idle(admin));
    admin.toggleAdminView();
    ASSERT_TRUE(idle(admin));
    ASSERT_TRUE(admin.adminView());
    const QVariantMap newest = admin.reports()[0].toMap();
    EXPECT_EQ(newest.value(QStringLiteral("screenshotPath")).toString(), capture);

    // The private screenshot, fetched with the administrator's session.
    BugReportCaptureModel viewer;
    // The viewer fetches through the panel's client, so the panel is set before the path that
    // starts the loading.
    viewer.setPanelObject(&admin);
    viewer.setPath(capture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.state() != u"loading"; }, 5000));
    EXPECT_EQ(viewer.state(), QStringLiteral("shown"));
    EXPECT_EQ(viewer.image().width(), 40);

    BugReportFollowUpModel followUp;
    followUp.setPanelObject(&admin);
    // The form takes the report from the card as the view would pass it on, and reads its starting
    // status from there.
    followUp.setReport(newest.value(QStringLiteral("report")).toMap());
    EXPECT_EQ(followUp.status(), QStringLiteral("new"));
    followUp.setStatus(QStringLiteral("resolved"));
    followUp.setNote(QStringLiteral("Corrigé dans la prochaine version."));
    QSignalSpy saved(&followUp, &BugReportFollowUpModel::saved);
    awaitTask(followUp.saving_());
    EXPECT_EQ(saved.size(), 1) << followUp.error().toStdString();

    // Loads the first page anew with the member's own client, so what follows was stored by the
    // server and not just changed in the administrator's panel.
    member.load(false);
    ASSERT_TRUE(idle(member));
    const QVariantMap followed = member.reports()[0].toMap();
    EXPECT_TRUE(followed.value(QStringLiteral("statusLine")).toString().startsWith(QStringLiteral("Résolu · windows")));
    // Section 0 is the description the member wrote; the administrator's note comes after it.
    EXPECT_EQ(field(followed.value(QStringLiteral("sections")).toList(), 1, "value"),
              QStringLiteral("Corrigé dans la prochaine version."));

    // Another member cannot see it.
    BugReportCaptureModel stranger;
    BugReportPanelModel strangerPanel;
    auto third = ServerClient::createWith(server->baseUrl().toString(), otherCookies.path());
    const qint64 thirdId = awaitTask(third->session.registerAccount(QStringLiteral("lea"), QStringLiteral("lea@test.example"),
                                                                    QStringLiteral("correct horse 3"), QString())).id();
    // The stranger knows the path but asks with a session of their own, so knowing the path has to
    // be of no use.
    strangerPanel.setServices(services(bound(*third, thirdId)), false);
    stranger.setPanelObject(&strangerPanel);
    stranger.setPath(capture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.state() != u"loading"; }, 5000));
    EXPECT_EQ(stranger.state(), QStringLiteral("failed"));
}

TEST_F(BugReportPanelTest, ClosingDuringASubmissionDropsItsOutcomeAndDeletesItsCopyWhenItEnds)
{
    auto channel = std::make_shared<ScriptedChannel>(noah->transport());
    channel->replies[QStringLiteral("my_bug_reports")] = {Json{{"reports", Json::array()}}};
    // The slow upload leaves 200 ms in which the panel can be closed in the middle of the
    // submission.
    channel->delayMs[QStringLiteral("upload")] = 200;
    channel->replies[QStringLiteral("upload")] = {Json{{"screenshot_path", "bug-report-media:" + std::string(48, 'a')}}};
    auto panel = std::make_unique<BugReportPanelModel>();
    panel->setServices(services(channel), false);
    ASSERT_TRUE(idle(*panel));
    fill(*panel);
    picked = writeFile(files, QStringLiteral("capture.png"), pngBytes());
    awaitTask(panel->picking());
    const QString copy = panel->screenshotCopies().first();
    // submit() starts the work and returns, unlike the awaited submitting_(), so the test can act
    // while it is running.
    panel->submit();
    ASSERT_TRUE(panel->submitting());
    panel->dispose();
    EXPECT_TRUE(QFileInfo::exists(copy));  // still in use
    // The copy may be deleted once the upload no longer needs it, so its end is waited for. This
    // also gives the submission time to go on, which makes the check on the next request
    // meaningful.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(copy); }, 5000));
    EXPECT_TRUE(leftovers().isEmpty());
    // The upload was answered with a valid path, yet no report follows: a disposed panel stops
    // between the two requests.
    EXPECT_EQ(channel->count(QStringLiteral("submit_bug_report")), 0);
}

} // namespace
} // namespace qv::account
