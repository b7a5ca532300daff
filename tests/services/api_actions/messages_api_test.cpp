// Messages: each operation's request and result, the account-bound translation and image reveal, the
// link-preview cache and the stickers.

#include "action_fixture.h"

#include "models/model_errors.h"
#include "models/qv_message.h"

namespace qv::test {
namespace {

// Runs the message operations against a fake server and compares the body sent and the value read
// back with literal JSON. messageCases() is one table used twice, on the plain client and on the
// bound one, so a field is written down once for both. The tests outside the table cover what one
// request and one reply can't show: a long page, refused image paths, the link-preview cache and
// the uploads. Replies are queued before the call that uses them, and the number of requests tells
// a cached answer from a new one.
std::vector<ActionCase> messageCases()
{
    // A row holds a title, the call, the body it should send, the server's reply and the dump of
    // the result, in that order.
    return {
        {"messages of the open room",
         [](Units& a) -> QCoro::Task<Json> {
             // The bare 3 in the reply is no message and is skipped, so three entries give two
             // records.
             auto reply = co_await a.messages.messages(publicChannel());
             co_return messagesJson(std::move(reply));
         },
         R"({"action":"messages","type":"public","room_id":5})",
         R"({"messages":[{"id":1,"body":"Salut"},3,{"id":2,"body":"Ça va ?"}]})",
         R"([{"id":1,"body":"Salut"},{"id":2,"body":"Ça va ?"}])"},
        {"messages around a message",
         [](Units& a) -> QCoro::Task<Json> {
             // The second argument becomes context_message_id, a field the row above doesn't send
             // at all. The reply holds an object where a list belongs, and that reads as an empty
             // list, not as an error.
             auto reply = co_await a.messages.messages(group(), 40);
             co_return messagesJson(std::move(reply));
         },
         R"({"action":"messages","type":"private","room_id":7,"context_message_id":40})",
         R"({"messages":{"id":1}})", "[]"},
        {"updateMessage",
         [](Units& a) -> QCoro::Task<Json> {
             // The text is trimmed before it is sent: " corrigé " goes out as "corrigé".
             co_await a.messages.updateMessage(40, QStringLiteral(" corrigé "));
             // An operation without a result gives an empty Json, which dumps as "null". Such a
             // row checks the request and that the call ends without an exception.
             co_return Json();
         },
         R"({"action":"update_message","message_id":40,"body":"corrigé"})", "{}", "null"},
        {"deleteMessage",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.messages.deleteMessage(40);
             co_return Json();
         },
         R"({"action":"delete_message","message_id":40})", "{}", "null"},
        {"togglePin of a pinned message unpins it",
         [](Units& a) -> QCoro::Task<Json> {
             // The flag is the message's present state, not the wanted one: true picks
             // unpin_message, and false in the next row picks pin_message.
             co_await a.messages.togglePin(40, true);
             co_return Json();
         },
         R"({"action":"unpin_message","message_id":40})", "{}", "null"},
        {"togglePin of an unpinned message pins it",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.messages.togglePin(40, false);
             co_return Json();
         },
         R"({"action":"pin_message","message_id":40})", "{}", "null"},
        {"pinnedMessages",
         [](Units& a) -> QCoro::Task<Json> {
             // These rows come back as received, with the id alone, whereas the rows of messages()
             // above are read into records with a body.
             auto reply = co_await a.messages.pinnedMessages(publicChannel());
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"pinned_messages","type":"public","room_id":5})", R"({"messages":[{"id":40}]})",
         R"([{"id":40}])"},
        {"toggleSavedMessage",
         [](Units& a) -> QCoro::Task<Json> {
             // Unlike togglePin, the flag here is the wanted state and travels as the saved field;
             // the action's name stays the same.
             co_await a.messages.toggleSavedMessage(40, true);
             co_return Json();
         },
         R"({"action":"toggle_saved_message","message_id":40,"saved":true})", "{}", "null"},
        {"savedMessages",
         [](Units& a) -> QCoro::Task<Json> {
             auto reply = co_await a.messages.savedMessages();
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"saved_messages"})", R"({"messages":[{"id":40}]})", R"([{"id":40}])"},
        {"toggleReaction",
         [](Units& a) -> QCoro::Task<Json> {
             co_await a.messages.toggleReaction(40, QStringLiteral("👍"));
             co_return Json();
         },
         R"({"action":"toggle_message_reaction","message_id":40,"emoji":"👍"})", "{}", "null"},
        {"messageReactions",
         [](Units& a) -> QCoro::Task<Json> {
             // The rows are read from "reactions", not from "messages" as for the pinned and saved
             // lists.
             auto reply = co_await a.messages.messageReactions(40);
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"message_reactions","message_id":40})", R"({"reactions":[{"emoji":"👍","count":2}]})",
         R"([{"emoji":"👍","count":2}])"},
        {"votePoll",
         [](Units& a) -> QCoro::Task<Json> {
             // The poll comes first and the option second; two different numbers show up a swap.
             co_await a.messages.votePoll(3, 4);
             co_return Json();
         },
         R"({"action":"vote_poll","poll_id":3,"option_id":4})", "{}", "null"},
        {"createPoll",
         [](Units& a) -> QCoro::Task<Json> {
             // The question is trimmed and the options keep their order. A group goes out with the
             // type "private".
             co_await a.messages.createPoll(group(), QStringLiteral(" Quand ? "), texts("Lundi", "Mardi"));
             co_return Json();
         },
         R"({"action":"create_poll","type":"private","room_id":7,"question":"Quand ?","options":["Lundi","Mardi"]})",
         "{}", "null"},
        {"messageTools returns the whole reply",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.messages.messageTools(); },
         R"({"action":"message_tools"})",
         R"({"image_spoilers":true,"translation":{"available":true,"provider":"Traduction"}})",
         R"({"image_spoilers":true,"translation":{"available":true,"provider":"Traduction"}})"},
        {"searchGifs",
         [](Units& a) -> QCoro::Task<Json> {
             // The query is trimmed, and the rows come from "gifs".
             auto reply = co_await a.messages.searchGifs(QStringLiteral(" chat "));
             co_return rowsJson(std::move(reply));
         },
         R"({"action":"giphy_search","query":"chat"})", R"({"gifs":[{"id":"g1"}]})", R"([{"id":"g1"}])"},
        {"sendGiphyGif",
         [](Units& a) -> QCoro::Task<Json> {
             // A GIF is an ordinary send_message whose body is present but empty; giphy_id carries
             // the content.
             co_await a.messages.sendGiphyGif(publicChannel(), QStringLiteral("g1"));
             co_return Json();
         },
         R"({"action":"send_message","type":"public","room_id":5,"body":"","giphy_id":"g1"})", "{}", "null"},
        {"voiceNoteTranscription",
         [](Units& a) -> QCoro::Task<Json> {
             // The reply is handed back whole, with the spaces of " Bonjour " kept: trimming is
             // for what is sent, not for what is received.
             co_return co_await a.messages.voiceNoteTranscription(40, QStringLiteral("uploads/chat/v.m4a"));
         },
         R"({"action":"voice_note_transcription","message_id":40,"file_path":"uploads/chat/v.m4a"})",
         R"({"transcription":" Bonjour "})", R"({"transcription":" Bonjour "})"},
        {"sendVoiceMessage",
         [](Units& a) -> QCoro::Task<Json> {
             // No room is named in this request, just the trimmed body.
             co_await a.messages.sendVoiceMessage(QStringLiteral(" coucou "));
             co_return Json();
         },
         R"({"action":"voice_send_message","body":"coucou"})", "{}", "null"},
    };
}

TEST_F(ActionTest, MessageActionsSendTheirFieldsAndReadTheirReplies)
{
    // With nullopt no member is expected, so the bodies are those of the table as written.
    runCases(messageCases(), *api, std::nullopt);
}

// A long page (past the size parsed on a worker) is read straight from the fast reader's document there: the
// same records and the same refusal as a short page, and the same tree when the document cannot serve.
TEST_F(ActionTest, ALongPageOfMessagesReadsAsAShortOne)
{
    // Builds the reply of one page; odd is extra text placed right after the opening brace, or
    // nothing.
    const auto page = [](const std::string& odd) {
        // Two entries to start with, one of them the stray 3. The loop numbers a row by the size
        // before it is added, so the ids go on from 2 to 2999 and the list ends at 3000 entries.
        Json messages = Json::array({Json{{"id", 1}, {"body", "Salut"}}, 3});
        while (messages.size() < 3000)
            messages.push_back(Json{{"id", messages.size()}, {"body", std::string(100, 'x')}});
        std::string text = Json{{"messages", messages}, {"has_more", true}}.dump();
        return QByteArray::fromStdString(text.insert(1, odd));
    };
    // The first round sends the plain page, the second one with a negative zero ahead of the list.
    // Both must give the same records.
    for (const std::string odd : {"", R"("count":-0,)"}) {
        SCOPED_TRACE(odd);
        const QByteArray body = page(odd);
        // Guards the test itself: 2998 bodies of 100 characters plus their keys pass 300,000
        // bytes. A smaller page might take the short way and prove nothing here.
        ASSERT_GT(body.size(), 300 * 1000);
        server.enqueue(FakeReply::json(body));
        const Json messages = messagesJson(run(api->messages.messages(publicChannel())));
        // 3000 entries less the stray 3.
        ASSERT_EQ(messages.size(), 2999u);
        EXPECT_EQ(messages.front().dump(), R"({"id":1,"body":"Salut"})");
        EXPECT_EQ(messages.back().value("id", 0), 2999);
    }
    // One message gets a number for its body. A stray entry is skipped, but an object with a field
    // of the wrong type refuses the whole page.
    QByteArray bad = page("");
    bad.replace(R"("body":"Salut")", R"("body":7)");
    server.enqueue(FakeReply::json(bad));
    EXPECT_THROW(run(api->messages.messages(publicChannel())), QvTypeError);
}

TEST_F(ActionTest, MessageActionsOnABoundClientCarryTheMember)
{
    // Same rows, but kBoundUser makes the member part of the expected bodies.
    runCases(messageCases(), *bound, kBoundUser);
}

TEST_F(ActionTest, TranslationAndSpoilerRevealAreAccountBound)
{
    const std::vector<ActionCase> cases = {
        {"translateMessage",
         [](Units& a) -> QCoro::Task<Json> {
             // The caller passes no consent, yet the body carries consent as true. The provider's
             // name goes along as expected_provider.
             co_return co_await a.messages.translateMessage(40, QStringLiteral("fr"),
                                                                                    QStringLiteral("Traduction"));
         },
         R"({"action":"message_translate","message_id":40,"target_language":"fr","consent":true,"expected_provider":"Traduction"})",
         R"({"translation":"Bonjour"})", R"({"translation":"Bonjour"})"},
        {"revealMessageImage",
         [](Units& a) -> QCoro::Task<Json> {
             // The result is the path alone, taken out of image.url; toStd makes it a JSON string,
             // hence the quotes in the expected dump.
             auto reply = co_await a.messages.revealMessageImage(40, 2);
             co_return toStd(std::move(reply));
         },
         R"({"action":"message_image_reveal","message_id":40,"image_id":2})",
         R"({"image":{"url":"uploads/chat/0123456789abcdef0123456789abcdef0123456789abcdef.webp"}})",
         R"("uploads/chat/0123456789abcdef0123456789abcdef0123456789abcdef.webp")"},
    };
    runCases(cases, *bound, kBoundUser);
}
TEST_F(ActionTest, RevealedImagePathMustBeOurChatUpload)
{
    // The same 48 lowercase hex digits as in the path accepted above, so the refusals below come
    // from what surrounds them or from their case.
    const char* const hex = "0123456789abcdef0123456789abcdef0123456789abcdef";
    // In turn: another extension, uppercase digits, a newline after the extension, a step to the
    // parent folder, a full address on another host, a number, a string in place of the image
    // object, and no image. The \n stands in a raw string, so it is the JSON escape and becomes a
    // real newline once parsed; a pattern ended with a plain $ could let it through.
    const std::vector<QByteArray> replies = {
        QByteArray(R"({"image":{"url":"uploads/chat/)") + hex + R"(.jpeg"}})",
        QByteArray(R"({"image":{"url":"uploads/chat/)") + QByteArray(hex).toUpper() + R"(.png"}})",
        QByteArray(R"({"image":{"url":"uploads/chat/)") + hex + R"(.png\n"}})",
        QByteArray(R"({"image":{"url":"uploads/chat/../)") + hex + R"(.png"}})",
        QByteArray(R"({"image":{"url":"https://evil.example/uploads/chat/)") + hex + R"(.png"}})",
        QByteArray(R"({"image":{"url":5}})"),
        QByteArray(R"({"image":"uploads/chat/)") + hex + R"(.png"})",
        QByteArray("{}"),
    };
    for (const QByteArray& reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        server.enqueue(FakeReply::json(reply));
        // The client makes this error itself from a reply that holds no error, and gives it status
        // 502.
        const QvApiException error = failure(bound->messages.revealMessageImage(40, 2));
        EXPECT_EQ(error.message(), QStringLiteral("Cette image est indisponible."));
        EXPECT_EQ(error.statusCode(), 502);
    }
}
TEST_F(ActionTest, LinkPreviewsAreSharedAndCachedPerTrimmedAddress)
{
    FakeReply held = FakeReply::json(R"({"preview":{"title":"Exemple"}})");
    // Holding the reply keeps the first request open, so the second call arrives while it is still
    // under way.
    held.hold = true;
    server.enqueue(held);
    auto first = api->messages.linkPreview(QStringLiteral("https://a.example/x"));
    // The trailing space makes a different string but the same address once trimmed, so this call
    // joins the first.
    auto second = api->messages.linkPreview(QStringLiteral("https://a.example/x "));
    waitUntil([&] { return server.requests().size() == 1; });
    server.releaseHeld();
    EXPECT_EQ(finish(std::move(first)).dump(), R"({"title":"Exemple"})");
    EXPECT_EQ(finish(std::move(second)).dump(), R"({"title":"Exemple"})");
    EXPECT_EQ(body().dump(), R"({"action":"link_preview","url":"https://a.example/x"})");

    // Nothing is queued for this call: the answer has to come from the cache, and the count below
    // stays at 1.
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral(" https://a.example/x"))).dump(), R"({"title":"Exemple"})");
    EXPECT_EQ(server.requests().size(), 1);

    // No preview is a result too, and stays cached.
    server.enqueue(FakeReply::json(R"({"preview":"none"})"));
    // A preview that isn't an object reads as {}. The second call gets the same without a request,
    // which leaves 2 in all.
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral("https://b.example"))).dump(), "{}");
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral("https://b.example"))).dump(), "{}");
    EXPECT_EQ(server.requests().size(), 2);
}
TEST_F(ActionTest, TheLinkPreviewCacheKeepsTheAddressesAskedLast)
{
    // A handler answers any number of requests alike, so the count is what tells a cached address
    // from a new one.
    server.setHandler([](const FakeRequest&) -> std::optional<FakeReply> {
        return FakeReply::json(R"({"preview":{"title":"T"}})");
    });
    const auto address = [](std::size_t n) { return QStringLiteral("https://site.example/%1").arg(n); };
    // Fills the cache exactly to its limit, with addresses 0 to limit - 1.
    for (std::size_t n = 0; n < MessagesApi::linkPreviewLimit; ++n)
        run(api->messages.linkPreview(address(n)));
    // Asking for the first again makes the second the oldest, which the next address pushes out.
    run(api->messages.linkPreview(address(0)));
    run(api->messages.linkPreview(address(MessagesApi::linkPreviewLimit)));
    // One request for each address of the loop and one for the new address; the repeat of address
    // 0 added none.
    ASSERT_EQ(server.requests().size(), qsizetype(MessagesApi::linkPreviewLimit) + 1);
    // Addresses 0 and 2 are still held. Address 1 is left for last because fetching it puts it
    // back and would push out another.
    run(api->messages.linkPreview(address(0)));
    run(api->messages.linkPreview(address(2)));
    EXPECT_EQ(server.requests().size(), qsizetype(MessagesApi::linkPreviewLimit) + 1);
    run(api->messages.linkPreview(address(1)));
    EXPECT_EQ(server.requests().size(), qsizetype(MessagesApi::linkPreviewLimit) + 2);
    // The extra request is for address 1, the one pushed out.
    EXPECT_EQ(body()["url"], "https://site.example/1");
}
TEST_F(ActionTest, AFailedLinkPreviewIsAskedAgain)
{
    server.enqueue(FakeReply::json(R"({"error":"Indisponible."})", 502));
    EXPECT_EQ(failure(api->messages.linkPreview(QStringLiteral("https://a.example"))).message(),
              QStringLiteral("Indisponible."));
    // The failure wasn't kept, so the same address makes a second request and gets this reply.
    server.enqueue(FakeReply::json(R"({"preview":{"title":"A"}})"));
    EXPECT_EQ(run(api->messages.linkPreview(QStringLiteral("https://a.example"))).dump(), R"({"title":"A"})");
    EXPECT_EQ(server.requests().size(), 2);
}
TEST_F(ActionTest, ALinkPreviewRefusedBeforeSendingIsNotCached)
{
    bool valid = false;
    // The binding asks the predicate at the time of the call, so one client can be refused first
    // and accepted later.
    auto stale = bindTo([&valid] { return valid; }, kBoundUser);
    EXPECT_EQ(failure(stale->messages.linkPreview(QStringLiteral("https://a.example"))).message(),
              QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine."));
    valid = true;
    server.enqueue(FakeReply::json(R"({"preview":{"title":"A"}})"));
    EXPECT_EQ(run(stale->messages.linkPreview(QStringLiteral("https://a.example"))).dump(), R"({"title":"A"})");
    // Just the second call reached the server.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UploadTest, MessageUploadsOnABoundClientCarryTheMember)
{
    // The expected string lists the form parts in order, the file last. The csrf part is sent even
    // while there is no token, with an empty value.
    const std::vector<UploadCase> cases = {
        {"uploadSticker",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return co_await a.messages.uploadSticker(f, QStringLiteral("Chat"), 4);
         },
         "/api/sticker-upload.php", "csrf= | pack_id=4 | name=Chat | expected_user_id=77 | file@icon.png",
         R"({"sticker":{"id":9}})", R"({"sticker":{"id":9}})"},
    };
    runUploads(cases, *bound);
}

// A member's own send goes through the binding whole: the files and the message carry the member and the
// session's token, as any other bound action.
TEST_F(UploadTest, ABoundSendWithMediaCarriesTheMemberAndTheSessionToken)
{
    // The reply to this first action gives the session its token; the requests are then cleared so
    // that the counts below start with the upload.
    server.enqueue(FakeReply::json(R"({"csrf":"t0k"})"));
    run(transport->action(QStringLiteral("me")));
    server.clearRequests();
    // Replies are queued by path, as the upload and the message go to different addresses.
    server.enqueue("/api/upload.php", FakeReply::json(kMedia));
    server.enqueue("/api/index.php", FakeReply::json(R"({"message_id":3})"));
    run(bound->messages.sendMessageWithMedia(publicChannel(), QStringLiteral(" Photo "), {}, QStringList{file},
                                              std::nullopt));
    ASSERT_EQ(server.requests().size(), 2);
    // The upload carries the token and the member as form parts ahead of the file.
    EXPECT_EQ(formParts(server.requests().first()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf=t0k | kind=chat_image | expected_user_id=77 | image@icon.png"));
    // Texts are compared, so the order of the keys counts too. The image path is the one the
    // upload gave back, and the empty attachment list is still sent.
    EXPECT_EQ(body().dump(),
              R"({"action":"send_message","csrf":"t0k","type":"public","room_id":5,"body":"Photo",)"
              R"("image_paths":["uploads/x/1.png"],"attachment_paths":[],"expected_user_id":77})");
}

} // namespace
} // namespace qv::test
