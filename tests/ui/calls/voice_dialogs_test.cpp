// The conference speakers and voice channel chat dialogs over a scripted engine: the rows and their moves,
// one send at a time with the typed text kept on a refusal, and nothing shown once the dialog is gone.
#include "ui/calls/voice_dialogs.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using qv::Json;

// Scripts the engine behind both dialogs. Its getters read the fixture's fields at each call, so a
// test can change them under an open dialog. Its two actions log the call, wait on the held
// future, then succeed or throw the failure that is set.
class VoiceDialogsTest : public ::testing::Test
{
protected:
    qv::FakeClock clock;
    bool moderator = true;
    std::vector<Json> participants;
    std::vector<Json> messages;
    QStringList sent;
    std::exception_ptr failure;
    // Already set, so actions are answered at once. A test that wants a pending answer assigns a
    // fresh future before it starts the action, since a running one keeps its own copy.
    qv::SharedFuture<void> held = done();

    static qv::SharedFuture<void> done()
    {
        qv::SharedFuture<void> future;
        future.setValue();
        return future;
    }

    VoiceDialogsEngine engine()
    {
        VoiceDialogsEngine e;
        e.canModerateConference = [this] { return moderator; };
        e.participants = [this] { return participants; };
        e.messages = [this] { return messages; };
        // The captures are copied into the frame first: the dialog holding these functions may be gone when
        // the wait ends.
        e.setSpeaker = [this](qint64 id, bool approved) -> QCoro::Task<void> {
            VoiceDialogsTest* test = this;
            // Logged before the wait, so the call is seen even if its answer comes late or is a
            // failure. The flag is written as 1 or 0.
            test->sent << QStringLiteral("speaker %1 %2").arg(id).arg(approved);
            qv::SharedFuture<void> wait = test->held;
            co_await wait;
            // Read after the wait, so the outcome is the one set when the answer is released.
            if (test->failure)
                std::rethrow_exception(test->failure);
        };
        e.sendMessage = [this](QString body) -> QCoro::Task<void> {
            VoiceDialogsTest* test = this;
            // The brackets make leading or trailing blanks visible in the log.
            test->sent << QStringLiteral("message [%1]").arg(body);
            qv::SharedFuture<void> wait = test->held;
            co_await wait;
            if (test->failure)
                std::rethrow_exception(test->failure);
        };
        return e;
    }
};

TEST_F(VoiceDialogsTest, SpeakerRowsNameTheirStateAndTheButtonMovesTheOtherWay)
{
    // The first row is both speaker and asking: being a speaker wins. The second has its id and
    // flag as strings and no name, so "3" and "1" must be read as values and the name falls back
    // to "Membre". The third has left but is still listed, as a listener.
    participants = {Json{{"user_id", 2}, {"username", "noah"}, {"is_speaker", true}, {"speaker_requested", true}},
                    Json{{"user_id", "3"}, {"speaker_requested", "1"}},
                    Json{{"user_id", 4}, {"username", "lea"}, {"status", "left"}}};
    ConferenceSpeakersDialogModel dialog(engine(), clock);
    struct Row { const char* name; const char* status; const char* tooltip; };
    const Row expected[] = {{"noah", "Intervenant", "Déplacer dans le public"},
                            {"Membre", "Demande la parole", "Autoriser à intervenir"},
                            {"lea", "Auditeur", "Autoriser à intervenir"}};
    const QVariantList rows = dialog.rows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QVariantMap row = rows[i].toMap();
        EXPECT_EQ(row.value("name"), QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(row.value("status"), QString::fromUtf8(expected[i].status)) << i;
        EXPECT_EQ(row.value("tooltip"), QString::fromUtf8(expected[i].tooltip)) << i;
    }
    // The toggle sends the opposite of the present state: member 2 is a speaker and gets 0, member
    // 3 is not and gets 1.
    awaitTask(dialog.toggleSpeakerTask(2));
    awaitTask(dialog.toggleSpeakerTask(3));
    EXPECT_EQ(sent, (QStringList{"speaker 2 0", "speaker 3 1"}));

    // A member who no longer moderates sees the refusal line and no rows.
    moderator = false;
    // No reload in between: the dialog asks the engine again each time.
    EXPECT_FALSE(dialog.canModerate());
    EXPECT_TRUE(dialog.rows().isEmpty());
}

TEST_F(VoiceDialogsTest, AServerRefusalShowsItsTextForFourSecondsOnlyWhileTheDialogIsOpen)
{
    participants = {Json{{"user_id", 2}, {"is_speaker", false}}};
    failure = std::make_exception_ptr(QvApiException(QStringLiteral("Action réservée au modérateur."), 403));
    ConferenceSpeakersDialogModel speakers(engine(), clock);
    awaitTask(speakers.toggleSpeakerTask(2));
    EXPECT_EQ(speakers.notice(), "Action réservée au modérateur.");
    // Advancing by exactly noticeMs is enough to clear the line.
    clock.advance(VoiceDialogBase::noticeMs);
    EXPECT_EQ(speakers.notice(), "");

    // Closed before the answer: nothing is touched.
    held = qv::SharedFuture<void>();
    // Allocated by hand so that the test chooses the moment of destruction, while the send is
    // still waiting.
    auto* chat = new VoiceTextChatDialogModel(engine(), clock);
    chat->setText(QStringLiteral("bonsoir"));
    chat->send();
    delete chat;
    // The failure set above still stands, so the answer reaching the closed dialog's send is an
    // error, and handling it must not touch the deleted model.
    held.setValue();
    QCoreApplication::processEvents();
    // The speaker call was logged first, hence the last entry.
    EXPECT_EQ(sent.last(), "message [bonsoir]");
}

TEST_F(VoiceDialogsTest, TheChatSendsTrimmedTextOnceAndKeepsItWhenRefused)
{
    messages = {Json{{"username", "noah"}, {"body", "salut"}}, Json{{"body", "anonyme"}}};
    VoiceTextChatDialogModel chat(engine(), clock);
    const QVariantList shown = chat.messages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].toMap().value("name"), "Membre");

    // Blank text sends nothing and stays as typed, blanks included.
    chat.setText(QStringLiteral("   \n "));
    chat.send();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(chat.text(), "   \n ");

    // Keeps the first send pending; otherwise it could be over before the second press, which
    // would then not test the guard.
    held = qv::SharedFuture<void>();
    chat.setText(QStringLiteral("  on commence ?  "));
    chat.send();
    chat.send(); // a second press while sending
    EXPECT_TRUE(chat.sending());
    held.setValue();
    QCoreApplication::processEvents();
    // A single entry shows both the trimming and that the second press was dropped.
    EXPECT_EQ(sent, QStringList{"message [on commence ?]"});
    EXPECT_EQ(chat.text(), "");
    EXPECT_FALSE(chat.sending());

    held = done();
    struct Case { std::exception_ptr failure; const char* notice; };
    // A server refusal shows its own text; another exception shows no notice, so its internal
    // message stays hidden. The typed text is kept in both cases.
    const Case cases[] = {
        {std::make_exception_ptr(QvApiException(QStringLiteral("Message trop long."), 422)), "Message trop long."},
        {std::make_exception_ptr(std::runtime_error("internal")), ""},
    };
    for (const Case& c : cases) {
        failure = c.failure;
        chat.setText(QStringLiteral("encore"));
        // Awaited rather than started with send(), so the checks below see the finished attempt.
        awaitTask(chat.sendTask());
        EXPECT_EQ(chat.text(), "encore");
        EXPECT_EQ(chat.notice(), QString::fromUtf8(c.notice));
        EXPECT_FALSE(chat.sending());
        // Lets the first notice run out, or it could still be showing when the next case expects
        // none.
        clock.advance(VoiceDialogBase::noticeMs);
    }
}

} // namespace
