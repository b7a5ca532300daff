// What members do to messages, through the client's real server client against the stand-in: reactions,
// pins, saved messages, mentions and poll votes as each member sees them, and who may delete a message.
#include "standin_fixture.h"
#include "standin_members.h"

#include "core/strict_url.h"
#include "standin_server/demo_seed.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class MessageActionsAgainstStandin : public StandinFixture
{
protected:
    // The fixture owns the cookie directories, so they outlive the clients that the test bodies
    // hold.
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }

    // Asks for the room lists at each call instead of keeping a room, so the returned copy carries
    // the preview as it stands now; the poll check on lastMessage() depends on that.
    static QvRoom general(ServerClient& api)
    {
        const QvRoomLists lists = awaitTask(api.rooms.roomLists());
        return lists.publicRooms.at(0);
    }

    // Costs two requests, one for the room and one for its messages, and takes the end of the list
    // as the newest. EXPECT_FALSE notes a failure without stopping, so the empty case still has to
    // return something: a default message keeps back() off an empty list.
    static QvMessage last(ServerClient& api)
    {
        const auto messages = awaitTask(api.messages.messages(general(api)));
        EXPECT_FALSE(messages.empty());
        return messages.empty() ? QvMessage() : messages.back();
    }

    // The 200 stands for "no exception", it is not read from a reply, and 0 means the exception
    // carried no status. Other exception types pass through and fail the test. It takes only tasks
    // without a result, so the calls that return a reply repeat this try block in the tests below.
    static int statusOf(QCoro::Task<void> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const QvApiException& error) {
            return error.statusCode().value_or(0);
        }
        return 200;
    }

    // GoogleTest builds a new fixture for each test, so no session carries over from one test to
    // the next.
    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
};

// Both members act on one message, which separates what is shared (reaction totals, the pin) from
// what belongs to the viewer (reacted_by_me, the save).
TEST_F(MessageActionsAgainstStandin, EachMemberSeesReactionsPinsAndSavesAsTheirOwn)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    // One name differs from the account only by its capital and the other has no account. The
    // single mention expected below shows that case is ignored and that unknown names are dropped.
    awaitTask(alice->messages.sendMessageWithMedia(general(*alice), QStringLiteral("Salut @Bob et @personne"), {}, {}, std::nullopt));
    const qint64 id = last(*bob).id();
    // The second code point asks for the coloured form of the heart. It is part of the key, so the
    // same two code points must come back in the reaction.
    const QString heart = QStringLiteral("\u2764\ufe0f");
    awaitTask(bob->messages.toggleReaction(id, heart));
    awaitTask(alice->messages.toggleReaction(id, heart));
    // Added and then removed by the same call: the total goes from 1 to 0 and the emoji leaves the
    // list, so only the heart remains, with a total of 2.
    awaitTask(alice->messages.toggleReaction(id, QStringLiteral("👍")));
    awaitTask(alice->messages.toggleReaction(id, QStringLiteral("👍"))); // taken back
    // The two flags read in opposite ways. togglePin takes the present state, so false pins and
    // true unpins; toggleSavedMessage takes the wanted state, so true saves and false removes.
    awaitTask(bob->messages.togglePin(id, false));
    awaitTask(bob->messages.toggleSavedMessage(id, true));

    const QvMessage seenByAlice = last(*alice);
    ASSERT_EQ(seenByAlice.reactions().size(), 1u);
    EXPECT_EQ(seenByAlice.reactions()[0], (Json{{"emoji", toStd(heart)}, {"total", 2}, {"reacted_by_me", true}}));
    // Bob set the pin and Alice sees it, while his save stays hidden from her.
    EXPECT_TRUE(seenByAlice.pinned());
    EXPECT_FALSE(seenByAlice.savedByMe());
    ASSERT_EQ(seenByAlice.mentions().size(), 1u);
    EXPECT_EQ(seenByAlice.mentions()[0]["username"], "bob");
    EXPECT_TRUE(last(*bob).savedByMe());

    awaitTask(bob->messages.togglePin(id, true));
    awaitTask(bob->messages.toggleSavedMessage(id, false));
    EXPECT_FALSE(last(*bob).pinned());
    EXPECT_FALSE(last(*bob).savedByMe());

    // Only the author deletes (or an admin); a message gone is 404 for every action.
    EXPECT_EQ(statusOf(bob->messages.deleteMessage(id)), 403);
    // An empty emoji is refused as invalid input while the message still exists. This has to run
    // before the deletion, after which the answer would be 404.
    EXPECT_EQ(statusOf(alice->messages.toggleReaction(id, QString())), 422);
    EXPECT_EQ(statusOf(alice->messages.deleteMessage(id)), 200);
    EXPECT_EQ(statusOf(bob->messages.togglePin(id, false)), 404);
    EXPECT_EQ(statusOf(bob->messages.toggleReaction(id, heart)), 404);
    // Both hearts were still stored until the deletion, so zero rows shows that the reactions went
    // with their message.
    EXPECT_EQ(count("message_reactions"), 0);
}

TEST_F(MessageActionsAgainstStandin, AnAdminDeletesAnyMessage)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    awaitTask(alice->messages.sendMessageWithMedia(general(*alice), QStringLiteral("À modérer"), {}, {}, std::nullopt));
    const qint64 id = last(*bob).id();
    server->service().database().exec(QStringLiteral("UPDATE users SET role = 'admin' WHERE username = 'bob'"));
    EXPECT_EQ(statusOf(bob->messages.deleteMessage(id)), 200);
    // An empty list can be expected only because the room held no other message.
    EXPECT_TRUE(awaitTask(alice->messages.messages(general(*alice))).empty());
}

TEST_F(MessageActionsAgainstStandin, MessagesCarryWhatTheirAuthorPlaysUnlessTheAuthorIsInvisible)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    awaitTask(alice->messages.sendMessageWithMedia(general(*alice), QStringLiteral("Une partie ?"), {}, {}, std::nullopt));
    // The baseline: a message whose author plays nothing carries no game.
    EXPECT_EQ(last(*bob).gameActivity(), std::nullopt);

    awaitTask(alice->account.setGameActivity(QStringLiteral("Hades"), std::nullopt, std::nullopt));
    // The message was sent before the game was set and still shows it, so the activity is looked
    // up when messages are read and is not stored at sending.
    EXPECT_EQ(last(*bob).gameActivity(), QStringLiteral("Hades"));
    awaitTask(alice->account.setPresence(QStringLiteral("invisible")));
    EXPECT_EQ(last(*bob).gameActivity(), std::nullopt);
    // Back to online before the game is cleared; otherwise the last check would pass through
    // invisibility alone and prove nothing about clearing.
    awaitTask(alice->account.setPresence(QStringLiteral("online")));
    awaitTask(alice->account.setGameActivity(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(last(*bob).gameActivity(), std::nullopt);
}

TEST_F(MessageActionsAgainstStandin, OneVotePerMemberThatMovesOrIsTakenBack)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    awaitTask(alice->messages.sendMessageWithMedia(general(*alice), QStringLiteral("Sondage"), {}, {}, std::nullopt));
    // The poll is attached through the service to a message already sent, which returns the poll
    // id that voting needs. The options keep the order given: index 0 is Mardi, index 1 is Jeudi.
    const qint64 pollId = server->service().addPoll(last(*alice).id(), QStringLiteral("Quel soir ?"),
                                                    {QStringLiteral("Mardi"), QStringLiteral("Jeudi")});
    // Loads the message again at each use, so the totals are current and votedByMe is that of the
    // member passed in.
    const auto options = [&](ServerClient& api) { return last(api).poll().value().options; };
    const qint64 tuesday = options(*alice)[0].id;
    const qint64 thursday = options(*alice)[1].id;

    // Votes as Mardi/Jeudi: 1/0 after Alice, 2/0 after Bob, 1/1 when Bob moves, and 1/0 when he
    // repeats his choice and so takes it back.
    awaitTask(alice->messages.votePoll(pollId, tuesday));
    awaitTask(bob->messages.votePoll(pollId, tuesday));
    EXPECT_EQ(options(*bob)[0].total, 2);
    EXPECT_TRUE(options(*bob)[0].votedByMe);
    awaitTask(bob->messages.votePoll(pollId, thursday)); // moves
    EXPECT_EQ(options(*alice)[0].total, 1);
    EXPECT_EQ(options(*alice)[1].total, 1);
    EXPECT_TRUE(options(*alice)[0].votedByMe);
    EXPECT_FALSE(options(*alice)[1].votedByMe);
    awaitTask(bob->messages.votePoll(pollId, thursday)); // taken back
    EXPECT_EQ(options(*bob)[1].total, 0);
    EXPECT_FALSE(options(*bob)[1].votedByMe);

    // An unknown option in a real poll is invalid input, while an unknown poll is not found.
    EXPECT_EQ(statusOf(bob->messages.votePoll(pollId, 9999)), 422);
    EXPECT_EQ(statusOf(bob->messages.votePoll(9999, tuesday)), 404);
}

TEST_F(MessageActionsAgainstStandin, TheDemoAddsItsLongRoomOnceAlsoToEarlierData)
{
    // Data seeded before the long room existed: the room is added at the next seeding, and only once.
    const auto accounts = seedDemo(server->service(), {QStringLiteral("mot de passe 1"), QStringLiteral("mot de passe 2")});
    // Removing the room imitates the earlier data. The first seeding after this has to add it
    // again, and the second has to leave it alone.
    server->service().database().exec(QStringLiteral("DELETE FROM rooms WHERE name = 'Atelier'"));
    seedDemo(server->service(), {QStringLiteral("mot de passe 1"), QStringLiteral("mot de passe 2")});
    seedDemo(server->service(), {QStringLiteral("mot de passe 1"), QStringLiteral("mot de passe 2")});
    EXPECT_EQ(server->service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE name = 'Atelier'")), 1);

    // This client logs in to a seeded account instead of registering one. It can borrow Alice's
    // cookie directory because no other client in this test uses it.
    auto camille = ServerClient::createWith(server->baseUrl().toString(), aliceCookies.path());
    awaitTask(camille->session.login(accounts[0].email, accounts[0].password, false));
    QvRoom atelier;
    // The loop would keep the last match, but the count of 1 checked above leaves only one room to
    // find.
    for (const QvRoom& room : awaitTask(camille->rooms.roomLists()).publicRooms)
        if (room.name() == u"Atelier")
            atelier = room;
    const auto messages = awaitTask(camille->messages.messages(atelier));
    // Fatal, so a room that was not found or not filled gives one clear failure and not a row of
    // them from the checks below.
    ASSERT_GT(messages.size(), 60u);
    // Each check needs just one matching message somewhere in the loaded list; different messages
    // may satisfy different checks.
    const auto any = [&](auto test) { return std::any_of(messages.begin(), messages.end(), test); };
    EXPECT_TRUE(any([](const QvMessage& m) { return m.poll() && m.poll()->options.size() == 3; }));
    EXPECT_TRUE(any([](const QvMessage& m) { return m.pinned(); }));
    // An update time equal to the creation time would not count as an edit, hence the comparison.
    EXPECT_TRUE(any([](const QvMessage& m) { return m.updatedAt() && *m.updatedAt() != m.createdAt(); }));
    EXPECT_TRUE(any([](const QvMessage& m) { return m.replyTo().has_value(); }));
    EXPECT_TRUE(any([](const QvMessage& m) { return !m.mentions().empty(); }));
    EXPECT_TRUE(any([](const QvMessage& m) { return !m.reactions().empty(); }));
    EXPECT_TRUE(any([](const QvMessage& m) { return m.body().contains(QStringLiteral("||")); }));
}

// The pickers' actions: GIFs from the stand-in's own catalogue, polls, edits (with the personal-data check),
// who reacted, and the demo translation service that asks for consent and the provider shown.
TEST_F(MessageActionsAgainstStandin, PickersGifsPollsEditsReactionsAndTranslation)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const QvRoom room = general(*alice);

    // The spaces around the word must not spoil the match.
    const auto gifs = awaitTask(alice->messages.searchGifs(QStringLiteral(" chat ")));
    ASSERT_EQ(gifs.size(), 1u);
    EXPECT_EQ(gifs[0]["id"], "chat-danse");
    const QString preview = QString::fromStdString(gifs[0]["preview_url"].get<std::string>());
    EXPECT_TRUE(sameOrigin(QUrl(preview), server->baseUrl())) << qPrintable(preview);
    EXPECT_TRUE(awaitTask(alice->messages.searchGifs(QStringLiteral("introuvable"))).empty());
    EXPECT_EQ(statusOf(alice->messages.sendGiphyGif(room, QStringLiteral("inconnu"))), 422);
    awaitTask(alice->messages.sendGiphyGif(room, QStringLiteral("chat-danse")));
    // The message holds a relative path to the GIF, not the full preview address the search
    // returned.
    EXPECT_EQ(last(*bob).gifPath().value_or(QString()), "uploads/gifs/chat-danse.gif");

    EXPECT_EQ(statusOf(alice->messages.createPoll(room, QStringLiteral("Oui"), {QStringLiteral("A"), QStringLiteral("B")})), 422);
    // Two options with the same text are accepted. The spaces around the question are dropped, as
    // the room preview below shows.
    awaitTask(alice->messages.createPoll(room, QStringLiteral(" Quel soir ? "), {QStringLiteral("Mardi"), QStringLiteral("Mardi")}));
    const QvMessage poll = last(*bob);
    ASSERT_TRUE(poll.poll());
    // The room's preview names the poll: its message has no text.
    EXPECT_EQ(general(*bob).lastMessage().value_or(QString()), QStringLiteral("Sondage : Quel soir ?"));

    awaitTask(alice->messages.sendMessageWithMedia(room, QStringLiteral("Bonjour à tous"), {}, {}, std::nullopt));
    const qint64 id = last(*bob).id();
    EXPECT_EQ(statusOf(bob->messages.updateMessage(id, QStringLiteral("Pas à moi"))), 403);
    EXPECT_EQ(statusOf(alice->messages.updateMessage(id, QStringLiteral("   "))), 422);
    // A new text with a phone number is refused until the member confirms it.
    EXPECT_EQ(statusOf(alice->messages.updateMessage(id, QStringLiteral("Appelez le 06 12 34 56 78"))), 409);
    // Only outer spaces differ from the first text, yet the message then counts as edited.
    awaitTask(alice->messages.updateMessage(id, QStringLiteral("  Bonjour à tous  ")));
    EXPECT_TRUE(last(*bob).updatedAt().has_value());

    // Bob reacts first although Alice registered first, so the list checked below follows the
    // order of the reactions. It has one row per reaction with its member, not a total per emoji.
    awaitTask(bob->messages.toggleReaction(id, QStringLiteral("👍")));
    awaitTask(alice->messages.toggleReaction(id, QStringLiteral("🎉")));
    const auto reactions = awaitTask(alice->messages.messageReactions(id));
    ASSERT_EQ(reactions.size(), 2u);
    EXPECT_EQ(reactions[0]["emoji"], "👍");
    EXPECT_EQ(reactions[0]["username"], "bob");
    EXPECT_EQ(reactions[1]["username"], "alice");

    const Json tools = awaitTask(bob->messages.messageTools());
    EXPECT_EQ(tools["translation"]["available"], true);
    // The provider's name is read from the tools reply and handed back with the request; any
    // mismatch, as with the second call, is answered with 409.
    const QString provider = QString::fromStdString(tools["translation"]["provider"].get<std::string>());
    const Json translated = awaitTask(bob->messages.translateMessage(id, QStringLiteral("de"), provider));
    EXPECT_EQ(translated["translation"], "Hallo zusammen");
    // Stays 0 if the call goes through, so an accepted request fails the check below.
    int refused = 0;
    try {
        awaitTask(bob->messages.translateMessage(id, QStringLiteral("de"), QStringLiteral("Autre service")));
    } catch (const QvApiException& error) {
        refused = error.statusCode().value_or(0);
    }
    EXPECT_EQ(refused, 409);
}

// Sticker packs are the member's own: limits, names, uploads of real images only, and the whole list answered.
TEST_F(MessageActionsAgainstStandin, StickerPacksAndUploads)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    Json packs = awaitTask(alice->transport().action(QStringLiteral("create_sticker_pack"), Json{{"name", "  Chats  "}}));
    ASSERT_EQ(packs["packs"].size(), 1u);
    EXPECT_EQ(packs["packs"][0]["name"], "Chats");
    const qint64 pack = packs["packs"][0]["id"].get<qint64>();
    int refused = 0;
    try {
        // Another member's pack is answered with 404 and not 403, as if it did not exist.
        awaitTask(bob->transport().action(QStringLiteral("rename_sticker_pack"), Json{{"pack_id", pack}, {"name", "Volé"}}));
    } catch (const QvApiException& error) {
        refused = error.statusCode().value_or(0);
    }
    EXPECT_EQ(refused, 404);

    QTemporaryDir files;
    // The file closes when the lambda returns, which flushes the data before the path is used for
    // an upload.
    const auto write = [&files](const char* name, const QByteArray& data) {
        QFile out(files.filePath(QLatin1String(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return out.fileName();
    };
    // Just the signature of each format followed by 64 filler bytes. The PNG is accepted below, so
    // the upload check does not need a picture that decodes.
    const QString png = write("chat.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
    const QString jpeg = write("chat.jpg", QByteArray("\xff\xd8\xff", 3) + QByteArray(64, 'x'));
    packs = awaitTask(alice->messages.uploadSticker(png, QStringLiteral("Minou"), pack));
    ASSERT_EQ(packs["packs"][0]["stickers"].size(), 1u);
    const QString path = QString::fromStdString(packs["packs"][0]["stickers"][0]["file_path"].get<std::string>());
    EXPECT_TRUE(path.startsWith(QStringLiteral("uploads/stickers/")) && path.endsWith(QStringLiteral(".png"))) << qPrintable(path);
    // The picker's tiles load the picture as a plain image, without a session; an unknown name is not found.
    auto anonymous = client();
    const Reply picture = anonymous->get(path);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    // Right folder and ending, but no upload has this name.
    EXPECT_EQ(anonymous->get(QStringLiteral("uploads/stickers/") + QString(48, QLatin1Char('a')) + QStringLiteral(".png")).status, 404);
    refused = 0;
    try {
        awaitTask(alice->messages.uploadSticker(jpeg, QStringLiteral("Photo"), pack));
    } catch (const QvApiException& error) {
        refused = error.statusCode().value_or(0);
    }
    EXPECT_EQ(refused, 422);
    // Reading the list again shows that the refused JPEG left nothing behind: still one sticker.
    packs = awaitTask(alice->transport().action(QStringLiteral("sticker_packs")));
    EXPECT_EQ(packs["packs"][0]["stickers"].size(), 1u);
    EXPECT_TRUE(awaitTask(bob->transport().action(QStringLiteral("sticker_packs")))["packs"].empty());
    // The pack still holds its sticker here, so it need not be emptied before it is deleted.
    packs = awaitTask(alice->transport().action(QStringLiteral("delete_sticker_pack"), Json{{"pack_id", pack}}));
    EXPECT_TRUE(packs["packs"].empty());
}

} // namespace
} // namespace qv::standin::test
