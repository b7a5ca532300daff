// The soundboard dialog and its clip editor, driven through their view-models with a scripted server and
// fake players.
#include "ui/calls/soundboard_clip_editor_model.h"
#include "ui/calls/soundboard_dialog_model.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "services/calls/call_manager.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using qv::Json;

// Drives the dialog through lambdas that stand for the server and the file picker. They capture
// the fixture and read its fields when called, so a test can change the list, the picked file, the
// durations or the upload gate after the dialog has been built. The scripted server answers each
// create and remove with the whole list, as it does for the first load.
class SoundboardDialogTest : public ::testing::Test
{
public:
    SoundboardDialogTest()
    {
        players.script = [this](const qv::media::AudioSource& source) {
            qv::test::FakeAudioScript script;
            // Looked up by bare file name, because temp files get a full path. An unlisted file
            // lasts 3'000'000 µs, which is where the 3000 ms end of an added "ding.ogg" comes
            // from.
            script.durationUs = durations.value(QFileInfo(source.location).fileName(), 3'000'000);
            return script;
        };
        SoundboardServer server;
        server.sounds = [this]() -> QCoro::Task<SoundboardServer::Sounds> { co_return SoundboardServer::Sounds(list); };
        server.upload = [this](QString file) -> QCoro::Task<Json> {
            // Logged before the wait, so an upload that is still held already counts.
            uploads << file;
            // The copy shares its state with the field: setting the field releases this wait,
            // while assigning a new future to the field affects later uploads only.
            qv::SharedFuture<void> held = uploadHeld;
            co_await held;
            co_return Json{{"file_path", "uploads/soundboard/new.ogg"}, {"mime_type", "audio/ogg"}};
        };
        // The length is derived from the range, so a clip from 3000 to 10000 ms is stored with a
        // duration of 7000 ms.
        server.create = [this](QString label, QString path, QString, qint64 source, qint64 start, qint64 end,
                               double volume) -> QCoro::Task<SoundboardServer::Sounds> {
            list.push_back(Json{{"id", int(list.size()) + 1}, {"label", qv::toStd(label)}, {"file_path", qv::toStd(path)},
                                {"source_duration_ms", source}, {"start_ms", start}, {"end_ms", end},
                                {"duration_ms", end - start}, {"volume", volume}});
            co_return SoundboardServer::Sounds(list);
        };
        server.remove = [this](qint64 id) -> QCoro::Task<SoundboardServer::Sounds> {
            std::erase_if(list, [id](const Json& s) { return s["id"] == id; });
            co_return SoundboardServer::Sounds(list);
        };
        server.base = [] { return QUrl(QStringLiteral("https://quorvane.example/")); };
        SoundboardDialogPlatform platform;
        platform.pickFile = [this](QStringList) -> QCoro::Task<std::optional<QString>> { co_return picked; };
        // Uploads pass at once by default; a test that wants one to wait assigns an unset future
        // first.
        uploadHeld.setValue();
        dialog = std::make_unique<SoundboardDialogModel>(server, nullptr, platform, clock, players.factory());
    }

    // Runs a fixed number of rounds, since one resumed step may post another. It does not wait for
    // an end, so it also returns while an upload is held or the editor is open. The fake clock
    // moves by 0, so no time passes.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0);
        }
    }

    // Appends to the list without clearing it, with ids from 1, then opens the dialog so that it
    // loads them.
    void fill(int count)
    {
        for (int i = 1; i <= count; ++i)
            list.push_back(Json{{"id", i}, {"label", "Son " + std::to_string(i)}, {"file_path", "uploads/soundboard/a.ogg"},
                                {"duration_ms", 1500}, {"volume", 0.5}});
        awaitTask(dialog->open());
    }

    qv::FakeClock clock;
    qv::test::TempAppFolder temp;
    qv::test::FakeAudioPlayers players;
    // Microseconds by file name, whereas clips count in milliseconds.
    QHash<QString, qint64> durations;
    std::vector<Json> list;
    QStringList uploads;
    qv::SharedFuture<void> uploadHeld;
    // What the picker returns; no value means no file was chosen.
    std::optional<QString> picked;
    // Declared last so that it is destroyed first: its functions read the fields above.
    std::unique_ptr<SoundboardDialogModel> dialog;
};

TEST_F(SoundboardDialogTest, TheAddActionStopsAtFiveSounds)
{
    awaitTask(dialog->open());
    EXPECT_FALSE(dialog->loading());
    EXPECT_TRUE(dialog->empty());
    list.clear();
    fill(5);
    EXPECT_EQ(dialog->addLabel(), QStringLiteral("Limite atteinte"));
    EXPECT_FALSE(dialog->addEnabled());
    // 1500 ms reads as 1.5 s and a volume of 0.5 as 50 %.
    EXPECT_EQ(dialog->rows().front().toMap()[QStringLiteral("subtitle")].toString(), QStringLiteral("1.5 s · 50 %"));
    // The argument is a row, not an id: ids run from 1 to 5 here, so a 0 passed on as it is would
    // match no sound and the limit would stay.
    awaitTask(dialog->removeSound(0));
    EXPECT_EQ(dialog->addLabel(), QStringLiteral("Ajouter un son"));
    EXPECT_TRUE(dialog->addEnabled());
}

TEST_F(SoundboardDialogTest, AFileOverTwoMegabytesIsRefusedBeforeAnyProbe)
{
    awaitTask(dialog->open());
    // One byte over the limit; the next test picks a file of exactly maxFileBytes, which is
    // accepted.
    picked = temp.write(QStringLiteral("big.mp3"), QByteArray(SoundboardDialogModel::maxFileBytes + 1, 'x'));
    awaitTask(dialog->addSound());
    EXPECT_EQ(dialog->notice(), QStringLiteral("Un son de soundboard ne peut pas dépasser 2 Mo."));
    // Reading a duration takes a player, so none created means the size was checked first.
    EXPECT_TRUE(players.created.empty());
    EXPECT_EQ(dialog->openEditor(), nullptr);
}

TEST_F(SoundboardDialogTest, SourceDurationsAndTheProposedName)
{
    awaitTask(dialog->open());
    // 60.5 s, just over the 60 s allowed for a source.
    durations[QStringLiteral("long.b.mp3")] = 60'500'000;
    picked = temp.write(QStringLiteral("long.b.mp3"), "x");
    awaitTask(dialog->addSound());
    EXPECT_EQ(dialog->notice(), QStringLiteral("Choisissez un fichier source de 60 secondes maximum."));

    durations[QStringLiteral("a.b.mp3")] = 20'000'000;
    picked = temp.write(QStringLiteral("a.b.mp3"), QByteArray(SoundboardDialogModel::maxFileBytes, 'x'));
    dialog->add();
    settle();
    SoundboardClipEditorModel* editor = dialog->openEditor();
    ASSERT_NE(editor, nullptr);
    // Only the last extension goes: "a.b.mp3" gives "a.b".
    EXPECT_EQ(editor->label(), QStringLiteral("a.b"));
    EXPECT_EQ(editor->title(), QStringLiteral("Ajouter un son"));
    // For a 20 s source the proposed clip is its first 7 s at full volume.
    EXPECT_EQ(editor->clip(), *SoundboardClip::make(20'000, 0, 7'000, 1.0));
    editor->cancel();
    settle();
    EXPECT_TRUE(uploads.isEmpty());

    // The emoji takes two UTF-16 units, so the name is 41 units long. It is dropped whole, leaving
    // 39, rather than cut between its surrogates.
    const QString emoji = QString(39, u'a') + QStringLiteral("😀.mp3");
    EXPECT_EQ(SoundboardDialogModel::proposedName(emoji), QString(39, u'a'));
}

TEST_F(SoundboardDialogTest, BusyWhileAnAdditionIsSent)
{
    awaitTask(dialog->open());
    picked = temp.write(QStringLiteral("ding.ogg"), "x");
    // Has to be replaced before the confirmation, because the upload copies the future when it
    // starts.
    uploadHeld = qv::SharedFuture<void>();
    dialog->add();
    settle();
    ASSERT_NE(dialog->openEditor(), nullptr);
    dialog->openEditor()->setLabel(QStringLiteral("  Ding "));
    dialog->openEditor()->confirm();
    settle();
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->addEnabled());
    uploadHeld.setValue();
    settle();
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(dialog->notice(), QString());
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_EQ(dialog->sounds().size(), 1u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["label"], "Ding");
    // The 3 s source is shorter than 7 s, so the clip runs to its end.
    EXPECT_EQ(list[0]["end_ms"], 3000);
}

TEST(SoundboardClipEditor, TheRangeKeepsItsMovedEndAndSevenSeconds)
{
    qv::FakeClock clock;
    qv::test::FakeAudioPlayers players;
    SoundboardClipEditorModel editor(QStringLiteral("x"), *SoundboardClip::make(20'000, 5'000, 12'000, 1.0),
                                     qv::media::AudioSource::file(QStringLiteral("/tmp/x.ogg")), false, clock,
                                     players.factory());
    // The start moves from 5 s to 3 s. Keeping the end at 12 s would make 9 s, so the end follows
    // to 3 + 7 = 10 s.
    editor.moveRange(3'000, 12'000);
    EXPECT_EQ(editor.clip(), *SoundboardClip::make(20'000, 3'000, 10'000, 1.0));
    // Now the end is the one that moved, from 10 s to 15 s, so the start follows to 15 - 7 = 8 s.
    editor.moveRange(3'000, 15'000);
    EXPECT_EQ(editor.clip(), *SoundboardClip::make(20'000, 8'000, 15'000, 1.0));
    EXPECT_EQ(editor.summaryText(), QStringLiteral("Début : 8.0 s · Fin : 15.0 s · Durée : 7.0 s"));

    editor.togglePreview();
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor.playing());
    // Changing the volume stops the running preview.
    editor.setVolume(0.5);
    EXPECT_FALSE(editor.playing());
    EXPECT_EQ(editor.volumeText(), QStringLiteral("Volume de ce son : 50 %"));

    editor.setLabel(QStringLiteral("   "));
    // A name of blanks counts as empty: the error shows and the editor stays open.
    editor.confirm();
    EXPECT_EQ(editor.errorText(), QStringLiteral("Donnez un nom à ce son."));
    EXPECT_FALSE(editor.closed());
}

} // namespace
