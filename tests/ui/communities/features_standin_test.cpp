// The entrance sound and advertisements between members, each with a controller of their own against the
// stand-in on loopback: lea picks a generated sound, which the platform's player measures, uploads and saves
// it, hears it back (no sound device: a clocked fake sink) and the voice channels now play it for her; she
// publishes an advertisement to the workshop's members, which bob sees and opens, and carol, outside the
// workshop, does not.
#include "servers_standin_fixture.h"
#include "ui/communities/advertising_models.h"
#include "ui/communities/community_access.h"
#include "ui/communities/feature_editor_model.h"
#include "ui/servers/server_entry.h"

#include "models/qv_readers.h"
#include "services/media/media_engine_gst.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using qv::Json;
using qv::communities::AdvertisementEditorModel;
using qv::communities::AdvertisingPageModel;
using qv::communities::CommunityAccess;
using qv::communities::FeatureEditorModel;

namespace {

// A mono 8 kHz 16-bit tone of `ms` milliseconds.
QString writeTone(const QString& path, qint64 ms)
{
    QByteArray bytes;
    const auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF)); };
    const auto u16 = [&](quint16 v) { bytes.append(char(v & 0xFF)); bytes.append(char(v >> 8)); };
    const quint32 data = quint32(ms * 16);
    bytes.append("RIFF");
    u32(36 + data);
    bytes.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    bytes.append("data");
    u32(data);
    for (qint64 i = 0; i < ms * 8; ++i)
        u16(quint16(qint16(3000 * std::sin(double(i) / 8.0))));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A 1 × 1 PNG picture.
QString writePicture(const QString& path)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

bool waitIdle(const FeatureEditorModel& editor)
{
    return QTest::qWaitFor([&] { return !editor.busy(); }, 15000);
}

class FeaturesAgainstStandin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv::media::installMediaEngine(&qv::media::gstMediaEngine());
        qputenv("QUORVANE_AUDIO_SINK", "fakesink sync=true");
    }
    void TearDown() override { qunsetenv("QUORVANE_AUDIO_SINK"); }
};

TEST_F(FeaturesAgainstStandin, AnEntranceSoundIsMeasuredUploadedSavedAndPreviewed)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    qv::test::StandinControllerServices services;
    AppController lea(ServerClient::createWith(standin.base, standin.leaCookies.path()), services.environment());
    awaitTask(lea.bootstrap());
    ASSERT_EQ(lea.phase(), AppPhase::signedIn);
    QTemporaryDir folder;
    const QString tone = writeTone(folder.filePath(QStringLiteral("bonjour.wav")), 1500);

    CommunityAccess access = CommunityAccess::over(&lea);
    access.pickFiles = [tone](QStringList extensions) -> QCoro::Task<std::vector<std::optional<QString>>> {
        EXPECT_TRUE(extensions.contains(QStringLiteral("wav")));
        co_return std::vector<std::optional<QString>>{tone};
    };
    {
        FeatureEditorModel editor(access, QStringLiteral("entrance"), {});
        editor.open();
        ASSERT_TRUE(waitIdle(editor));
        EXPECT_EQ(editor.errorText(), QString());
        EXPECT_EQ(editor.volume(), 70);
        editor.pick();
        ASSERT_TRUE(waitIdle(editor));
        ASSERT_EQ(editor.errorText(), QString());
        EXPECT_TRUE(editor.mediaPath().startsWith(QStringLiteral("uploads/voice-entrance/")));
        EXPECT_EQ(editor.durationMs(), 1500);
        EXPECT_TRUE(editor.enabled());
        editor.setVolume(40);
        bool saved = false;
        QObject::connect(&editor, &FeatureEditorModel::saved, [&] { saved = true; });
        editor.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved || !editor.errorText().isEmpty(); }, 10000));
        EXPECT_EQ(editor.errorText(), QString());
    }
    // The voice channels play it for her now.
    const Json sound = standin.server->service().entranceSound(standin.leaId);
    ASSERT_TRUE(sound.is_object());
    EXPECT_EQ(sound["volume"], 0.4);
    EXPECT_EQ(sound["duration_ms"], 1500);

    // A later opening starts from the stored settings, and the sound is heard back from the server.
    FeatureEditorModel again(access, QStringLiteral("entrance"), {});
    again.open();
    ASSERT_TRUE(waitIdle(again));
    EXPECT_EQ(again.mediaPath(), QString::fromStdString(sound["url"].get<std::string>()));
    EXPECT_EQ(again.volume(), 40);
    EXPECT_TRUE(again.enabled());
    again.listen();
    ASSERT_TRUE(waitIdle(again));
    EXPECT_EQ(again.errorText(), QString());

    // Removed and saved: nothing plays any more.
    again.removeSound();
    bool saved = false;
    QObject::connect(&again, &FeatureEditorModel::saved, [&] { saved = true; });
    again.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved || !again.errorText().isEmpty(); }, 10000));
    EXPECT_EQ(again.errorText(), QString());
    EXPECT_TRUE(standin.server->service().entranceSound(standin.leaId).is_null());
}

TEST_F(FeaturesAgainstStandin, AnAdvertisementReachesOnlyItsAudience)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    QTemporaryDir carolCookies;
    {
        auto carol = ServerClient::createWith(standin.base, carolCookies.path());
        awaitTask(carol->session.registerAccount(QStringLiteral("carol"), QStringLiteral("carol@test.example"),
                                                 QStringLiteral("correct horse 3"), QString()));
    }
    qv::test::StandinControllerServices services;
    AppController lea(ServerClient::createWith(standin.base, standin.leaCookies.path()), services.environment());
    AppController bob(ServerClient::createWith(standin.base, standin.bobCookies.path()), services.environment());
    AppController carol(ServerClient::createWith(standin.base, carolCookies.path()), services.environment());
    for (AppController* controller : {&lea, &bob, &carol}) {
        awaitTask(controller->bootstrap());
        ASSERT_EQ(controller->phase(), AppPhase::signedIn);
    }
    qint64 workshopId = 0;
    for (const Json& entry : lea.servers())
        if (qv::servers::serverNameOf(entry) == u"Atelier Quorvane")
            workshopId = qv::servers::serverIdOf(entry);
    ASSERT_GT(workshopId, 0);
    ASSERT_TRUE(lea.contentAudiencesEnabled());

    // lea writes it for the workshop's members, with an icon uploaded as she picks it.
    QTemporaryDir folder;
    CommunityAccess leaAccess = CommunityAccess::over(&lea);
    const QString picture = writePicture(folder.filePath(QStringLiteral("icone.png")));
    leaAccess.pickImage = [picture]() -> QCoro::Task<std::optional<QString>> { co_return picture; };
    AdvertisementEditorModel editor(leaAccess);
    editor.setTitle(QStringLiteral("Atelier du soir"));
    editor.setDescription(QStringLiteral("On construit un petit jeu ensemble."));
    editor.setLink(QStringLiteral("https://example.org/soir"));
    editor.audienceEditor().setVisibility(QStringLiteral("servers"));
    EXPECT_FALSE(editor.confirmEnabled()); // no server ticked yet
    editor.audienceEditor().setServerTicked(workshopId, true);
    editor.pick(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.iconPath().isEmpty(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.busy(); }, 10000));
    bool saved = false;
    QString notice;
    QObject::connect(&editor, &AdvertisementEditorModel::saved, [&] { saved = true; });
    QObject::connect(&editor, &AdvertisementEditorModel::notice, [&](const QString& text) { notice = text; });
    editor.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved || !notice.isEmpty(); }, 10000));
    ASSERT_EQ(notice, QString());

    const auto titled = [](const AppController& controller) -> std::optional<Json> {
        for (const Json& entry : controller.advertisements())
            if (entry.value("title", Json()) == "Atelier du soir")
                return entry;
        return std::nullopt;
    };
    // bob, a member of the workshop, sees it after his refresh, opens it (a view) and may not manage it.
    awaitTask(bob.refreshAll());
    const std::optional<Json> seen = titled(bob);
    ASSERT_TRUE(seen);
    AdvertisingPageModel bobsPage(CommunityAccess::over(&bob));
    QVariantMap details;
    QObject::connect(&bobsPage, &AdvertisingPageModel::detailsReady, [&](const QVariantMap& card) { details = card; });
    bobsPage.open(qvInt(seen->value("id", Json())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !details.isEmpty(); }, 10000));
    EXPECT_FALSE(details[QStringLiteral("canManage")].toBool());
    EXPECT_EQ(details[QStringLiteral("meta")], QStringLiteral("Par lea · 0 vue(s)"));
    EXPECT_EQ(details[QStringLiteral("link")], QStringLiteral("https://example.org/soir"));
    awaitTask(bob.refreshAll());
    EXPECT_EQ(titled(bob)->value("views", Json()), 1);

    // carol is outside the workshop and no friend of lea's.
    awaitTask(carol.refreshAll());
    EXPECT_FALSE(titled(carol));

    // lea, its author, changes its text; her update carries the audience she keeps.
    AdvertisementEditorModel change(leaAccess);
    change.setEntry(qv::jsonToVariant(*titled(lea)).toMap());
    EXPECT_TRUE(change.canEditAudience());
    change.setDescription(QStringLiteral("On construit un petit jeu, ensemble."));
    saved = false;
    QObject::connect(&change, &AdvertisementEditorModel::saved, [&] { saved = true; });
    QObject::connect(&change, &AdvertisementEditorModel::notice, [&](const QString& text) { notice = text; });
    change.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved || !notice.isEmpty(); }, 10000));
    ASSERT_EQ(notice, QString());
    EXPECT_EQ(titled(lea)->value("description", Json()), "On construit un petit jeu, ensemble.");
    EXPECT_EQ(titled(lea)->value("audience_server_ids", Json()), Json::array({workshopId}));

    // lea, its author, deletes it; it goes from bob's list at his next refresh.
    AdvertisingPageModel leasPage(CommunityAccess::over(&lea));
    bool removed = false;
    QObject::connect(&leasPage, &AdvertisingPageModel::removed, [&] { removed = true; });
    leasPage.remove(qvInt(seen->value("id", Json())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed; }, 10000));
    EXPECT_FALSE(titled(lea));
    awaitTask(bob.refreshAll());
    EXPECT_FALSE(titled(bob));
}

} // namespace
