// The member's soundboard through the client's real server client against the stand-in: upload, creation up to
// five sounds, change, deletion, another member's sounds left alone, the files fetched without a session,
// and the relayed signal filled with the sound's file and clip.
#include "standin_fixture.h"
#include "standin_members.h"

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

// Both tests start from a fresh server made by the base fixture. The two cookie folders keep
// alice's and bob's sessions apart, so an action by one can be checked against the other in the
// same test.
class SoundboardAgainstStandin : public StandinFixture
{
protected:
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }

    // Writes a 404-byte file, four bytes of "OggS" and 400 of 'a', and answers its path. The byte
    // range test builds its expected content and its numbers on exactly this size. The QFile
    // closes when the function returns, so the bytes are on disk before an upload reads them.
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
    // All five sounds use the one uploaded file, so a file may stand behind several sounds. Each
    // call answers the member's whole list, which is why the last answer alone holds five entries.
    for (int i = 0; i < 5; ++i)
        sounds = awaitTask(alice->calls.createSoundboardSound(QStringLiteral("Ta-da"), path, QStringLiteral("audio/ogg"), 12'000, 1'000, 3'000, 0.5));
    ASSERT_EQ(sounds.size(), 5u);
    // The duration is that of the clip and not of the file: 3000 - 1000 = 2000 ms, although 12000
    // was sent as the file's length.
    EXPECT_EQ(sounds[0]["duration_ms"], 2000);
    // A try block in place of EXPECT_THROW, because the text of the refusal is checked too.
    // ADD_FAILURE is reached only when nothing is thrown.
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
    // Alice owns this sound, so only the clip is at fault: 0 to 7001 ms is refused, while 0 to
    // 7000 ms is accepted just below. The pair pins the longest clip at seven seconds.
    EXPECT_THROW(awaitTask(alice->calls.updateSoundboardSound(id, QStringLiteral("Long"), 0, 7'001, 1.0)), QvApiException);

    sounds = awaitTask(alice->calls.updateSoundboardSound(id, QStringLiteral("Bravo"), 0, 7'000, 1.0));
    EXPECT_EQ(sounds[0]["label"], "Bravo");
    EXPECT_EQ(sounds[0]["end_ms"], 7000);
    // The sound that goes is the one changed to "Bravo". The four left still have the clip 1000 to
    // 3000 and the volume 0.5 they were created with, and the signal checks below count on that.
    sounds = awaitTask(alice->calls.deleteSoundboardSound(id));
    EXPECT_EQ(sounds.size(), 4u);
    EXPECT_TRUE(awaitTask(bob->calls.soundboardSounds()).empty());

    // The relay hands the sound on with its file and clip values.
    const qint64 aliceId = server->service().userIdByUsername(QStringLiteral("alice")).value();
    const qint64 kept = sounds[0]["id"].get<qint64>();
    // The signal sent in names only the sound's id. The file, the clip and the volume expected
    // back must therefore come from what the server stored.
    const Json signal = server->service().soundboardSignal(aliceId, Json{{"type", "soundboard"}, {"sound_id", kept}});
    EXPECT_EQ(toQString(signal["url"]), path);
    EXPECT_EQ(signal["start_ms"], 1000);
    EXPECT_EQ(signal["end_ms"], 3000);
    EXPECT_EQ(signal["volume"], 0.5);

    // A call's players fetch the file without the member's cookies.
    QNetworkAccessManager plain;
    // The stored path is relative, so it is resolved against the server's base URL. This manager
    // has a cookie jar of its own, which is empty.
    QNetworkReply* reply = plain.get(QNetworkRequest(server->baseUrl().resolved(QUrl(path))));
    awaitTask(qCoro(reply).waitForFinished());
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(reply->readAll().startsWith("OggS"));
    reply->deleteLater();
}

// A player reads a sound file's end before it plays, then seeks back: the files answer byte ranges.
TEST_F(SoundboardAgainstStandin, SoundFilesAnswerByteRanges)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    const QString path = toQString(awaitTask(alice->calls.uploadSoundboardAudio(audioFile(QStringLiteral("a.ogg"))))["file_path"]);
    // One Range header and the answer it must get. The offset and size cut the expected body out
    // of the file's content; a size of 0 expects an empty body, and an empty contentRange expects
    // no such header.
    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        qsizetype offset;
        qsizetype size;
    };
    // The file has 404 bytes, so its last position is 403. "-2" asks for the last two bytes, 402
    // to 403, and "2-9999" is cut to 2 to 403, which is 402 bytes. A start at 404, an end before
    // the start and a suffix of zero bytes get 416 with the full size. Several ranges at once, or
    // a unit other than bytes, are ignored and the whole file is sent with 200.
    const Case cases[] = {
        {"bytes=0-3", 206, "bytes 0-3/404", 0, 4},        {"bytes=400-", 206, "bytes 400-403/404", 400, 4},
        {"bytes=-2", 206, "bytes 402-403/404", 402, 2},   {"bytes=2-9999", 206, "bytes 2-403/404", 2, 402},
        {"bytes=404-", 416, "bytes */404", 0, 0},         {"bytes=5-2", 416, "bytes */404", 0, 0},
        {"bytes=-0", 416, "bytes */404", 0, 0},           {"bytes=0-1,3-4", 200, "", 0, 404},
        {"items=0-3", 200, "", 0, 404},
    };
    // Must stay equal to what audioFile() writes.
    const QByteArray content = QByteArray("OggS") + QByteArray(400, 'a');
    QNetworkAccessManager plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        QNetworkRequest request(server->baseUrl().resolved(QUrl(path)));
        request.setRawHeader("Range", c.range);
        QNetworkReply* reply = plain.get(request);
        awaitTask(qCoro(reply).waitForFinished());
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        // rawHeader() gives an empty array for a header that is not there, so the rows with ""
        // also check that a 200 carries no Content-Range.
        EXPECT_EQ(reply->rawHeader("Content-Range"), QByteArray(c.contentRange));
        EXPECT_EQ(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
        EXPECT_EQ(reply->readAll(), content.mid(c.offset, c.size));
        reply->deleteLater();
    }
}

} // namespace
} // namespace qv::standin::test
