// The member's soundboard through the client's real server client against the stand-in: upload, creation up to
// five sounds, change, deletion, another member's sounds left alone, the files fetched without a session,
// and the relayed signal filled with the sound's file and clip.
#include "standin_fixture.h"

#include "models/qv_user.h"
#include "services/api/server_client.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class SoundboardAgainstStandin : public StandinFixture
{
protected:
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        auto api = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
        awaitTask(api->session.registerAccount(name, name + QStringLiteral("@test.example"), QStringLiteral("correct horse 1"), QString()));
        return api;
    }

    QString audioFile(const QString& name)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("OggS") + QByteArray(400, 'a'));
        return path;
    }

    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    QTemporaryDir files;
};

TEST_F(SoundboardAgainstStandin, AMemberKeepsFiveSoundsOfTheirOwn)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const Json uploaded = awaitTask(alice->calls.uploadSoundboardAudio(audioFile(QStringLiteral("tada.ogg"))));
    const QString path = toQString(uploaded["file_path"]);
    EXPECT_TRUE(path.startsWith(QStringLiteral("uploads/soundboard/")));
    EXPECT_EQ(uploaded["mime_type"], "audio/ogg");
    std::vector<Json> sounds;
    for (int i = 0; i < 5; ++i)
        sounds = awaitTask(alice->calls.createSoundboardSound(QStringLiteral("Ta-da"), path, QStringLiteral("audio/ogg"), 12'000, 1'000, 3'000, 0.5));
    ASSERT_EQ(sounds.size(), 5u);
    EXPECT_EQ(sounds[0]["duration_ms"], 2000);
    try {
        awaitTask(alice->calls.createSoundboardSound(QStringLiteral("Six"), path, QStringLiteral("audio/ogg"), 12'000, 0, 1'000, 1.0));
        ADD_FAILURE() << "a sixth sound was created";
    } catch (const QvApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Vous avez déjà cinq sons."));
    }
    const qint64 id = sounds[0]["id"].get<qint64>();
    // Another member's file or sound is out of reach.
    EXPECT_THROW(awaitTask(bob->calls.createSoundboardSound(QStringLiteral("Volé"), path, QStringLiteral("audio/ogg"), 12'000, 0, 1'000, 1.0)),
                 QvApiException);
    EXPECT_THROW(awaitTask(bob->calls.deleteSoundboardSound(id)), QvApiException);
    EXPECT_THROW(awaitTask(alice->calls.updateSoundboardSound(id, QStringLiteral("Long"), 0, 7'001, 1.0)), QvApiException);

    sounds = awaitTask(alice->calls.updateSoundboardSound(id, QStringLiteral("Bravo"), 0, 7'000, 1.0));
    EXPECT_EQ(sounds[0]["label"], "Bravo");
    EXPECT_EQ(sounds[0]["end_ms"], 7000);
    sounds = awaitTask(alice->calls.deleteSoundboardSound(id));
    EXPECT_EQ(sounds.size(), 4u);
    EXPECT_TRUE(awaitTask(bob->calls.soundboardSounds()).empty());

    // The relay hands the sound on with its file and clip values.
    const qint64 aliceId = server->service().userIdByUsername(QStringLiteral("alice")).value();
    const qint64 kept = sounds[0]["id"].get<qint64>();
    const Json signal = server->service().soundboardSignal(aliceId, Json{{"type", "soundboard"}, {"sound_id", kept}});
    EXPECT_EQ(toQString(signal["url"]), path);
    EXPECT_EQ(signal["start_ms"], 1000);
    EXPECT_EQ(signal["end_ms"], 3000);
    EXPECT_EQ(signal["volume"], 0.5);

    // A call's players fetch the file without the member's cookies.
    QNetworkAccessManager plain;
    QNetworkReply* reply = plain.get(QNetworkRequest(server->baseUrl().resolved(QUrl(path))));
    awaitTask(qCoro(reply).waitForFinished());
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(reply->readAll().startsWith("OggS"));
    reply->deleteLater();
}

} // namespace
} // namespace qv::standin::test
