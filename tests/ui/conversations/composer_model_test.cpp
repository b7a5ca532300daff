// The composer row's state over the real controller and a scripted server: sending through the outbox and
// putting a refused text back, typing notifications on a fake clock, mention lookups, drops, clipboard
// pastes, spoiler marks, voice notes with a scripted recorder, stickers and the outbox panel's actions.
#include "controller_fixture.h"
#include "l10n/app_language.h"

#include "services/native_channels/native_channel_error.h"
#include "support/await_task.h"
#include "ui/conversations/composer/composer_model.h"
#include "ui/conversations/composer/voice_note_card.h"
#include "ui/conversations/conversation_view_model.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace qv::test {
namespace {

using qv::conversations::ComposerModel;
using qv::conversations::ComposerPlatform;
using qv::conversations::ConversationViewModel;
using qv::conversations::VoiceNoteCardModel;

// The smallest PNG header the store recognises by its content.
QByteArray pngBytes(qsizetype size = 64)
{
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
    bytes.resize(std::max(size, bytes.size()), '\0');
    return bytes;
}

class ScriptedClipboard : public qv::conversations::ComposerClipboard {
public:
    QCoro::Task<ClipboardImages> readImages(int limit) override
    {
        asked.push_back(limit);
        if (error)
            throw *error;
        co_return answer;
    }
    void release(const QStringList& files) override { released << files; }
    ClipboardImages answer;
    std::optional<NativeChannelError> error;
    std::vector<int> asked;
    QStringList released;
};

struct RecorderScript {
    bool permission = true;
    bool startFails = false;
    qint64 bytes = 96'044;
    QStringList started;
    int stops = 0;
};

class ScriptedRecorder : public qv::media::AudioRecorder {
public:
    explicit ScriptedRecorder(RecorderScript* script) : _script(script) {}
    QCoro::Task<bool> hasPermission() override { co_return _script->permission; }
    QCoro::Task<void> start(QString path) override
    {
        if (_script->startFails)
            throw qv::media::RecorderUnavailable("no microphone");
        _script->started << path;
        _path = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        ++_script->stops;
        QFile file(_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(_script->bytes, 'a'));
        co_return _path;
    }
    QCoro::Task<void> cancel() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }

private:
    RecorderScript* _script;
    QString _path;
};

class ComposerModelTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Atelier")})},
                                       {"private", Json::array()}}));
        api->setDefault(QStringLiteral("messages"),
                        Reply::of(messagesReply({messageJson(10, "bob", "Bonjour", {{"author_id", 8}})})));
        api->setDefault(QStringLiteral("send_message"), Reply::of(Json{{"message_id", 41}}));
        signIn();
        view = std::make_unique<ConversationViewModel>(controller.get(), clock, [](std::function<void()>) {});
        ComposerPlatform platform;
        platform.pickFiles = [this](bool) -> QCoro::Task<QStringList> { co_return picked; };
        platform.clipboard = [this] {
            auto reader = std::make_unique<ScriptedClipboard>();
            clipboard = reader.get();
            return reader;
        };
        platform.recorders = [this] { return std::make_unique<ScriptedRecorder>(&recorder); };
        platform.scheduledEditor = [](QObject*, QvRoom, QString) -> QCoro::Task<bool> { co_return false; };
        composer = std::make_unique<ComposerModel>(view.get(), controller.get(), clock, platform);
        // The field takes the focus when asked, as the row's text field does.
        QObject::connect(composer.get(), &ComposerModel::focusRequested, view.get(), [this] { view->setComposerFocused(true); });
        notices = std::make_unique<QSignalSpy>(view.get(), &ConversationViewModel::notice);
        settle();
    }

    void TearDown() override
    {
        composer.reset();
        view.reset();
    }

    void openRoom(qint64 id)
    {
        for (const QvRoom& room : controller->publicRooms())
            if (room.id() == id)
                start(controller->selectRoom(room));
    }

    QvRoom room() const { return *controller->currentRoom(); }

    void type(const QString& text)
    {
        view->setComposerText(text);
        composer->edited(text);
        settle();
    }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& call : *notices)
            texts << call.at(0).toString();
        return texts;
    }

    std::vector<Json> fieldsOf(const char* action) const
    {
        std::vector<Json> found;
        for (const auto& call : api->calls())
            if (call.action == QLatin1String(action))
                found.push_back(call.fields);
        return found;
    }

    void waitForDelivery()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->sending() && controller->composer().outboxFor(room()).empty(); }, 5000));
    }

    QStringList picked;
    ScriptedClipboard* clipboard = nullptr;
    RecorderScript recorder;
    std::unique_ptr<ConversationViewModel> view;
    std::unique_ptr<ComposerModel> composer;
    std::unique_ptr<QSignalSpy> notices;
};

TEST_F(ComposerModelTest, SendingHandsTheTextOverAndARefusalPutsItBackWithItsReply)
{
    // Blanks alone send nothing.
    type(QStringLiteral("   \n "));
    awaitTask(composer->sendNow());
    EXPECT_EQ(api->count("send_message"), 0);
    EXPECT_EQ(view->composerText(), QStringLiteral("   \n "));

    // 2,000 code points, half of them outside the basic plane (4,000 UTF-16 units), go out.
    QString limit;
    for (int i = 0; i < 1000; ++i)
        limit += QStringLiteral("a\U0001F600");
    type(limit);
    awaitTask(composer->sendNow());
    EXPECT_EQ(view->composerText(), QString());
    waitForDelivery();
    ASSERT_EQ(fieldsOf("send_message").size(), 1u);
    EXPECT_EQ(QString::fromStdString(fieldsOf("send_message")[0]["body"].get<std::string>()), limit);

    // One more is refused: the text and the reply come back to the field, and the draft keeps the reply (its
    // text is cut to what a draft holds).
    view->startReply(10);
    type(limit + QLatin1Char('b'));
    awaitTask(composer->sendNow());
    settle();
    EXPECT_EQ(view->composerText(), limit + QLatin1Char('b'));
    ASSERT_TRUE(view->replyTargetId());
    EXPECT_EQ(*view->replyTargetId(), 10);
    ASSERT_TRUE(controller->composer().draftFor(room()).reply());
    EXPECT_EQ(controller->composer().draftFor(room()).reply()->id, 10);
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Un message peut contenir au maximum 2 000 caractères.")});
    EXPECT_FALSE(composer->sending());
    EXPECT_EQ(api->count("send_message"), 1);
}

// The refusals that the stores and the transport make reach the composer row in the member's language.
TEST_F(ComposerModelTest, RefusalsAreToldInTheInterfaceLanguage)
{
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    QString tooLong;
    for (int i = 0; i < 2001; ++i)
        tooLong += QLatin1Char('a');
    struct Case
    {
        const char* code;
        const char* tooLong;
    };
    const Case cases[] = {
        {"en", "A message can hold at most 2,000 characters."},
        {"de", "Eine Nachricht darf höchstens 2.000 Zeichen enthalten."},
    };
    type(QStringLiteral("Bonjour"));
    awaitTask(composer->sendNow());
    waitForDelivery();
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        notices->clear();
        type(tooLong);
        awaitTask(composer->sendNow());
        settle();
        EXPECT_EQ(noticeTexts(), QStringList{QString::fromUtf8(c.tooLong)}) << c.code;
    }
    AppLanguage::setQmlInstance(nullptr);
}

TEST_F(ComposerModelTest, TypingIsToldOnTheFirstEditEveryFourSecondsAndEndsWhenBlankOrInAnotherRoom)
{
    const auto typingCalls = [this] {
        std::vector<bool> values;
        for (const Json& fields : fieldsOf("set_typing"))
            values.push_back(fields.value("typing", fields.value("is_typing", false)));
        return values;
    };
    type(QStringLiteral("B"));
    type(QStringLiteral("Bo"));
    EXPECT_EQ(typingCalls(), (std::vector<bool>{true}));
    pass(4000);
    EXPECT_EQ(typingCalls(), (std::vector<bool>{true, true}));
    type(QStringLiteral("  "));
    EXPECT_EQ(typingCalls(), (std::vector<bool>{true, true, false}));
    pass(8000);
    EXPECT_EQ(typingCalls().size(), 3u);

    // Another room: the repeats stop without telling the new room anything.
    type(QStringLiteral("Salut"));
    openRoom(2);
    const size_t before = typingCalls().size();
    pass(8000);
    EXPECT_EQ(typingCalls().size(), before);
}

TEST_F(ComposerModelTest, MentionsAreAskedForTheNameAtTheEndAndALateAnswerIsDropped)
{
    api->setDefault(QStringLiteral("mention_suggestions"),
                    Reply::of(Json{{"members", Json::array({Json{{"id", 8}, {"username", "alice"}}, Json{{"id", 9}}})}}));
    type(QStringLiteral("Salut @al"));
    ASSERT_EQ(fieldsOf("mention_suggestions").size(), 1u);
    const Json asked = fieldsOf("mention_suggestions")[0];
    EXPECT_EQ(asked["query"], "al");
    EXPECT_EQ(asked["room_id"], 1);
    EXPECT_TRUE(asked.contains("type"));
    ASSERT_EQ(composer->mentionSuggestions().size(), 2);
    EXPECT_EQ(composer->mentionSuggestions()[1].toMap()[QStringLiteral("username")], QStringLiteral("Membre"));
    EXPECT_EQ(composer->mentionSuggestions()[1].toMap()[QStringLiteral("profileColor")], QStringLiteral("#94a5ff"));

    composer->insertMention(QStringLiteral("alice"));
    EXPECT_EQ(view->composerText(), QStringLiteral("Salut @alice "));
    EXPECT_TRUE(composer->mentionSuggestions().isEmpty());

    // The text moved on before the answer came: the answer is not shown.
    api->setDefault(QStringLiteral("mention_suggestions"), Reply::held());
    type(QStringLiteral("@b"));
    type(QStringLiteral("@bo"));
    api->setDefault(QStringLiteral("mention_suggestions"), Reply::of(Json{{"members", Json::array()}}));
    ASSERT_TRUE(api->release(QStringLiteral("mention_suggestions"), Json{{"members", Json::array({Json{{"username", "bob"}}})}}));
    settle();
    EXPECT_TRUE(composer->mentionSuggestions().isEmpty());

    // Markers around the selection; a collapsed caret ends between them.
    QSignalSpy selections(composer.get(), &ComposerModel::selectionRequested);
    view->setComposerText(QStringLiteral("un mot"));
    composer->wrapSelection(QStringLiteral("bold"), 3, 3);
    EXPECT_EQ(view->composerText(), QStringLiteral("un ****mot"));
    EXPECT_EQ(selections.takeLast(), (QList<QVariant>{5, 5}));
}

TEST_F(ComposerModelTest, DroppedFilesAreStoredOneByOneAndARefusalStopsOnlyItsFile)
{
    const QString small = temp.write(QStringLiteral("capture.heic"), pngBytes());
    const QString large = temp.write(QStringLiteral("grand.png"), pngBytes(9 * 1024 * 1024));
    const QString report = temp.write(QStringLiteral("rapport.PDF"), "%PDF-1.4");
    awaitTask(composer->receiveDroppedFiles({small, large, report}));
    settle();
    ASSERT_EQ(composer->draftImages().size(), 1);
    EXPECT_EQ(composer->draftImages()[0].toMap()[QStringLiteral("name")], QStringLiteral("capture.heic"));
    ASSERT_EQ(composer->draftAttachments().size(), 1);
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Fichier vide ou trop volumineux : image 8 Mo, document 15 Mo maximum.")});
    EXPECT_TRUE(QFile::exists(large));

    // Under a dialog, nothing happens.
    composer->setCovered(true);
    awaitTask(composer->receiveDroppedFiles({report}));
    EXPECT_EQ(composer->draftAttachments().size(), 1);
}

TEST_F(ComposerModelTest, PasteAsksForWhatTheDraftStillAllowsAndFallsBackToText)
{
    // Text only on the clipboard: the field pastes the text.
    EXPECT_FALSE(awaitTask(composer->pasteImageNow()));
    EXPECT_EQ(clipboard->asked, (std::vector<int>{4}));

    // Two images accepted and released after the store copied them; the draft then allows two more.
    const QString one = temp.write(QStringLiteral("image-collee-1.png"), pngBytes());
    const QString two = temp.write(QStringLiteral("image-collee-2.png"), pngBytes());
    clipboard->answer = ClipboardImages{{one, two}, true, false, false};
    EXPECT_TRUE(awaitTask(composer->pasteImageNow()));
    EXPECT_EQ(composer->draftImages().size(), 2);
    EXPECT_EQ(clipboard->released, (QStringList{one, two}));
    clipboard->answer = ClipboardImages{{}, true, false, true};
    EXPECT_TRUE(awaitTask(composer->pasteImageNow()));
    EXPECT_EQ(clipboard->asked.back(), 2);
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Un message peut contenir au maximum quatre images."));

    // A host without the channel: the notice, then text.
    clipboard->error = NativeChannelError(NativeChannelError::notImplementedCode, "no handler");
    EXPECT_FALSE(awaitTask(composer->pasteImageNow()));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Le collage d’images nécessite une version Windows compatible."));
    EXPECT_FALSE(composer->pasting());
}

TEST_F(ComposerModelTest, ASpoilerMarkNeedsTheServersImageSpoilersButUnmarkingDoesNot)
{
    const QString image = temp.write(QStringLiteral("photo.png"), pngBytes());
    awaitTask(composer->receiveDroppedFiles({image}));
    ASSERT_EQ(composer->draftImages().size(), 1);
    const QString stored = composer->draftImages()[0].toMap()[QStringLiteral("file")].toString();

    api->setDefault(QStringLiteral("message_tools"), Reply::of(Json{{"image_spoilers", false}}));
    awaitTask(composer->toggleDraftImageSpoilerNow(stored));
    EXPECT_FALSE(composer->draftImages()[0].toMap()[QStringLiteral("spoiler")].toBool());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Les images masquées nécessitent la migration SQL 064 sur le serveur."));

    api->setDefault(QStringLiteral("message_tools"), Reply::of(Json{{"image_spoilers", true}}));
    awaitTask(composer->toggleDraftImageSpoilerNow(stored));
    EXPECT_TRUE(composer->draftImages()[0].toMap()[QStringLiteral("spoiler")].toBool());
    EXPECT_EQ(composer->draftImages()[0].toMap()[QStringLiteral("tooltip")],
              QStringLiteral("Image masquée — cliquer pour afficher normalement"));
    const int asked = api->count("message_tools");
    awaitTask(composer->toggleDraftImageSpoilerNow(stored));
    EXPECT_FALSE(composer->draftImages()[0].toMap()[QStringLiteral("spoiler")].toBool());
    EXPECT_EQ(api->count("message_tools"), asked);
}

TEST_F(ComposerModelTest, VoiceNotesNeedOneSecondGoToTheirOwnRoomAsARepliesAndLeaveNoFile)
{
    // Stopped before the first tick: the file goes and the member is asked for a second.
    awaitTask(composer->startVoiceNote());
    ASSERT_TRUE(composer->recording());
    ASSERT_EQ(recorder.started.size(), 1);
    EXPECT_TRUE(QFileInfo(recorder.started[0]).fileName().startsWith(QStringLiteral("note-vocale-")));
    clock.advance(900);
    awaitTask(composer->stopVoiceNote());
    EXPECT_FALSE(composer->recording());
    EXPECT_FALSE(QFile::exists(recorder.started[0]));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Enregistrez au moins une seconde avant l’envoi."));

    // Answering a message; stopped in another room the note keeps recording, back in its room it goes out.
    view->startReply(10);
    awaitTask(composer->startVoiceNote());
    pass(1500);
    EXPECT_EQ(composer->recordingLabel(), QStringLiteral("0:01"));
    openRoom(2);
    awaitTask(composer->stopVoiceNote());
    EXPECT_TRUE(composer->recording());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Retournez dans la discussion d’origine pour envoyer cette note vocale."));
    openRoom(1);
    awaitTask(composer->stopVoiceNote());
    settle();
    EXPECT_FALSE(composer->recording());
    ASSERT_EQ(fieldsOf("send_message").size(), 1u);
    const Json sent = fieldsOf("send_message")[0];
    EXPECT_EQ(sent["body"], "");
    EXPECT_EQ(sent["reply_to_message_id"], 10);
    EXPECT_EQ(sent["attachment_paths"], Json::array({"uploads/chat/file"}));
    EXPECT_EQ(api->count("upload"), 1);
    EXPECT_FALSE(QFile::exists(recorder.started[1]));
    EXPECT_FALSE(view->replyTargetId());

    // A file too small to hold a note, a refused permission and a recorder that cannot start.
    recorder.bytes = 799;
    awaitTask(composer->startVoiceNote());
    pass(2000);
    awaitTask(composer->stopVoiceNote());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("La note vocale est vide."));
    EXPECT_FALSE(QFile::exists(recorder.started[2]));
    recorder.permission = false;
    awaitTask(composer->startVoiceNote());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Autorisez le microphone pour enregistrer une note vocale."));
    recorder.permission = true;
    recorder.startFails = true;
    awaitTask(composer->startVoiceNote());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Le microphone est indisponible pour le moment."));
    EXPECT_FALSE(composer->recording());
}

TEST_F(ComposerModelTest, FailedSendsAreListedWithTheirMediaAndADiscardActsOnlyForTheMemberWhoAsked)
{
    const QString image = temp.write(QStringLiteral("a.png"), pngBytes());
    const QString image2 = temp.write(QStringLiteral("b.png"), pngBytes());
    const QString report = temp.write(QStringLiteral("c.pdf"), "%PDF-1.4");
    awaitTask(composer->receiveDroppedFiles({image, image2, report}));
    api->setDefault(QStringLiteral("send_message"), Reply::fail(500, QStringLiteral("Serveur indisponible.")));
    type(QStringLiteral("Compte rendu"));
    awaitTask(composer->sendNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->outboxEntries().size() == 1; }, 5000));
    const QVariantMap entry = composer->outboxEntries()[0].toMap();
    EXPECT_EQ(entry[QStringLiteral("text")], QStringLiteral("Compte rendu"));
    EXPECT_EQ(entry[QStringLiteral("summary")], QStringLiteral("2 images · 1 document"));
    EXPECT_FALSE(entry[QStringLiteral("error")].toString().isEmpty());

    // Asked by another member (the account changed meanwhile): nothing is removed.
    const QString id = entry[QStringLiteral("id")].toString();
    awaitTask(composer->discardOutboxNow(id, 99));
    EXPECT_EQ(composer->outboxEntries().size(), 1);
    awaitTask(composer->discardOutboxNow(id, composer->memberId()));
    EXPECT_TRUE(composer->outboxEntries().isEmpty());
}

TEST_F(ComposerModelTest, AVoiceNoteCardPlaysToTheEndAndAsksForATranscriptionOnlyOnce)
{
    FakeAudioPlayers voicePlayers;
    VoiceNoteCardModel card(controller.get(), voicePlayers.factory());
    card.setConversationObject(view.get());
    card.setProperty("messageId", 41);
    card.setProperty("serverPath", QStringLiteral("https://ailleurs.example/note.wav"));
    card.setProperty("size", 0);
    // Without a duration from the player, the size stands after the time; nothing is drawn yet.
    EXPECT_EQ(card.timeLabel(), QStringLiteral("0:00 / fichier"));
    EXPECT_EQ(card.progress(), 0.0);

    awaitTask(card.toggleNow());
    ASSERT_EQ(voicePlayers.created.size(), 1u);
    EXPECT_TRUE(card.playing());
    EXPECT_EQ(voicePlayers.started(), QStringList{QStringLiteral("https://ailleurs.example/note.wav")});
    EXPECT_EQ(voicePlayers.created[0]->mode, media::AudioReleaseMode::stop);
    voicePlayers.created[0]->finish();
    EXPECT_FALSE(card.playing());
    EXPECT_EQ(card.positionMs(), 0);

    // The transcription: asked once; an answer without one is kept as empty and opens nothing.
    QSignalSpy ready(&card, &VoiceNoteCardModel::transcriptionReady);
    api->setDefault(QStringLiteral("voice_note_transcription"), Reply::of(Json::object()));
    EXPECT_EQ(card.transcriptionLabel(), QStringLiteral("Afficher la transcription"));
    awaitTask(card.showTranscriptionNow());
    awaitTask(card.showTranscriptionNow());
    ASSERT_EQ(fieldsOf("voice_note_transcription").size(), 1u);
    EXPECT_EQ(fieldsOf("voice_note_transcription")[0],
              (Json{{"message_id", 41}, {"file_path", "https://ailleurs.example/note.wav"}}));
    EXPECT_EQ(card.transcriptionLabel(), QStringLiteral("Voir la transcription"));
    EXPECT_EQ(ready.count(), 0);

    // A transcription the message already carries opens at the first press without a server call.
    VoiceNoteCardModel known(controller.get(), voicePlayers.factory());
    known.setProperty("serverPath", QStringLiteral("uploads/voice/note.wav"));
    known.setInitialTranscription(QStringLiteral("  Bonjour à tous  "));
    QSignalSpy knownReady(&known, &VoiceNoteCardModel::transcriptionReady);
    awaitTask(known.showTranscriptionNow());
    EXPECT_EQ(knownReady.takeFirst().at(0).toString(), QStringLiteral("Bonjour à tous"));
    EXPECT_EQ(fieldsOf("voice_note_transcription").size(), 1u);

    // A refusal of the server is shown and the button works again.
    VoiceNoteCardModel refused(controller.get(), voicePlayers.factory());
    refused.setConversationObject(view.get());
    refused.setProperty("serverPath", QStringLiteral("uploads/voice/other.wav"));
    api->setDefault(QStringLiteral("voice_note_transcription"), Reply::fail(422, QStringLiteral("Transcription indisponible.")));
    awaitTask(refused.showTranscriptionNow());
    EXPECT_FALSE(refused.transcribing());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Transcription indisponible."));
}

} // namespace
} // namespace qv::test
