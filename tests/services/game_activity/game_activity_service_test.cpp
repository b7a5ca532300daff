// The member's game activity: scans of the host snapshot, the choice of the shared application, the
// single-slot publication loop and its 4-second and 25-second rules, all on a fake clock.
#include "services/game_activity/game_activity_service.h"

#include "core/atomic_file.h"
#include "core/fake_clock.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"
#include "support/scripted_game_channel.h"
#include "support/temp_app_folder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace game_activity_test {

using Json = qv::Json;
using qv::test::TempAppFolder;
using App = ScriptedGameChannel;

// One request to the server as the service made it. An empty activity is the request that clears
// what was shown.
struct Publication
{
    std::optional<QString> activity;
    std::optional<QString> artworkKey;
    std::optional<qint64> steamAppId;
};

class GameActivityHarness
{
public:
    // Owner and sharing are passed as functions, so a test that changes the fields is noticed at
    // the service's next question. The lambdas hold this, so a harness must stay where it was
    // built. The publish callback drops its first two arguments, which no test looks at.
    GameActivityHarness()
        : service(
              [this](qint64, std::function<bool()>, std::optional<QString> activity, std::optional<QString> key,
                     std::optional<qint64> steam) { return answer(Publication{activity, key, steam}); },
              [this] { return owner; }, [this] { return sharing; }, clock,
              [this]() -> QCoro::Task<QString> { co_return folder.path(); }, &channel)
    {
    }

    // Plays the server. The request is recorded before anything can wait or fail, so sent counts
    // attempts and not successes. By default the reply echoes the activity for account 7, with
    // artwork and app id added when a test has set them.
    QCoro::Task<QvUser> answer(Publication request)
    {
        sent.push_back(request);
        Json member{{"id", 7}, {"username", "alice"}};
        member["game_activity"] = request.activity ? Json(request.activity->toStdString()) : Json(nullptr);
        if (replyArtwork)
            member["game_activity_artwork"] = *replyArtwork;
        if (replySteamAppId)
            member["game_activity_steam_app_id"] = *replySteamAppId;
        // A held call ignores the reply built above: the test later supplies the member through
        // the future kept in held. This comes before the failure check, so hold wins when both are
        // set.
        if (hold) {
            qv::SharedFuture<QvUser> later;
            held.push_back(later);
            co_return co_await later;
        }
        if (fail)
            throw std::runtime_error("server unavailable");
        co_return QvUser::fromJson(member);
    }

    // Sharing switched on in the file, then started as after a sign-in.
    void startSharing(const Json& snapshot)
    {
        folder.write(QStringLiteral("game-activity.json"), R"({"version":3,"enabled":true})");
        // Set before the start, because the first scan reads it right away.
        channel.reply = snapshot;
        // Kept instead of awaited: with a held publication the start may not finish, and the test
        // has to go on.
        started.emplace(service.restoreAndStart());
    }
    // One scan period, which is 2 seconds: the tests below count four ticks as 8 s and twelve as
    // 24 s.
    void tick() { clock.advance(GameActivityService::scanPeriodMs); }
    std::optional<QString> selectedName() const
    {
        const auto& selected = service.selectedApplication();
        return selected ? std::optional<QString>(selected->name) : std::nullopt;
    }

    qv::FakeClock clock;
    TempAppFolder folder;
    ScriptedGameChannel channel;
    // The signed-in account, equal to the id in the replies. Changing it plays a switch of account
    // while the service runs.
    std::optional<qint64> owner = 7;
    bool sharing = true;
    bool hold = false;
    bool fail = false;
    std::optional<Json> replyArtwork;
    std::optional<Json> replySteamAppId;
    std::vector<Publication> sent;
    std::vector<qv::SharedFuture<QvUser>> held;
    std::optional<qv::SharedFuture<void>> started;
    // Declared last, so it is built after the clock, folder and channel it is given, and destroyed
    // before them.
    GameActivityService service;
};

// The first argument is the process in front, here Chess. Firefox is in the snapshot but never
// reaches the service's list, so tests on this snapshot expect two applications.
const Json kChessAndBrowser = App::snapshotOf(1, {App::app(1, "chess.exe", "Chess"), App::app(2, "firefox.exe", "Firefox"),
                                                  App::app(3, "notes.exe", "Notes")});

TEST(GameActivityNames, ExecutablesAreNormalisedAndKnownToolsIgnored)
{
    // Spaces around a name are trimmed and capitals lowered, but a path, another extension, a bare
    // ".exe" or a value that is not text is refused. The 157 letters plus ".exe" pass the longest
    // accepted name by one; a 160-character name is accepted further down.
    const std::vector<std::pair<Json, std::optional<QString>>> cases = {
        {" Game.EXE", QStringLiteral("game.exe")},
        {"a.exe", QStringLiteral("a.exe")},
        {".exe", std::nullopt},
        {std::string(157, 'x') + ".exe", std::nullopt},  // 161 code units
        {"C:\\Games\\game.exe", std::nullopt},
        {"games/game.exe", std::nullopt},
        {"game.exe\n", std::nullopt},  // a line break trimming would remove still refuses the name
        {"game.bat", std::nullopt},
        {42, std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(GameActivityService::normalizeExecutable(value), expected) << value.dump();
    // "mylauncher.exe" shows that the ending is enough for a launcher, without the exact name
    // being known.
    for (const char* ignored : {"launcher.exe", "mylauncher.exe", "riotclientservices.exe", "quorvane.exe"})
        EXPECT_TRUE(GameActivityService::isIgnoredExecutable(QString::fromLatin1(ignored))) << ignored;
    EXPECT_FALSE(GameActivityService::isIgnoredExecutable(QStringLiteral("chess.exe")));
}

TEST(GameActivityScan, SnapshotIsCleanedDeduplicatedAndSorted)
{
    GameActivityHarness h;
    Json withSteam = App::app(9, "alpha.exe", "alpha");
    withSteam["steamAppId"] = "0730";  // a leading zero: kept without an app id
    Json steamGame = App::app(4, "chess.exe", "Chess");
    steamGame["steamAppId"] = 570;
    // Differs from the first entry for process 4 in name and in app id, so a merge of the two
    // would show in either field.
    Json secondName = App::app(4, "chess.exe", "Other name");
    secondName["steamAppId"] = 440;
    // Nothing is in front (process 0). Of the twelve entries six remain: the others repeat a
    // process, are ignored, lack a usable process id or are not maps. A bad name does not cost an
    // entry its place: "Bad: name" and the 121 letters give way to the executable without ".exe".
    h.startSharing(App::snapshotOf(0, {
        App::app(1, " Beta.EXE", "Beta"),
        withSteam,
        steamGame,
        secondName,                                   // same process: the first entry wins
        App::app(5, "chess.exe", "Chess"),            // the same game under another process stays
        App::app(6, "Steam.exe", "Steam"),            // ignored after normalisation
        App::app(7, "mylauncher.exe", "Launcher"),    // ignored by its suffix
        App::app(0, "zero.exe", "Zero"),              // no process id
        Json{{"processId", "8"}, {"executable", "text.exe"}, {"name", "Text"}},
        App::app(10, "my-game.exe", "Bad: name"),     // a colon: the fallback name
        App::app(11, "long.exe", std::string(121, 'n').c_str()),
        Json("not a map"),
    }));
    std::vector<std::tuple<qint64, QString, QString, std::optional<qint64>>> listed;
    for (const GameApplication& a : h.service.applications())
        listed.emplace_back(a.processId, a.executable, a.name, a.steamAppId);
    // Sorted by name without regard to case, so "alpha" comes before "Beta". The two Chess entries
    // follow as processes 4 and 5.
    const decltype(listed) expected = {
        {9, "alpha.exe", "alpha", std::nullopt}, {1, "beta.exe", "Beta", std::nullopt},
        {4, "chess.exe", "Chess", 570},          {5, "chess.exe", "Chess", std::nullopt},
        {11, "long.exe", "long", std::nullopt},  {10, "my-game.exe", "my-game", std::nullopt},
    };
    EXPECT_EQ(listed, expected);
    // Seventy letters before ".exe" are cut to 60.
    EXPECT_EQ(GameActivityService::fallbackName(QString(70, QChar('e')) + QStringLiteral(".exe")).size(), 60);
}

TEST(GameActivityScan, TheRunningGameStaysSharedWhileAnotherWindowIsInFront)
{
    GameActivityHarness h;
    h.startSharing(App::snapshotOf(1, {App::app(1, "chess.exe", "Chess"), App::app(3, "notes.exe", "Notes")}));
    EXPECT_EQ(h.selectedName(), QStringLiteral("Chess"));
    h.channel.reply = kChessAndBrowser;
    // An unlisted window in front is no reason to change: the choice falls back on the game
    // already shared, which is still running.
    h.channel.reply["foregroundProcessId"] = 2;  // the browser in front is not listed: the game stays
    h.tick();
    EXPECT_EQ(h.selectedName(), QStringLiteral("Chess"));
    // Notes is listed, so coming to the front is enough to replace Chess, although Chess is still
    // running.
    h.channel.reply = App::snapshotOf(3, {App::app(1, "chess.exe", "Chess"), App::app(3, "notes.exe", "Notes")});
    h.tick();
    EXPECT_EQ(h.selectedName(), QStringLiteral("Notes"));
    // The shared application ends: one scan without a selection, then the foreground one.
    h.channel.reply = App::snapshotOf(1, {App::app(1, "chess.exe", "Chess")});
    // Notes is gone from the snapshot and Chess is in front, yet this scan picks nothing. Chess is
    // taken up again by the scan after it.
    h.tick();
    EXPECT_EQ(h.selectedName(), std::nullopt);
    // Shows that the new choice comes from exactly one further scan, on the normal period.
    const int before = h.channel.snapshots;
    h.tick();
    EXPECT_EQ(h.channel.snapshots, before + 1) << h.service.isScanning() << " " << h.service.errorMessage().value_or("-").toStdString();
    EXPECT_EQ(h.selectedName(), QStringLiteral("Chess"));
}

TEST(GameActivityScan, RequestsDuringOneScanGiveExactlyOneMore)
{
    GameActivityHarness h;
    h.startSharing(kChessAndBrowser);
    ASSERT_EQ(h.channel.snapshots, 1);
    // Keeps the next scan open, so that the requests below arrive while it runs.
    h.channel.hold = true;
    std::vector<qv::SharedFuture<void>> requests;
    for (int i = 0; i < 10; ++i)
        requests.emplace_back(h.service.refresh());
    EXPECT_TRUE(h.service.isScanning());
    // The first request opened scan 2. The nine others could not start one of their own and share
    // a single later scan.
    EXPECT_EQ(h.channel.snapshots, 2);
    // Switched off before the answer is given, because scan 3 starts inside setValue and must get
    // its reply at once.
    h.channel.hold = false;
    h.channel.held.front().setValue(kChessAndBrowser);
    EXPECT_EQ(h.channel.snapshots, 3);
    // All ten are finished, those that asked during the scan as well as the one that began it.
    for (const auto& request : requests)
        EXPECT_TRUE(request.isReady());
    EXPECT_FALSE(h.service.isScanning());
}

TEST(GameActivityScan, AFailingHostKeepsTheListForTenSeconds)
{
    GameActivityHarness h;
    h.startSharing(kChessAndBrowser);
    ASSERT_EQ(h.sent.size(), 1u);
    h.channel.fail = true;
    // A failed scan sets the message but leaves the list and the choice alone, so a short fault of
    // the host does not make the shared game flicker.
    for (int i = 0; i < 4; ++i)
        h.tick();  // 8 s after the last success
    EXPECT_EQ(h.service.errorMessage(), QStringLiteral("Impossible d’actualiser les applications Windows pour le moment."));
    EXPECT_EQ(h.service.applications().size(), 2u);
    EXPECT_EQ(h.selectedName(), QStringLiteral("Chess"));
    // The fifth failure comes 10 s after the last good scan, and the old list is given up. The
    // game is also cleared on the server, without waiting for the 25-second rule.
    h.tick();  // 10 s
    EXPECT_TRUE(h.service.applications().empty());
    EXPECT_EQ(h.selectedName(), std::nullopt);
    ASSERT_EQ(h.sent.size(), 2u);
    EXPECT_EQ(h.sent.back().activity, std::nullopt);
    h.channel.fail = false;
    // One good scan is enough to remove the message.
    h.tick();
    EXPECT_EQ(h.service.errorMessage(), std::nullopt);
}

TEST(GameActivityScan, DiscoveringWithSharingOffListsButNeitherSelectsNorPublishes)
{
    GameActivityHarness h;
    // No settings file was written, so sharing stays off when the service starts.
    h.channel.reply = kChessAndBrowser;
    awaitTask(h.service.restoreAndStart());
    EXPECT_FALSE(h.service.enabled());
    // Starting with sharing off does not even ask the host for a snapshot; that takes the
    // discovery below.
    EXPECT_EQ(h.channel.snapshots, 0);
    awaitTask(h.service.discoverApplications());
    awaitTask(h.service.refresh());
    EXPECT_EQ(h.service.applications().size(), 2u);  // the browser is never listed
    EXPECT_EQ(h.selectedName(), std::nullopt);
    EXPECT_TRUE(h.sent.empty());
}

TEST(GameActivityPublication, RepeatsWaitTwentyFiveSecondsSwitchesAndClearsGoAtOnce)
{
    GameActivityHarness h;
    h.startSharing(kChessAndBrowser);
    // The scans go on every 2 s, but an unchanged game is not sent again before 25 s have passed.
    for (int i = 0; i < 12; ++i)
        h.tick();  // 24 s of scans with the same game
    ASSERT_EQ(h.sent.size(), 1u);
    // Now at 26 s, so the same game is repeated.
    h.tick();
    ASSERT_EQ(h.sent.size(), 2u);
    EXPECT_EQ(h.sent.back().activity, QStringLiteral("Chess"));

    h.channel.reply = App::snapshotOf(3, {App::app(1, "chess.exe", "Chess"), App::app(3, "notes.exe", "Notes")});
    // Only 2 s after the repeat: a different game does not wait for the 25 seconds.
    h.tick();
    ASSERT_EQ(h.sent.size(), 3u);
    EXPECT_EQ(h.sent.back().activity, QStringLiteral("Notes"));

    // Stopping clears what the service had published. With nothing published any more, a second
    // stop has nothing to send.
    awaitTask(h.service.stop());
    ASSERT_EQ(h.sent.size(), 4u);
    EXPECT_EQ(h.sent.back().activity, std::nullopt);
    EXPECT_FALSE(h.service.hasPublishedActivity());
    awaitTask(h.service.stop());  // nothing of ours is shown any more
    EXPECT_EQ(h.sent.size(), 4u);
}

TEST(GameActivityPublication, AHungCallCollapsesQueuedGamesIntoTheLast)
{
    GameActivityHarness h;
    // The first publication gets no answer and so keeps the single slot taken.
    h.hold = true;
    h.startSharing(kChessAndBrowser);
    ASSERT_EQ(h.sent.size(), 1u);
    h.channel.hold = true;  // the scan after the time-out waits on the host
    h.clock.advance(GameActivityService::boundMs);
    EXPECT_EQ(h.service.errorMessage(), QStringLiteral("La publication de l’activité a pris trop de temps."));
    // Three games while the call hangs: each scan queues its own, nothing else is sent meanwhile.
    h.channel.hold = false;
    // Chess stays in these snapshots, so the change to one.exe comes from the window in front and
    // not from the shared game ending. two.exe and three.exe, in contrast, each replace a game
    // that has left the list.
    const auto playing = [](qint64 pid, const char* game) {
        return App::snapshotOf(pid, {App::app(1, "chess.exe", "Chess"), App::app(pid, game, game)});
    };
    // Ends the held scan with one.exe in front. The channel's hold was lifted first, so the scans
    // after it are answered directly.
    h.channel.held.front().setValue(playing(10, "one.exe"));
    for (const auto& [pid, game] : {std::pair{11, "two.exe"}, std::pair{12, "three.exe"}}) {
        h.channel.reply = playing(pid, game);
        h.clock.advance(GameActivityService::boundMs);
    }
    // The time-out only reported an error. The unanswered call still holds the slot, so no second
    // one is sent beside it.
    ASSERT_EQ(h.sent.size(), 1u);
    // Lifted before the late answer, so that the request sent next is answered normally.
    h.hold = false;
    h.held.front().setValue(QvUser::fromJson(Json{{"id", 7}, {"username", "alice"}, {"game_activity", "Chess"}}));
    // Moves no time: the waiting request goes as soon as the slot is free, not at the next scan.
    // It carries three.exe; one.exe and two.exe were overwritten while they waited and are never
    // sent.
    h.clock.advance(0);
    ASSERT_EQ(h.sent.size(), 2u);
    EXPECT_EQ(h.sent.back().activity, QStringLiteral("three.exe"));

    // From here publications are refused outright, which gives another message than the time-out.
    h.fail = true;
    h.channel.reply = playing(13, "four.exe");
    h.tick();
    EXPECT_EQ(h.service.errorMessage(), QStringLiteral("Impossible de publier l’activité pour le moment."));
}

TEST(GameActivityPublication, TheRepliedArtworkIsKeptOnlyForThePublishedGame)
{
    const Json steam730{{"steam_app_id", 730}};
    const Json steam731{{"steam_app_id", 731}};
    const Json catalogue5{{"provider", "steamgriddb"}, {"artwork_key", "steamgriddb:5"}, {"game_id", 5}};
    const Json catalogue6{{"provider", "steamgriddb"}, {"artwork_key", "steamgriddb:6"}, {"game_id", 6}};
    struct Case
    {
        const char* what;
        bool associated;  // published with the key steamgriddb:5 instead of the Steam app id 730
        Json artwork;
        std::optional<Json> steamAppId;
        bool kept;
    };
    // Without an association the game goes out under app id 730, and a reply naming 731 is
    // dropped. Catalogue artwork is kept if the reply gives no app id beside it, but not if it
    // gives 730. With an association the key decides: steamgriddb:5 is kept and steamgriddb:6 is
    // not.
    const std::vector<Case> cases = {
        {"same Steam game", false, steam730, std::nullopt, true},
        {"catalogue artwork for a Steam game", false, catalogue5, std::nullopt, true},
        {"catalogue artwork with the app id given", false, catalogue5, Json(730), false},
        {"another Steam game", false, steam731, std::nullopt, false},
        {"same key", true, catalogue5, std::nullopt, true},
        {"another key", true, catalogue6, std::nullopt, false},
    };
    for (const Case& c : cases) {
        GameActivityHarness h;
        h.replyArtwork = c.artwork;
        h.replySteamAppId = c.steamAppId;
        Json game = App::app(1, "cs.exe", "Counter");
        game["steamAppId"] = 730;
        h.startSharing(App::snapshotOf(1, {game}));
        // The association is added after the start, so the game is published a second time, now
        // with the key. The checks below look at that last request.
        if (c.associated)
            awaitTask(h.service.setArtworkAssociation(QStringLiteral("cs.exe"),
                                                      GameActivityAssociation{"steamgriddb:5", "Counter"}, 7));
        ASSERT_EQ(h.sent.back().artworkKey.has_value(), c.associated) << c.what;
        EXPECT_EQ(h.service.currentArtwork().has_value(), c.kept) << c.what;
    }

}

TEST(GameActivityPublication, AnotherAccountDropsTheQueuedRequest)
{
    GameActivityHarness h;
    h.hold = true;
    h.startSharing(kChessAndBrowser);
    h.channel.reply = kChessAndBrowser;
    // Queues Notes behind the Chess call, which is still unanswered.
    h.channel.reply["foregroundProcessId"] = 3;  // notes in front
    h.clock.advance(GameActivityService::boundMs);
    ASSERT_EQ(h.selectedName(), QStringLiteral("Notes"));
    // Changed while one call is open and one request waits. The answer for account 7 then frees
    // the slot, but the waiting request was made for that account and must not go out under
    // account 8, so sent stays at 1.
    h.owner = 8;
    h.held.front().setValue(QvUser::fromJson(Json{{"id", 7}, {"username", "alice"}, {"game_activity", "Chess"}}));
    h.clock.advance(0);
    EXPECT_EQ(h.sent.size(), 1u);
    EXPECT_FALSE(h.service.currentArtwork());
}

} // namespace game_activity_test

namespace game_activity_test {

// A file that cannot be opened gives empty bytes, so a missing file fails the comparisons instead
// of stopping the test.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(GameActivityPreferences, TheFileIsReadEntryByEntryAndAssociationsStayWithTheirAccount)
{
    GameActivityHarness h;
    // The hidden list takes bare strings as well as maps. An entry without an executable and the
    // number 42 are dropped without harm to their neighbours, and a name with a line break falls
    // back to "tool". Of the four associations, two belong to ignored programs and one has the
    // number 0 in its key, which leaves chess.exe.
    h.folder.write(QStringLiteral("game-activity.json"), R"({"enabled":true,"hiddenApplications":[
        "Game.EXE", {"executable":"tool.exe","name":"Bad\nname"}, {"name":"no executable"}, 42,
        {"executable":"game.exe","name":"Le jeu"}],
      "associationOwnerId":7,
      "artworkAssociations":{"chess.exe":{"artwork_key":"steamgriddb:5","name":"Chess"},
        "steam.exe":{"artwork_key":"steamgriddb:6","name":"Steam"},
        "mylauncher.exe":{"artwork_key":"steamgriddb:7","name":"Launcher"},
        "bad.exe":{"artwork_key":"steamgriddb:0","name":"Bad"}}})");
    awaitTask(h.service.restoreAndStart());
    EXPECT_TRUE(h.service.enabled());
    std::vector<std::pair<QString, QString>> hidden;
    for (const GameApplication& a : h.service.hiddenApplications())
        hidden.emplace_back(a.executable, a.name);
    // A repeated executable keeps its first place and takes the later name.
    const decltype(hidden) expectedHidden = {{"game.exe", "Le jeu"}, {"tool.exe", "tool"}};
    EXPECT_EQ(hidden, expectedHidden);
    ASSERT_EQ(h.service.associatedApplications().size(), 1u);
    // Found under "Chess.exe" although the file says "chess.exe": the name asked for is normalised
    // too.
    EXPECT_EQ(h.service.associationFor(QStringLiteral("Chess.exe")), (GameActivityAssociation{"steamgriddb:5", "Chess"}));

    h.owner = 8;  // another account on this PC: the switch and the hidden list, not the associations
    awaitTask(h.service.restoreAndStart());
    EXPECT_TRUE(h.service.enabled());
    EXPECT_EQ(h.service.hiddenApplications().size(), 2u);
    EXPECT_TRUE(h.service.associatedApplications().empty());
    // Neither the dropped entries nor the foreign associations count as a failed load.
    EXPECT_EQ(h.service.settingsErrorMessage(), std::nullopt);
}

TEST(GameActivityPreferences, AFileOverTheReadingBoundIsRefused)
{
    for (const qint64 size : {GameActivityService::maxSettingsBytes, GameActivityService::maxSettingsBytes + 1}) {
        GameActivityHarness h;
        QByteArray document = R"({"enabled":true})";
        // Spaces after a JSON document are allowed, so both files mean the same and differ by one
        // byte in size. The one exactly at the bound is still read.
        document.append(QByteArray(size - document.size(), ' '));
        h.folder.write(QStringLiteral("game-activity.json"), document);
        awaitTask(h.service.restoreAndStart());
        const bool refused = size > GameActivityService::maxSettingsBytes;
        // A refused file leaves sharing off, although its text says it is on.
        EXPECT_EQ(h.service.enabled(), !refused) << size;
        EXPECT_EQ(h.service.settingsErrorMessage().has_value(), refused) << size;
        if (refused) {
            EXPECT_EQ(*h.service.settingsErrorMessage(), QStringLiteral("Les préférences d’activité n’ont pas pu être chargées."));
        }
    }
}

TEST(GameActivityPreferences, ChangesReplaceTheFileThroughASiblingInTheirKeyOrder)
{
    GameActivityHarness h;
    h.startSharing(kChessAndBrowser);
    const QString path = h.folder.filePath(QStringLiteral("game-activity.json"));
    std::vector<std::pair<QString, QByteArray>> beforeRename;
    // Called between writing the sibling and the rename, the moment when both files exist. The
    // writer is shared by the whole program and the hook refers to this test's variables, so it
    // has to be removed again below.
    qv::AtomicFileWriter::instance().setBeforeRename([&](const QString& sibling) {
        beforeRename.emplace_back(sibling, fileBytes(path));
    });
    awaitTask(h.service.setApplicationHidden(QStringLiteral("Notes.exe"), true));
    awaitTask(h.service.setArtworkAssociation(QStringLiteral("chess.exe"), GameActivityAssociation{"steamgriddb:5", "Chess"}, 7));
    qv::AtomicFileWriter::instance().setBeforeRename({});
    // Compared byte by byte, so the order of the keys is part of the check. "Notes.exe" is stored
    // in its normalised form, with the name taken from the running application.
    EXPECT_EQ(fileBytes(path),
              R"({"version":3,"enabled":true,"hiddenApplications":[{"executable":"notes.exe","name":"Notes"}],)"
              R"("associationOwnerId":7,"artworkAssociations":{"chess.exe":{"artwork_key":"steamgriddb:5","name":"Chess"}}})");
    // Each write went to "game-activity.json.next" while the file still held the former content.
    ASSERT_EQ(beforeRename.size(), 2u);
    EXPECT_EQ(beforeRename[0].first, path + QStringLiteral(".next"));
    EXPECT_EQ(beforeRename[0].second, QByteArray(R"({"version":3,"enabled":true})"));
    // The second write started from the result of the first: Notes is already in the file, while
    // the associations are still without an entry.
    EXPECT_TRUE(beforeRename[1].second.contains("notes.exe"));
    EXPECT_FALSE(beforeRename[1].second.contains("artworkAssociations\":{\""));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".next")));
    EXPECT_EQ(h.service.settingsErrorMessage(), std::nullopt);
}

TEST(GameActivityPreferences, AChangeBeyondWhatReadingAcceptsFailsAndTheFileStays)
{
    // 612 hidden entries of 428 bytes fit under 256 KiB; one more with its 156-character fallback name does not.
    const auto executable = [](int i) {
        // Padded to four digits, so that every name has 4 + 152 + 4 = 160 characters and every
        // entry the same size.
        const QString number = QString::number(i).rightJustified(4, QLatin1Char('0'));
        return number + QString(152, QLatin1Char('x')) + QStringLiteral(".exe");
    };
    Json hidden = Json::array();
    // Each é takes two bytes in the file, so a name of 120 characters adds 240.
    for (int i = 0; i < 612; ++i)
        hidden.push_back(Json{{"executable", executable(i).toStdString()}, {"name", QString(120, QChar(0xE9)).toStdString()}});
    const Json document{{"version", 3}, {"enabled", false}, {"hiddenApplications", hidden}, {"associationOwnerId", 7},
                        {"artworkAssociations", Json::object()}};
    const QByteArray written = QByteArray::fromStdString(document.dump());
    // The 612 entries take 261,935 bytes and the rest of the document 101, so 262,036 in all. That
    // leaves 108 bytes below 256 KiB, less than the next executable name needs on its own.
    ASSERT_LE(written.size(), GameActivityService::maxSettingsBytes);

    GameActivityHarness h;
    const QString path = h.folder.write(QStringLiteral("game-activity.json"), written);
    awaitTask(h.service.restoreAndStart());
    ASSERT_EQ(h.service.hiddenApplications().size(), 612u);
    awaitTask(h.service.setApplicationHidden(executable(612), true));
    EXPECT_EQ(h.service.settingsErrorMessage(), QStringLiteral("Les préférences d’activité n’ont pas pu être enregistrées."));
    // The size is judged before the file is replaced, so the former content is still there and no
    // sibling is left behind.
    EXPECT_EQ(fileBytes(path), written);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".next")));
    EXPECT_EQ(h.service.hiddenApplications().size(), 613u);  // kept in memory; the next save tries again

    // Over 1,000 hidden applications, however short, is refused the same way.
    GameActivityHarness many;
    // Short entries take about 40 bytes each once written, so 1,001 of them stay far below the
    // size bound and the count alone is the reason for refusal.
    Json names = Json::array();
    for (int i = 0; i < 1000; ++i)
        names.push_back(QStringLiteral("g%1.exe").arg(i).toStdString());
    const QByteArray thousand = QByteArray::fromStdString(Json{{"hiddenApplications", names}}.dump());
    const QString manyPath = many.folder.write(QStringLiteral("game-activity.json"), thousand);
    awaitTask(many.service.restoreAndStart());
    awaitTask(many.service.setApplicationHidden(QStringLiteral("one-more.exe"), true));
    EXPECT_EQ(many.service.settingsErrorMessage(), QStringLiteral("Les préférences d’activité n’ont pas pu être enregistrées."));
    EXPECT_EQ(fileBytes(manyPath), thousand);
}

TEST(GameActivityPreferences, HidingTheSharedGameClearsItAtOnce)
{
    GameActivityHarness h;
    h.startSharing(kChessAndBrowser);
    ASSERT_EQ(h.sent.size(), 1u);
    awaitTask(h.service.setApplicationHidden(QStringLiteral("chess.exe"), true));
    // At least two, since other requests may follow the clear. That is why the check below looks
    // at index 1, the request straight after Chess, and not at the last one.
    ASSERT_GE(h.sent.size(), 2u);
    EXPECT_EQ(h.sent[1].activity, std::nullopt);  // within 25 s of the last publication
    EXPECT_EQ(h.selectedName(), std::nullopt);
    awaitTask(h.service.setApplicationHidden(QStringLiteral("gone.exe"), true));
    EXPECT_EQ(h.service.hiddenApplications().back().name, QStringLiteral("gone"));  // not running: the fallback
}

TEST(GameActivityPreferences, AssociationsAreRefusedWhenStoppedInvalidOrForAnotherAccount)
{
    GameActivityHarness h;
    // Turns the outcome into text: the message of a refusal, or an empty string when the change
    // was accepted. The owner is the account the caller believes to be signed in.
    const auto failure = [&](std::optional<GameActivityAssociation> association, std::optional<qint64> owner) {
        try {
            awaitTask(h.service.setArtworkAssociation(QStringLiteral("chess.exe"), association, owner));
        } catch (const QvApiException& error) {
            return error.message();
        }
        return QString();
    };
    const GameActivityAssociation valid{"steamgriddb:5", "Chess"};
    // The service has not been started, so a valid association for the right account is refused as
    // well.
    EXPECT_EQ(failure(valid, 7), QStringLiteral("Reconnectez-vous pour gérer les visuels."));
    EXPECT_THROW(h.service.artworkApi(), QvApiException);
    h.startSharing(kChessAndBrowser);
    EXPECT_EQ(failure(GameActivityAssociation{"steamgriddb:5", "Che\nss"}, 7), QStringLiteral("Association de jeu invalide."));
    // The association is sound and just the account differs, so this message cannot come from the
    // check on the name.
    EXPECT_EQ(failure(valid, 8), QStringLiteral("Le compte actif a changé. Fermez cet éditeur."));
    EXPECT_EQ(failure(valid, 7), QString());
    // A second game under the same key, so that the removal by key below has two associations to
    // take away in one call.
    awaitTask(h.service.setArtworkAssociation(QStringLiteral("notes.exe"), valid, 7));
    EXPECT_EQ(h.selectedName(), QStringLiteral("Chess"));  // the association's name, published at once
    EXPECT_EQ(h.sent.back().artworkKey, QStringLiteral("steamgriddb:5"));
    awaitTask(h.service.removeArtworkAssociations(QStringLiteral("steamgriddb:5")));
    EXPECT_TRUE(h.service.associatedApplications().empty());
}

} // namespace game_activity_test
