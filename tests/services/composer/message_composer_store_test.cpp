// The composer's store on disk: the manifest it writes and reads back, its fallbacks after a crash or
// damage, its limits, and the one-time reading of the old drafts file.
#include "composer_fixture.h"

#include "core/fake_clock.h"
#include "core/json.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"

#include <QScopeGuard>

namespace qv::composer_test {
namespace {

// This id is used for outbox entries and the next one for media, so the two kinds are easy to tell
// apart in a failure.
const QString kUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kUuid2 = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString kLimit =
    QStringLiteral("Limite de brouillons ou d’envois locaux atteinte. Supprimez un élément avant de continuer.");

// Builds a manifest in the schema the store accepts. The parts are taken as given, so a test can
// pass contents that the store must refuse.
Json manifestWith(Json drafts, Json outbox, qint64 revision = 1)
{
    return Json{{"schema", 1}, {"revision", revision}, {"drafts", std::move(drafts)}, {"outbox", std::move(outbox)}};
}

// A complete entry that loads without complaint. Tests spoil or erase one field at a time, so a
// failure can be traced to that field. The default status is failed because an entry marked
// sending would make the load rewrite the file and raise the revision.
Json outboxItem(const QString& id, const char* status = "failed")
{
    return Json{{"client_message_id", toStd(id)},
                {"room_type", "public"},
                {"room_id", 4},
                {"room_name", "Général"},
                {"draft", {{"text", "Bonjour"}, {"media", Json::array()}}},
                {"status", status},
                {"created_at", "2026-03-02T09:30:00.000Z"}};
}

TEST_F(ComposerStoreTest, WritesTheManifestAndReadsItBack)
{
    auto store = openStore();
    const QvRoom general = room(4);
    const ComposerReply reply{12, QStringLiteral("bob"), QStringLiteral("Salut")};
    awaitTask(store->setText(general, QStringLiteral("Réponse"), true, reply));
    // Blank text leaves no draft but is still a commit: with the two changes around it, the
    // revision reaches 3.
    awaitTask(store->setText(room(5), QStringLiteral("  \n "), true, std::nullopt));
    const OutboxMessage queued = awaitTask(store->enqueue(room(7, QStringLiteral("private")), std::nullopt, QStringLiteral("Envoyé")));

    // White space alone is no draft; the keys come in their fixed order.
    const Json written = parseJson(manifest());
    EXPECT_EQ(written["schema"], 1);
    EXPECT_EQ(written["revision"], 3);
    ASSERT_EQ(written["drafts"].size(), 1u);
    // Compared as text and not as parsed values, so the order of the keys is checked as well.
    EXPECT_EQ(dumpJson(written["drafts"]["public:4"]),
              R"({"text":"Réponse","media":[],"reply":{"id":12,"author":"bob","body":"Salut"}})");
    const Json& entry = written["outbox"][0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items())
        keys.push_back(key);
    // There is no error key: an entry without an error leaves it out instead of writing a null.
    EXPECT_EQ(keys, (std::vector<std::string>{"client_message_id", "room_type", "room_id", "room_name", "draft",
                                               "status", "created_at"}));
    EXPECT_TRUE(isClientMessageId(queued.clientMessageId));
    EXPECT_EQ(entry["status"], "sending");
    // The time is in UTC with exactly three digits of milliseconds.
    EXPECT_TRUE(wholeMatch(wholeRegex(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z")),
                           toQString(entry["created_at"])));
    // The backup holds the same text once the commit is through.
    EXPECT_EQ(manifest(QStringLiteral("manifest.backup.json")), manifest());

    // A new store reads the same drafts; an entry found on disk is never in flight.
    auto reopened = openStore();
    // Rewritten at once so that the file no longer says "sending".
    EXPECT_EQ(reopened->revision(), 4);
    EXPECT_EQ(reopened->draftFor(general), store->draftFor(general));
    ASSERT_EQ(reopened->outbox().size(), 1u);
    // What was sending on disk comes back as failed with a reason, since the store cannot know
    // whether the message left. The user decides whether to send again.
    EXPECT_EQ(reopened->outbox()[0].status, OutboxStatus::failed);
    EXPECT_EQ(reopened->outbox()[0].error, QStringLiteral("Envoi interrompu. Réessayez lorsque vous êtes prêt."));
    EXPECT_EQ(parseJson(manifest())["outbox"][0]["status"], "failed");
}

// The contents of the query and fragment are dropped, but their marks stay in the hashed text,
// which ends in ?#. Addresses that differ only in x=1 or top therefore share a folder, while
// leaving out the marks would change the digest and lose sight of existing drafts. The folder name
// keeps the first 20 hexadecimal digits.
TEST_F(ComposerStoreTest, AccountFolderNamesTheServerWithoutQueryOrFragment)
{
    const QString folder = MessageComposerStore::accountFolderFor(QStringLiteral("/support"),
                                                                  QStringLiteral("https://chat.example/app/?x=1#top"), 42);
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash("https://chat.example/app/?#", QCryptographicHash::Sha256).toHex().left(20));
    EXPECT_EQ(folder, QStringLiteral("/support/message-composer-v1/") + digest + QStringLiteral("/account-42"));
}

// Starts exactly at both limits, 100 drafts and 50 entries, which must still load. One more of
// either is refused.
TEST_F(ComposerStoreTest, LimitsRefuseTheCommitAndTouchNothing)
{
    Json drafts = Json::object();
    for (int i = 1; i <= 100; ++i)
        drafts["public:" + std::to_string(i)] = {{"text", "x"}, {"media", Json::array()}};
    Json outbox = Json::array();
    // Each entry needs an id of its own, as a duplicate would make the load itself fail.
    for (int i = 0; i < 50; ++i)
        outbox.push_back(outboxItem(newClientMessageId()));
    writeManifest(QStringLiteral("manifest.json"), dumpJson(manifestWith(drafts, outbox)));
    auto store = openStore();
    const QByteArray before = manifest();
    // The list of files is compared too, so a refused commit may not leave a half-made manifest
    // beside the real one.
    const QStringList filesBefore = temp.entries(QStringLiteral("account"));

    EXPECT_EQ(errorOf([&] { awaitTask(store->setText(room(101), QStringLiteral("101e"), false, std::nullopt)); }), kLimit);
    EXPECT_EQ(errorOf([&] { awaitTask(store->enqueue(room(1), std::nullopt, QStringLiteral("51e"))); }), kLimit);
    EXPECT_EQ(store->drafts().size(), 100);
    EXPECT_EQ(store->outbox().size(), 50u);
    // Still the revision from the file: neither the load nor the refused changes counted as a
    // commit.
    EXPECT_EQ(store->revision(), 1);
    EXPECT_EQ(manifest(), before);
    EXPECT_EQ(temp.entries(QStringLiteral("account")), filesBefore);
    // Changing an existing draft stays possible.
    awaitTask(store->setText(room(100), QStringLiteral("modifié"), false, std::nullopt));
    EXPECT_EQ(store->draftFor(room(100)).text(), QStringLiteral("modifié"));
}

// One starting state of the account folder and what loading it should give: an error, or the
// revision that tells which file was used.
struct LoadCase
{
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::map<QString, QByteArray> files;
    QString error;             // empty: the load succeeds
    qint64 revision = 0;       // of the file used
};

class ComposerStoreLoad : public ComposerStoreTest, public ::testing::WithParamInterface<LoadCase>
{
};

// An empty manifest whose revision serves as its mark, so that a test can tell which of several
// files was read.
QByteArray at(qint64 revision)
{
    return dumpJson(manifestWith(Json::object(), Json::array(), revision));
}

TEST_P(ComposerStoreLoad, PicksTheFirstGoodManifestOrFails)
{
    const LoadCase& c = GetParam();
    for (const auto& [name, bytes] : c.files)
        writeManifest(name, bytes);
    // Taken before the load, so that a failed load can be shown to leave the files as they were.
    const QStringList before = temp.entries(QStringLiteral("account"));
    auto store = std::make_shared<MessageComposerStore>(account());
    const QString error = errorOf([&] { awaitTask(store->load()); });
    EXPECT_EQ(error, c.error);
    if (c.error.isEmpty()) {
        EXPECT_EQ(store->revision(), c.revision);
    } else {
        EXPECT_FALSE(store->isLoaded());
        QStringList after = temp.entries(QStringLiteral("account"));
        // The load may create the media folder before it fails, so that folder is left out of the
        // comparison.
        after.removeAll(QStringLiteral("media"));
        EXPECT_EQ(after, before);
    }
}

// The order is manifest, backup, then next. A file that is too big, unreadable or of another
// schema is passed over, as in wrongSchema, where the backup's revision 3 is used. A readable
// manifest of the right schema with a bad entry stops the load instead, even beside a good backup,
// as in badDraftKeyNoFallback. The oversized file is valid JSON padded with spaces to 4,194,305
// bytes, one over 4 MiB, so its size alone rules it out. With no file at all the store starts
// empty at revision 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposerStoreLoad,
    ::testing::Values(
        LoadCase{"nothing", {}, {}, 0},
        LoadCase{"oversized", {{"manifest.json", at(9) + QByteArray(4'194'305 - at(9).size(), ' ')},
                               {"manifest.backup.json", at(4)}}, {}, 4},
        LoadCase{"backupBeatsNext", {{"manifest.backup.json", at(4)}, {"manifest.next.json", at(5)}}, {}, 4},
        LoadCase{"nextAsLastResort", {{"manifest.json", "{"}, {"manifest.next.json", at(6)}}, {}, 6},
        LoadCase{"wrongSchema", {{"manifest.json", R"({"schema":2,"drafts":{},"outbox":[]})"},
                                 {"manifest.backup.json", at(3)}}, {}, 3},
        LoadCase{"allDamaged", {{"manifest.json", "\xff\xfe"}, {"manifest.backup.json", "[]"}},
                 QStringLiteral("Les brouillons locaux sont endommagés. Aucun fichier n’a été supprimé.")},
        LoadCase{"badDraftKeyNoFallback",
                 {{"manifest.json", dumpJson(manifestWith({{"room:4", {{"text", ""}, {"media", Json::array()}}}},
                                                          Json::array()))},
                  {"manifest.backup.json", at(3)}},
                 QStringLiteral("Brouillon local invalide.")},
        LoadCase{"duplicateId",
                 {{"manifest.json", dumpJson(manifestWith(Json::object(), {outboxItem(kUuid), outboxItem(kUuid)}))}},
                 QStringLiteral("Identifiant d’envoi local dupliqué.")},
        LoadCase{"badOutboxRoom",
                 {{"manifest.json", dumpJson(manifestWith(Json::object(), {[] {
                                                             Json item = outboxItem(kUuid);
                                                             // Zero is not a valid room number; the rest of the
                                                             // entry stays good.
                                                             item["room_id"] = 0;
                                                             return item;
                                                         }()}))}},
                 QStringLiteral("Envoi local invalide.")}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A valid media item whose path has the form the store gives its copies: 32 characters and an
// extension that fits the kind. Fields in extra replace those of the same name or are added.
Json mediaItem(const char* kind, Json extra = Json::object())
{
    Json item = {{"id", toStd(kUuid2)}, {"kind", kind}, {"name", "a"},
                 {"path", std::string("media/") + std::string(32, 'a') + (std::string(kind) == "image" ? ".png" : ".pdf")},
                 {"size", 3}};
    for (const auto& [key, value] : extra.items())
        item[key] = value;
    return item;
}

TEST(ComposerDraftReading, ReadsLenientlyWhereAllowedAndRefusesTheRest)
{
    // Returns the message of the refusal, or an empty string when the draft is accepted.
    const auto error = [](const Json& draft) {
        try {
            decodeComposerDraft(draft);
        } catch (const MessageStoreException& failure) {
            return failure.message();
        }
        return QString();
    };
    const QString masking = QStringLiteral("Le masquage de la pièce jointe locale est invalide.");
    // Only images can be masked, so true on a document is refused. On an image the value must be a
    // real boolean: the text "yes" is not read as true.
    EXPECT_EQ(error({{"text", "a"}, {"media", {mediaItem("attachment", {{"spoiler", true}})}}}), masking);
    EXPECT_EQ(error({{"text", "a"}, {"media", {mediaItem("image", {{"spoiler", "yes"}})}}}), masking);
    // One byte over 8 MiB (8,388,608), the limit for an image.
    EXPECT_EQ(error({{"text", "a"}, {"media", {mediaItem("image", {{"size", 8'388'609}})}}}),
              QStringLiteral("Pièce jointe locale trop volumineuse."));
    // The path must have the exact form of a store name, so one that climbs out of the media
    // folder is refused.
    EXPECT_EQ(error({{"text", "a"}, {"media", {mediaItem("image", {{"path", "media/../x.png"}})}}}),
              QStringLiteral("Pièce jointe locale invalide."));
    // The fifth image breaks the limit of four, which holds for drafts read from disk as well as
    // for files being added.
    EXPECT_EQ(error({{"text", "a"}, {"media", Json::array({mediaItem("image"), mediaItem("image"), mediaItem("image"),
                                                           mediaItem("image"), mediaItem("image")})}}),
              QStringLiteral("Maximum quatre images et cinq documents par message."));
    EXPECT_EQ(error({{"text", 3}, {"media", Json::array()}}), QStringLiteral("Brouillon local invalide."));

    // One draft with four faults that are repaired and not refused: the text is cut to 2000, the
    // overlong upload path is dropped so the file counts as not uploaded, the numeric name gets a
    // placeholder, and the reply with id 0 is left out. Losing these costs little, whereas
    // refusing would lose the whole draft.
    const ComposerDraft lenient = decodeComposerDraft(
        {{"text", std::string(2500, 'a')},
         {"media", {mediaItem("image", {{"uploaded_path", std::string(2049, 'u')}}), mediaItem("attachment", {{"name", 7}})}},
         {"reply", {{"id", 0}, {"author", "bob"}}}});
    EXPECT_EQ(lenient.text().size(), 2000);
    EXPECT_FALSE(lenient.media()[0].spoiler);
    EXPECT_FALSE(lenient.media()[0].uploadedPath);
    EXPECT_EQ(lenient.media()[1].name, QStringLiteral("Fichier"));
    EXPECT_FALSE(lenient.reply());
    // Exactly 2000 characters pass uncut, which fixes the limit from the other side.
    const ComposerDraft whole = decodeComposerDraft({{"text", std::string(2000, 'b')}, {"media", Json::array()}});
    EXPECT_EQ(whole.text().size(), 2000);
}

// The names put in place of missing ones are shown: they are in the interface language of the reading.
TEST_F(ComposerStoreTest, NamesGivenToUnnamedItemsAreInTheInterfaceLanguage)
{
    FakeClock clock;
    // A folder apart from the fixture's, so that what the language object stores does not mix with
    // the account's files. It is declared before the language object, whose lambda refers to it,
    // and so outlives it.
    test::TempAppFolder languageFolder;
    AppLanguage language{[&languageFolder]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // The instance is global and the language object is local. The guard is declared last, so it
    // runs first on leaving and clears the pointer before the object dies, even when a check ends
    // the test early.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"en", "Conversation", "File"}, {"de", "Unterhaltung", "Datei"}, {"fr", "Discussion", "Fichier"}};
    for (const auto& [code, roomName, fileName] : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        Json item = outboxItem(kUuid);
        item.erase("room_name");
        // The placeholder is chosen when the file is read, so each language needs a fresh load of
        // an entry without a room name.
        writeManifest(QStringLiteral("manifest.json"), dumpJson(manifestWith(Json::object(), {item})));
        EXPECT_EQ(openStore()->outbox().at(0).roomName, QString::fromUtf8(roomName)) << code;
        // No store is involved here: the decoder finds the language through the global instance.
        const ComposerDraft draft =
            decodeComposerDraft({{"text", "a"}, {"media", {mediaItem("attachment", {{"name", 7}})}}});
        EXPECT_EQ(draft.media()[0].name, QString::fromUtf8(fileName)) << code;
    }
}

// A bad date does not cost the user the entry. The load puts the current time in its place and
// cuts an error of 500 characters to 400, the same length setStatus keeps.
TEST_F(ComposerStoreTest, UnreadableCreationTimeReadsAsTheTimeOfLoading)
{
    Json item = outboxItem(kUuid);
    item["created_at"] = "hier";
    item["error"] = std::string(500, 'e');
    writeManifest(QStringLiteral("manifest.json"), dumpJson(manifestWith(Json::object(), {item})));
    const QDateTime before = QDateTime::currentDateTime();
    auto store = openStore();
    const OutboxMessage entry = store->outbox().at(0);
    // One second of slack, so that a time stored with less precision than the clock does not fail
    // the check.
    EXPECT_GE(entry.createdAt, before.addSecs(-1));
    EXPECT_EQ(entry.error->size(), 400);
}

// The manifest cannot be parsed, so the load takes the backup at revision 7. The next commit
// continues from there and moves the damaged bytes to a file of their own, where they can still be
// looked at.
TEST_F(ComposerStoreTest, ACommitAfterDamageKeepsTheBackupAndSetsTheDamagedFileAside)
{
    writeManifest(QStringLiteral("manifest.json"), "{damaged");
    writeManifest(QStringLiteral("manifest.backup.json"),
                  dumpJson(manifestWith({{"public:4", {{"text", "gardé"}, {"media", Json::array()}}}}, Json::array(), 7)));
    auto store = openStore();
    EXPECT_EQ(store->draftFor(room(4)).text(), QStringLiteral("gardé"));
    awaitTask(store->setText(room(5), QStringLiteral("nouveau"), false, std::nullopt));
    EXPECT_EQ(manifest(QStringLiteral("manifest.damaged.json")), QByteArray("{damaged"));
    const Json current = parseJson(manifest());
    // 7 + 1 = 8: the count goes on from the backup and does not start again.
    EXPECT_EQ(current["revision"], 8);
    // The draft of room 4 saved from the backup and the new one of room 5.
    EXPECT_EQ(current["drafts"].size(), 2u);
}

TEST_F(ComposerStoreTest, LegacyDraftsAreTakenOnceAndCappedAtAHundred)
{
    Json legacy = Json::object();
    legacy["private:9"] = 5; // not text: passed over, yet it counts among the first hundred
    // Not a room key, so it gives no draft, but like the number above it takes one of the hundred
    // places. That leaves 98 for the rooms, public:1 to public:98.
    legacy["nope"] = "ignored";
    for (int i = 1; i <= 120; ++i)
        legacy["public:" + std::to_string(i)] = "brouillon " + std::to_string(i);
    // The old file lies directly in the support folder and is found by account number alone,
    // without the server.
    temp.write(QStringLiteral("message-drafts-42.json"), dumpJson(legacy));
    auto store = awaitTask(MessageComposerStore::open(temp.path(), QStringLiteral("https://chat.example"), 42));
    EXPECT_EQ(store->drafts().size(), 98);
    EXPECT_EQ(store->draftFor(room(98)).text(), QStringLiteral("brouillon 98"));
    // The whole import is a single commit, however many drafts it brings.
    EXPECT_EQ(store->revision(), 1);

    // Once a manifest exists the old file is not read again, even when the drafts are gone.
    awaitTask(store->setText(room(1), QString(), false, std::nullopt));
    auto again = awaitTask(MessageComposerStore::open(temp.path(), QStringLiteral("https://chat.example"), 42));
    EXPECT_EQ(again->drafts().size(), 97);
    EXPECT_TRUE(temp.exists(QStringLiteral("message-drafts-42.json")));

    // The cap again without spoiled entries: 120 good drafts give exactly 100. Another account
    // number is used, as account 42 already has a manifest.
    Json valid = Json::object();
    for (int i = 1; i <= 120; ++i)
        valid["private:" + std::to_string(i)] = "salut";
    temp.write(QStringLiteral("message-drafts-44.json"), dumpJson(valid));
    EXPECT_EQ(awaitTask(MessageComposerStore::open(temp.path(), QStringLiteral("https://chat.example"), 44))->drafts().size(), 100);

    // A file over 1 MiB is ignored.
    temp.write(QStringLiteral("message-drafts-43.json"),
               dumpJson(Json{{"public:1", std::string(1'048'577, 'x')}}));
    // The oversized file is no error: the store opens as usual, only without drafts.
    auto big = awaitTask(MessageComposerStore::open(temp.path(), QStringLiteral("https://chat.example"), 43));
    EXPECT_TRUE(big->drafts().empty());
    // Account numbers start at 1, so zero is refused by open itself.
    EXPECT_EQ(errorOf([&] { awaitTask(MessageComposerStore::open(temp.path(), QStringLiteral("https://chat.example"), 0)); }),
              QStringLiteral("Compte local invalide."));
}

} // namespace
} // namespace qv::composer_test
