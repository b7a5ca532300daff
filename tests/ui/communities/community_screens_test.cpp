// The community screens over a made-up application: which tags show a badge, the server tag editor and the
// member's tag choice (what they send, the account guard, the icon checks), and the opening of a tag.
#include "ui/communities/advertising_models.h"
#include "ui/communities/community_access.h"
#include "ui/communities/feature_editor_model.h"
#include "ui/communities/server_profile_tag.h"
#include "ui/communities/server_tag_badge.h"

#include "core/fake_clock.h"
#include "core/time_limit.h"
#include "services/media/media_engine_gst.h"
#include "l10n/app_language.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace qv::communities {
namespace {

// The application the screens see: who is signed in, what was sent, what the server answers.
struct TagWorld
{
    // Id 7 returns as "expected_user_id" in the requests the tests compare; an empty value stands
    // for nobody signed in.
    std::optional<qint64> member = 7;
    // Kept apart from the member id, so a test can change the session while the same member stays
    // signed in.
    qint64 generation = 1;
    // Action names with their fields, in the order the calls came. A refused request is in here
    // too, because it is recorded before the refusal is thrown.
    std::vector<std::pair<QString, Json>> sent;
    // Keyed by action name. An action without an entry succeeds with an empty object, so a test
    // prepares only the replies whose content it needs.
    std::map<QString, Json> replies;
    // Keyed by action name and looked at before `replies`: an action with an entry here fails with
    // status 422 and this text.
    std::map<QString, QString> refusals;
    // Runs while an action is on its way (an account change, say).
    std::function<void()> during;
    // What the file picker hands back: an empty vector for a cancelled dialog, an empty entry for
    // a picked file that has no local path.
    std::vector<std::optional<QString>> picked;
    std::vector<QString> uploaded;
    int refreshes = 0;
    std::vector<qint64> selected;
    // Filled by `watch`, which ignores the owner object it is given. Entries therefore stay for
    // the life of the world, and changeAccount() belongs where the models that registered still
    // exist.
    std::vector<std::function<void()>> listeners;

    // Each test gets its functions from here and may replace some of them before it builds the
    // model. Most of them hold `this`, so the world has to be declared before the model and must
    // not move while the model is in use.
    CommunityAccess access()
    {
        CommunityAccess a;
        a.memberId = [this] { return member; };
        a.sessionGeneration = [this] { return generation; };
        // The order inside matters: record, then run `during`, then refuse or answer. A hook thus
        // acts at the moment when the request is out and its result not yet known. The parameters
        // are taken by value so that the coroutine owns them.
        a.action = [this](QString name, Json fields) -> QCoro::Task<Json> {
            sent.emplace_back(name, fields);
            if (during)
                during();
            // Thrown inside a coroutine, so the exception is kept in the task and reaches the
            // model where it awaits the call.
            if (refusals.count(name))
                throw QvApiException(refusals[name], 422);
            co_return replies.count(name) ? replies[name] : Json::object();
        };
        a.uploadMedia = [this](QString path, bool, qint64) -> QCoro::Task<QString> {
            uploaded.push_back(path);
            // The folder, the 48 lowercase hex digits and the extension follow the form of a
            // stored tag icon; a fixed answer lets tests tell an uploaded icon from none by the
            // path alone.
            co_return QStringLiteral("uploads/server-tags/") + QString(48, QLatin1Char('a')) + QStringLiteral(".png");
        };
        a.refreshAll = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        a.selectServer = [this](qint64 id) -> QCoro::Task<void> {
            selected.push_back(id);
            co_return;
        };
        // The list of name filters is ignored: whatever the test put in `picked` comes back, so
        // the checks on count and size are left to the model.
        a.pickFiles = [this](QStringList) -> QCoro::Task<std::vector<std::optional<QString>>> { co_return picked; };
        a.mediaAddress = [](QString path) { return QStringLiteral("http://127.0.0.1/") + path; };
        a.mediaImage = [](QString path) { return QStringLiteral("image://media/") + path; };
        a.watch = [this](QObject*, std::function<void()> onChange) { listeners.push_back(std::move(onChange)); };
        return a;
    }
    // The member is replaced before the listeners run, so a listener that asks for the member id
    // already gets the new one. The session generation is left as it is.
    void changeAccount(std::optional<qint64> to)
    {
        member = to;
        for (const auto& listener : listeners)
            listener();
    }
    // Reduces `sent` to its names, so one comparison checks which requests were made, in which
    // order, and that there was no further one.
    std::vector<QString> actions() const
    {
        std::vector<QString> names;
        for (const auto& entry : sent)
            names.push_back(entry.first);
        return names;
    }
};

// Work that resumes through the event loop can post new events while it runs, so one pass may not
// finish it; five passes follow such a chain for a few steps. Nothing here waits for time to pass,
// which is why the tests with a real player use waitIdle() instead.
void settleTags()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The id is text and allow_join is the number 1 on purpose: the editor has to turn them into the
// number 12 and a boolean, as the load and save checks show.
QVariantMap workshopEntry()
{
    return {{QStringLiteral("id"), QStringLiteral("12")},
            {QStringLiteral("name"), QStringLiteral("Atelier")},
            {QStringLiteral("server_tag"), QVariantMap{{QStringLiteral("label"), QStringLiteral("ATQ")},
                                                       {QStringLiteral("icon_path"), QStringLiteral("uploads/server-tags/x.png")},
                                                       {QStringLiteral("allow_join"), 1}}}};
}

TEST(ServerProfileTag, ShowsOnlyAValidLabelOfANamedServer)
{
    // These four UTF-8 bytes are one code point that needs two UTF-16 units, so a length check on
    // QString::size() would count 16 and wrongly refuse the label.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA8").repeated(8);
    const struct
    {
        // The whole value as received. It need not be an object: an array has to give no tag
        // instead of an error.
        Json tag;
        bool shown;
    } cases[] = {
        {Json{{"server_id", 1}, {"label", "ab"}}, true},
        {Json{{"server_id", 1}, {"label", "ABCDEFGH"}}, true},
        {Json{{"server_id", 1}, {"label", toStd(emoji)}}, true}, // 8 code points, 16 UTF-16 units
        {Json{{"server_id", "12"}, {"label", "ab"}}, true},
        {Json{{"server_id", 1}, {"label", "a"}}, false},
        {Json{{"server_id", 1}, {"label", "ABCDEFGHI"}}, false},
        {Json{{"server_id", 1}, {"label", "a b"}}, false},
        {Json{{"server_id", 1}, {"label", "a<b"}}, false},
        {Json{{"server_id", 1}, {"label", "a\tb"}}, false},
        {Json{{"server_id", 1}, {"label", 12}}, false},
        {Json{{"server_id", 0}, {"label", "ab"}}, false},
        {Json{{"server_id", -3}, {"label", "ab"}}, false},
        {Json{{"server_id", "x"}, {"label", "ab"}}, false},
        {Json{{"server_id", 1.5}, {"label", "ab"}}, false},
        {Json{{"label", "ab"}}, false},
        {Json::array(), false},
    };
    // The length limits are 2 and 8 inclusive, which the rows "a", "ab", "ABCDEFGH" and
    // "ABCDEFGHI" pin from both sides. A server id may be a positive whole number or its text; 0,
    // -3, "x" and 1.5 are refused.
    for (const auto& c : cases)
        EXPECT_EQ(ServerProfileTag::parse(c.tag).has_value(), c.shown) << c.tag.dump();

    // A server name of the wrong type does not cost the tag: it falls back to the default name,
    // while a label of the wrong type (12 above) does.
    EXPECT_EQ(ServerProfileTag::parse(Json{{"server_id", 1}, {"label", "ab"}, {"server_name", 5}})->serverName, QStringLiteral("Serveur"));
    const std::string hex(48, 'a');
    // Dereferences the parsed tag, so each call below also relies on a bad icon path leaving the
    // tag itself valid, only without an icon.
    const auto icon = [](const std::string& path) {
        return ServerProfileTag::parse(Json{{"server_id", 1}, {"label", "ab"}, {"icon_path", path}})->iconPath;
    };
    EXPECT_EQ(icon("uploads/server-tags/" + hex + ".jpg"), QString::fromStdString("uploads/server-tags/" + hex + ".jpg"));
    EXPECT_FALSE(icon("uploads/server-tags/" + hex + ".jpeg"));
    EXPECT_FALSE(icon("uploads/server-tags/" + std::string(48, 'A') + ".jpg"));
    EXPECT_FALSE(icon("uploads/chat/" + hex + ".jpg"));
    // A regular expression that ends in a plain "$" also matches before a final newline, so the
    // end of the path has to be matched strictly for this case to be refused.
    EXPECT_FALSE(icon("uploads/server-tags/" + hex + ".jpg\n"));
}

// Follows the form from the entry through the edits to the request. The entry carries the tag, so
// opening makes no call and the only request in the log is the save.
TEST(ServerTagEditor, LoadsTheEntrysTagAndSavesWhatTheFormHolds)
{
    TagWorld world;
    // The same kind "tag" serves two forms. An entry for a server gives the server's tag editor;
    // the empty entry used by the MemberTagChoice tests gives the member's own choice.
    FeatureEditorModel editor(world.access(), QStringLiteral("tag"), workshopEntry());
    int saved = 0;
    QObject::connect(&editor, &FeatureEditorModel::saved, [&] { ++saved; });
    editor.open();
    settleTags();
    EXPECT_EQ(editor.mode(), QStringLiteral("serverTag"));
    EXPECT_EQ(editor.title(), QStringLiteral("Tag du serveur"));
    EXPECT_FALSE(editor.busy());
    EXPECT_TRUE(world.sent.empty()); // nothing to ask: the tag comes with the entry
    EXPECT_EQ(editor.label(), QStringLiteral("ATQ"));
    EXPECT_TRUE(editor.allowJoin());
    // The text follows the icon path: the entry has one, so the button offers to replace it, and
    // after removeIcon() it offers to choose one.
    EXPECT_EQ(editor.iconButtonText(), QStringLiteral("Remplacer l’icône"));

    // The blanks around the label are cut on save: " ATQ2 " leaves as "ATQ2".
    editor.setLabel(QStringLiteral(" ATQ2 "));
    editor.removeIcon();
    editor.setAllowJoin(false);
    EXPECT_EQ(editor.iconButtonText(), QStringLiteral("Choisir une icône · 1 Mo maximum"));
    // A second press while the first save runs sends nothing.
    world.during = [&] {
        world.during = nullptr;
        editor.save();
    };
    editor.save();
    settleTags();
    // Exactly one name proves that the save() called from the hook was dropped. It is an ASSERT
    // because the next check reads sent[0].
    ASSERT_EQ(world.actions(), std::vector<QString>{QStringLiteral("update_server_settings")});
    // The id leaves as a number although the entry held text, and the removed icon is told as an
    // empty path, not by leaving the key out.
    EXPECT_EQ(world.sent[0].second, (Json{{"server_id", 12},
                                          {"server_tag", Json{{"label", "ATQ2"}, {"icon_path", ""}, {"allow_join", false}}},
                                          {"expected_user_id", 7}}));
    EXPECT_EQ(world.refreshes, 1);
    EXPECT_EQ(saved, 1);
}

// Covers the three moments of an account change: during the request, before the next one, and when
// the editor hears of it through `watch`. A plain refusal by the server is set against them at the
// end.
TEST(ServerTagEditor, TheAccountGuardRefusesBeforeAndDropsAfter)
{
    TagWorld world;
    FeatureEditorModel editor(world.access(), QStringLiteral("tag"), workshopEntry());
    int saved = 0, removed = 0;
    QObject::connect(&editor, &FeatureEditorModel::saved, [&] { ++saved; });
    QObject::connect(&editor, &FeatureEditorModel::removeRequested, [&] { ++removed; });
    editor.open();
    settleTags();

    // The account changes while the request is on its way: the reply is dropped, nothing is refreshed.
    world.during = [&] { world.generation = 2; };
    // The member is still 7 here; only the generation goes from 1 to 2. An editor that compared
    // member ids alone would take the reply as its own.
    editor.save();
    settleTags();
    // This text differs from the one for a change noticed before sending, because here the request
    // did go out and may have had its effect.
    EXPECT_EQ(editor.errorText(), FeatureEditorModel::accountChangedAfter);
    EXPECT_EQ(world.refreshes, 0);
    EXPECT_EQ(saved, 0);

    // Already changed: nothing is sent; the next change heard of removes the dialog.
    world.during = nullptr;
    // The first save is in the log although its reply was dropped; without clearing it the check
    // for an empty log could not hold.
    world.sent.clear();
    // The editor was opened under generation 1 and the world now stands at 2, so the guard stops
    // this save before any request.
    editor.save();
    settleTags();
    EXPECT_TRUE(world.sent.empty());
    EXPECT_EQ(editor.errorText(), FeatureEditorModel::accountChangedBefore);
    // The failed saves left the dialog open with its error; it is the notice sent to the listeners
    // that makes the editor ask for its removal.
    world.changeAccount(8);
    settleTags();
    EXPECT_EQ(removed, 1);

    // The server's refusal is the error line; the form stays.
    TagWorld refusing;
    refusing.refusals[QStringLiteral("update_server_settings")] = QStringLiteral("Le tag doit compter 2 à 8 lettres ou chiffres, sans espace.");
    FeatureEditorModel second(refusing.access(), QStringLiteral("tag"), workshopEntry());
    second.open();
    second.setLabel(QStringLiteral("a"));
    settleTags();
    // Set again once opening has settled, so the label is "a" at the save whether or not loading
    // put the entry's "ATQ" back over the first value.
    second.setLabel(QStringLiteral("a"));
    second.save();
    settleTags();
    EXPECT_EQ(second.errorText(), QStringLiteral("Le tag doit compter 2 à 8 lettres ou chiffres, sans espace."));
    EXPECT_EQ(second.label(), QStringLiteral("a"));
    // A refusal must also end the busy state, otherwise the member could not correct the label and
    // save again.
    EXPECT_FALSE(second.busy());
}

// Runs the picker's outcomes through pick(). Only the count and the size decide, and a refused
// pick has to leave the form without an icon and without an upload.
TEST(ServerTagEditor, AnIconIsOnePictureOfAtMostOneMebibyte)
{
    QTemporaryDir folder;
    // The content is a run of "x" bytes under a .png name. The file at the limit is still
    // uploaded, so the editor looks at the size and not at the picture data.
    const auto fileOf = [&](const char* name, qint64 size) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return file.fileName();
    };
    // 1048576 is 1024 * 1024 and still allowed; the next file is larger by a single byte, which
    // fixes the limit as inclusive.
    const QString exact = fileOf("exact.png", 1048576);
    const QString over = fileOf("over.png", 1048577);
    const struct
    {
        // A cancelled dialog and a file without a local path are no errors: both expect an empty
        // error text and no upload.
        std::vector<std::optional<QString>> picked;
        QString error;
        bool uploaded;
    } cases[] = {
        {{exact}, QString(), true},
        {{over}, QStringLiteral("Maximum 1 Mo."), false},
        {{exact, exact}, QStringLiteral("Choisissez un seul fichier."), false},
        {{}, QString(), false},                   // cancelled
        {{std::nullopt}, QString(), false},       // no local path
    };
    for (const auto& c : cases) {
        TagWorld world;
        world.picked = c.picked;
        QVariantMap entry = workshopEntry();
        // Without the stored tag the form starts with no icon. With it, mediaPath() could hold the
        // old icon and say nothing about whether the pick was taken.
        entry.remove(QStringLiteral("server_tag"));
        FeatureEditorModel editor(world.access(), QStringLiteral("tag"), entry);
        editor.open();
        settleTags();
        editor.pick();
        settleTags();
        EXPECT_EQ(editor.errorText(), c.error);
        EXPECT_EQ(world.uploaded.size(), c.uploaded ? 1u : 0u);
        // The path is filled by the upload's answer, so it has to stay empty in each case that is
        // stopped before the upload.
        EXPECT_EQ(editor.mediaPath().isEmpty(), !c.uploaded);
        EXPECT_FALSE(editor.busy());
    }
}

// Loads the list over the network, unlike the server's tag editor: the first request in the log is
// the list, and the choice follows as the second.
TEST(MemberTagChoice, ListsTheServersTagsAndSendsTheChoice)
{
    TagWorld world;
    // The id is the text "4" in the list and the number 4 in the selection, and the two must still
    // match. Of the four entries only the first is usable: the others are a bare number, an id
    // that is no number, and a negative id.
    world.replies[QStringLiteral("profile_server_tags")] = Json::parse(R"({"tags": [{"server_id": "4", "label": "JEUX",
        "server_name": "Soirées"}, 3, {"server_id": "x", "label": "ZZ", "server_name": "Sans id"},
        {"server_id": -2, "label": "NEG", "server_name": "Négatif"}], "selected": {"server_id": 4}})");
    FeatureEditorModel editor(world.access(), QStringLiteral("tag"), {});
    editor.open();
    settleTags();
    EXPECT_EQ(editor.title(), QStringLiteral("Votre tag de serveur"));
    // The entry without a server id would stand for "Aucun tag": it is left out.
    const QVariantList choices = editor.choices();
    // One row for "Aucun tag" and one for the single usable entry. The rows are indexed next,
    // hence the ASSERT.
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].toMap()[QStringLiteral("text")], QStringLiteral("Aucun tag"));
    EXPECT_EQ(choices[1].toMap()[QStringLiteral("text")], QStringLiteral("JEUX · Soirées"));
    EXPECT_EQ(choices[1].toMap()[QStringLiteral("value")].toLongLong(), 4);
    // Row 0 is "Aucun tag", so the stored choice of server 4 is found at row 1.
    EXPECT_EQ(editor.choiceIndex(), 1);

    // Id 0 is the value behind "Aucun tag"; it is sent as it is and not left out of the request.
    editor.setSelectedServerId(0);
    editor.save();
    settleTags();
    ASSERT_EQ(world.sent.size(), 2u);
    EXPECT_EQ(world.sent[1].first, QStringLiteral("select_server_tag"));
    EXPECT_EQ(world.sent[1].second, (Json{{"server_id", 0}, {"expected_user_id", 7}}));
    EXPECT_EQ(world.refreshes, 1);

    // A failed first load shows its error and leaves "Aucun tag".
    TagWorld failing;
    failing.refusals[QStringLiteral("profile_server_tags")] = QStringLiteral("Service indisponible.");
    FeatureEditorModel broken(failing.access(), QStringLiteral("tag"), {});
    broken.open();
    settleTags();
    EXPECT_EQ(broken.errorText(), QStringLiteral("Service indisponible."));
    // The row "Aucun tag" does not come from the reply, so it is there even when the list could
    // not be loaded.
    EXPECT_EQ(broken.choices().size(), 1);
    EXPECT_FALSE(broken.busy());
}

// A stored choice the tag list does not hold (the member left that server, say) is shown as no entry and kept
// on a save that does not touch it.
TEST(MemberTagChoice, AnUnknownStoredChoiceIsKeptOnSave)
{
    TagWorld world;
    world.replies[QStringLiteral("profile_server_tags")] =
        Json::parse(R"({"tags": [{"server_id": 4, "label": "JEUX", "server_name": "Soirées"}], "selected": {"server_id": 9}})");
    FeatureEditorModel editor(world.access(), QStringLiteral("tag"), {});
    editor.open();
    settleTags();
    // -1 selects no row. Row 0 would claim "Aucun tag", and a save could then wipe the stored
    // choice.
    EXPECT_EQ(editor.choiceIndex(), -1);
    editor.save();
    settleTags();
    ASSERT_EQ(world.sent.size(), 2u);
    // The id 9 from the reply is sent back, so the save works from the stored id and not from the
    // row shown.
    EXPECT_EQ(world.sent[1].second, (Json{{"server_id", 9}, {"expected_user_id", 7}}));
}

// The entrance sound over the platform's own player (GStreamer, no sound device): generated WAV files.
class EntranceSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fakesink of GStreamer throws the samples away, and sync=true makes it keep the pace
        // of the clock, so playback behaves as on a machine with a sound card. Both settings are
        // in place before a test asks for a player.
        qv::media::installMediaEngine(&qv::media::gstMediaEngine());
        qputenv("QUORVANE_AUDIO_SINK", "fakesink sync=true");
    }
    // The variable belongs to the whole process, so it is taken back for the tests that follow.
    // The media engine stays installed.
    void TearDown() override { qunsetenv("QUORVANE_AUDIO_SINK"); }

    // A mono 8 kHz 16-bit WAV of `ms` milliseconds, padded to `totalBytes` with a chunk players skip.
    QString wav(const QString& name, qint64 ms, qint64 totalBytes = 0)
    {
        // 8000 samples a second at 2 bytes each are 16000 bytes a second, so 16 bytes for each
        // millisecond.
        const qint64 data = ms * 16;
        // 44 bytes are the fixed headers: 12 for RIFF and WAVE, 24 for the format chunk, 8 for the
        // data chunk's header. The other 8 are the header of the padding chunk. For 1000 ms and
        // 2097152 bytes: 2097152 - 44 - 16000 - 8 = 2081100 bytes of padding. -1 means no such
        // chunk, while 0 would be an empty one.
        const qint64 padding = totalBytes > 0 ? totalBytes - 44 - data - 8 : -1;
        QByteArray bytes;
        // WAV numbers are little-endian; writing them byte by byte keeps the file the same on a
        // machine of either byte order.
        const auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF)); };
        const auto u16 = [&](quint16 v) { bytes.append(char(v & 0xFF)); bytes.append(char(v >> 8)); };
        bytes.append("RIFF");
        // The RIFF size leaves out its own first 8 bytes, so 36 is the 44 bytes of headers minus
        // 8. In the padded example: 36 + 16000 + 2081108 = 2097144, which is 2097152 - 8.
        u32(quint32(36 + data + (padding >= 0 ? padding + 8 : 0)));
        bytes.append("WAVEfmt ");
        // In order: size of the format chunk, PCM, one channel, samples per second, bytes per
        // second, bytes per sample frame, bits per sample. These have to agree with the 16 bytes
        // per millisecond above, or the player would measure another duration.
        u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
        // The padding goes into a chunk of its own and not into the data, so the file grows to the
        // wanted size while the sound keeps its length.
        if (padding >= 0) {
            bytes.append("junk");
            u32(quint32(padding));
            bytes.append(QByteArray(padding, '\0'));
        }
        bytes.append("data");
        u32(quint32(data));
        // 8 samples for each millisecond, 2 bytes each, which makes up the `ms * 16` bytes
        // announced in the header. The wave peaks at 3000, far inside the 16-bit range.
        for (qint64 i = 0; i < ms * 8; ++i)
            u16(quint16(qint16(3000 * std::sin(double(i) / 8.0))));
        QFile file(_folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file lies in the fixture's temporary folder, so the path is good only until the
        // running test ends.
        return file.fileName();
    }

    // Adds to the world's access what measuring a sound needs: real players, the fake clock behind
    // the time limit, and a server address. The world and the clock are held by reference and
    // pointer, so both must outlive the model.
    static CommunityAccess soundAccess(TagWorld& world, qv::Clock& clock)
    {
        CommunityAccess access = world.access();
        access.players = qv::media::systemAudioPlayers();
        access.clock = &clock;
        access.serverBase = [] { return QUrl(QStringLiteral("http://127.0.0.1:9/")); };
        // Takes the place of the world's own upload function, which ignores the flag. This one
        // checks that the file is sent as audio and answers with a path in the folder of entrance
        // sounds.
        access.uploadMedia = [&world](QString path, bool audio, qint64) -> QCoro::Task<QString> {
            world.uploaded.push_back(path);
            EXPECT_TRUE(audio);
            co_return QStringLiteral("uploads/voice-entrance/") + QString(48, QLatin1Char('b')) + QStringLiteral(".wav");
        };
        return access;
    }

    // Runs the event loop until the editor is idle; a player that never answers meets the probe's time limit
    // on the fake clock after 3 s of real time.
    static void waitIdle(const FeatureEditorModel& editor, qv::FakeClock* clock = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        // The clock is moved once only; further passes just let the editor finish with the timeout
        // it was given.
        bool advanced = false;
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The real player gets 3 s to answer first. Moving the fake clock at once would let
            // the time limit win over a file that is merely slow to load.
            if (clock && !advanced && timer.elapsed() > 3000) {
                advanced = true;
                clock->advance(FeatureEditorModel::probeLimitMs + 1);
            }
        } while (editor.busy() && timer.elapsed() < 10000);
    }

    QTemporaryDir _folder;
};

// Two kinds of missing volume are told apart: a reply without one gives 0, while a load that
// failed leaves the starting value of 70.
TEST_F(EntranceSound, LoadsTheStoredSettingsWithTheVolumeKeptInRange)
{
    const struct
    {
        const char* settings;
        double volume;
    } cases[] = {{R"({"volume": 150})", 100}, {R"({"volume": -5})", 0}, {"{}", 0}, {R"({"volume": "42"})", 42}};
    // Values outside 0 to 100 are moved to the nearer end (150 becomes 100, -5 becomes 0), and a
    // number written as text is read as a number.
    for (const auto& c : cases) {
        TagWorld world;
        world.replies[QStringLiteral("voice_entrance_settings")] = Json{{"settings", Json::parse(c.settings)}};
        FeatureEditorModel editor(world.access(), QStringLiteral("entrance"), {});
        editor.open();
        settleTags();
        EXPECT_EQ(editor.volume(), c.volume) << c.settings;
        EXPECT_EQ(world.sent[0].first, QStringLiteral("voice_entrance_settings"));
        EXPECT_EQ(world.sent[0].second, (Json{{"expected_user_id", 7}}));
    }

    // A failed first load shows its error and leaves the defaults: volume 70, no sound, switch off.
    TagWorld failing;
    failing.refusals[QStringLiteral("voice_entrance_settings")] = QStringLiteral("Service indisponible.");
    FeatureEditorModel editor(failing.access(), QStringLiteral("entrance"), {});
    editor.open();
    settleTags();
    EXPECT_EQ(editor.title(), QStringLiteral("Son d’entrée en vocal"));
    EXPECT_EQ(editor.errorText(), QStringLiteral("Service indisponible."));
    EXPECT_EQ(editor.volume(), 70);
    EXPECT_EQ(editor.volumeText(), QStringLiteral("Volume diffusé : 70 %"));
    EXPECT_EQ(editor.soundButtonText(), QStringLiteral("Choisir un son"));
    EXPECT_FALSE(editor.enabled());
    EXPECT_FALSE(editor.busy());
}

// What the picked file must be: at most 2 MiB, and 1 to 7000 ms as the player measures it.
TEST_F(EntranceSound, APickedSoundIsMeasuredCheckedAndUploaded)
{
    const QString tooLong = QStringLiteral("Choisissez un son de 7 secondes maximum.");
    // Each limit is met once exactly and once just over: 2097152 and 2097153 bytes, 7000 and 7001
    // ms. The file without samples is 0 ms long and gets the same text as one that is too long. A
    // refused sound has to leave the duration at 0.
    const struct
    {
        QString file;
        QString error;
        qint64 durationMs;
    } cases[] = {
        {wav(QStringLiteral("limit.wav"), 1000, 2097152), QString(), 1000},
        {wav(QStringLiteral("over.wav"), 1000, 2097153), QStringLiteral("Maximum 2 Mo."), 0},
        {wav(QStringLiteral("seven.wav"), 7000), QString(), 7000},
        {wav(QStringLiteral("longer.wav"), 7001), tooLong, 0},
        {wav(QStringLiteral("empty.wav"), 0), tooLong, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TagWorld world;
        qv::FakeClock clock;
        world.picked = {c.file};
        FeatureEditorModel editor(soundAccess(world, clock), QStringLiteral("entrance"), {});
        editor.open();
        settleTags();
        editor.pick();
        // Measuring uses a real player and takes real time, so settleTags() would return too early
        // here. The clock goes along so that a player that never answers still ends in the time
        // limit.
        waitIdle(editor, &clock);
        EXPECT_EQ(editor.errorText(), c.error);
        EXPECT_EQ(world.uploaded.size(), c.error.isEmpty() ? 1u : 0u);
        EXPECT_EQ(editor.durationMs(), c.durationMs);
        // A new sound turns the switch on by itself.
        EXPECT_EQ(editor.enabled(), c.error.isEmpty());
        EXPECT_EQ(editor.soundButtonText(), c.error.isEmpty() ? QStringLiteral("Remplacer mon son") : QStringLiteral("Choisir un son"));
    }
}

// Checks that a removal is saved as a full set of cleared fields while the volume survives, and
// that a press during the save adds no request.
TEST_F(EntranceSound, RemovingTheSoundSavesItOffAndASecondPressSendsNothing)
{
    TagWorld world;
    world.replies[QStringLiteral("voice_entrance_settings")] = Json::parse(
        R"({"settings": {"file_path": "uploads/voice-entrance/abc.wav", "enabled": true, "duration_ms": 3000, "volume": 55}})");
    FeatureEditorModel editor(world.access(), QStringLiteral("entrance"), {});
    int saved = 0;
    QObject::connect(&editor, &FeatureEditorModel::saved, [&] { ++saved; });
    editor.open();
    settleTags();
    EXPECT_TRUE(editor.enabled());
    // Sent below as 62: the volume is rounded to a whole number, where cutting it off would give
    // 61.
    editor.setVolume(61.6);
    editor.removeSound();
    world.during = [&] {
        world.during = nullptr;
        editor.save();
    };
    editor.save();
    settleTags();
    // The first name is the load and the second the save; a third would mean that the press during
    // the save went through.
    ASSERT_EQ(world.actions(), (std::vector<QString>{QStringLiteral("voice_entrance_settings"), QStringLiteral("set_voice_entrance")}));
    // Removing the sound clears three fields together: the switch, the path and the duration. The
    // stored "enabled": true must not be sent with an empty path.
    EXPECT_EQ(world.sent[1].second,
              (Json{{"enabled", false}, {"file_path", ""}, {"duration_ms", 0}, {"volume", 62}, {"expected_user_id", 7}}));
    EXPECT_EQ(saved, 1);
    // Unlike saving a server tag, saving the entrance sound does not reload the application's
    // data.
    EXPECT_EQ(world.refreshes, 0);
}

// Closing the dialog while the upload runs drops its result.
TEST_F(EntranceSound, AnUploadEndingAfterTheDialogWentChangesNothing)
{
    TagWorld world;
    qv::FakeClock clock;
    world.picked = {wav(QStringLiteral("short.wav"), 500)};
    CommunityAccess access = soundAccess(world, clock);
    // The upload function needs the editor, but the editor is built from the access that holds
    // this function. The pointer breaks the circle: it is set right after construction, before
    // pick() can start an upload.
    FeatureEditorModel* shown = nullptr;
    // Dismisses the dialog from within the upload and only then answers, so the path arrives at an
    // editor that still exists but has been closed.
    access.uploadMedia = [&](QString, bool, qint64) -> QCoro::Task<QString> {
        shown->dismiss();
        co_return QStringLiteral("uploads/voice-entrance/") + QString(48, QLatin1Char('c')) + QStringLiteral(".wav");
    };
    FeatureEditorModel editor(access, QStringLiteral("entrance"), {});
    shown = &editor;
    editor.open();
    settleTags();
    editor.pick();
    QElapsedTimer timer;
    timer.start();
    // A path that shows up ends the loop early and fails the check below. When the result is
    // dropped as wanted, the loop runs its full 3 s, which leaves the player time to measure the
    // file and the upload time to end.
    while (editor.mediaPath().isEmpty() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(editor.mediaPath(), QString());
    EXPECT_FALSE(editor.enabled());
}

// The preview fetches only the server's own entrance sounds.
TEST(EntrancePreviewAddress, OnlyTheServersEntranceFolder)
{
    // The base has a path of its own, so a relative sound path must be resolved below /app/ and
    // not at the root of the host.
    const QUrl base(QStringLiteral("https://chat.example/app/"));
    const QString file = QString(48, QLatin1Char('a')) + QStringLiteral(".ogg");
    // Two forms are accepted: the relative path and the full address on the same server. The
    // refused ones each break one rule: another folder, a step up with "..", a subfolder, another
    // host, user information in the address, a scheme that is not the server's, and an empty path.
    const struct
    {
        QString path;
        QString address; // empty: refused
    } cases[] = {
        {QStringLiteral("uploads/voice-entrance/") + file, QStringLiteral("https://chat.example/app/uploads/voice-entrance/") + file},
        {QStringLiteral("https://chat.example/app/uploads/voice-entrance/") + file,
         QStringLiteral("https://chat.example/app/uploads/voice-entrance/") + file},
        {QStringLiteral("uploads/soundboard/") + file, QString()},
        {QStringLiteral("uploads/voice-entrance/../chat/") + file, QString()},
        {QStringLiteral("uploads/voice-entrance/sub/") + file, QString()},
        {QStringLiteral("https://other.example/app/uploads/voice-entrance/") + file, QString()},
        {QStringLiteral("https://me:pw@chat.example/app/uploads/voice-entrance/") + file, QString()},
        {QStringLiteral("file:///app/uploads/voice-entrance/") + file, QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> address = entrancePreviewAddress(c.path, base);
        // A refusal comes as an empty optional; turning it into an empty string lets one
        // comparison cover both outcomes.
        EXPECT_EQ(address ? address->toString() : QString(), c.address) << c.path.toStdString();
    }
}

// Failures that are not written for members: the generic text, without the local paths they may hold.
TEST(CommunityFailureText, OnlyMemberTextsAreShownAsTheyAre)
{
    // Both the server's refusal and the application's own check failure carry a text meant for the
    // member, so it passes unchanged.
    EXPECT_EQ(communityFailureText(std::make_exception_ptr(QvApiException(QStringLiteral("Refusé."), 403))), QStringLiteral("Refusé."));
    EXPECT_EQ(communityFailureText(std::make_exception_ptr(CommunityCheckFailure(QStringLiteral("Maximum 2 Mo.")))),
              QStringLiteral("Maximum 2 Mo."));
    // A time limit has no text for members of its own; it is mapped to a fixed sentence.
    EXPECT_EQ(communityFailureText(std::make_exception_ptr(qv::TimeoutError())),
              QStringLiteral("Le délai d’attente est dépassé. Réessayez."));
    // The text of a general exception can hold anything, here a path in a home folder. The message
    // keeps its generic opening, and the path must be gone from whatever follows.
    const QString other =
        communityFailureText(std::make_exception_ptr(std::runtime_error("cannot open /home/lea/Musique/secret.wav")));
    EXPECT_TRUE(other.startsWith(QStringLiteral("Une erreur est survenue : "))) << other.toStdString();
    EXPECT_FALSE(other.contains(QStringLiteral("/home/lea"))) << other.toStdString();
}

// A message card hands its tag over through the view: a script object whose numbers are doubles.
TEST(ServerTagBadge, ATagHandedOverByTheViewShowsAsTheReplySentIt)
{
    QJSEngine script;
    // The result is a QVariant that holds a QJSValue and not a map, so setTag() has to unwrap it
    // first. The values belong to `script`, which therefore has to exist as long as they are used.
    const auto fromView = [&](const QVariantMap& tag) { return QVariant::fromValue(script.toScriptValue(tag)); };
    const struct
    {
        QVariant id;
        bool shown;
    } cases[] = {{qint64(1), true}, {QStringLiteral("12"), true}, {12.5, false}, {QStringLiteral("x"), false}};
    // The id 1 is a double once it is a script number and must still count as whole, while 12.5
    // must not be cut to 12. The icon path is null in each case and must not make the tag invalid.
    for (const auto& c : cases) {
        TagWorld world;
        ServerTagBadgeModel badge(world.access());
        badge.setTag(fromView({{QStringLiteral("server_id"), c.id}, {QStringLiteral("label"), QStringLiteral("ATQ")},
                               {QStringLiteral("server_name"), QStringLiteral("Atelier")},
                               {QStringLiteral("icon_path"), QVariant::fromValue(nullptr)}}));
        EXPECT_EQ(badge.valid(), c.shown) << c.id.toString().toStdString();
        if (c.shown) {
            EXPECT_EQ(badge.label(), QStringLiteral("ATQ"));
        }
    }
}

// The badge works in two steps: open() asks for the preview and announces it with an id, then
// answerPreview() takes that id and the member's decision. Joining and opening the server happen
// only after the second step.
TEST(ServerTagBadge, OpensJoinsOrOnlyShowsTheServerBehindTheTag)
{
    const struct
    {
        const char* reply;
        // The member's answer to the preview: true to go on, false to close it.
        bool go;
        std::vector<QString> actions;
        std::vector<qint64> selected;
    } cases[] = {
        // A member: no join, the server opens.
        {R"({"server": {"id": 12}, "member": true, "can_join": false})", true,
         {QStringLiteral("server_tag_preview")}, {12}},
        // Not a member, may join: joined, then opened.
        {R"({"server": {"id": 12}, "member": false, "can_join": true})", true,
         {QStringLiteral("server_tag_preview"), QStringLiteral("join_server_tag")}, {12}},
        // "Fermer": nothing more.
        {R"({"server": {"id": 12}, "member": false, "can_join": true})", false, {QStringLiteral("server_tag_preview")}, {}},
    };
    for (const auto& c : cases) {
        TagWorld world;
        world.replies[QStringLiteral("server_tag_preview")] = Json::parse(c.reply);
        ServerTagBadgeModel badge(world.access());
        // Member 3 is the one whose tag is shown, not the one signed in. The preview request names
        // this member as its target and does not carry the server's id.
        badge.setMemberId(3);
        badge.setTag(QVariantMap{{QStringLiteral("server_id"), 12}, {QStringLiteral("label"), QStringLiteral("ATQ")}});
        // -1 means that no preview was announced. The ASSERT below then stops the test before an
        // answer is given for an opening that does not exist.
        int opening = -1;
        QObject::connect(&badge, &ServerTagBadgeModel::previewReady, [&](int id, const QVariantMap&, bool, bool) { opening = id; });
        badge.open();
        settleTags();
        ASSERT_GE(opening, 0);
        badge.answerPreview(opening, c.go);
        settleTags();
        EXPECT_EQ(world.actions(), c.actions) << c.reply;
        // In the join case this also shows that the server is opened once, after the join, and
        // that a closed preview opens nothing.
        EXPECT_EQ(world.selected, c.selected) << c.reply;
        EXPECT_EQ(world.sent[0].second, (Json{{"target_user_id", 3}, {"expected_user_id", 7}}));
    }

    // The account changed while the preview was on its way: nothing shows, nothing is said.
    TagWorld world;
    // Here the member id changes and the generation does not, the reverse of the editor's test, so
    // each of the two has to be watched.
    world.during = [&] { world.member = 8; };
    world.refusals[QStringLiteral("server_tag_preview")] = QStringLiteral("Refusé.");
    ServerTagBadgeModel badge(world.access());
    int previews = 0, failures = 0;
    QObject::connect(&badge, &ServerTagBadgeModel::previewReady, [&] { ++previews; });
    QObject::connect(&badge, &ServerTagBadgeModel::failed, [&] { ++failures; });
    badge.open();
    settleTags();
    // The refusal prepared above does arrive, but it belongs to the request of member 7 and must
    // not be shown to member 8. Adding the two counters checks both signals at once.
    EXPECT_EQ(previews + failures, 0);
    // Still the same member: the refusal is told.
    world.during = nullptr;
    world.member = 8;
    // This opening starts and ends with member 8, so the same refusal is now meant for the one who
    // sees it.
    badge.open();
    settleTags();
    EXPECT_EQ(failures, 1);
}

// Nobody signed in: a tap sends nothing.
TEST(ServerTagBadge, NothingIsSentWhileNobodyIsSignedIn)
{
    TagWorld world;
    world.member = std::nullopt;
    ServerTagBadgeModel badge(world.access());
    badge.setMemberId(3);
    badge.setTag(QVariantMap{{QStringLiteral("server_id"), 12}, {QStringLiteral("label"), QStringLiteral("ATQ")}});
    badge.open();
    settleTags();
    EXPECT_TRUE(world.sent.empty());
}

// The preview may lack any of its parts, and each has its own way out: a default name, a count of
// 0, or an empty picture source.
TEST(ServerTagPreviewCard, CountsAndInvitationFollowThePreview)
{
    const auto image = [](QString path) { return QStringLiteral("image://media/") + path; };
    // A null name counts as missing and gives the default. The online count is absent and reads as
    // 0 next to the 5 members.
    QVariantMap card = serverTagPreviewCard(Json::parse(R"({"name": null, "member_count": 5})"), true, image);
    EXPECT_EQ(card[QStringLiteral("name")], QStringLiteral("Serveur"));
    EXPECT_TRUE(card[QStringLiteral("showCounts")].toBool());
    EXPECT_EQ(card[QStringLiteral("membersText")], QStringLiteral("5 membres"));
    EXPECT_EQ(card[QStringLiteral("onlineText")], QStringLiteral("0 en ligne"));
    EXPECT_TRUE(card[QStringLiteral("needsInvitation")].toBool());
    card = serverTagPreviewCard(Json::parse(R"({"name": "Atelier", "banner_path": "uploads/b.png", "icon_path": ""})"), false, image);
    EXPECT_FALSE(card[QStringLiteral("showCounts")].toBool());
    EXPECT_EQ(card[QStringLiteral("bannerSource")], QStringLiteral("image://media/uploads/b.png"));
    // An empty path must give an empty source. Passing it through `image` would give the bare
    // prefix, which looks like a picture to load.
    EXPECT_EQ(card[QStringLiteral("iconSource")], QString());
}

// The preview card's counts, the name shown for a server without one and an unknown failure follow the
// interface language.
TEST(ServerTagPreviewCard, TextsFollowTheInterfaceLanguage)
{
    QTemporaryDir folder;
    qv::FakeClock clock;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    // The instance is a global pointer to a local object, so it must be taken back before
    // `language` is destroyed.
    AppLanguage::setQmlInstance(&language);
    // Declared after `language`, so it runs first when the test ends, and it also runs when an
    // assertion leaves the test early.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    struct Case
    {
        const char* code;
        const char* name;
        const char* members;
        const char* oneMember;
        const char* online;
        const char* failure;
    };
    const Case cases[] = {
        {"en", "Server", "5 members", "1 member", "3 online", "Unknown error."},
        {"de", "Server", "5 Mitglieder", "1 Mitglied", "3 online", "Unbekannter Fehler."},
        {"fr", "Serveur", "5 membres", "1 membre", "3 en ligne", "Erreur inconnue."},
    };
    // Has no server name, so the parsed tag has to fill in the default, which depends on the
    // language.
    const Json tag = Json::parse(R"({"server_id": 4, "label": "ABC"})");
    for (const Case& c : cases) {
        // The change is asynchronous; the texts are built right after it, so the test waits for it
        // to be done.
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        const QVariantMap card =
            serverTagPreviewCard(Json::parse(R"({"name": null, "member_count": 5, "online_count": 3})"), false, {});
        EXPECT_EQ(card[QStringLiteral("name")].toString(), QString::fromUtf8(c.name)) << c.code;
        EXPECT_EQ(card[QStringLiteral("membersText")].toString(), QString::fromUtf8(c.members)) << c.code;
        EXPECT_EQ(card[QStringLiteral("onlineText")].toString(), QString::fromUtf8(c.online)) << c.code;
        // One member needs the singular, which is a different word in each of the three languages.
        EXPECT_EQ(serverTagPreviewCard(Json::parse(R"({"member_count": 1})"), false, {})[QStringLiteral("membersText")].toString(),
                  QString::fromUtf8(c.oneMember))
            << c.code;
        EXPECT_EQ(ServerProfileTag::parse(tag)->serverName, QString::fromUtf8(c.name)) << c.code;
        // An int is not a std::exception, so there is no text to take from it and the fallback for
        // unknown failures is used.
        EXPECT_EQ(communityFailureText(std::make_exception_ptr(42)), QString::fromUtf8(c.failure)) << c.code;
    }
}


// ---------------------------------------------------------------------------------------------------------
// Advertising: the page's cards, the details' view record and link, the editor's rules.

struct AdWorld : TagWorld
{
    std::vector<Json> ads;
    bool audiences = true;
    // Ids 3 and 7 are the ones ticked in the audience test; the entries there refer to this list.
    std::vector<Json> servers{Json{{"id", 3}, {"name", "Atelier"}}, Json{{"id", 7}, {"name", "Club"}, {"is_official", true}}};
    // The advertising requests as short texts such as "view 4", in order. They are kept apart from
    // `sent`, which holds only the general actions.
    std::vector<QString> calls;
    // Filled by create and update alone, so its indexes do not line up with `calls`.
    std::vector<Json> fields;
    // Left empty, it stands for a picture dialog that was cancelled.
    std::optional<QString> pickedImage;
    std::vector<QUrl> opened;
    bool refuseView = false;

    // Builds on access(), so the member and the session come from the same world, and adds the
    // advertising functions. Like there, the functions hold `this`.
    CommunityAccess adAccess()
    {
        CommunityAccess a = access();
        a.advertisements = [this] { return ads; };
        a.contentAudiences = [this] { return audiences; };
        a.servers = [this] { return servers; };
        a.recordAdvertisementView = [this](qint64 id) -> QCoro::Task<void> {
            // Noted before the refusal, so a view that the server refuses still counts as a
            // request made.
            calls.push_back(QStringLiteral("view %1").arg(id));
            if (refuseView)
                throw QvApiException(QStringLiteral("Refusé."), 403);
            co_return;
        };
        a.createAdvertisement = [this](Json f) -> QCoro::Task<void> {
            calls.push_back(QStringLiteral("create"));
            fields.push_back(f);
            co_return;
        };
        a.updateAdvertisement = [this](qint64 id, Json f) -> QCoro::Task<void> {
            calls.push_back(QStringLiteral("update %1").arg(id));
            fields.push_back(f);
            co_return;
        };
        a.deleteAdvertisement = [this](qint64 id) -> QCoro::Task<void> {
            calls.push_back(QStringLiteral("delete %1").arg(id));
            co_return;
        };
        a.uploadAdvertisementMedia = [this](QString path, bool banner) -> QCoro::Task<QString> {
            // The flag is written as a number, so an icon upload reads "upload /tmp/icon.png 0"
            // and a banner would end in 1.
            calls.push_back(QStringLiteral("upload %1 %2").arg(path).arg(banner));
            co_return QStringLiteral("uploads/advertisements/new.png");
        };
        a.pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return pickedImage; };
        a.openExternal = [this](const QUrl& url) {
            opened.push_back(url);
            // Reports success each time, so the result of openLink() in the tests depends on the
            // check of the link alone.
            return true;
        };
        return a;
    }
};

TEST(AdvertisingPage, CardsReadEntriesLeniently)
{
    const auto image = [](QString path) { return QStringLiteral("image://media/") + path; };
    // Blank text counts as missing for the link and the icon. Title, author and views are absent
    // and take their defaults, and the initial comes from the default title.
    QVariantMap card = advertisementCard(Json::parse(R"({"id": 4, "link_url": "   ", "icon_path": " "})"), image);
    EXPECT_EQ(card[QStringLiteral("title")], QStringLiteral("Publicité"));
    EXPECT_EQ(card[QStringLiteral("initials")], QStringLiteral("P"));
    EXPECT_EQ(card[QStringLiteral("meta")], QStringLiteral("Par Membre · 0 vue(s)"));
    EXPECT_EQ(card[QStringLiteral("link")], QString());
    EXPECT_EQ(card[QStringLiteral("iconSource")], QString());
    // The same fields with loose types: numbers as text, a path with blanks around it, and 1 for
    // true. All of them have to be read as if they were well formed.
    card = advertisementCard(Json::parse(R"({"id": "5", "title": "atelier du jeudi", "author": "lea", "views": "12",
        "banner_path": " uploads/advertisements/b.png ", "can_manage": 1})"), image);
    EXPECT_EQ(card[QStringLiteral("id")].toLongLong(), 5);
    // Taken from the first two words and put in capitals; "jeudi", the third word, adds nothing.
    EXPECT_EQ(card[QStringLiteral("initials")], QStringLiteral("AD"));
    EXPECT_EQ(card[QStringLiteral("meta")], QStringLiteral("Par lea · 12 vue(s)"));
    EXPECT_EQ(card[QStringLiteral("bannerSource")], QStringLiteral("image://media/uploads/advertisements/b.png"));
    EXPECT_TRUE(card[QStringLiteral("canManage")].toBool());
}

TEST(AdvertisingPage, EachOpeningRecordsAViewBeforeTheDetails)
{
    AdWorld world;
    world.ads = {Json::parse(R"({"id": 4, "title": "Atelier", "views": 2})")};
    AdvertisingPageModel page(world.adAccess());
    std::vector<QString> order;
    // Logs the line with the view count along with the signal, so one comparison covers both how
    // often the details opened and which count they showed.
    QObject::connect(&page, &AdvertisingPageModel::detailsReady, [&](const QVariantMap& card) {
        order.push_back(QStringLiteral("details ") + card[QStringLiteral("meta")].toString());
    });
    world.during = nullptr;
    page.open(4);
    settleTags();
    // A refused view record still opens the details, with the count as listed.
    world.refuseView = true;
    page.open(4);
    settleTags();
    EXPECT_EQ(world.calls, (std::vector<QString>{QStringLiteral("view 4"), QStringLiteral("view 4")}));
    // The world's list is not changed by a recorded view, so both openings show the 2 from the
    // entry, whether the record went through or not.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("details Par Membre · 2 vue(s)"), QStringLiteral("details Par Membre · 2 vue(s)")}));
}

// The link opens only as a web address with a host and without user information.
TEST(AdvertisingPage, OnlyWebLinksOpen)
{
    const struct
    {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://example.org/atelier", true}, {"  http://example.org  ", true}, {"/home/lea/notes.txt", false},
        {"file:///etc/passwd", false},         {"javascript:alert(1)", false},   {"ftp://example.org", false},
        {"https://lea:pw@example.org", false}, {"https://", false},              {"   ", false},
    };
    // A new world for each link keeps `opened` to that one link. The return value and the call to
    // the outside are checked apart, since a refusal has to show in both.
    for (const auto& c : cases) {
        AdWorld world;
        AdvertisingPageModel page(world.adAccess());
        EXPECT_EQ(page.openLink(QString::fromUtf8(c.link)), c.opens) << c.link;
        EXPECT_EQ(world.opened.size(), c.opens ? 1u : 0u) << c.link;
    }
}

TEST(AdvertisementEditor, ATitleOrDescriptionUnderTwoCharactersSendsNothing)
{
    // The length is counted without the blanks around the text: "  a  " is one character and is
    // stopped, "  ab  " has two and passes.
    const struct
    {
        const char* title;
        bool sent;
    } cases[] = {{"a", false}, {"  a  ", false}, {"  ab  ", true}};
    for (const auto& c : cases) {
        AdWorld world;
        AdvertisementEditorModel editor(world.adAccess());
        editor.setTitle(QString::fromUtf8(c.title));
        editor.setDescription(QStringLiteral("Une description"));
        editor.save();
        settleTags();
        ASSERT_EQ(world.fields.size(), c.sent ? 1u : 0u) << c.title;
        if (c.sent) {
            // Sent as typed, with its blanks; a new advertisement carries the audience.
            EXPECT_EQ(world.fields[0]["title"], "  ab  ");
            // "friends" with no servers is the audience of a new advertisement nobody has touched;
            // both keys are sent even so.
            EXPECT_EQ(world.fields[0]["visibility"], "friends");
            EXPECT_EQ(world.fields[0]["audience_server_ids"], Json::array());
        }
    }
}

TEST(AdvertisementEditor, OnlyTheAuthorChoosesTheAudience)
{
    // The author is member 5 while the world signs in member 7, which is what makes the first
    // editor a manager's.
    const Json entry = Json::parse(R"({"id": 9, "author_id": 5, "title": "Atelier", "description": "Chaque jeudi",
        "icon_path": "uploads/advertisements/i.png", "visibility": "servers", "audience_server_ids": [3]})");
    // A manager who is not the author: no audience editor, no audience keys, the icon sent back unchanged.
    AdWorld world;
    AdvertisementEditorModel manager(world.adAccess());
    manager.setEntry(qv::jsonToVariant(entry).toMap());
    EXPECT_FALSE(manager.canEditAudience());
    EXPECT_EQ(manager.iconButtonText(), QStringLiteral("Icône ajoutée"));
    EXPECT_EQ(manager.bannerButtonText(), QStringLiteral("Bannière"));
    manager.save();
    settleTags();
    ASSERT_EQ(world.calls, std::vector<QString>{QStringLiteral("update 9")});
    // The keys must be absent, not empty: an empty list would read as a change of the audience,
    // which only the author may make.
    EXPECT_FALSE(world.fields[0].contains("visibility"));
    EXPECT_FALSE(world.fields[0].contains("audience_server_ids"));
    EXPECT_EQ(world.fields[0]["icon_path"], "uploads/advertisements/i.png");

    // The author whose stored audience names no server cannot save until one is ticked, nor at all without
    // the capability; ticks survive a switch to "friends" and back.
    for (const bool capability : {true, false}) {
        AdWorld authorWorld;
        // Now the signed-in member equals author_id, which opens the audience editor.
        authorWorld.member = 5;
        authorWorld.audiences = capability;
        Json noServer = entry;
        // The list is not empty, but 0 and -2 are no server ids. Checking only its length would
        // let the author save an audience without a server.
        noServer["audience_server_ids"] = Json::array({0, -2});
        AdvertisementEditorModel author(authorWorld.adAccess());
        author.setEntry(qv::jsonToVariant(noServer).toMap());
        EXPECT_TRUE(author.canEditAudience());
        // Holds in both rounds: with the capability because no server is ticked yet, without it
        // because nothing can be ticked, which is why that round ends here.
        EXPECT_FALSE(author.confirmEnabled());
        EXPECT_EQ(author.audienceEditor().shown(), capability);
        if (!capability)
            continue;
        author.audienceEditor().setServerTicked(3, true);
        author.audienceEditor().setServerTicked(7, true);
        EXPECT_TRUE(author.confirmEnabled());
        // Going to "friends" hides the list of servers but must not clear it, so both ticks have
        // to be back after the return.
        author.audienceEditor().setVisibility(QStringLiteral("friends"));
        author.audienceEditor().setVisibility(QStringLiteral("servers"));
        const QVariantList rows = author.audienceEditor().servers();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_TRUE(rows[0].toMap()[QStringLiteral("checked")].toBool());
        EXPECT_TRUE(rows[1].toMap()[QStringLiteral("checked")].toBool());
        author.save();
        settleTags();
        ASSERT_EQ(authorWorld.fields.size(), 1u);
        // Only the ticked ids are sent; the unusable 0 and -2 from the stored entry are gone.
        EXPECT_EQ(authorWorld.fields[0]["audience_server_ids"], Json::array({3, 7}));
    }
}

TEST(AdvertisementEditor, APickedPictureReplacesThePreviousOne)
{
    AdWorld world;
    AdvertisementEditorModel editor(world.adAccess());
    // Cancelled: nothing changes.
    editor.pick(false);
    settleTags();
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(editor.iconButtonText(), QStringLiteral("Icône"));
    world.pickedImage = QStringLiteral("/tmp/icon.png");
    editor.pick(false);
    settleTags();
    EXPECT_EQ(world.calls, std::vector<QString>{QStringLiteral("upload /tmp/icon.png 0")});
    // The editor keeps the path the server answered with, not the local file that was picked, and
    // the button text follows from it.
    EXPECT_EQ(editor.iconPath(), QStringLiteral("uploads/advertisements/new.png"));
    EXPECT_EQ(editor.iconButtonText(), QStringLiteral("Icône ajoutée"));
    EXPECT_FALSE(editor.busy());
}

} // namespace
} // namespace qv::communities
