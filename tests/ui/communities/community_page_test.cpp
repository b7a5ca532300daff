// The community page's view-models: first over a made-up application (the rules a fixture shows best), then
// over the real controller against the stand-in on loopback (camille manages the workshop server and the
// teams; the demo has three listings and two teams), and the page's QML as the home window loads it.
#include "state/standin_controller_services.h"
#include "support/await_task.h"
#include "support/drawn_item.h"
#include "ui/foundation/qv_navigator.h"

#include "core/fake_clock.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "ui/communities/listings/community_page_model.h"
#include "ui/communities/listings/server_post_editor_model.h"
#include "ui/communities/listings/server_post_rules.h"
#include "ui/communities/teams/community_teams_model.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace qv::communities {
namespace {

// Permissions go in a nested object, as the rules under test read them there. The default is an
// empty object, so server(2, "Club") stands for a server the member does not manage.
Json server(qint64 id, const char* name, Json permissions = Json::object())
{
    return Json{{"id", id}, {"name", name}, {"permissions", std::move(permissions)}};
}

// --- over a made-up application --------------------------------------------------------------------------

class FakeCommunity : public ::testing::Test
{
protected:
    // The access functions in SetUp return these three members at the moment they are called. A
    // test can therefore fill them after SetUp, as long as it does so before the model reads them.
    std::vector<Json> servers;
    std::vector<Json> posts;
    Json teams = Json::object();
    // One entry per accepted save: the fields sent and the listing's id. An empty id means a new
    // listing, a filled one an edit.
    std::vector<std::pair<Json, std::optional<qint64>>> saved;
    QStringList opened;
    QStringList copied;
    QString picked = QStringLiteral("/tmp/logo.png");
    // The server and the banner flag of each upload, in order. The length of the list also numbers
    // the paths handed back.
    QList<std::pair<qint64, bool>> uploads;
    // While this is set, a save fails with this text and adds nothing to saved.
    std::optional<QString> refusal;
    // Declared before access, which keeps a pointer to it, so the clock is destroyed after the
    // access.
    FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC)};
    CommunityPageAccess access;

    void SetUp() override
    {
        access.memberId = [] { return std::optional<qint64>(7); };
        access.servers = [this] { return servers; };
        access.serverPosts = [this] { return posts; };
        access.communityTeams = [this] { return teams; };
        access.statistics = [] { return std::vector<std::pair<QString, qint64>>{{QStringLiteral("servers"), 2}}; };
        access.privateConversationCount = [] { return qint64(4); };
        // The throw happens inside a coroutine, so the caller meets it when it awaits the task and
        // not at the call itself. The check comes before the record, which keeps a refused save
        // out of saved.
        access.saveServerPost = [this](Json fields, std::optional<qint64> id) -> QCoro::Task<void> {
            if (refusal)
                throw QvApiException(*refusal, 422);
            saved.emplace_back(std::move(fields), id);
            co_return;
        };
        // The upload is recorded before the path is made, so numbering starts at 1: the first
        // image is file=1, the second file=2, whichever of logo or banner they are.
        access.uploadServerPostMedia = [this](QString, bool banner, qint64 serverId) -> QCoro::Task<QString> {
            uploads.append({serverId, banner});
            co_return QStringLiteral("api/server-post-media.php?file=%1").arg(uploads.size());
        };
        access.pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
        // An address is recorded even when its opening is reported as failed. A host containing
        // "refuse" gives false, which is how a test asks for the failure notice.
        access.openUrl = [this](QUrl url) {
            opened << url.toString(QUrl::FullyEncoded);
            return !url.host().contains(u"refuse");
        };
        access.copyText = [this](QString text) { copied << text; };
        access.serverBase = [] { return QUrl(QStringLiteral("https://quorvane.example/app/")); };
        access.clock = &clock;
        // A named zone keeps the countdown texts the same on any machine. On 10 March Paris is
        // still on winter time, one hour ahead of UTC.
        access.zone = QTimeZone("Europe/Paris");
        // The page memory is shared by the whole process, so it is emptied here. Otherwise
        // sections folded or a scroll position left by one test would show up in the next.
        CommunityPageMemory::shared() = {};
    }
};

TEST_F(FakeCommunity, FiguresFillTheMissingCountsAndTheAdministrationNeedsTheBooleanTrue)
{
    // The access gives a count for "servers" alone. The three other statistics must still appear,
    // as 0, and the private conversations come from their own function.
    CommunityPageModel page(access, nullptr);
    QStringList shown;
    for (const QVariant& tile : page.statistics())
        shown << tile.toMap().value("label").toString() + QLatin1Char('=') + tile.toMap().value("value").toString();
    EXPECT_EQ(shown, (QStringList{"mes serveurs=2", "salons textuels accessibles=0", "salons vocaux accessibles=0",
                                  "personnes en vocal=0", "mes conversations privées=4"}));

    // Either flag is enough, on the server or on the listing, but it must be a JSON boolean: the
    // number 1 and the text "true" do not count. The last case puts can_manage_server beside the
    // permissions instead of inside them, and that does not count either.
    const struct { Json server; Json post; bool manager; } cases[] = {
        {server(1, "a"), Json{{"id", 1}}, false},
        {server(1, "a", {{"can_manage_server", 1}}), Json{{"id", 1}, {"can_manage", "true"}}, false},
        {server(1, "a", {{"can_manage_server", true}}), Json{{"id", 1}}, true},
        {server(1, "a"), Json{{"id", 1}, {"can_manage", true}}, true},
        {Json{{"id", 1}, {"can_manage_server", true}}, Json::object(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isListingManager({c.server}, {c.post}), c.manager) << c.server.dump() << c.post.dump();
}

TEST_F(FakeCommunity, SectionsAndScrollOutliveTheirPageButNotTheMember)
{
    {
        CommunityPageModel page(access, nullptr);
        EXPECT_TRUE(page.expanded(QStringLiteral("statistics")));
        EXPECT_FALSE(page.expanded(QStringLiteral("administration")));
        // Both sections are moved away from their defaults, so the rebuilt page can only pass by
        // remembering them and not by starting afresh.
        page.setExpanded(QStringLiteral("statistics"), false);
        page.setExpanded(QStringLiteral("administration"), true);
        page.setScrollY(320);
    }
    CommunityPageModel rebuilt(access, nullptr);
    EXPECT_FALSE(rebuilt.expanded(QStringLiteral("statistics")));
    EXPECT_TRUE(rebuilt.expanded(QStringLiteral("administration")));
    EXPECT_EQ(rebuilt.scrollY(), 320);
    // The member changes under a page that is already built. expanded() and scrollY() must
    // therefore ask who the member is at each call; a page that kept the id from its construction
    // would go on answering with the choices of member 7.
    access.memberId = [] { return std::optional<qint64>(8); };
    EXPECT_TRUE(rebuilt.expanded(QStringLiteral("statistics")));
    EXPECT_EQ(rebuilt.scrollY(), 0);
}

TEST_F(FakeCommunity, ListingRowsReadStatusAddressAndPublicLink)
{
    // The rows cover status reading: " Online " is trimmed and its case ignored, a custom status
    // with a blank text falls back to a general label, and a number or a missing status is
    // unknown. The id "a b" is there for the encoding of the public link.
    posts = {Json{{"id", 5}, {"status", " Online "}, {"connection_address", "  play.exemple.fr:25565 "}},
             Json{{"id", "a b"}, {"status", "custom"}, {"custom_status", "   "}, {"connection_address", "https://exemple.fr/x"}},
             Json{{"id", 6}, {"status", "custom"}, {"custom_status", "  Bêta  "}, {"connection_address", "   "}},
             Json{{"id", 7}, {"status", 3}}, Json{{"id", 8}}};
    CommunityPageModel page(access, nullptr);
    ServerPostListModel& rows = *page.posts();
    ASSERT_EQ(rows.rowCount(), 5);
    // Looks a cell up by role name, so the test does not depend on the numeric values of the
    // roles.
    const auto at = [&rows](int row, const char* role) { return rows.data(rows.index(row), rows.role(role)); };
    const QStringList labels{"En ligne", "État personnalisé", "Bêta", "État inconnu", "État inconnu"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(at(row, "statusLabel").toString(), labels[row]) << row;
    // Each status carries one colour for the light theme and one for the dark. Row 0 checks the
    // pair of a known status, row 3 the pair used for an unknown one.
    EXPECT_EQ(at(0, "statusLight").value<QColor>(), QColor(0x16, 0x65, 0x34));
    EXPECT_EQ(at(0, "statusDark").value<QColor>(), QColor(0x78, 0xE3, 0xA2));
    EXPECT_EQ(at(3, "statusLight").value<QColor>(), QColor(0x4B, 0x55, 0x63));
    EXPECT_EQ(at(3, "statusDark").value<QColor>(), QColor(0xA9, 0xB3, 0xC5));
    // The listings above have neither title nor author, so these are the fallback texts. The
    // deletion question at the end uses the same fallback title.
    EXPECT_EQ(at(0, "title").toString(), QStringLiteral("Serveur"));
    EXPECT_EQ(at(0, "author").toString(), QStringLiteral("Quorvane"));
    // Blank addresses show no chip; a host and port is copied with a notice, a web address opens.
    EXPECT_EQ(at(2, "address").toString(), QString());
    QStringList notices;
    QObject::connect(&page, &CommunityPageModel::notice, [&notices](const QString& text) { notices << text; });
    // Row 0 has no web scheme, so its trimmed address is copied and the notice shown. Row 1 is an
    // https address, so it goes to openUrl and adds no notice.
    page.useAddress(at(0, "address").toString());
    page.useAddress(at(1, "address").toString());
    EXPECT_EQ(copied, QStringList{"play.exemple.fr:25565"});
    EXPECT_EQ(notices, QStringList{"Adresse copiée."});
    // The link is built on the server base, and the space in the id becomes %20. It comes second
    // in opened because the web address of row 1 was opened just before.
    page.openPublicLink(at(1, "entry").toMap());
    EXPECT_EQ(opened, (QStringList{"https://exemple.fr/x", "https://quorvane.example/app/publication.php?id=a%20b"}));
    EXPECT_EQ(page.deleteQuestion(at(0, "entry").toMap()), QStringLiteral("La publication « Serveur » sera supprimée pour tous les membres."));
}

TEST_F(FakeCommunity, PrerequisiteLinksOpenByTheirPlaceAndAFailureIsSaid)
{
    ServerPostPrerequisitesModel prerequisites(access, nullptr);
    QStringList notices;
    QObject::connect(&prerequisites, &ServerPostPrerequisitesModel::notice, [&notices](const QString& text) { notices << text; });
    // The text splits into numbered segments, with plain text counted too: 0 is "Voir ", 1 the
    // first link, 2 " puis ", 3 the second link without the full stop that ends the sentence.
    prerequisites.setText(QStringLiteral("Voir https://exemple.fr/a puis https://refuse.example/b."));
    prerequisites.activate(QStringLiteral("segment:1"));
    // Segment 0 is plain text, so nothing opens. The next call passes an address instead of a
    // place and opens nothing either: links are reached by their position in the text that was
    // set, not by an address handed in.
    prerequisites.activate(QStringLiteral("segment:0"));
    prerequisites.activate(QStringLiteral("https://exemple.fr/evil"));
    prerequisites.activate(QStringLiteral("segment:3"));
    // The second address is listed although it failed, since the fixture records before it
    // answers. The single notice belongs to that failure; the two ignored activations say nothing.
    EXPECT_EQ(opened, (QStringList{"https://exemple.fr/a", "https://refuse.example/b"}));
    EXPECT_EQ(notices, QStringList{"Impossible d’ouvrir ce lien."});
}

TEST_F(FakeCommunity, TheCountdownMovesOnWithTheClockAndRollsOverToTomorrow)
{
    // 09:00 UTC is 10:00 in Paris.
    RestartCountdownModel countdown(access, nullptr);
    EXPECT_FALSE(countdown.shown());
    // The clock reads 10:00 in Paris, so 10h05 is five minutes away and still today.
    countdown.setSchedule(QStringLiteral("tous les jours à 10h05"));
    EXPECT_EQ(countdown.text(), QStringLiteral("Dans 5 min · aujourd’hui à 10:05"));
    clock.advance(4 * 60 * 1000);
    EXPECT_EQ(countdown.text(), QStringLiteral("Dans 1 min · aujourd’hui à 10:05"));
    // This brings the clock to exactly 10:05. The restart due at that very minute counts as past,
    // so the next one is a full 24 hours away, tomorrow, and "Dans 0 min" is not shown.
    clock.advance(60 * 1000);
    EXPECT_EQ(countdown.text(), QStringLiteral("Dans 24 h · demain à 10:05"));
}

TEST_F(FakeCommunity, ACountdownWhoseAccessNamesNoZoneCountsInTheSystemsZone)
{
    // The default access leaves the zone to the countdown, which reads the system's when it is made.
    CommunityPageAccess unnamed = access;
    unnamed.zone.reset();
    CommunityPageAccess system = access;
    system.zone = QTimeZone::systemTimeZone();
    // The expected text depends on the machine's zone and cannot be written down here. A countdown
    // given that zone by name serves as the reference instead.
    RestartCountdownModel fromSystem(system, nullptr);
    RestartCountdownModel fromNone(unnamed, nullptr);
    for (const QString& schedule : {QStringLiteral("tous les jours à 10h05"), QStringLiteral("tous les jours à 23h30")}) {
        fromSystem.setSchedule(schedule);
        fromNone.setSchedule(schedule);
        // Without this check two empty texts would compare equal and the test would pass with no
        // countdown at all.
        EXPECT_FALSE(fromNone.text().isEmpty());
        EXPECT_EQ(fromNone.text(), fromSystem.text());
    }
}

TEST_F(FakeCommunity, TheEditorRefusesIncompleteListingsAndSendsTrimmedFields)
{
    // Server 2 lacks the permission, so the editor offers two servers out of three and starts on
    // the first of them.
    servers = {server(1, "Atelier", {{"can_manage_server", true}}), server(2, "Club"), server(3, "Jeux", {{"can_manage_server", true}})};
    ServerPostEditorModel editor(access, nullptr);
    QStringList notices;
    QObject::connect(&editor, &ServerPostEditorModel::notice, [&notices](const QString& text) { notices << text; });
    editor.startWith(std::nullopt);
    EXPECT_EQ(editor.servers().size(), 2);
    EXPECT_EQ(editor.chosenServer(), 1);
    EXPECT_EQ(editor.chosenStatus(), QStringLiteral("offline"));
    EXPECT_FALSE(editor.whitelistEnabled());

    // Each text is padded with blanks so that the save below shows the trimming. The refusals
    // start from this same map and replace one field at a time.
    const QVariantMap good{{"title", "  Mon serveur  "}, {"description", " Un jeu \n"}, {"prerequisites", " x "},
                           {"address", " play.exemple.fr "}, {"schedule", " 6h00 "}, {"custom", "  Bêta  "}};
    // Lengths are judged after trimming: "  a  " and "  b  " are one character long and are
    // refused. The custom text is required only under the custom status.
    const struct { QVariantMap change; const char* status; const char* notice; } refusals[] = {
        {{{"title", "  a  "}}, "online", "Indiquez un titre et une description."},
        {{{"description", " "}}, "online", "Indiquez un titre et une description."},
        {{{"custom", "  b  "}}, "custom", "Indiquez l’état personnalisé du serveur."},
    };
    for (const auto& refusal : refusals) {
        QVariantMap texts = good;
        texts.insert(refusal.change);
        editor.chooseStatus(QString::fromLatin1(refusal.status));
        awaitTask(editor.saving(texts));
        // takeLast() must not be called on an empty list, hence the assertion first. Taking the
        // notice out also empties the list, so each round has to produce its own.
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_EQ(notices.takeLast(), QString::fromUtf8(refusal.notice));
    }
    // The editor's own checks come before the access is called, so none of the refused attempts
    // reached the save function.
    EXPECT_TRUE(saved.empty());

    // The custom text goes whatever the status; images picked for one server are dropped with a change.
    awaitTask(editor.uploading(false));
    EXPECT_EQ(editor.logoPath(), QStringLiteral("api/server-post-media.php?file=1"));
    editor.chooseServer(3);
    // The logo was uploaded for server 1 and must not travel with a listing of server 3, so
    // choosing another server clears it.
    EXPECT_TRUE(editor.logoPath().isEmpty());
    awaitTask(editor.uploading(true));
    // Each upload carries the server chosen at that moment: 1 for the logo, then 3 for the banner.
    EXPECT_EQ(uploads, (QList<std::pair<qint64, bool>>{{1, false}, {3, true}}));
    editor.chooseStatus(QStringLiteral("online"));
    awaitTask(editor.saving(good));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved[0].second.has_value());
    // The dropped logo is sent as an empty text and not left out. The banner is file=2 because the
    // discarded logo had taken number 1, and "Bêta" is sent even though the status is online.
    EXPECT_EQ(saved[0].first.dump(), Json({{"server_id", 3}, {"title", "Mon serveur"}, {"description", "Un jeu"},
                                           {"prerequisites", "x"}, {"connection_address", "play.exemple.fr"},
                                           {"restart_schedule", "6h00"}, {"whitelist_enabled", false}, {"status", "online"},
                                           {"custom_status", "Bêta"}, {"logo_path", ""},
                                           {"banner_path", "api/server-post-media.php?file=2"}}).dump());
    EXPECT_FALSE(editor.busy());
}

TEST_F(FakeCommunity, AnEditedListingKeepsItsServerEvenOneTheMemberDoesNotHold)
{
    servers = {server(1, "Atelier", {{"can_manage_server", true}})};
    ServerPostEditorModel editor(access, nullptr);
    // Server 99 is not among the member's servers. The status has a capital and a trailing space,
    // which must still be recognised as "maintenance".
    editor.startWith(Json{{"id", 40}, {"server_id", 99}, {"status", "Maintenance "}, {"logo_path", "api/l.png"}, {"title", "T"}});
    // The drop-down shows nothing and cannot change; the listing's own server goes back.
    EXPECT_EQ(editor.serverIndex(), -1);
    EXPECT_FALSE(editor.serverChangeable());
    editor.chooseServer(1);
    EXPECT_EQ(editor.chosenServer(), 99);
    EXPECT_EQ(editor.chosenStatus(), QStringLiteral("maintenance"));
    awaitTask(editor.saving({{"title", "Titre"}, {"description", "Texte"}}));
    ASSERT_EQ(saved.size(), 1u);
    // The id goes back with the save, which is what makes it an edit of listing 40 and not a new
    // listing.
    EXPECT_EQ(saved[0].second, 40);
    EXPECT_EQ(saved[0].first["server_id"], 99);
    // No image was touched, so the path the listing came with is sent back; an empty one here
    // would lose the logo.
    EXPECT_EQ(saved[0].first["logo_path"], "api/l.png");

    // An unknown status starts with none, and a refusal keeps the dialog open and not busy.
    ServerPostEditorModel unknown(access, nullptr);
    // An unrecognised status selects nothing rather than a default, so the member must choose one
    // before saving. The first attempt below stops at that check; the second gets past it and
    // meets the refusal set on the fixture.
    unknown.startWith(Json{{"id", 41}, {"server_id", 1}, {"status", "perdu"}});
    EXPECT_EQ(unknown.statusIndex(), -1);
    QStringList notices;
    QObject::connect(&unknown, &ServerPostEditorModel::notice, [&notices](const QString& text) { notices << text; });
    awaitTask(unknown.saving({{"title", "Titre"}, {"description", "Texte"}}));
    unknown.chooseStatus(QStringLiteral("online"));
    refusal = QStringLiteral("Hors ligne.");
    bool closed = false;
    QObject::connect(&unknown, &ServerPostEditorModel::closeRequested, [&closed] { closed = true; });
    awaitTask(unknown.saving({{"title", "Titre"}, {"description", "Texte"}}));
    // The first text is the editor's own, the second is the message of the exception thrown by the
    // save, shown unchanged.
    EXPECT_EQ(notices, (QStringList{"Choisissez un état pour le serveur.", "Hors ligne."}));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(unknown.busy());
}

TEST(CommunityTeamRules, ColoursChannelsIconsAndTheMostActiveTeam)
{
    // The digits are read as one hexadecimal number, with or without the hash. The five digits of
    // "#12ab3" give 0x012AB3, so red is 01, green 2A and blue B3. Empty text, other letters and a
    // minus sign give the fallback colour AAB7FF.
    const struct { const char* text; QRgb color; } colours[] = {
        {"#7e8ee7", 0xFF7E8EE7}, {"#12ab3", 0xFF012AB3}, {"", 0xFFAAB7FF}, {"#zzzzzz", 0xFFAAB7FF}, {"7E8EE7", 0xFF7E8EE7},
        {"#-12345", 0xFFAAB7FF},
    };
    for (const auto& c : colours)
        EXPECT_EQ(teamColor(QString::fromLatin1(c.text)).rgba(), c.color) << c.text;
    // Channels count from 0 for red to 2 for blue. Setting red to 0 turns 7E8EE7 into 008EE7; on
    // unreadable text the change applies to the fallback, so blue 16 turns AAB7FF into AAB710.
    EXPECT_EQ(teamColorCode(teamColorWithChannel(QStringLiteral("#7e8ee7"), 0, 0)), QStringLiteral("#008EE7"));
    EXPECT_EQ(teamColorCode(teamColorWithChannel(QStringLiteral("nope"), 2, 16)), QStringLiteral("#AAB710"));
    EXPECT_EQ(teamIconName(Json("rocket")), QStringLiteral("rocket"));
    // Names without an icon of their own, null and a number all end on the same default icon.
    for (const Json& key : {Json("star"), Json("comet"), Json(nullptr), Json(3)})
        EXPECT_EQ(teamIconName(key), QStringLiteral("sparkles")) << key.dump();

    // Team b gives its count as text. It wins only if "5" is read as the number 5 and the first
    // team keeps a tie with c.
    const std::vector<Json> teams{Json{{"id", "a"}, {"active_members", 2}}, Json{{"id", "b"}, {"active_members", "5"}},
                                  Json{{"id", "c"}, {"active_members", 5}}};
    EXPECT_EQ(mostActiveTeam(teams)->value("id", ""), "b");
    // A missing count does not rule a team out: a lone team without one is still the most active.
    // With no teams at all the result is empty.
    EXPECT_EQ(mostActiveTeam({Json{{"id", "z"}}})->value("id", ""), "z");
    EXPECT_FALSE(mostActiveTeam({}));
}

TEST_F(FakeCommunity, TeamsPanelHighlightsTheOwnTeamAndShowsTheNoticeUntilAvailable)
{
    // Built while teams is still an empty object: the panel must cope with no fields at all, being
    // unavailable and without rows.
    CommunityTeamsModel panel(access, nullptr);
    EXPECT_FALSE(panel.available());
    EXPECT_EQ(panel.teams()->rowCount(), 0);
    // The mixed input checks several readings at once: can_manage is the number 1 and so not a
    // right to manage, the text in the middle of the list is skipped, and team b lacks a name and
    // has an unreadable colour.
    teams = Json{{"available", true}, {"my_team", "b"}, {"can_manage", 1},
                 {"teams", Json::array({Json{{"id", "a"}, {"name", "Alpha"}, {"active_members", 3}, {"members", 4}},
                                        "pas une équipe", Json{{"id", "b"}, {"color", "oops"}, {"active_members", 3}}})}};
    CommunityTeamsModel shown(access, nullptr);
    EXPECT_TRUE(shown.available());
    EXPECT_FALSE(shown.canManage());
    EXPECT_TRUE(shown.hasTeam());
    CommunityTeamListModel& rows = *shown.teams();
    // Three entries, one of which is not an object, leave two rows. Team b is therefore row 1.
    ASSERT_EQ(rows.rowCount(), 2);
    const auto at = [&rows](int row, const char* role) { return rows.data(rows.index(row), rows.role(role)); };
    EXPECT_FALSE(at(0, "own").toBool());
    EXPECT_TRUE(at(1, "own").toBool());
    EXPECT_EQ(at(1, "name").toString(), QStringLiteral("Équipe"));
    EXPECT_EQ(at(1, "color").value<QColor>(), QColor(0xAA, 0xB7, 0xFF));
    EXPECT_EQ(at(0, "counts").toString(), QStringLiteral("4 membres · 0 messages"));
    EXPECT_EQ(at(0, "activity").toString(), QStringLiteral("3 membres actifs (30 j)"));
    // Both teams have three active members, and the first in the list keeps the title.
    EXPECT_EQ(shown.mostActiveLine(), QStringLiteral("Équipe la plus active : Alpha · 3 membres actifs."));
}

TEST_F(FakeCommunity, TheTeamEditorLocksTheIdentifierAndFollowsTheTypedColour)
{
    std::vector<Json> sent;
    access.saveCommunityTeam = [&sent](Json team) -> QCoro::Task<void> {
        sent.push_back(std::move(team));
        co_return;
    };
    CommunityTeamEditorModel editor(access, nullptr);
    // The team has no colour, so the editor starts from its default, #7e8ee7.
    editor.startWith(Json{{"id", "phoenix"}, {"name", "Phénix"}, {"icon", "rocket"}, {"icon_path", "uploads/x.png"}});
    EXPECT_FALSE(editor.isNew());
    EXPECT_EQ(editor.colorText(), QStringLiteral("#7e8ee7"));
    // 0.4 rounds to 0, as a slider may give fractions. Moving a channel rewrites the text in
    // capitals, while the untouched default stays in small letters.
    editor.setChannel(0, 0.4);
    EXPECT_EQ(editor.colorText(), QStringLiteral("#008EE7"));
    // The typed text is trimmed and read by the same rule as above, so the channels follow even
    // with five digits.
    editor.setColorText(QStringLiteral(" #12ab3 "));
    EXPECT_EQ(editor.red(), 0x01);
    EXPECT_EQ(editor.green(), 0x2A);
    EXPECT_EQ(editor.blue(), 0xB3);
    // Removing the logo clears icon_path alone; the icon chosen by name is kept and takes part in
    // the save.
    editor.removeLogo();
    EXPECT_EQ(editor.icon(), QStringLiteral("rocket"));
    awaitTask(editor.saving({{"id", "autre"}, {"name", "  Phénix 2 "}, {"description", " d "}}));
    ASSERT_EQ(sent.size(), 1u);
    // The id "autre" from the form is ignored because an existing team keeps its identifier. The
    // colour is sent as typed, trimmed but not completed to six digits.
    EXPECT_EQ(sent[0].dump(), Json({{"team_id", "phoenix"}, {"name", "Phénix 2"}, {"description", "d"}, {"color", "#12ab3"},
                                    {"icon", "rocket"}, {"icon_path", ""}}).dump());
}

TEST_F(FakeCommunity, TheQuizSendsAnswersInQuestionOrderOnlyOnceAllThreeAreChosen)
{
    QList<QStringList> joined;
    access.joinCommunityTeam = [&joined](QStringList answers) -> QCoro::Task<void> {
        joined.append(answers);
        co_return;
    };
    CommunityTeamQuizModel quiz(access, nullptr);
    // The answers are chosen out of order on purpose, so that the list sent at the end can only be
    // right if it follows the questions.
    quiz.choose(2, QStringLiteral("deliver"));
    quiz.choose(0, QStringLiteral("create"));
    // "nope" is not an answer of question 1, so it is not stored and the count stays at two.
    quiz.choose(1, QStringLiteral("nope"));
    EXPECT_EQ(quiz.answered(), 2);
    EXPECT_FALSE(quiz.canSubmit());
    // submitting() has its own check: it is called directly here, with no button to hold it back,
    // and must send nothing.
    awaitTask(quiz.submitting());
    EXPECT_TRUE(joined.isEmpty());
    quiz.choose(1, QStringLiteral("spark"));
    // A second choice replaces the first, so the count is three and not four, and "vision" is what
    // gets sent.
    quiz.choose(1, QStringLiteral("vision"));
    EXPECT_EQ(quiz.answered(), 3);
    EXPECT_TRUE(quiz.canSubmit());
    awaitTask(quiz.submitting());
    EXPECT_EQ(joined, QList<QStringList>{(QStringList{"create", "vision", "deliver"})});
}

// --- against the stand-in --------------------------------------------------------------------------------

class CommunityAgainstStandin : public ::testing::Test
{
public:
    // The order of these members matters. The directory must exist before the server, whose
    // options name it, and since destruction runs backwards the controller goes before the
    // services and the server it talks to.
    QTemporaryDir data;
    qv::standin::StandinServer server{options()};
    QList<qv::standin::DemoAccount> accounts;
    qv::test::StandinControllerServices services;
    QTemporaryDir cookies;
    QTemporaryDir files;
    std::unique_ptr<AppController> controller;
    CommunityPageAccess access;
    QString picked;

    // Called while the server member is being initialised. At that point only data has been built,
    // so this must not touch the members declared after it.
    qv::standin::StandinOptions options()
    {
        qv::standin::StandinOptions o = qv::test::standinOptions(data.path());
        o.serverWorkspaces = true;
        return o;
    }
    // Account 0 is camille, 1 is noah. An ASSERT here leaves signIn only; the test that called it
    // carries on.
    void signIn(int account)
    {
        // Port 0 lets the system pick a free one, so the base address is known only after this
        // call and the client has to be created later.
        ASSERT_NE(server.listenLoopback(0), 0);
        accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("camille pass 1"), QStringLiteral("noah pass 1")});
        controller = std::make_unique<AppController>(ServerClient::createWith(server.baseUrl().toString(), cookies.path()),
                                                     services.environment());
        awaitTask(controller->login(accounts[account].email, accounts[account].password, false));
        // Fills the controller's data before a test builds its models, so the pages start with the
        // demo's listings and teams.
        awaitTask(controller->refreshAll());
        access = CommunityPageAccess::over(controller.get());
        // Replaces the file dialog, which would wait for a person. picked is read when the editor
        // asks, so a test sets it just before uploading.
        access.pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
        CommunityPageMemory::shared() = {};
    }
    QString image()
    {
        const QString path = files.filePath(QStringLiteral("logo.png"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(path);
        return path;
    }
    // Counts in the server's own database, so a test can tell a change that was really stored from
    // one that only the page shows.
    qint64 postCount() { return server.service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM server_posts")); }
};

TEST_F(CommunityAgainstStandin, AManagerPublishesEditsAndDeletesAListingWithALogo)
{
    signIn(0);
    CommunityPageModel page(access, nullptr);
    ASSERT_EQ(page.postCount(), 3);
    EXPECT_TRUE(page.listingManager());
    ServerPostListModel& rows = *page.posts();
    const auto at = [&rows](int row, const char* role) { return rows.data(rows.index(row), rows.role(role)); };
    QStringList labels;
    for (int row = 0; row < rows.rowCount(); ++row)
        labels << at(row, "statusLabel").toString();
    EXPECT_EQ(labels, (QStringList{"Maintenance", "Lecture seule pendant l’archivage", "En ligne"}));

    ServerPostEditorModel editor(access, nullptr);
    editor.startWith(std::nullopt);
    // Camille may publish on one server only, and starting a new listing has already selected it.
    // The upload below relies on that choice.
    ASSERT_EQ(editor.servers().size(), 1);
    picked = image();
    awaitTask(editor.uploading(false));
    ASSERT_TRUE(editor.logoPath().startsWith(QStringLiteral("api/server-post-media.php?file=")));
    editor.chooseStatus(QStringLiteral("online"));
    awaitTask(editor.saving({{"title", " Relais IRC "}, {"description", "Pour les anciens."}, {"schedule", "3h15"}}));
    // The same page model is used throughout: it must pick up the change by itself, and the new
    // listing arrives at row 0, which pushes the others down.
    ASSERT_EQ(page.postCount(), 4);
    EXPECT_EQ(at(0, "title").toString(), QStringLiteral("Relais IRC"));
    EXPECT_TRUE(at(0, "canManage").toBool());
    EXPECT_TRUE(at(0, "logo").toString().startsWith(QStringLiteral("image://")));

    ServerPostEditorModel edit(access, nullptr);
    // The editor takes the listing as JSON, while the row holds it as a QVariant for QML, hence
    // the conversion. The entry must carry the id and the logo path for the save to be an edit
    // that keeps the image.
    edit.startWith(variantToJson(at(0, "entry")));
    EXPECT_EQ(edit.logoPath(), editor.logoPath());
    edit.chooseStatus(QStringLiteral("maintenance"));
    awaitTask(edit.saving({{"title", "Relais IRC"}, {"description", "Fermé pour travaux."}}));
    EXPECT_EQ(at(0, "statusLabel").toString(), QStringLiteral("Maintenance"));
    EXPECT_EQ(at(0, "description").toString(), QStringLiteral("Fermé pour travaux."));
    // Still four: the second save changed the listing instead of adding another.
    EXPECT_EQ(postCount(), 4);

    awaitTask(page.deleting(at(0, "postId").toLongLong()));
    EXPECT_EQ(page.postCount(), 3);
    EXPECT_EQ(postCount(), 3);
}

TEST_F(CommunityAgainstStandin, TheServerRefusesAListingOnAServerTheMemberDoesNotManage)
{
    signIn(1);
    // noah manages the reading club only: a listing of the workshop cannot be changed, in the server's words.
    CommunityPageModel page(access, nullptr);
    ASSERT_EQ(page.postCount(), 3);
    EXPECT_FALSE(page.posts()->data(page.posts()->index(0), page.posts()->role("canManage")).toBool());
    ServerPostEditorModel edit(access, nullptr);
    // canManage hides nothing at this level: the editor accepts the listing and sends it, so the
    // refusal comes from the server and is shown in its words.
    edit.startWith(variantToJson(page.posts()->data(page.posts()->index(0), page.posts()->role("entry"))));
    QStringList notices;
    QObject::connect(&edit, &ServerPostEditorModel::notice, [&notices](const QString& text) { notices << text; });
    awaitTask(edit.saving({{"title", "Pris"}, {"description", "Pris aussi"}}));
    EXPECT_EQ(notices, QStringList{"Vous ne gérez pas ce serveur."});
    QStringList pageNotices;
    QObject::connect(&page, &CommunityPageModel::notice, [&pageNotices](const QString& text) { pageNotices << text; });
    // Deletion is refused in the same way, but its notice comes from the page model and not from
    // the editor. The count at the end shows that neither attempt changed the number of listings.
    awaitTask(page.deleting(page.posts()->data(page.posts()->index(0), page.posts()->role("postId")).toLongLong()));
    EXPECT_EQ(pageNotices, QStringList{"Vous ne gérez pas ce serveur."});
    EXPECT_EQ(postCount(), 3);
}

TEST_F(CommunityAgainstStandin, AMemberTakesTheQuizJoinsATeamAndLeavesIt)
{
    signIn(0);
    CommunityTeamsModel panel(access, nullptr);
    ASSERT_TRUE(panel.available());
    EXPECT_TRUE(panel.canManage());
    EXPECT_FALSE(panel.hasTeam());
    ASSERT_EQ(panel.teams()->rowCount(), 2);

    CommunityTeamQuizModel quiz(access, nullptr);
    // With these three answers the server places camille in the team at row 1. The panel was built
    // beforehand and must follow without being rebuilt.
    quiz.choose(0, QStringLiteral("create"));
    quiz.choose(1, QStringLiteral("vision"));
    quiz.choose(2, QStringLiteral("deliver"));
    awaitTask(quiz.submitting());
    EXPECT_TRUE(panel.hasTeam());
    const auto own = [&panel](int row) { return panel.teams()->data(panel.teams()->index(row), panel.teams()->role("own")).toBool(); };
    EXPECT_FALSE(own(0));
    EXPECT_TRUE(own(1));
    // camille wrote in the demo rooms: her team is the most active.
    EXPECT_EQ(panel.mostActiveLine(), QStringLiteral("Équipe la plus active : Lagon · 1 membres actifs."));

    CommunityTeamEditorModel editor(access, nullptr);
    editor.startWith(std::nullopt);
    // A new team starts from the default colour 7E8EE7; blue set to 0 gives 7E8E00, which is
    // checked after the trip through the server.
    editor.setChannel(2, 0);
    awaitTask(editor.saving({{"id", " orion "}, {"name", "Orion"}}));
    ASSERT_EQ(panel.teams()->rowCount(), 3);
    EXPECT_EQ(panel.teams()->data(panel.teams()->index(2), panel.teams()->role("color")).value<QColor>(), QColor(0x7E, 0x8E, 0x00));

    awaitTask(panel.leaving());
    EXPECT_FALSE(panel.hasTeam());
    // Deleting by "orion" works because the blanks around the identifier were trimmed when the
    // team was saved.
    awaitTask(panel.deleting(QStringLiteral("orion")));
    EXPECT_EQ(panel.teams()->rowCount(), 2);
}

// --- the page as the home window shows it ----------------------------------------------------------------

const QByteArray kPageSource = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Communities
QvWindowRoot {
    width: 1200; height: 720
    initialPage: Component { CommunityPage {} }
}
)";

class CommunityPageQml : public CommunityAgainstStandin
{
protected:
    // The view goes first, while the access and the controller behind it still exist. The default
    // access is then emptied, since it is shared by the process and its functions refer to a
    // controller that dies with this fixture.
    void TearDown() override
    {
        view.reset();
        CommunityPageAccess::setDefault({});
    }
    void show()
    {
        // The page is created from QML and cannot be handed an access, so the default must be set
        // before the component is created.
        CommunityPageAccess::setDefault(access);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kPageSource, QUrl(QStringLiteral("qrc:/community-test/View.qml")));
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        // This gives the item a place in the window but not an owner: view still owns it and
        // deletes it in TearDown.
        view->setParentItem(window.contentItem());
        window.resize(1200, 720);
        window.show();
        pump();
    }
    // Lets requests, bindings and animations move on for at least 300 ms, 30 rounds of 10. The
    // last call carries out pending deleteLater() requests, so that closed dialogs really
    // disappear.
    void pump()
    {
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(10);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QQuickItem* item(const QString& name) { return qv::test::drawnItem(window.contentItem(), name); }
    QString text(const QString& name)
    {
        QQuickItem* found = item(name);
        // A missing item gives a text that names it, so a failed comparison says which one was not
        // drawn instead of crashing.
        return found ? found->property("text").toString() : QStringLiteral("<none: %1>").arg(name);
    }
    void click(const QString& name)
    {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << qPrintable(name);
        // Emits the signal directly, without a mouse event. The item's position and its enabled
        // state play no part, which is why the test checks "enabled" separately.
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    // A dialog can still be drawn while it is closing, so finding the item is not enough: its
    // route must exist and not be on its way out.
    bool shown(const QString& name)
    {
        QQuickItem* dialog = item(name);
        if (!dialog)
            return false;
        auto* route = dialog->property("route").value<QvRoute*>();
        return route && !route->closing();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(CommunityPageQml, TheAdministratorPublishesAListingAndJoinsATeamFromThePage)
{
    signIn(0);
    show();
    EXPECT_EQ(text(QStringLiteral("stat-mes serveurs")), QStringLiteral("2"));
    EXPECT_EQ(text(QStringLiteral("stat-personnes en vocal")), QStringLiteral("0"));
    ASSERT_TRUE(item(QStringLiteral("server-section-administration")));
    EXPECT_TRUE(item(QStringLiteral("community-events-panel")));
    EXPECT_EQ(text(QStringLiteral("server-post-status-label")), QStringLiteral("Maintenance"));

    // The editor refuses a listing without a title, then publishes one.
    click(QStringLiteral("server-post-publish"));
    ASSERT_TRUE(shown(QStringLiteral("server-post-editor")));
    // The fields are still empty, so the save must leave the dialog open and the database at three
    // listings.
    click(QStringLiteral("server-post-save"));
    EXPECT_TRUE(shown(QStringLiteral("server-post-editor")));
    EXPECT_EQ(postCount(), 3);
    // Setting the property stands in for typing; the save then has to read the text from the
    // fields themselves.
    item(QStringLiteral("server-post-field-title"))->setProperty("text", QStringLiteral("Relais IRC"));
    item(QStringLiteral("server-post-area-description"))->setProperty("text", QStringLiteral("Pour les anciens."));
    click(QStringLiteral("server-post-save"));
    EXPECT_EQ(postCount(), 4);
    pump();
    EXPECT_FALSE(shown(QStringLiteral("server-post-editor")));

    // The quiz: "Voir mon équipe" waits for the third answer.
    EXPECT_EQ(text(QStringLiteral("community-team-quiz")), QStringLiteral("Passer le questionnaire"));
    click(QStringLiteral("community-team-quiz"));
    ASSERT_TRUE(shown(QStringLiteral("community-team-quiz-dialog")));
    click(QStringLiteral("community-team-answer-discover"));
    click(QStringLiteral("community-team-answer-spark"));
    // Two answers out of three: the progress text and the disabled button must both follow the
    // quiz model as the choices come in.
    EXPECT_EQ(text(QStringLiteral("community-team-quiz-progress")), QStringLiteral("2/3 réponses"));
    EXPECT_FALSE(item(QStringLiteral("community-team-quiz-submit"))->property("enabled").toBool());
    click(QStringLiteral("community-team-answer-explore"));
    EXPECT_TRUE(item(QStringLiteral("community-team-quiz-submit"))->property("enabled").toBool());
    click(QStringLiteral("community-team-quiz-submit"));
    pump();
    EXPECT_FALSE(shown(QStringLiteral("community-team-quiz-dialog")));
    // The button's text depends on having a team, so the new wording shows that the panel behind
    // the dialog was refreshed.
    EXPECT_EQ(text(QStringLiteral("community-team-quiz")), QStringLiteral("Refaire le test"));
    EXPECT_TRUE(item(QStringLiteral("community-team-card-phoenix")));
}

} // namespace
} // namespace qv::communities
