// The view-models of the call screens driven through their hooks: the voice channel dialog's form and
// save, the incoming banner's answer, a group-call card's join, and the voice channel row's menu.
#include "ui/calls/call_overlays.h"
#include "ui/calls/call_view_rules.h"
#include "ui/calls/screen_share_picker.h"
#include "l10n/app_language.h"
#include "support/temp_app_folder.h"
#include <QScopeGuard>
#include "ui/calls/voice_channel_views.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "models/windows_home_overview.h"
#include "ui/calls/group_call_views.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"
#include "services/calls/call_shortcut.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using qv::Json;

// One request as the fake server received it. Create and update share this record, and a channelId
// of 0 marks a create.
struct SentChannel
{
    QString name;
    QString accessMode;
    QList<qint64> ids;
    // Starts at -1 because 0 is a limit the dialog really sends, so an unfilled record cannot pass
    // for one.
    qint64 limit = -1;
    bool official = false;
    qint64 channelId = 0;
};

// Builds the voice channel dialog over a fake server that records each request in sent and then
// fails if the test asked it to.
class VoiceDialogTest : public ::testing::Test
{
protected:
    qv::FakeClock clock;
    std::vector<SentChannel> sent;
    std::function<void()> failure; // thrown by the server when set
    // Member 1 is the signed-in one. The last entry has its id as text and no username, so the
    // dialog must read "3" as a number and find a fallback name.
    const std::vector<Json> directory = {Json{{"id", 1}, {"username", "camille"}}, Json{{"id", 2}, {"username", "noah"}},
                                         Json{{"id", "3"}}};

    VoiceChannelDialogServer server()
    {
        VoiceChannelDialogServer s;
        // The hook reads failure when it is called, not when the dialog is built, so a test can
        // change the server's behaviour between two saves of the same form.
        s.create = [this](QString name, QString access, QList<qint64> ids, qint64 limit, bool official) -> QCoro::Task<void> {
            // Recorded before the failure is thrown, so a refused request still counts as sent and
            // its values can be checked.
            sent.push_back({name, access, ids, limit, official, 0});
            if (failure)
                failure();
            co_return;
        };
        // The name comes last here but first in create, so the record has to be filled by meaning
        // and not by position.
        s.update = [this](qint64 id, QString access, QList<qint64> ids, qint64 limit, QString name) -> QCoro::Task<void> {
            sent.push_back({name, access, ids, limit, false, id});
            if (failure)
                failure();
            co_return;
        };
        return s;
    }
    // Without an entry the dialog creates a channel; with one it edits that channel. The 1 passed
    // on is the signed-in member's id, which the member list leaves out.
    std::unique_ptr<VoiceChannelDialogModel> dialog(std::optional<Json> entry, bool official = false)
    {
        return std::make_unique<VoiceChannelDialogModel>(server(), std::move(entry), official, directory, 1, clock);
    }
};

TEST_F(VoiceDialogTest, APrivateChannelIgnoresTheLimitAndSendsTheTickedMembers)
{
    auto model = dialog(std::nullopt);
    bool closed = false;
    QObject::connect(model.get(), &VoiceChannelDialogModel::closed, [&] { closed = true; });
    EXPECT_EQ(model->title(), "Créer un salon vocal");
    EXPECT_EQ(model->memberLimit(), "0");
    model->setName(QStringLiteral(" Atelier "));
    // This text would be refused for a public channel, as the next test shows. Going private hides
    // the limit field, so the save must neither check nor parse it, and sends 10.
    model->setMemberLimit(QStringLiteral("abc"));
    model->setPrivateChannel(true);
    EXPECT_FALSE(model->showLimit());
    EXPECT_TRUE(model->showMembers());
    // The signed-in member (1) is never listed; an entry without a name is "Membre".
    const QVariantList rows = model->memberRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("name"), "noah");
    EXPECT_EQ(rows[1].toMap().value("name"), "Membre");
    // Id 3 is the entry whose id is the text "3"; ticking it by number works only if the dialog
    // converted it.
    model->toggleMember(3, true);
    model->toggleMember(2, true);
    // Ticking a member twice must not add a second id. The list sent keeps the order of ticking,
    // hence {3, 2} and not the directory's order.
    model->toggleMember(2, true);
    awaitTask(model->saveChannel());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].accessMode, "whitelist");
    EXPECT_EQ(sent[0].limit, 10);
    EXPECT_EQ(sent[0].ids, (QList<qint64>{3, 2}));
    // The dialog passes the name on as typed, with its surrounding spaces.
    EXPECT_EQ(sent[0].name, " Atelier ");
    EXPECT_TRUE(closed);
    EXPECT_FALSE(model->saving());
}

TEST_F(VoiceDialogTest, ARefusedLimitSendsNothingAndAServerRefusalKeepsTheFormOpen)
{
    auto model = dialog(std::nullopt);
    bool closed = false;
    QObject::connect(model.get(), &VoiceChannelDialogModel::closed, [&] { closed = true; });
    // Nothing typed, a value below the range and a number with trailing text: each is stopped
    // before the server hook is reached, so sent stays empty throughout.
    for (const char* limit : {"", "-1", "1x"}) {
        model->setMemberLimit(QString::fromLatin1(limit));
        awaitTask(model->saveChannel());
        EXPECT_TRUE(sent.empty()) << limit;
        EXPECT_EQ(model->notice(), "La limite doit être comprise entre 0 et 99.");
        EXPECT_TRUE(model->noticeTranslated());
    }
    // The notice is removed by a timer on the fake clock, so it must vanish exactly when noticeMs
    // has passed, without any real waiting.
    clock.advance(VoiceChannelDialogModel::noticeMs);
    EXPECT_EQ(model->notice(), "");

    // Spaces around the number are tolerated: " 7" is accepted and sent as 7, where "1x" above was
    // refused.
    model->setMemberLimit(QStringLiteral(" 7"));
    model->setName(QStringLiteral("Salon"));
    failure = [] { throw QvApiException(QStringLiteral("Nom déjà pris."), 422); };
    awaitTask(model->saveChannel());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].limit, 7);
    EXPECT_EQ(model->notice(), "Nom déjà pris.");
    // The server's own sentence is shown word for word and is no key of the interface, so the view
    // must not try to translate it. The limit notice above is the opposite case.
    EXPECT_FALSE(model->noticeTranslated());
    EXPECT_FALSE(model->saving());
    EXPECT_FALSE(closed);
    EXPECT_EQ(model->name(), "Salon");

    // Any other failure is logged; the saving flag still clears and the form stays.
    failure = [] { throw std::runtime_error("socket closed"); };
    awaitTask(model->saveChannel());
    EXPECT_FALSE(model->saving());
    EXPECT_FALSE(closed);
}

TEST_F(VoiceDialogTest, AnOfficialChannelShowsOnlyItsNameAndKeepsItsMembers)
{
    // The helper's official flag stays false here, so official() has to come from the entry
    // itself. The text id "8" must be read as 8, and the member ids 2, "2" and 5 must collapse to
    // {2, 5}.
    auto model = dialog(Json{{"id", "8"}, {"name", "Inactif"}, {"slug", "inactive"}, {"member_limit", 250},
                             {"allowed_member_ids", Json::array({2, "2", 5})}});
    EXPECT_TRUE(model->official());
    EXPECT_EQ(model->title(), "Gérer le salon vocal");
    EXPECT_FALSE(model->showLimit());
    EXPECT_FALSE(model->showMembers());
    // Its hidden limit (250) is not checked: it is never sent.
    awaitTask(model->saveChannel());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channelId, 8);
    // An official channel is sent with limit 0 and public access whatever the entry said, while
    // the allowed members are passed back so that a rename does not drop them.
    EXPECT_EQ(sent[0].limit, 0);
    EXPECT_EQ(sent[0].accessMode, "public");
    EXPECT_EQ(sent[0].ids, (QList<qint64>{2, 5}));

    auto created = dialog(std::nullopt, true);
    EXPECT_EQ(created->title(), "Créer un vocal officiel");
    // An empty limit stops an ordinary public channel, but the field is hidden on an official one,
    // so the save must go through and send 0.
    created->setMemberLimit(QStringLiteral(""));
    awaitTask(created->saveChannel());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].official);
    EXPECT_TRUE(sent[1].ids.isEmpty());
    EXPECT_EQ(sent[1].limit, 0);
}

// Overlays over an engine that has no call. The engine is declared before the overlays, so it is
// destroyed after them and the pointer put in sources stays valid for their whole life.
class CallOverlaysTest : public ::testing::Test
{
protected:
    qv::FakeClock clock;
    CallManager calls{nullptr, nullptr, clock};
    CallOverlays overlays{clock};
    CallOverlaySources sources;
    // Keeps a join pending until the test fulfils it, which makes the state in between observable.
    qv::SharedFuture<void> held;
    std::vector<QString> deleted;

    // Each test fills sources first and calls this afterwards, since the overlays reach the engine
    // and the actions through what is handed over here.
    void configure() { overlays.configure(sources); }
};

TEST_F(CallOverlaysTest, AnsweringShowsAnEngineMessageUnchangedAndNothingElse)
{
    sources.calls = &calls;
    std::exception_ptr thrown;
    // Captures thrown by reference, so the error can be swapped after configure() and the same
    // hook serves both halves of the test.
    sources.acceptIncoming = [&]() -> QCoro::Task<void> {
        if (thrown)
            std::rethrow_exception(thrown);
        co_return;
    };
    configure();
    thrown = std::make_exception_ptr(CallException(QStringLiteral("Micro introuvable.")));
    awaitTask(overlays.answerCall());
    EXPECT_EQ(overlays.notice(), "Micro introuvable.");
    EXPECT_TRUE(overlays.noticeTranslated()); // the view translates the engine's key
    // Lets the first notice expire. Otherwise the last check could not tell an old message from an
    // empty one.
    clock.advance(CallOverlays::noticeMs);
    EXPECT_EQ(overlays.notice(), "");
    // Only a CallException carries words meant for the member. The text of any other error must
    // not reach the notice, which therefore stays empty.
    thrown = std::make_exception_ptr(std::runtime_error("internal"));
    awaitTask(overlays.answerCall());
    EXPECT_EQ(overlays.notice(), "");
}

TEST_F(CallOverlaysTest, AGroupCallCardJoinsOnceAndClearsItsJoiningStateWhateverHappens)
{
    sources.calls = &calls;
    int joins = 0;
    std::exception_ptr thrown;
    sources.joinGroupCall = [&](qint64) -> QCoro::Task<void> {
        ++joins;
        // Awaits a copy, so this join stays tied to the future of its own round even when the loop
        // below puts a new one in held.
        qv::SharedFuture<void> wait = held;
        co_await wait;
        if (thrown)
            std::rethrow_exception(thrown);
    };
    configure();
    // The call's id is 9 and its conversation's is 12. Joining and the card's joining state go by
    // the conversation, which is why the presses below pass 12.
    const QVariantMap call{{"id", 9}, {"conversation_id", 12}, {"status", "ringing"}, {"name", "Jeudi"},
                           {"participants", QVariantList{QVariantMap{{"user_id", 2}, {"status", "accepted"}}}}};
    EXPECT_EQ(overlays.groupCallCard(call).value("line"), "Appel démarré · 1 membre en appel");

    struct Case { std::exception_ptr failure; const char* notice; };
    const Case cases[] = {
        {nullptr, ""},
        {std::make_exception_ptr(QvApiException(QStringLiteral("Appel terminé."), 404)), "Appel terminé."},
        {std::make_exception_ptr(std::runtime_error("x")), "Impossible de rejoindre cet appel. Actualisez puis réessayez."},
    };
    for (const Case& c : cases) {
        // A fulfilled future would let the join run through at once, so each round needs a new one
        // for "Connexion…" to be seen.
        held = qv::SharedFuture<void>();
        thrown = c.failure;
        joins = 0;
        overlays.joinGroupCall(12);
        overlays.joinGroupCall(12); // a second press while joining does nothing
        // The card is composed again on each request, so this reads the state while the join is
        // still held.
        const QVariantMap join = overlays.groupCallCard(call).value("join").toMap();
        EXPECT_EQ(join.value("label"), "Connexion…");
        EXPECT_FALSE(join.value("enabled").toBool());
        // Releases the join. It was started without being awaited, so the event loop then gets a
        // turn for the task to finish before the results are read.
        held.setValue();
        QCoreApplication::processEvents();
        EXPECT_EQ(joins, 1);
        EXPECT_EQ(overlays.notice(), QString::fromUtf8(c.notice));
        // The button must come back after a success and after both kinds of failure; otherwise the
        // member could never try again.
        EXPECT_EQ(overlays.groupCallCard(call).value("join").toMap().value("label"), "Rejoindre");
        // Clears this round's notice, so the next round cannot pass on a message left over from
        // this one.
        clock.advance(CallOverlays::noticeMs);
    }
}

TEST_F(CallOverlaysTest, TheRowMenuDeletesAtOnceThroughTheRightActionAndEditsChatChannelsInTheDialog)
{
    sources.calls = &calls;
    sources.deleteVoiceChannel = [&](qint64 id) -> QCoro::Task<void> {
        // Both delete hooks write to the same list with different prefixes, so one comparison
        // checks which action ran, with which ids, and in what order.
        deleted.push_back(QStringLiteral("voice %1").arg(id));
        co_return;
    };
    sources.deleteServerVoiceChannel = [&](qint64 server, qint64 id) -> QCoro::Task<void> {
        deleted.push_back(QStringLiteral("server %1 %2").arg(server).arg(id));
        // The refusal comes after the record is made, so "server 3 7" is still listed while the
        // notice shows "Refusé.".
        if (server > 0)
            throw QvApiException(QStringLiteral("Refusé."), 403);
        co_return;
    };
    configure();
    qint64 editedServer = 0;
    QObject::connect(&overlays, &CallOverlays::serverChannelEditRequested, [&](qint64 s, const QVariantMap&) { editedServer = s; });

    const QVariantMap chat{{"id", 4}, {"name", "Atelier"}, {"can_manage", true}};
    // The server_id is what sends this entry through the server action; the chat channel above has
    // none and goes through the other one.
    const QVariantMap server{{"id", 7}, {"server_id", 3}, {"can_manage", true}};
    overlays.voiceMenu(chat, QStringLiteral("delete"));
    overlays.voiceMenu(server, QStringLiteral("delete"));
    overlays.voiceMenu(QVariantMap{{"id", 5}}, QStringLiteral("delete")); // not managed: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(deleted, (std::vector<QString>{"voice 4", "server 3 7"}));
    EXPECT_EQ(overlays.notice(), "Refusé.");

    overlays.voiceMenu(chat, QStringLiteral("edit"));
    ASSERT_TRUE(overlays.voiceDialogModel());
    EXPECT_EQ(overlays.voiceDialogModel()->name(), "Atelier");
    overlays.voiceMenu(server, QStringLiteral("edit"));
    // The signal carries the server's id, 3, and not the channel's id, 7. Server channels are only
    // announced for editing, while chat channels open the dialog here.
    EXPECT_EQ(editedServer, 3);

    // The row: no name gives "Salon vocal"; a server channel with can_manage has the pointer menu.
    EXPECT_EQ(overlays.voiceTile(QVariantMap{{"id", 1}}).value("title"), "Salon vocal");
    EXPECT_TRUE(overlays.voiceTile(server).value("pointerMenu").toBool());
    // The chat channel can be managed too, so can_manage alone is not enough: the entry must also
    // belong to a server.
    EXPECT_FALSE(overlays.voiceTile(chat).value("pointerMenu").toBool());
}

} // namespace

namespace {

TEST_F(CallOverlaysTest, TheOpenGroupsBannerShowsItsCallAndAllowsAJoinOnlyWithoutACall)
{
    sources.calls = &calls;
    std::optional<GroupCallPresence> open;
    // Returns the current value of open on each request, so the banner goes from empty to filled
    // when the variable is assigned, without a second configure().
    sources.openGroupCall = [&] { return open; };
    configure();
    EXPECT_TRUE(overlays.openRoomGroupCall().isEmpty());

    open = GroupCallPresence::fromJson(Json{{"id", 4}, {"conversation_id", 12}, {"status", "active"},
                                            {"participants", Json::array({{{"user_id", 2}, {"username", "lea"}, {"status", "accepted"}},
                                                                          {{"user_id", 3}, {"username", ""}, {"status", "accepted"}}})}});
    const QVariantMap shown = overlays.openRoomGroupCall();
    EXPECT_FALSE(shown.value("inCall").toBool());
    // The engine of this fixture is in no call, which is the condition for offering the join.
    EXPECT_TRUE(shown.value("canJoin").toBool());
    const QVariantMap banner = overlays.presenceBanner(shown.value("presence").toMap(), false, true);
    EXPECT_EQ(banner.value("label"), "2 membres en appel");
    const QVariantList chips = banner.value("chips").toList();
    ASSERT_EQ(chips.size(), 2);
    // The second participant has an empty username, so there is no letter to take and the chip
    // shows a question mark. They still count among the 2 members.
    EXPECT_EQ(chips[1].toMap().value("initial"), "?");
}

TEST_F(CallOverlaysTest, WithoutAnotherParticipantTheQualityWaitsForAPeer)
{
    sources.calls = &calls;
    configure();
    // There are no peers to measure here, so the total is 0 and both texts say that they are
    // waiting, instead of reporting a fault.
    const QVariantMap chip = overlays.qualityChip();
    EXPECT_EQ(chip.value("gradeLabel"), "Qualité en attente");
    EXPECT_EQ(chip.value("microphoneLabel"), "En attente d’un autre participant");
    EXPECT_EQ(overlays.qualityDetails().value("total"), "0");
}

} // namespace

#include "services/calls/call_engine_fixture.h"

namespace {

// A voice channel with member 2 on the fake facility: the tile rings while 2 speaks, its menu sets 2's voice
// volume, and the quality chip and details show the engine's figures.
TEST(CallOverlaysAudio, SpeakingRingVolumeAndQualityFigures)
{
    qv::test::CallEngineHarness h;
    const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", qv::test::members({1, 2})}, {"participant_status", "accepted"}};
    // Answers each state poll with the same channel, so the polls driven by the clock below keep
    // both members in the call.
    h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
    h.enter(channel, true);
    // One poll is enough for the engine to have its connection. Only the other member gets one,
    // hence a single peer for two participants.
    h.clock.advance(CallManager::statePollMs);
    ASSERT_EQ(h.webrtc->peers.size(), 1u);
    const auto peer = h.webrtc->peers[0];
    peer->connectionState = qv::webrtc::PeerState::Connected;
    CallOverlays overlays{h.clock};
    CallOverlaySources sources;
    sources.calls = h.calls.get();
    overlays.configure(sources);
    // Asks for the dock again on each call, so a tile always reflects the engine's present state.
    // An unknown id gives an empty map, whose values then fail the expectations instead of
    // crashing.
    const auto tileOf = [&overlays](qint64 id) {
        for (const QVariant& tile : overlays.dock(1200, 800, false, false).value("tiles").toList()) {
            if (tile.toMap().value("userId").toLongLong() == id)
                return tile.toMap();
        }
        return QVariantMap();
    };

    // An inbound level belongs to what member 2 sends, so only their tile may light up; the own
    // tile must stay at "none".
    peer->levelStats = Json::array({{{"id", "in"}, {"type", "inbound-rtp"}, {"kind", "audio"}, {"audioLevel", 0.3}}});
    h.clock.advance(CallManager::levelRefreshMs);
    EXPECT_EQ(tileOf(2).value("highlight"), "speaking");
    EXPECT_EQ(tileOf(1).value("highlight"), "none");

    // The choice arrives as text, and ".25" without a leading zero has to be read as 0.25.
    overlays.tileChoice(2, QStringLiteral(".25"));
    h.settle();
    EXPECT_EQ(h.calls->remoteVolumeFor(2), 0.25);
    EXPECT_TRUE(tileOf(2).value("menu").toList().at(1).toMap().value("enabled").toBool());

    // Two inspections 3 s apart: a round trip of 40 ms and packets going out.
    for (double t : {1000.0, 4000.0}) {
        qv::SharedFuture<Json> answer;
        // Statistics give the round trip in seconds, so 0.04 is shown as 40 ms. With t / 20 the
        // packets sent go from 50 to 200 between the two inspections.
        answer.setValue(Json::array({{{"id", "P"}, {"type", "candidate-pair"}, {"selected", true}, {"currentRoundTripTime", 0.04}},
                                     {{"id", "out"}, {"type", "outbound-rtp"}, {"kind", "audio"}, {"timestamp", t}, {"packetsSent", t / 20}}}));
        peer->statsAnswers.push_back(answer);
    }
    // Inspections are rarer than state polls, so several ticks are needed before both queued
    // answers are used. The assertion after the loop stops the test if one was left, since the
    // figures would then rest on a single sample.
    for (int tick = 0; tick < 7; ++tick)
        h.clock.advance(CallManager::statePollMs);
    ASSERT_TRUE(peer->statsAnswers.empty());
    const QVariantMap chip = overlays.qualityChip();
    EXPECT_EQ(chip.value("gradeLabel"), "Connexion bonne");
    EXPECT_EQ(chip.value("roundTrip"), " · 40 ms");
    const QVariantMap details = overlays.qualityDetails();
    // The figure is the difference between the two inspections, 200 - 50 = 150, and not the
    // running total of 200.
    EXPECT_EQ(details.value("packets"), "150");
    EXPECT_EQ(details.value("microphoneLabel"), "Paquets audio envoyés");
}

// A connection that never comes no longer waits "Connexion en cours…" for ever: once the engine's wait is
// over, or at once when the connection fails (ICE found no path), the member's tile says in words that the
// member could not be reached and the call's quality is graded as failed. A connection made in time is left.
TEST(CallOverlaysAudio, AMemberNeverReachedIsSaidUnreachableOnceTheWaitIsOverOrTheConnectionFails)
{
    using qv::webrtc::PeerState;
    const struct
    {
        const char* what;
        std::optional<PeerState> event; // what the connection reports after 5 s
        qint64 unreachableAfterMs;      // 0: never
    } cases[] = {{"no answer at all", std::nullopt, CallManager::peerConnectLimitMs},
                 {"failed connection", PeerState::Failed, 5000},
                 {"connected in time", PeerState::Connected, 0}};
    // A new engine and clock for each case, since an error text or a failed connection from one
    // case would spoil the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qv::test::CallEngineHarness h;
        const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", qv::test::members({1, 2})}, {"participant_status", "accepted"}};
        h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
        h.enter(channel, true);
        CallOverlays overlays{h.clock};
        CallOverlaySources sources;
        sources.calls = h.calls.get();
        overlays.configure(sources);
        h.clock.advance(CallManager::statePollMs);
        ASSERT_EQ(h.webrtc->peers.size(), 1u);
        const auto peer = h.webrtc->peers[0];
        const auto remoteTile = [&overlays] { return overlays.dock(1200, 800, false, false).value("tiles").toList().at(1).toMap(); };

        // Counts from after the first poll, when the connection already exists, so it measures the
        // time that connection has been waiting.
        qint64 elapsed = 0;
        // Takes a point in time, not a duration: successive calls continue from where the last one
        // stopped. It moves in whole polls, so the engine sees each of them in turn.
        const auto passUntil = [&](qint64 ms) {
            for (; elapsed < ms; elapsed += CallManager::statePollMs)
                h.clock.advance(CallManager::statePollMs);
        };
        passUntil(5000);
        EXPECT_EQ(overlays.qualityChip().value("gradeLabel"), "Connexion en cours…");
        EXPECT_EQ(remoteTile().value("unreachable"), "");
        if (c.event) {
            // The state is set before the callback runs, so the engine finds the same answer
            // whether it uses the argument or reads the peer.
            peer->connectionState = *c.event;
            peer->onConnectionState(*c.event);
        }
        // One poll before the limit, the failed connection must already be marked while the silent
        // one must still be waiting. The expression below covers both: 5000 is behind elapsed,
        // peerConnectLimitMs is not.
        passUntil(CallManager::peerConnectLimitMs - CallManager::statePollMs);
        EXPECT_EQ(remoteTile().value("unreachable").toString().isEmpty(), c.unreachableAfterMs == 0 || c.unreachableAfterMs > elapsed);
        // Goes a few polls past the limit, so the expiry has surely been handled and a connection
        // made in time has had the chance to be wrongly marked.
        passUntil(CallManager::peerConnectLimitMs + 4 * CallManager::statePollMs);
        const QVariantMap tile = remoteTile();
        if (c.unreachableAfterMs == 0) {
            EXPECT_EQ(tile.value("unreachable"), "");
            EXPECT_EQ(tile.value("transportLabel"), "connecté");
            EXPECT_FALSE(h.calls->errorText());
            continue;
        }
        EXPECT_EQ(tile.value("unreachable"), "Ce membre n’a pas pu être joint.");
        EXPECT_EQ(tile.value("transportLabel"), "échec");
        EXPECT_EQ(overlays.qualityChip().value("gradeLabel"), "Connexion dégradée");
        EXPECT_EQ(h.calls->errorText(), std::optional<QString>(QStringLiteral("La connexion avec un participant a échoué.")));
    }
}

// The member's own tile shows their own picture, as other tiles do, through the image provider: that of their
// account, else the one the call or the directory gives; their own initials only without any picture. Its
// label is the interface's "Vous" (translated by the tile), never the source of the initials.
TEST(CallDockView, TheOwnTileShowsTheMembersPictureAndOwnInitials)
{
    // Stands for the function that turns a stored path into an image address. The account's
    // picture is already such an address and must come out unchanged, without a second prefix.
    const auto image = [](const QString& path) { return QStringLiteral("image://qv-media/") + path; };
    // Each row supplies a single source, so the avatar found shows that this source is used when
    // the others are empty.
    const struct
    {
        const char* what;
        QString account;    // the account's picture, already an image address
        Json ownEntry;      // the own participant entry's picture
        Json directory;     // the directory entry's picture
        QString avatar;
    } cases[] = {
        {"the account's", QStringLiteral("image://qv-media/own.png"), Json(), Json(), QStringLiteral("image://qv-media/own.png")},
        {"the call's", QString(), Json("uploads/chat/call.png"), Json(), QStringLiteral("image://qv-media/uploads/chat/call.png")},
        {"the directory's", QString(), Json(), Json("uploads/chat/dir.png"), QStringLiteral("image://qv-media/uploads/chat/dir.png")},
        {"none", QString(), Json(), Json(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qv::calls::DockState s;
        s.ownId = 1;
        // The initials come from this name and not from the username "elodie" or the label "Vous".
        // The accented first letter must survive as "ÉM".
        s.ownName = QStringLiteral("Élodie Martin");
        s.ownAvatar = c.account;
        s.image = image;
        s.participants = {Json{{"user_id", 1}, {"username", "elodie"}, {"status", "accepted"}, {"avatar_path", c.ownEntry}},
                          Json{{"user_id", 2}, {"username", "bob"}, {"status", "accepted"}, {"avatar_path", "uploads/chat/bob.png"}}};
        s.directory = {Json{{"id", 1}, {"avatar_path", c.directory}}};
        const QVariantList tiles = qv::calls::dockView(s).value("tiles").toList();
        const QVariantMap own = tiles.at(0).toMap();
        EXPECT_EQ(own.value("avatar").toString(), c.avatar);
        EXPECT_EQ(own.value("initials").toString(), "ÉM");
        EXPECT_EQ(own.value("username").toString(), "Vous");
        // The other member's tile is the same in each case, which shows that the own picture does
        // not spill over onto it.
        EXPECT_EQ(tiles.at(1).toMap().value("avatar").toString(), "image://qv-media/uploads/chat/bob.png");
    }
}

// An engine, the interface language over a folder of its own, and the call overlays over the engine.
class CallScreensLanguage : public ::testing::Test
{
protected:
    // The texts are composed through one shared language instance. The destructor's body runs
    // before the members are destroyed, so the pointer is cleared while language still exists.
    CallScreensLanguage() { AppLanguage::setQmlInstance(&language); }
    ~CallScreensLanguage() override { AppLanguage::setQmlInstance(nullptr); }
    // The overlays' sources: the engine, and what a test adds.
    CallOverlaySources sources() const
    {
        CallOverlaySources given;
        given.calls = h.calls.get();
        return given;
    }

    // The order of these members matters: language and overlays use the clock of h, and language
    // reads its path from folder. Being declared later, they are destroyed first.
    qv::test::CallEngineHarness h;
    qv::test::TempAppFolder folder;
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, h.clock};
    CallOverlays overlays{h.clock};
};

// The texts the call screens' models compose are in the member's language, placeholders filled after the
// translation, and a change of language makes the dock's texts again.
TEST_F(CallScreensLanguage, ComposedTextsFollowTheInterfaceLanguage)
{
    overlays.configure(sources());
    QSignalSpy changes(&overlays, &CallOverlays::changed);
    h.enter(Json{{"id", 4}, {"name", "Salon"}, {"participant_status", "accepted"},
                 {"participants", Json::array({qv::test::member(1), Json{{"user_id", 2}, {"username", "bob"}, {"status", "accepted"}}})}},
            true);
    // The captured source has no name, so the footer has to compose "Screen 1" itself, and that
    // text must follow the language too.
    ScreenSharePickerModel picker({qv::webrtc::CaptureSource{QStringLiteral("s1"), QString(), true}});
    // Each row's language differs from the one in force before it, so each switch is a real change
    // and must make the overlays signal it.
    const struct
    {
        const char* language;
        const char* calling;
        const char* soundboard;
        const char* selection;
        const char* menuTooltip;
        const char* presence;
        const char* callStarted;
        const char* homeTitle;
        const char* homeLine;
    } cases[] = {{"en", "noah is calling you.", "Their soundboard · 50 %", "Selected: Screen 1", "Audio and actions for bob",
                  "2 members in the call", "ana started a call.", "Conversation", "Call started · 1 member in the call"},
                 {"de", "noah ruft dich an.", "Sein Soundboard · 50 %", "Auswahl: Bildschirm 1", "Audio und Aktionen für bob",
                  "2 Mitglieder im Anruf", "ana hat einen Anruf gestartet.", "Unterhaltung",
                  "Anruf gestartet · 1 Mitglied im Anruf"},
                 {"fr", "noah vous appelle.", "Sa soundboard · 50 %", "Sélection : Écran 1", "Audio et actions de bob",
                  "2 membres en appel", "ana a démarré un appel.", "Discussion", "Appel démarré · 1 membre en appel"}};
    // Two empty entries are enough for "2 members": the label counts the participants and needs
    // nothing from them.
    GroupCallPresence presence;
    presence.participants = {Json::object(), Json::object()};
    // A call message's card, and the home page's card of a ringing call in a group the server gave no name.
    const QvMessage started = QvMessage::fromJson(Json{{"id", 5}, {"author", "ana"}, {"call_event", "started"}});
    const QvHomeGroupCall home{QvRoom::fromJson(Json{{"id", 9}}, QStringLiteral("private")), 3, {Json::object()}, true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Drops the signals of entering the call or of the previous row, so the count below
        // belongs to this switch alone.
        changes.clear();
        awaitTask(language.setLanguage(QString::fromLatin1(c.language)));
        EXPECT_GE(changes.count(), 1);
        EXPECT_EQ(qv::calls::incomingBannerSubtitle(Json{{"creator_username", "noah"}}), QString::fromUtf8(c.calling));
        EXPECT_EQ(qv::calls::soundboardVolumeHeader(0.5), QString::fromUtf8(c.soundboard));
        EXPECT_EQ(picker.footer(), QString::fromUtf8(c.selection));
        const QVariantMap remote = overlays.dock(1200, 800, false, false).value("tiles").toList().at(1).toMap();
        EXPECT_EQ(remote.value("menuTooltip").toString(), QString::fromUtf8(c.menuTooltip));
        EXPECT_EQ(qv::calls::presenceLabel(presence), QString::fromUtf8(c.presence));
        EXPECT_EQ(qv::calls::callEventView(started).value("detail").toString(), QString::fromUtf8(c.callStarted));
        const QVariantMap card = qv::calls::groupCallCardView(home, {}, false);
        EXPECT_EQ(card.value("title").toString(), QString::fromUtf8(c.homeTitle));
        EXPECT_EQ(card.value("line").toString(), QString::fromUtf8(c.homeLine));
    }
}

// The engine's own texts reach the screens in the member's language: a refusal shown in the dock's notice
// (kept as its key, so that a language chosen while it shows changes it), an unnamed member's tile, the call's
// name, a shortcut's key names and the TURN check's count.
TEST_F(CallScreensLanguage, TheEnginesTextsFollowTheInterfaceLanguage)
{
    CallOverlaySources joining = sources();
    // Connects the action to the real engine, so the refusal read below is the engine's own text
    // and not one made up by the test.
    joining.joinVoiceChannel = [this](Json channel) { return h.calls->joinVoiceChannel(std::move(channel)); };
    overlays.configure(joining);
    // The last argument makes this a private call and not a voice channel, which gives the refusal
    // its cause and the title its "Appel Quorvane" form.
    h.enter(Json{{"id", 4}, {"status", "active"}, {"participants", qv::test::members({1, 2})}}, false);
    // Joining a voice channel during a private call is refused while the interface is still French.
    awaitTask(overlays.joinVoiceChannel(Json{{"id", 9}}));
    // The notice must hold a key for the loop to translate it. The clock does not move during the
    // loop, so the notice does not expire between languages.
    ASSERT_TRUE(overlays.noticeTranslated());
    // Built once, while the interface is French. The label is put together when asked for, so the
    // same object must answer in each language, with its two set modifiers as Ctrl and Shift.
    const CallShortcut shortcut(KeyboardKeys::fromQtKey(Qt::Key_Left, 0, 0), true, false, true);
    const struct
    {
        const char* language;
        const char* notice;
        const char* unnamed;
        const char* title;
        const char* shortcut;
        const char* relays;
    } cases[] = {{"en", "Leave the current call or voice channel before joining another.", "Member", "Quorvane call",
                  "Ctrl + Shift + Left arrow", "2 TURN relays ready."},
                 {"de", "Verlasse den laufenden Anruf oder Sprachkanal, bevor du einem anderen beitrittst.", "Mitglied",
                  "Quorvane-Anruf", "Strg + Umschalt + Pfeil links", "2 TURN-Relays bereit."},
                 {"fr", "Quittez l’appel ou le vocal en cours avant d’en rejoindre un autre.", "Membre", "Appel Quorvane",
                  "Ctrl + Maj + Flèche gauche", "2 relais TURN prêts."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        awaitTask(language.setLanguage(QString::fromLatin1(c.language)));
        // What the dock's notice shows: its key translated by the view.
        EXPECT_EQ(language.tr(overlays.notice()), QString::fromUtf8(c.notice));
        const QVariantMap remote = overlays.dock(1200, 800, false, false).value("tiles").toList().at(1).toMap();
        EXPECT_EQ(remote.value("username").toString(), QString::fromUtf8(c.unnamed));
        EXPECT_EQ(h.calls->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(shortcut.label(), QString::fromUtf8(c.shortcut));
        EXPECT_EQ((TurnDiagnostics{true, true, 2}.label()), QString::fromUtf8(c.relays));
    }
    // A voice channel's name is one text with the channel's name in it.
    awaitTask(language.setLanguage(QStringLiteral("de")));
    // German is chosen before the channel is entered, so the prefix is translated while
    // "Abendrunde", the channel's own name, stays as it is.
    h.enter(Json{{"id", 8}, {"name", "Abendrunde"}}, true);
    EXPECT_EQ(overlays.dock(1200, 800, false, false).value("title").toString(), "Sprache · Abendrunde");
    // Ends in French, the language in which the other tests write their expected texts.
    awaitTask(language.setLanguage(QStringLiteral("fr")));
}

// The own tile counts the members the server lists as watching the own share (it showed 0 whatever the list).
TEST(CallOverlaysVideo, TheOwnTileCountsTheMembersWatchingTheShare)
{
    qv::test::CallEngineHarness h;
    CallOverlays overlays{h.clock};
    CallOverlaySources sources;
    sources.calls = h.calls.get();
    overlays.configure(sources);
    // One, two and no viewers cover the wording: French uses the singular for zero as well, so the
    // last tooltip is "0 spectateur".
    const struct
    {
        Json viewers;
        int count;
        const char* tooltip;
    } cases[] = {{Json::array({{{"user_id", 2}}}), 1, "1 spectateur"},
                 {Json::array({{{"user_id", 2}}, {{"user_id", 3}}}), 2, "2 spectateurs"},
                 {Json::array(), 0, "0 spectateur"}};
    // The same engine and overlays serve all the rows, so the count also has to fall from 2 to 0
    // when the server's list empties.
    for (const auto& c : cases) {
        const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", qv::test::members({1, 2, 3})},
                           {"participant_status", "accepted"}, {"screen_viewers", c.viewers}};
        h.enter(channel, true);
        // The own tile comes first in the dock. The isSelf check guards against reading the count
        // from another member's tile.
        const QVariantMap own = overlays.dock(1200, 800, false, false).value("tiles").toList().at(0).toMap();
        EXPECT_TRUE(own.value("isSelf").toBool());
        EXPECT_EQ(own.value("viewerCount").toInt(), c.count) << c.tooltip;
        EXPECT_EQ(own.value("viewerTooltip").toString(), c.tooltip);
    }
}

} // namespace
