/*
 * Checks the release notes parser and the service around it. The parser tests start from one valid
 * document and alter it, covering the limits and the single error for refused text. The service
 * tests follow a document from load() through shouldPresent() to acknowledge(), which leaves a
 * marker file named after an identity hashed from server, platform, version and document. Services
 * built on the same folder stand for successive runs, and a fake clock triggers the time limits.
 */
#include "core/atomic_file.h"
#include "core/fake_clock.h"
#include "core/json.h"
#include "models/model_errors.h"
#include "services/preferences/preference_file.h"
#include "services/release_notes/release_notes_service.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QCryptographicHash>
#include <gmock/gmock.h>

#include <functional>

using qv::Json;

namespace {

// The baseline that must stay acceptable: were it invalid, the refusal cases would pass for the
// wrong reason. It is built anew on each call, so callers may alter their copy.
Json validDocument()
{
    Json item = Json::object();
    item["title"] = "Connexion";
    item["description"] = "Connectez-vous.";
    Json document = Json::object();
    document["schemaVersion"] = 1;
    document["detailsPath"] = "notes-de-version.html";
    document["id"] = "quorvane-1.0.99";
    document["title"] = "Quorvane 1.0.99";
    document["summary"] = "Les fondations.";
    document["items"] = Json::array({item});
    return document;
}

QString textOf(const Json& document)
{
    return QString::fromUtf8(qv::dumpJson(document));
}

std::string repeated(char c, int n)
{
    return std::string(static_cast<std::size_t>(n), c);
}

// One alteration of the valid document and whether the result must still parse. The function edits
// the document in place.
struct ParseCase
{
    const char* name;
    std::function<void(Json&)> change;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, AcceptsOnlyDocumentsThatFollowTheFormat)
{
    Json document = validDocument();
    GetParam().change(document);
    const QString text = textOf(document);
    if (GetParam().accepted) {
        EXPECT_NO_THROW(ReleaseNotesContent::parse(text));
    } else {
        try {
            ReleaseNotesContent::parse(text);
            // Reached only if parse did not throw. It is recorded by hand because the handler also
            // has to compare the message, which is the same for every kind of defect.
            ADD_FAILURE() << "accepted";
        } catch (const QvFormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Notes invalides"));
        }
    }
}

// Repeats the valid item, so the count is the one thing that can make the list unacceptable.
Json items(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(validDocument()["items"][0]);
    return list;
}

// Limits are tested in pairs, the last accepted size and the first refused one, such as 12 and 13
// items or an id of 120 and 121. Length is measured before trimming: two blanks, 158 letters and
// one blank make 161, which is refused although the trimmed title would fit in 160. Texts with a
// NUL are built with an explicit length, because a plain literal would end at the NUL.
const ParseCase parseCases[] = {
    {"Valid", [](Json&) {}, true},
    {"OtherKeysIgnored", [](Json& d) { d["extra"] = Json::array({1, 2}); }, true},
    {"SchemaVersionWrittenAsFloat", [](Json& d) { d["schemaVersion"] = 1.0; }, true},
    {"SchemaVersionTwo", [](Json& d) { d["schemaVersion"] = 2; }, false},
    {"SchemaVersionText", [](Json& d) { d["schemaVersion"] = "1"; }, false},
    {"SchemaVersionMissing", [](Json& d) { d.erase("schemaVersion"); }, false},
    {"OtherDetailsPath", [](Json& d) { d["detailsPath"] = "notes.html"; }, false},
    {"DetailsPathWithSlash", [](Json& d) { d["detailsPath"] = "/notes-de-version.html"; }, false},
    {"TwelveItems", [](Json& d) { d["items"] = items(12); }, true},
    {"ThirteenItems", [](Json& d) { d["items"] = items(13); }, false},
    {"EmptyItems", [](Json& d) { d["items"] = Json::array(); }, false},
    {"ItemsNotAList", [](Json& d) { d["items"] = Json::object(); }, false},
    {"ItemNotAnObject", [](Json& d) { d["items"][0] = "Connexion"; }, false},
    {"IdBeginningWithDash", [](Json& d) { d["id"] = "-quorvane"; }, false},
    {"IdWithBlankInside", [](Json& d) { d["id"] = "quorvane 1"; }, false},
    {"IdOf120", [](Json& d) { d["id"] = repeated('a', 120); }, true},
    {"IdOf121", [](Json& d) { d["id"] = repeated('a', 121); }, false},
    {"IdNotText", [](Json& d) { d["id"] = 7; }, false},
    {"TitleOf160", [](Json& d) { d["title"] = repeated('t', 160); }, true},
    {"TitleOf161", [](Json& d) { d["title"] = repeated('t', 161); }, false},
    {"TitleOf158WithThreeBlanks", [](Json& d) { d["title"] = "  " + repeated('t', 158) + " "; }, false},
    {"BlankTitle", [](Json& d) { d["title"] = " \t "; }, false},
    {"TitleWithNul", [](Json& d) { d["title"] = std::string("a\0b", 3); }, false},
    {"SummaryOf1001", [](Json& d) { d["summary"] = repeated('s', 1001); }, false},
    {"ItemTitleOf161", [](Json& d) { d["items"][0]["title"] = repeated('t', 161); }, false},
    {"ItemDescriptionOf2000", [](Json& d) { d["items"][0]["description"] = repeated('d', 2000); }, true},
    {"ItemDescriptionOf2001", [](Json& d) { d["items"][0]["description"] = repeated('d', 2001); }, false},
    {"ItemDescriptionWithNul", [](Json& d) { d["items"][0]["description"] = std::string("a\0", 2); }, false},
    {"ItemDescriptionMissing", [](Json& d) { d["items"][0].erase("description"); }, false},
};

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(ReleaseNotes, ParseTable, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ReleaseNotesParse, StoresTrimmedTextsAndKeepsItemOrder)
{
    Json document = validDocument();
    const std::string title = repeated('t', 158);
    document["id"] = " quorvane-1.0.99\n";
    // One blank on each side brings 158 letters to exactly the limit of 160, so the title is
    // accepted and then stored without the blanks.
    document["title"] = " " + title + " "; // 160 as written
    document["items"] = items(2);
    // Altering the second item alone makes the order visible, as both start out identical.
    document["items"][1]["title"] = "  Deuxième  ";
    const ReleaseNotesContent content = ReleaseNotesContent::parse(textOf(document));
    EXPECT_EQ(content.id, QStringLiteral("quorvane-1.0.99"));
    EXPECT_EQ(content.title, QString::fromStdString(title));
    ASSERT_EQ(content.items.size(), 2);
    EXPECT_EQ(content.items[0].title, QStringLiteral("Connexion"));
    EXPECT_EQ(content.items[1].title, QStringLiteral("Deuxième"));
}

TEST(ReleaseNotesParse, WholeDocumentIsCappedAt32768Characters)
{
    const QString text = textOf(validDocument());
    // Blanks after the closing brace are valid JSON, so the padded text differs from the valid one
    // in length alone, and one more blank is what tips it over.
    const QString atCap = text + QString(32768 - text.size(), u' ');
    EXPECT_NO_THROW(ReleaseNotesContent::parse(atCap));
    EXPECT_THROW(ReleaseNotesContent::parse(atCap + u' '), QvFormatError);
    EXPECT_THROW(ReleaseNotesContent::parse(QStringLiteral("[]")), QvFormatError);
    EXPECT_THROW(ReleaseNotesContent::parse(QStringLiteral("{\"schemaVersion\": 1,")), QvFormatError);
}

// Parses the document that the application itself carries, so an edit that breaks the format or
// changes its id without this test is noticed here.
TEST(ReleaseNotesParse, TheShippedDocumentIsValid)
{
    const ReleaseNotesContent content = ReleaseNotesContent::parse(awaitTask(ReleaseNotesService::readBuiltInDocument()));
    EXPECT_EQ(content.id, QStringLiteral("quorvane-1.0.99"));
    EXPECT_FALSE(content.items.isEmpty());
}

// ---------------------------------------------------------------------------------------------------------

const QUrl kBase(QStringLiteral("https://quorvane.example/"));

// A folder lookup that never answers.
class SilentFolder final : public qv::prefs::AppSupportFolder {
public:
    QCoro::Task<QString> path() override
    {
        // Nothing else holds this future, so it cannot be completed and the caller has to stop
        // waiting by itself.
        const qv::SharedFuture<QString> never;
        co_return co_await never;
    }
};

// Provides services that share one folder, clock and load counter, so a second makeService()
// behaves like a later run of the application.
class ReleaseNotesServiceTest : public testing::Test {
protected:
    std::unique_ptr<ReleaseNotesService> makeService(QUrl base = kBase,
                                                     QString version = QStringLiteral("1.0.99"))
    {
        ReleaseNotesService::Dependencies dependencies;
        // Counts its calls and returns a copy of documentText, which a test can replace before
        // loading.
        dependencies.loader = [this]() -> QCoro::Task<QString> {
            ++loads;
            co_return QString(documentText);
        };
        dependencies.folder = &folder;
        dependencies.clock = &clock;
        dependencies.processId = 4242;
        dependencies.installedVersion = std::move(version);
        return std::make_unique<ReleaseNotesService>(std::move(base), std::move(dependencies));
    }
    // Relative to the support folder, in the form that the app helper's read and write take.
    QString markerPath(const ReleaseNotesService& service) const
    {
        return QStringLiteral("release-notes/") + service.identity(document) + QStringLiteral(".json");
    }

    // The order of the members matters: folder is built from app, and document is parsed from
    // documentText.
    qv::test::TempAppFolder app;
    qv::prefs::FixedFolder folder{app.path()};
    qv::FakeClock clock;
    QString documentText = textOf(validDocument());
    ReleaseNotesContent document = ReleaseNotesContent::parse(documentText);
    int loads = 0;
};

TEST_F(ReleaseNotesServiceTest, LoadIsDoneOnceAndSharedByEveryCaller)
{
    auto service = makeService();
    // Both calls are made before either is awaited, so the second has to join the load in progress
    // and not start its own.
    QCoro::Task<std::optional<ReleaseNotesContent>> first = service->load();
    QCoro::Task<std::optional<ReleaseNotesContent>> second = service->load();
    EXPECT_EQ(awaitTask(std::move(first)), document);
    EXPECT_EQ(awaitTask(std::move(second)), document);
    EXPECT_EQ(awaitTask(service->load()), document);
    EXPECT_EQ(loads, 1);
}

TEST_F(ReleaseNotesServiceTest, LoadGivesNoneForAnInvalidMissingOrSlowDocument)
{
    documentText = QStringLiteral("{}");
    EXPECT_EQ(awaitTask(makeService()->load()), std::nullopt);

    ReleaseNotesService::Dependencies failing;
    // The co_return after the throw is not reached, but it is needed: it makes the lambda a
    // coroutine, so the error arrives through the task and not from the call.
    failing.loader = []() -> QCoro::Task<QString> { throw qv::FileError(QStringLiteral("whats-new.json"), QStringLiteral("missing")); co_return QString(); };
    failing.clock = &clock;
    // The temporary service lives to the end of the full expression, by which time awaitTask has
    // finished with it.
    EXPECT_EQ(awaitTask(ReleaseNotesService(QUrl(QStringLiteral("https://quorvane.example/")), std::move(failing)).load()),
              std::nullopt);

    ReleaseNotesService::Dependencies slow;
    slow.loader = [this]() -> QCoro::Task<QString> {
        co_await clock.sleep(5000);
        co_return textOf(validDocument());
    };
    slow.clock = &clock;
    ReleaseNotesService service(QUrl(QStringLiteral("https://quorvane.example/")), std::move(slow));
    // The outer optional tells whether load() has finished, the inner one whether it gave any
    // notes. A single optional could not tell a pending load from one that gave up.
    std::optional<std::optional<ReleaseNotesContent>> outcome;
    // The lambda outlives its coroutine: a coroutine lambda keeps its captures in the lambda object.
    auto loadNotes = [&]() -> QCoro::Task<void> { outcome = co_await service.load(); };
    QCoro::Task<void> waiting = loadNotes();
    // The loader needs 5000 ms and the service waits 3000, so the load is pending at 2999 and
    // gives none one millisecond later.
    clock.advance(2999);
    EXPECT_FALSE(outcome.has_value());
    clock.advance(1);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, std::nullopt);
    clock.advance(5000); // the late text is dropped
    // The outcome of the first load is kept, so the text that arrived after the limit does not
    // turn it into a success.
    EXPECT_EQ(awaitTask(service.load()), std::nullopt);
}

TEST_F(ReleaseNotesServiceTest, AcknowledgedDocumentIsNotPresentedAgainInThisOrALaterRun)
{
    auto service = makeService();
    EXPECT_TRUE(awaitTask(service->shouldPresent(document)));
    awaitTask(service->acknowledge(document));
    EXPECT_FALSE(awaitTask(service->shouldPresent(document)));

    const QString identity = service->identity(document);
    EXPECT_EQ(app.read(markerPath(*service)),
              QByteArray(R"({"schemaVersion":1,"acknowledged":")") + identity.toLatin1() + "\"}");
    // The marker is the sole entry, so no intermediate file is left beside it.
    EXPECT_EQ(app.entries(QStringLiteral("release-notes")), QStringList{identity + QStringLiteral(".json")});

    EXPECT_FALSE(awaitTask(makeService()->shouldPresent(document)));
    // Another version or another server has its own marker.
    EXPECT_TRUE(awaitTask(makeService(kBase, QStringLiteral("1.0.100"))->shouldPresent(document)));
    EXPECT_TRUE(awaitTask(makeService(QUrl(QStringLiteral("https://autre.example/")))->shouldPresent(document)));
}

TEST_F(ReleaseNotesServiceTest, OnlyASmallMatchingMarkerCounts)
{
    // Used just for the identity and the marker path; it must not acknowledge anything, or its own
    // memory of that could hide what the file says.
    auto probe = makeService();
    const QString identity = probe->identity(document);
    const QByteArray valid = R"({"schemaVersion":1,"acknowledged":")" + identity.toLatin1() + "\"}";
    // A marker counts if it has schema 1, the identity of this document and at most 1024 bytes.
    // The foreign identity is 64 characters long like a real SHA-256 in hexadecimal, so it fails
    // on its value and not on its length.
    const struct {
        const char* name;
        QByteArray marker;
        bool presented;
    } cases[] = {
        {"valid", valid, false},
        {"1024 bytes", valid + QByteArray(1024 - valid.size(), ' '), false},
        {"1025 bytes", valid + QByteArray(1025 - valid.size(), ' '), true},
        {"other identity", R"({"schemaVersion":1,"acknowledged":")" + QByteArray(64, 'a') + "\"}", true},
        {"schema 2", R"({"schemaVersion":2,"acknowledged":")" + identity.toLatin1() + "\"}", true},
        {"not JSON", "acknowledged", true},
        {"a list", "[1]", true},
    };
    for (const auto& c : cases) {
        app.write(markerPath(*probe), c.marker);
        // A new service per case makes the answer depend on the marker on disk.
        EXPECT_EQ(awaitTask(makeService()->shouldPresent(document)), c.presented) << c.name;
    }
}

TEST_F(ReleaseNotesServiceTest, AcknowledgeHoldsForThisRunWhenTheMarkerCannotBeWritten)
{
    // A regular file takes the name of the marker directory, so the directory cannot be created.
    // acknowledge() must still complete without an error.
    app.write(QStringLiteral("release-notes"), "a file where the folder should be");
    auto service = makeService();
    awaitTask(service->acknowledge(document));
    // The same service remembers the acknowledgement in memory, which is why it answers
    // differently from the new one below.
    EXPECT_FALSE(awaitTask(service->shouldPresent(document)));
    EXPECT_TRUE(awaitTask(makeService()->shouldPresent(document))); // a later run shows them again
}

TEST_F(ReleaseNotesServiceTest, SilentSupportFolderIsGivenUpAfterThreeSeconds)
{
    SilentFolder silent;
    ReleaseNotesService::Dependencies dependencies;
    // No loader is given, since the document is passed in directly and load() is not called.
    dependencies.folder = &silent;
    dependencies.clock = &clock;
    ReleaseNotesService service(QUrl(QStringLiteral("https://quorvane.example/")), std::move(dependencies));

    std::optional<bool> presented;
    auto ask = [&]() -> QCoro::Task<void> { presented = co_await service.shouldPresent(document); };
    QCoro::Task<void> asking = ask();
    clock.advance(2999);
    EXPECT_FALSE(presented.has_value());
    clock.advance(1);
    // When the markers cannot be consulted, the notes are shown: repeating them is preferred to
    // leaving them out.
    EXPECT_EQ(presented, true);

    bool acknowledged = false;
    auto acknowledgeNotes = [&]() -> QCoro::Task<void> {
        co_await service.acknowledge(document);
        acknowledged = true;
    };
    QCoro::Task<void> writing = acknowledgeNotes();
    // Acknowledging has a wait of its own, counted from its call, so the clock has to move by
    // another 3000 ms.
    clock.advance(3000);
    EXPECT_TRUE(acknowledged);
    // The clock no longer moves here, so the answer has to come from memory; a new folder lookup
    // would not end.
    EXPECT_FALSE(awaitTask(service.shouldPresent(document)));
}

TEST_F(ReleaseNotesServiceTest, IdentityNamesServerVersionAndDocument)
{
    // The identity is the SHA-256 of this JSON list of origin, path, platform and version,
    // followed by a newline and the document id. Changing the format would orphan existing markers
    // and show acknowledged notes again.
    const QByteArray seed = R"(["https://quorvane.example","/api/","windows","1.0.99"])";
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(seed + "\nquorvane-1.0.99", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(makeService(QUrl(QStringLiteral("https://quorvane.example/api/")))->identity(document), expected);
    // The default port is not part of the origin.
    EXPECT_EQ(makeService(QUrl(QStringLiteral("https://quorvane.example:443/api/")))->identity(document), expected);

    const QString base = makeService()->identity(document);
    // Each entry differs from the base in one respect or more: the path, the port, the whole
    // server or the installed version. Any of them must lead to a separate marker.
    const QString others[] = {
        makeService(QUrl(QStringLiteral("https://quorvane.example/api/")))->identity(document),
        makeService(QUrl(QStringLiteral("https://quorvane.example:8443/")))->identity(document),
        makeService(QUrl(QStringLiteral("http://127.0.0.1:8080/")))->identity(document),
        makeService(kBase, QStringLiteral("1.0.100"))->identity(document),
    };
    for (const QString& other : others)
        EXPECT_NE(other, base);
    // Copies the document and changes the id alone, as the other texts do not enter the hash.
    ReleaseNotesContent renamed = document;
    renamed.id = QStringLiteral("quorvane-1.0.99b");
    EXPECT_NE(makeService()->identity(renamed), base);
}

TEST_F(ReleaseNotesServiceTest, DetailsPageIsOnTheServersOrigin)
{
    // The page sits at the root of the server, so a base path such as /api/v1/ is dropped while
    // scheme, host and port are kept. An empty base or a file URL has no web origin and gives an
    // empty address.
    const struct {
        const char* base;
        const char* details;
    } cases[] = {
        {"https://quorvane.example/api/v1/", "https://quorvane.example/notes-de-version.html"},
        {"https://quorvane.example:8443/", "https://quorvane.example:8443/notes-de-version.html"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/notes-de-version.html"},
        {"", ""},
        {"file:///srv/quorvane/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeService(QUrl(QString::fromUtf8(c.base)))->detailsUri().toString(), QString::fromUtf8(c.details))
            << c.base;
}

} // namespace
