// The media library of a conversation: the rules every item passes (listing, address, file name, size), the
// library's pages, filters and currency on a fake clock, and its opening over the real controller.
#include "controller_fixture.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "services/api/qv_api_exception.h"
#include "ui/conversations/library/conversation_library_model.h"
#include "ui/conversations/library/conversation_library_opening.h"
#include "ui/conversations/library/library_rules.h"
#include "ui/conversations/room/room_tools_context.h"

#include <QSignalSpy>

namespace qv::test {
namespace {

using namespace qv::conversations::library;

// Forty-eight lower-case hex digits, the sixteen digits three times over. Both the stored
// addresses and the expected fallback file name are built from it, so the two always agree.
const std::string kHex48 = "0123456789abcdef0123456789abcdef0123456789abcdef";

// Builds the relative form that the rules accept, without a leading slash. The refused rows wrap
// or extend this same text, so that each differs from an accepted address in one respect.
std::string storedUrl(const std::string& extension, const std::string& hex = kHex48)
{
    return "api/message-media.php?path=uploads/chat/" + hex + "." + extension;
}

TEST(ConversationLibraryRules, ItemAddressesFollowTheStrictForms)
{
    std::string upper = kHex48;
    // The first digit, '0', becomes 'A', which is still a hex digit. Letter case is therefore the
    // only thing that can get this address refused.
    upper[0] = 'A';
    struct Case {
        const char* what;
        Json item;
        bool accepted;
    };
    // The kind need not match the extension, as the mp3 of a video item shows, and a mask counts
    // whether it is written as true or as 1. The long link has 18 characters before its 2040
    // letters, 2058 in all.
    const std::vector<Case> cases{
        {"stored png", Json{{"kind", "image"}, {"url", storedUrl("png")}}, true},
        {"stored mp3 of a video item", Json{{"kind", "video"}, {"url", storedUrl("mp3")}}, true},
        {"upper-case digits", Json{{"kind", "image"}, {"url", storedUrl("png", upper)}}, false},
        {"extension outside the list", Json{{"kind", "document"}, {"url", storedUrl("exe")}}, false},
        {"leading slash", Json{{"kind", "image"}, {"url", "/" + storedUrl("png")}}, false},
        {"absolute address", Json{{"kind", "image"}, {"url", "https://q.example/" + storedUrl("png")}}, false},
        {"authority only", Json{{"kind", "image"}, {"url", "//q.example/" + storedUrl("png")}}, false},
        {"path outside uploads/chat", Json{{"kind", "image"}, {"url", "api/message-media.php?path=uploads/x/" + kHex48 + ".png"}}, false},
        {"missing path", Json{{"kind", "image"}, {"url", "api/message-media.php"}}, false},
        {"masked (true)", Json{{"kind", "image"}, {"url", storedUrl("png")}, {"is_spoiler", true}}, false},
        {"masked (1)", Json{{"kind", "image"}, {"url", storedUrl("png")}, {"is_spoiler", 1}}, false},
        {"a blank inside", Json{{"kind", "image"}, {"url", storedUrl("png") + " "}}, false},
        {"a backslash", Json{{"kind", "link"}, {"url", "https://q.example/a\\b"}}, false},
        {"not a text", Json{{"kind", "image"}, {"url", 5}}, false},
        {"https link", Json{{"kind", "link"}, {"url", "https://q.example/guide"}}, true},
        {"http link", Json{{"kind", "link"}, {"url", "http://q.example"}}, true},
        {"ftp link", Json{{"kind", "link"}, {"url", "ftp://q.example/file"}}, false},
        {"link with user information", Json{{"kind", "link"}, {"url", "https://ana@q.example/"}}, false},
        {"link without host", Json{{"kind", "link"}, {"url", "https:///path"}}, false},
        {"too long link", Json{{"kind", "link"}, {"url", "https://q.example/" + std::string(2040, 'a')}}, false},
    };
    for (const Case& c : cases) {
        // An accepted address must come back unchanged and a refused one as an empty text. The url
        // is read as a string for accepted rows only: the row whose url is the number 5 would
        // throw a type error here.
        const QString expected = c.accepted ? QString::fromStdString(c.item.at("url").get<std::string>()) : QString();
        EXPECT_EQ(conversationLibraryItemUrl(c.item), expected) << c.what;
    }
}

TEST(ConversationLibraryRules, FileNamesAreSafeAndKeepAnAcceptedExtension)
{
    // The name expected when a title can't be used: the stored file's own hex name with its
    // extension. It matches the pdf address that the loop gives to each document row.
    const QString fallback = QString::fromStdString(kHex48) + QStringLiteral(".pdf");
    // 295 letters plus the five characters of ".docx" make 300. The expected name keeps 175
    // letters and the whole extension, 180 in all, so the cut is taken from the stem.
    const std::string longTitle = std::string(295, 'r') + ".docx";
    struct Case {
        Json title;
        std::string kind;
        QString expected;
    };
    // Reserved device names get a prefix, whatever their case. Trailing dots and blanks go, and
    // each forbidden or control character becomes one underscore, so the pair *" gives two. A
    // title that is not text, has no stem, or has a missing or unlisted extension gives way to the
    // stored name.
    const std::vector<Case> cases{
        {"con.txt", "document", QStringLiteral("Quorvane-con.txt")},
        {"LPT1.pdf", "document", QStringLiteral("Quorvane-LPT1.pdf")},
        {"rapport.PDF. . .", "document", QStringLiteral("rapport.PDF")},
        {"  a:b?c*\"d|e<f>.pdf  ", "document", QStringLiteral("a_b_c__d_e_f_.pdf")},
        {"notes\x01.txt", "document", QStringLiteral("notes_.txt")},
        // The title's extension need not be the stored file's.
        {"compte rendu.docx", "document", QStringLiteral("compte rendu.docx")},
        {"sans extension", "document", fallback},
        {".pdf", "document", fallback},
        {"archive.exe", "document", fallback},
        {12, "document", fallback},
        {longTitle, "document", QString::fromStdString(std::string(175, 'r') + ".docx")},
        {"guide.pdf", "link", QStringLiteral("document-quorvane")},
    };
    for (const Case& c : cases) {
        Json item{{"kind", c.kind}, {"title", c.title}};
        // The link row has a title and an address that both end in .pdf, yet it expects the
        // generic name. This shows that the kind decides before the extension is considered.
        item["url"] = c.kind == "link" ? std::string("https://q.example/guide.pdf") : storedUrl("pdf");
        EXPECT_EQ(conversationLibraryFilename(item), c.expected) << c.title.dump();
    }
    // Title and address would both pass on their own. The mask alone brings the generic name, so
    // the real title doesn't leak into a file name.
    EXPECT_EQ(conversationLibraryFilename(Json{{"kind", "image"}, {"title", "a.png"}, {"url", storedUrl("png")}, {"is_spoiler", true}}),
              "document-quorvane");
    EXPECT_EQ(conversationLibraryFilename(Json{{"kind", "document"}, {"title", longTitle}, {"url", storedUrl("pdf")}}).size(), 180);
}

TEST(ConversationLibraryRules, SizesAndListedItems)
{
    // Below 1048576 bytes the size is rounded up to whole Ko: 1025 / 1024 gives 2, and 1048575
    // gives 1024 rather than moving to the next unit. From 1048576 on it is in Mo with one
    // decimal, so 1572864 gives 1.5. Zero, negative and non-numeric sizes have no label.
    const std::vector<std::pair<Json, QString>> sizes{
        {1, "1 Ko"}, {1024, "1 Ko"}, {1025, "2 Ko"}, {1048575, "1024 Ko"}, {1572864, "1.5 Mo"}, {1048576, "1.0 Mo"},
        {0, ""}, {-3, ""}, {"2048", ""}, {nullptr, ""}};
    for (const auto& [size, label] : sizes)
        EXPECT_EQ(conversationLibraryBytes(size), label) << size.dump();

    // Listing needs a text id and a positive integer message_id; the kind is not required. The
    // value 2.0 is refused although it is whole, because JSON holds it as a floating-point number.
    EXPECT_TRUE(conversationLibraryAccepts(Json{{"id", "m1"}, {"message_id", 1}}));
    EXPECT_FALSE(conversationLibraryAccepts(Json{{"id", 1}, {"message_id", 1}}));
    EXPECT_FALSE(conversationLibraryAccepts(Json{{"id", "m1"}, {"message_id", 0}}));
    EXPECT_FALSE(conversationLibraryAccepts(Json{{"id", "m1"}, {"message_id", "4"}}));
    EXPECT_FALSE(conversationLibraryAccepts(Json{{"id", "m1"}, {"message_id", 2.0}}));

    const QLocale french(QLocale::French, QLocale::Switzerland);
    // A value that is not text and a text that is not a date both give an empty label instead of
    // an error.
    EXPECT_EQ(conversationLibraryDate(Json(5), french), "");
    EXPECT_EQ(conversationLibraryDate(Json("hier"), french), "");
    EXPECT_TRUE(conversationLibraryDate(Json("2024-03-05 09:07:00"), french).contains(QStringLiteral(" · ")));
    // The date is written in the interface language given, not in the system's.
    for (const QLocale& locale : {french, QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::German)}) {
        // Noon UTC is converted to the time zone of the machine running the test, so the expected
        // label holds wherever it runs.
        const QDateTime local = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).toLocalTime();
        // Only the date part follows the locale. The time is written as HH:mm for all three.
        EXPECT_EQ(conversationLibraryDate(Json("2024-03-05T12:00:00Z"), locale),
                  locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(" · ") + local.toString(QStringLiteral("HH:mm")))
            << locale.name().toStdString();
    }
}

// A library over scripted functions: each page request waits until the test answers it.
class ConversationLibraryModelTest : public ::testing::Test
{
protected:
    // A static coroutine that takes its arguments by value: they are kept in the coroutine's own
    // frame while it waits, whereas a lambda coroutine would reach its captures through a lambda
    // object that may be gone by then.
    static QCoro::Task<Json> heldPage(ConversationLibraryModelTest* test, Json request)
    {
        // Recorded before the first wait, so a test can inspect a request as soon as the model has
        // made it. Requests and pending grow together, and one index therefore names both a
        // request and its reply.
        test->requests.push_back(request);
        SharedFuture<Json> reply;
        // The copy stored here shares its state with the one awaited below. It has to be stored
        // before the wait, or the test would have nothing to answer.
        test->pending.push_back(reply);
        co_return co_await reply;
    }

    ConversationLibraryAccess access()
    {
        ConversationLibraryAccess made;
        made.clock = &clock;
        // This and the session generation are read from the fixture at each call, so a test can
        // change either one after setInputs and the model meets the new value.
        made.current = [this] { return stillCurrent; };
        made.sessionGeneration = [this] { return generation; };
        made.client = this;
        // The functions capture the fixture by pointer. The models are locals of the test bodies,
        // so they are destroyed before it.
        made.loadPage = [this](Json request) { return heldPage(this, std::move(request)); };
        // The prefix makes visible in the card's image that the address went through this
        // function.
        made.imageSource = [](const QString& address) { return QUrl(QStringLiteral("image://media/") + address); };
        made.open = [this](Json item) { opened.push_back(item); };
        made.download = [this](Json item) { downloaded.push_back(item); };
        made.openMessage = [this](qint64 id) { messages.push_back(id); };
        return made;
    }

    // An index without a request throws through at() instead of reading past the end. The tests
    // look at the model right after this call, without running an event loop in between.
    void answer(std::size_t index, Json reply) { pending.at(index).setValue(std::move(reply)); }

    // A minimal listed item, with no url unless extra brings one. Keys in extra replace the
    // defaults as well as adding to them.
    static Json item(const char* id, qint64 message, const char* kind, Json extra = Json::object())
    {
        Json made{{"id", id}, {"message_id", message}, {"kind", kind}, {"title", std::string(id) + ".pdf"}};
        for (auto& [key, value] : extra.items())
            made[key] = value;
        return made;
    }

    FakeClock clock;
    bool stillCurrent = true;
    // An arbitrary starting value; what matters to the tests is whether it changes between a
    // request and its reply.
    qint64 generation = 3;
    std::vector<Json> requests;
    std::vector<SharedFuture<Json>> pending;
    std::vector<Json> opened, downloaded;
    std::vector<qint64> messages;
};

TEST_F(ConversationLibraryModelTest, PagesMergeOnlyListedItemsAndFollowTheCursor)
{
    ConversationLibraryModel library;
    library.setInputs(access(), QStringLiteral("public"), 12, QStringLiteral("Général"));
    ASSERT_EQ(requests.size(), 1u);
    // The whole object is compared, so this also proves that the first request carries no cursor.
    EXPECT_EQ(requests[0], (Json{{"type", "public"}, {"room_id", 12}, {"filter", "all"}, {"limit", 30}}));
    EXPECT_TRUE(library.loading());

    // Of six entries two remain. The second "a" repeats an id, the next has a numeric id, "b" has
    // message 0, and one entry is not an object; "a" and "c" are left.
    answer(0, Json{{"items", Json::array({item("a", 1, "document"), item("a", 2, "document"), Json{{"id", 7}, {"message_id", 3}},
                                          item("b", 0, "image"), "not a map", item("c", 4, "link")})},
                   {"next_cursor", "p2"}, {"has_more", true}});
    EXPECT_FALSE(library.loading());
    ASSERT_EQ(library.itemMaps().size(), 2u);
    // On a repeated id the first entry wins: message 1 is kept, not 2.
    EXPECT_EQ(library.itemMaps()[0].at("message_id"), 1);
    EXPECT_TRUE(library.hasMore());

    library.loadMore();
    library.loadMore();   // ignored while the first "Voir plus" runs
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].at("cursor"), "p2");
    // More announced without a cursor: no "Voir plus".
    answer(1, Json{{"items", Json::array({item("d", 5, "audio")})}, {"has_more", true}});
    // The next page is appended: two items from the first page and one from this one.
    EXPECT_EQ(library.itemMaps().size(), 3u);
    EXPECT_FALSE(library.hasMore());
    EXPECT_EQ(library.bodyText(), "");
}

TEST_F(ConversationLibraryModelTest, ANewFilterDropsThePageStillLoadingAndEmptyPagesSaySoWhenMoreExist)
{
    ConversationLibraryModel library;
    library.setInputs(access(), QStringLiteral("private"), 4, QStringLiteral("bob"));
    // The new filter sends its own request at once, without waiting for request 0, which is still
    // unanswered.
    library.selectFilter(QStringLiteral("links"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].at("filter"), "links");
    // The answer to the replaced request comes late. Its item must not appear, and it must not end
    // the loading state, which now belongs to request 1.
    answer(0, Json{{"items", Json::array({item("old", 1, "image")})}});
    EXPECT_TRUE(library.itemMaps().empty());
    EXPECT_TRUE(library.loading());

    // The only entry has a numeric id and is dropped, so the page is empty while more is
    // announced. The text then invites the reader to go on, unlike the one for a category that is
    // truly empty.
    answer(1, Json{{"items", Json::array({Json{{"id", 3}, {"message_id", 1}}})}, {"next_cursor", "n"}, {"has_more", true}});
    EXPECT_FALSE(library.loading());
    EXPECT_EQ(library.bodyText(), "Aucun résultat sur cette page. Vous pouvez poursuivre la recherche.");
    library.refresh();
    answer(2, Json{{"items", Json::array()}});
    EXPECT_EQ(library.bodyText(), "Aucun média partagé dans cette catégorie.");
    // An unknown filter is not a filter.
    library.selectFilter(QStringLiteral("gifs"));
    // Three requests were sent so far: the opening, the links filter and the refresh. The unknown
    // filter adds none.
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ConversationLibraryModelTest, FailuresAndTheTimeLimitShowTheirTextAndOnlyRefusalsEmptyTheList)
{
    ConversationLibraryModel library;
    library.setInputs(access(), QStringLiteral("public"), 1, QStringLiteral("Général"));
    answer(0, Json{{"items", Json::array({item("a", 1, "document")})}});

    library.refresh();
    // The text of the server's exception is shown as it is, in contrast to the model's own text
    // when the time limit runs out.
    pending[1].setException(std::make_exception_ptr(QvApiException(QStringLiteral("Serveur indisponible."), 503)));
    EXPECT_EQ(library.error(), "Serveur indisponible.");
    EXPECT_FALSE(library.loading());

    answer(0, Json::object());   // already answered: nothing changes
    library.refresh();
    // The limit is 30000 ms from the request: at 29999 the model still waits, and one more
    // millisecond ends it. Request 2 is never answered, which is why the next refresh has index 3.
    clock.advance(29999);
    EXPECT_TRUE(library.loading());
    clock.advance(1);
    EXPECT_EQ(library.error(), "Impossible de charger la médiathèque. Réessayez.");
    EXPECT_FALSE(library.loading());

    library.refresh();
    answer(3, Json{{"items", Json::array({item("b", 2, "document")})}});
    library.loadMore();   // no cursor: a page without one still loads
    // A 404 is a refusal: it removes the item that request 3 had just brought, even though it
    // answers a request for a further page.
    pending[4].setException(std::make_exception_ptr(QvApiException(QStringLiteral("Salon introuvable."), 404)));
    EXPECT_TRUE(library.itemMaps().empty());
    EXPECT_EQ(library.error(), "Salon introuvable.");
}

TEST_F(ConversationLibraryModelTest, LosingTheConversationEmptiesTheLibraryWithinHalfASecondForGood)
{
    ConversationLibraryModel library;
    library.setInputs(access(), QStringLiteral("public"), 1, QStringLiteral("Général"));
    answer(0, Json{{"items", Json::array({item("a", 1, "document")})}});
    EXPECT_EQ(library.title(), "Général");

    stillCurrent = false;
    // Nothing tells the model that the conversation is lost. It finds out by a check on its clock,
    // so the item is still there at 499 ms and gone at 500.
    clock.advance(499);
    EXPECT_EQ(library.itemMaps().size(), 1u);
    clock.advance(1);
    EXPECT_TRUE(library.itemMaps().empty());
    EXPECT_EQ(library.error(), "Cette conversation n’est plus accessible.");
    EXPECT_EQ(library.bodyText(), "Cette conversation n’est plus accessible.");
    EXPECT_EQ(library.title(), "Conversation indisponible");
    // Every later action only repeats it, and nothing is sent.
    stillCurrent = true;
    // The conversation counts as current again, yet the library stays closed: once lost, it can't
    // be revived by a later change of these values.
    generation = 4;
    library.refresh();
    library.openItem(0);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(opened.empty());

    // A reply that arrives after the session moved is not shown either.
    ConversationLibraryModel second;
    second.setInputs(access(), QStringLiteral("public"), 1, QStringLiteral("Général"));
    // Changed while request 1 is pending. The conversation is current and the clock doesn't move,
    // so the generation alone can cause the reply to be dropped.
    generation = 5;
    answer(1, Json{{"items", Json::array({item("a", 1, "document")})}});
    EXPECT_TRUE(second.itemMaps().empty());
    // Dropping the reply still ends the loading state; otherwise the library would seem to load
    // on.
    EXPECT_FALSE(second.loading());
}

TEST_F(ConversationLibraryModelTest, CardsOpenDownloadOrLeadToTheirMessage)
{
    ConversationLibraryModel library;
    QSignalSpy closing(&library, &ConversationLibraryModel::closeRequested);
    library.setInputs(access(), QStringLiteral("public"), 1, QStringLiteral("Général"));
    // One card for each behaviour: a plain image, a masked one with a valid address, a stored file
    // with size and author, and a link. The positions 0 to 3 are the indexes used below.
    answer(0, Json{{"items", Json::array({
                       item("img", 11, "image", {{"url", storedUrl("png")}}),
                       item("masked", 12, "image", {{"url", storedUrl("png")}, {"is_spoiler", 1}}),
                       item("song", 13, "audio", {{"url", storedUrl("mp3")}, {"size", 2048}, {"author", "Noah"}}),
                       item("guide", 14, "link", {{"url", "https://q.example/guide"}}),
                   })}});
    const QVariantList cards = library.items();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0].toMap().value("image").toUrl().toString(), "image://media/" + QString::fromStdString(storedUrl("png")));
    EXPECT_TRUE(cards[1].toMap().value("masked").toBool());
    EXPECT_EQ(cards[1].toMap().value("openLabel").toString(), "Voir le message contenant cette image masquée");
    EXPECT_FALSE(cards[1].toMap().value("canDownload").toBool());
    // The author and the size label are joined by a middle dot; 2048 bytes are 2 Ko.
    EXPECT_EQ(cards[2].toMap().value("line").toString(), "Noah · 2 Ko");
    EXPECT_FALSE(cards[3].toMap().value("canDownload").toBool());

    library.openItem(0);
    library.openItem(2);
    library.openItem(3);
    // Cards 0, 2 and 3 fill the places 0, 1 and 2 here, so opened[2] is the link. Links go through
    // the same function as stored files.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].at("url"), storedUrl("png"));
    EXPECT_EQ(opened[2].at("kind"), "link");
    // A masked image leads to its message; the library closes first.
    library.openItem(1);
    EXPECT_EQ(messages, std::vector<qint64>{12});
    // Four cards were opened but closing was asked for once, so the plain ones leave the library
    // open.
    EXPECT_EQ(closing.count(), 1);

    library.downloadItem(2);
    library.downloadItem(3);
    library.downloadItem(1);
    // Three downloads were asked for and one was passed on: the link and the masked image are
    // ignored, in line with their canDownload value.
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloaded[0].at("url"), storedUrl("mp3"));
}

// The opening over the real controller: every request is the member's own, and the opening stops standing
// once the member, the session or the room changes.
class ConversationLibraryOpeningTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        // The room lists have to be ready before signing in, since the tests open rooms 1 and 3
        // without another refresh.
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})},
                                       {"private", Json::array({roomJson(3, "bob", {{"user_id", 8}})})}}));
        signIn();
        conversations::roomTools().controller = controller.get();
        conversations::roomTools().clock = &clock;
    }
    // The context outlives the test, so it is reset here; otherwise it would keep pointers to this
    // fixture's controller and clock after they are destroyed.
    void TearDown() override { conversations::roomTools() = conversations::RoomToolsContext{}; }
};

TEST_F(ConversationLibraryOpeningTest, RequestsCarryTheMemberAndTheLibraryEmptiesWhenTheRoomLeavesTheLists)
{
    ConversationLibraryOpening opening;
    // Room 99 is in neither list, so the opening refuses it. The same object can then be opened on
    // a room that is listed.
    EXPECT_FALSE(opening.open(QStringLiteral("public"), 99));
    ASSERT_TRUE(opening.open(QStringLiteral("private"), 3));
    // Set before the model receives the opening, because that step is what sends the page request.
    api->setDefault(QStringLiteral("conversation_media_library"),
                    Reply::of(Json{{"items", Json::array({Json{{"id", "f1"}, {"message_id", 5}, {"kind", "document"}}})},
                                   {"has_more", false}}));
    ConversationLibraryModel library;
    library.setOpening(&opening);
    settle();
    ASSERT_EQ(library.itemMaps().size(), 1u);
    EXPECT_TRUE(library.privateRoom());
    const auto call = std::find_if(api->calls().begin(), api->calls().end(),
                                   [](const auto& c) { return c.action == u"conversation_media_library"; });
    ASSERT_NE(call, api->calls().end());
    // 7 is the signed-in member, not the user_id 8 carried by the private room.
    EXPECT_EQ(call->fields.value("expected_user_id", Json()), 7);
    EXPECT_EQ(call->fields.value("room_id", Json()), 3);

    // The conversation leaves the member's rooms at the next refresh.
    api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})}, {"private", Json::array()}}));
    start(controller->refreshAll());
    // The opening stops being current as soon as the refreshed lists lack the room. The model
    // follows at its next half-second check, hence the 500 ms below.
    EXPECT_FALSE(opening.current());
    pass(500);
    EXPECT_TRUE(library.itemMaps().empty());
    EXPECT_EQ(library.error(), "Cette conversation n’est plus accessible.");
}

TEST_F(ConversationLibraryOpeningTest, AMessageOpensAroundItselfOrSaysItIsGone)
{
    ConversationLibraryOpening opening;
    ASSERT_TRUE(opening.open(QStringLiteral("public"), 1));
    QSignalSpy ready(&opening, &ConversationLibraryOpening::messageReady);
    QSignalSpy notices(&opening, &ConversationLibraryOpening::notice);
    // The wanted message comes second, after a neighbour, so it has to be picked by its id and not
    // by its place. Its attachment has no name, which brings the default label checked below.
    api->queue(QStringLiteral("messages"),
               Reply::of(Json{{"messages", Json::array({messageJson(40, "noah", "avant"),
                                                        messageJson(41, "noah", "le programme",
                                                                    {{"attachments", Json::array({Json{{"url", "uploads/chat/a.pdf"}}})}})})}}));
    start(opening.openMessage(41));
    // Searched from the end, so that the latest "messages" call is found even if an earlier one
    // was made.
    const auto call = std::find_if(api->calls().rbegin(), api->calls().rend(), [](const auto& c) { return c.action == u"messages"; });
    ASSERT_NE(call, api->calls().rend());
    EXPECT_EQ(call->fields.value("context_message_id", Json()), 41);
    EXPECT_EQ(call->fields.value("expected_user_id", Json()), 7);
    ASSERT_EQ(ready.count(), 1);
    const QVariantMap shown = ready.at(0).at(0).toMap();
    EXPECT_EQ(shown.value("title").toString(), "Message · Général");
    EXPECT_EQ(shown.value("body").toString(), "le programme");
    const QVariantMap file = shown.value("attachments").toList().value(0).toMap();
    EXPECT_EQ(file.value("name").toString(), "Document");
    EXPECT_TRUE(file.value("address").toString().endsWith("/uploads/chat/a.pdf"));

    // The request succeeds but holds only the neighbour, message 40. The absence of 41 from the
    // reply is what leads to the notice.
    api->queue(QStringLiteral("messages"), Reply::of(Json{{"messages", Json::array({messageJson(40, "noah", "avant")})}}));
    start(opening.openMessage(41));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), "Ce message n’est plus accessible.");
}

} // namespace
} // namespace qv::test
