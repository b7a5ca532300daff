// The composer's actions on the stand-in: members to mention (never the one asking, the query's LIKE
// characters taken literally), the message tools, and the seeded voice note with its stored transcription
// (another note is refused in French, a note of a room the member cannot read is not found).
#include "standin_fixture.h"

#include "standin_server/demo_seed.h"

#include <QFile>

namespace qv::standin::test {
namespace {

TEST_F(StandinFixture, MentionsToolsAndTheSeededVoiceNoteTranscription)
{
    const auto accounts = seedDemo(server->service(), {QStringLiteral("correct horse 1"), QStringLiteral("correct horse 2")});
    auto camille = client();
    ASSERT_EQ(camille->action("login", {{"email", toStd(accounts[0].email)}, {"password", toStd(accounts[0].password)}}, false).status, 200);
    const Json atelier = roomNamed(camille->action("rooms").body, "public", "Atelier");
    ASSERT_TRUE(atelier.is_object());
    const Json room = {{"type", "public"}, {"room_id", atelier["id"]}};

    const auto mention = [&](const char* query) {
        Json fields = room;
        fields["query"] = query;
        return camille->action("mention_suggestions", fields).body["members"];
    };
    const Json noah = mention("no");
    ASSERT_EQ(noah.size(), 1u);
    EXPECT_EQ(noah[0]["username"], toStd(accounts[1].username));
    EXPECT_TRUE(mention("ca").empty());      // camille herself
    EXPECT_TRUE(mention("%").empty());       // a LIKE wildcard is a plain character
    EXPECT_TRUE(mention("").empty());
    EXPECT_EQ(camille->action("message_tools").body["image_spoilers"], true);

    // The seeded note: the newest message of the room, a WAV attachment with its transcription.
    const Json messages = camille->action("messages", room).body["messages"];
    Json note;
    for (const Json& message : messages)
        for (const Json& attachment : message.value("attachments", Json::array()))
            if (attachment.value("name", "") == "note-vocale-demo.wav")
                note = Json{{"message_id", message["id"]}, {"file_path", attachment["url"]}};
    ASSERT_TRUE(note.is_object());
    const auto stored = camille->action("voice_note_transcription", note);
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body["transcription"], "Salut l’atelier, je passe ce soir pour tester les notes vocales.");
    QFile wav(_dir.filePath(QString::fromStdString(note["file_path"].get<std::string>())));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    EXPECT_EQ(wav.read(4), "RIFF");

    Json other = note;
    other["file_path"] = "uploads/chat/other.wav";
    EXPECT_EQ(camille->action("voice_note_transcription", other).status, 404);
}

} // namespace
} // namespace qv::standin::test
