// The pure rules of the call screens, table by table: what the dock, its tiles, the incoming banner, the
// voice channel row and dialog, the group-call presence and the call event card show for a given state.
#include "ui/calls/call_dock_view.h"
#include "ui/calls/call_view_rules.h"

#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using qv::Json;
using namespace qv::calls;

// Checks pure functions against literal expected values, so no window, engine or event loop is
// involved. The first namespace block calls the small rules one at a time, many of them on Json
// payloads that mix numbers, numeric strings, nulls and junk. The second block fills a DockState,
// passes it to dockView and reads the nested QVariantMap that comes back through buttonOf and
// keysOf, which shows several of those rules combined into one dock. The tests share no state and
// can run in any order; a view is a result of the state it was given, so a changed state needs a
// new dockView call.
Json member(qint64 id, const char* status)
{
    return Json{{"user_id", id}, {"status", status}, {"username", "m" + std::to_string(id)}};
}

TEST(CallDockRules, WidthAndColumnsFollowTheTileCount)
{
    struct Case { int tiles; double width; double maxHeight; int columns; };
    // The steps lie between 1 and 2, 2 and 3, 4 and 5, and 9 and 10 tiles. Width and columns do
    // not step together: 3 tiles widen the dock to 760 but stay at 2 columns, and 10 tiles keep
    // 980 but go to 4 columns.
    const Case cases[] = {{1, 470, 365, 1}, {2, 650, 680, 2}, {3, 760, 680, 2}, {4, 760, 680, 2},
                          {5, 980, 680, 3}, {9, 980, 680, 3}, {10, 980, 680, 4}};
    // The narrowest width in the table is 470, so the collapsed expectation below comes to 410 for
    // every row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiles);
        EXPECT_EQ(dockSize(c.tiles, 1400, 900, false), (DockSize{c.width, c.maxHeight}));
        EXPECT_EQ(dockColumns(c.tiles), c.columns);
        // Collapsed keeps the height rule and never grows past 410.
        EXPECT_EQ(dockSize(c.tiles, 1400, 900, true).width, std::min(c.width, 410.0));
    }
}

// The compact size is the window less 16 in width and less 20 in height: 480 - 16 = 464 and 420 -
// 20 = 400. The tile count plays no part in it, unlike in the wide table above.
TEST(CallDockRules, ANarrowWindowGivesTheCompactDockWhateverTheTiles)
{
    // The separate call window opens at 480 × 420.
    for (int tiles : {1, 2, 5, 10})
        EXPECT_EQ(dockSize(tiles, 480, 420, false), (DockSize{464, 400})) << tiles;
    // Collapsed, the width is the smaller of 410 and the window's width less 16: 464 is cut to
    // 410, while a 300-wide window gives 284.
    EXPECT_EQ(dockSize(5, 480, 420, true).width, 410);
    EXPECT_EQ(dockSize(1, 300, 420, true).width, 284);
    // The limit of 580 is itself not compact. 579.5 pins that a fractional width is compared as it
    // is; rounding it to 580 first would give the other answer.
    EXPECT_TRUE(isCompactDock(579.5));
    EXPECT_FALSE(isCompactDock(580));
    EXPECT_EQ(tileAspect(true), 1.5);
    EXPECT_EQ(tileAspect(false), 1.32);
    EXPECT_EQ(singleTileHeight(true), 148);
    EXPECT_EQ(singleTileHeight(false), 220);
}

TEST(CallDockRules, OnlyOtherAcceptedMembersGetTilesAndTheCountIncludesTheOwnEntry)
{
    // The own id 7 appears twice, one entry is not an object and one id is a string, so the same
    // list exercises the filter, the count and the tolerance for odd payloads.
    const std::vector<Json> participants = {member(7, "accepted"), member(8, "ringing"), member(9, "accepted"),
                                            member(10, "declined"), member(7, "accepted"), Json("junk"),
                                            Json{{"user_id", "11"}, {"status", "accepted"}}};
    const auto remote = remoteParticipants(participants, 7);
    // A fatal check, because indexing an absent entry on the next lines would be undefined
    // behaviour.
    ASSERT_EQ(remote.size(), 2u);
    EXPECT_EQ(remote[0]["user_id"], 9);
    // The numeric string is understood as an id for the filter, yet the entry is passed on
    // unchanged, still holding a string. Code that reads the result must accept both forms.
    EXPECT_EQ(remote[1]["user_id"], "11");
    // Counted are 7, 9, the second 7 and "11": duplicates are not merged here, whereas
    // remoteParticipants drops both entries of member 7.
    EXPECT_EQ(acceptedCount(participants), 4);
    // Nobody else answered: only the own tile, counted once.
    EXPECT_TRUE(remoteParticipants({member(7, "accepted"), member(8, "ringing")}, 7).empty());
    EXPECT_EQ(acceptedCount({member(7, "accepted"), member(8, "ringing")}), 1);
}

TEST(CallDockRules, TitlesAndControlLabelsFollowTheCallState)
{
    EXPECT_EQ(dockTitle(false, "", true), "Appel en cours de sonnerie…");
    EXPECT_EQ(dockTitle(false, "", false), "Appel en cours");
    // A channel's title wins even with the last flag set, which without a channel would give the
    // ringing title.
    EXPECT_EQ(dockTitle(true, "Vocal · Salon", true), "Vocal · Salon");

    // Ringing: the full bar cancels, the reduced bar still hangs up.
    EXPECT_EQ(hangUpTooltip(true, false), "Annuler l’appel");
    EXPECT_EQ(hangUpTooltip(true, true), "Raccrocher");
    EXPECT_EQ(hangUpTooltip(false, false), "Raccrocher");

    // These two calls differ in the last flag alone, and it decides whether a server-imposed
    // deafening is announced as such or offered as something the user can lift.
    EXPECT_EQ(deafenTooltip(false, true, false), "Sourdine imposée par le serveur");
    EXPECT_EQ(deafenTooltip(false, true, true), "Activer le son");
    EXPECT_EQ(deafenTooltip(true, false, false), "Activer le son");
    EXPECT_EQ(deafenTooltip(false, false, true), "Se mettre en sourdine");
    EXPECT_EQ(reducedMicrophoneTooltip(false, true), "Activer le micro");
    EXPECT_EQ(popOutTooltip(true, false), "Revenir à la fenêtre principale");
    EXPECT_EQ(popOutTooltip(false, false), "Ouvrir l’appel dans une mini-fenêtre");
    // The second flag takes precedence: with it set, a true first flag no longer gives the text
    // for returning to the main window.
    EXPECT_EQ(popOutTooltip(true, true), "Ouvrir l’appel dans une fenêtre séparée");
    EXPECT_EQ(cameraTooltip(true), "Couper la webcam");
    EXPECT_EQ(speakRequestTooltip(true), "Annuler la demande de parole");
}

TEST(CallDockRules, TheMicrophoneTooltipTakesTheFirstRuleThatApplies)
{
    struct Case { MicrophoneState state; const char* tooltip; };
    // Rows leave later flags set to prove the order. With the first flag true, the second beats
    // the third, and the server text remains when both are false. With the first flag false, the
    // second and third are ignored even when set, and the fourth picks between switching the
    // microphone on and off.
    const Case cases[] = {
        {{true, true, true, true}, "Auditeur · demandez la parole"},
        {{true, false, true, true}, "Micro indisponible dans le salon Inactif"},
        {{true, false, false, false}, "Micro désactivé par le serveur"},
        {{false, true, true, true}, "Activer le micro"},
        {{false, false, false, false}, "Couper le micro"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(microphoneTooltip(c.state), QString::fromUtf8(c.tooltip));
}

// The engine's message and the generic line are keys the view translates; a server's message is shown as it came.
TEST(CallDockRules, AFailedActionShowsTheEngineOrServerMessageElseTheGenericLine)
{
    // make_exception_ptr stores the exception without a throw in the test. The pointer keeps the
    // concrete type, which is what decides between the three outcomes.
    EXPECT_EQ(actionFailure(std::make_exception_ptr(CallException("Micro introuvable."))),
              (ActionFailure{"Micro introuvable.", true}));
    EXPECT_EQ(actionFailure(std::make_exception_ptr(QvApiException("Refusé.", 403))), (ActionFailure{"Refusé.", false}));
    // The text of an exception of another type is dropped, so an internal detail does not reach
    // the user.
    EXPECT_EQ(actionFailure(std::make_exception_ptr(std::runtime_error("internal detail"))),
              (ActionFailure{"Cette action vocale n’a pas pu être exécutée.", true}));
}

TEST(CallDockRules, TheModerationSheetListsOnlyTheHeldPermissions)
{
    // Muted but not deafened, so the two toggles start from opposite values and a row that ignored
    // the current state would show up.
    const Json muted = {{"user_id", 4}, {"server_muted", true}, {"server_deafened", false}};
    auto rows = moderationRows(muted, true, false, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Autoriser le microphone");
    // A row carries the value to apply, not the current one: the member is muted now, so choosing
    // the row sends false. In the same way the deafen row below carries true for a member who is
    // not deafened.
    EXPECT_EQ(rows[0].serverMuted, false);
    EXPECT_EQ(rows[1].label, "Expulser du vocal");
    EXPECT_TRUE(rows[1].disconnect);
    rows = moderationRows(muted, false, true, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Mettre en sourdine serveur");
    EXPECT_EQ(rows[0].serverDeafened, true);
    EXPECT_TRUE(moderationRows(muted, false, false, false).empty());
}

TEST(CallTileRules, MenuValuesParse)
{
    struct Case { const char* value; TileMenuChoice choice; };
    const Case cases[] = {
        {"25 %", {}}, // a label is not a value
        {".25", {TileMenuChoice::voiceVolume, 0.25}},
        {"0", {TileMenuChoice::voiceVolume, 0}},
        {"1", {TileMenuChoice::voiceVolume, 1}},
        {"sound:0", {TileMenuChoice::soundboardVolume, 0}},
        {"sound:.5", {TileMenuChoice::soundboardVolume, 0.5}},
        {"sound:", {}},
        {"moderate", {TileMenuChoice::moderate, 0}},
        {"nan", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parseTileMenuValue(QString::fromUtf8(c.value)), c.choice);
    }
    // 0.254 is 25.4 %, shown as the whole number 25.
    EXPECT_EQ(soundboardVolumeHeader(0.254), "Sa soundboard · 25 %");
    // Zero takes the singular, as French grammar has it; the plural starts at 2.
    EXPECT_EQ(viewerCountTooltip(0), "0 spectateur");
    EXPECT_EQ(viewerCountTooltip(1), "1 spectateur");
    EXPECT_EQ(viewerCountTooltip(2), "2 spectateurs");
    // Both flags are set here, so the soundboard highlight has priority over the speaking one.
    EXPECT_EQ(tileHighlight(true, true), TileHighlight::soundboard);
    EXPECT_EQ(tileHighlight(false, true), TileHighlight::speaking);
    EXPECT_EQ(tileHighlight(false, false), TileHighlight::none);
}

TEST(CallTileRules, LayersMirroringAndButtonsOfShares)
{
    // Own share: the share unmirrored, the camera inset, the enlarge button.
    TileView own = tileView({true, true, true, true, true, true});
    EXPECT_EQ(own.layer, TileLayer::video);
    EXPECT_TRUE(own.mainIsScreen);
    // Mirroring a share would turn its text backwards, so it is kept for the own camera.
    EXPECT_FALSE(own.mirrored);
    EXPECT_TRUE(own.inset);
    EXPECT_TRUE(own.enlarge);
    // Own camera alone is mirrored.
    TileView camera = tileView({true, false, true, false, true, true});
    EXPECT_TRUE(camera.mirrored);
    EXPECT_FALSE(camera.enlarge);
    // A hidden remote share: "Partage masqué", no enlarge button.
    TileView hidden = tileView({true, true, true, true, false, false});
    // Just the last two flags differ from the first case. Hiding the share replaces the whole
    // video layer, so the camera inset goes too, although the flags that allowed it are still set.
    EXPECT_EQ(hidden.layer, TileLayer::hiddenShare);
    EXPECT_FALSE(hidden.enlarge);
    EXPECT_FALSE(hidden.inset);
    // No renderer (the media are not there yet): the avatar.
    EXPECT_EQ(tileView({false, false, true, false, true, false}).layer, TileLayer::avatar);
    EXPECT_EQ(tileView({true, false, false, false, true, false}).layer, TileLayer::avatar);
}

TEST(IncomingBannerRules, TitleAndCaller)
{
    EXPECT_EQ(incomingBannerTitle(Json{{"media_type", "video"}}), "Appel vidéo entrant");
    // The media type is matched with its case, and any mismatch falls back to audio.
    EXPECT_EQ(incomingBannerTitle(Json{{"media_type", "VIDEO"}}), "Appel audio entrant");
    EXPECT_EQ(incomingBannerTitle(Json::object()), "Appel audio entrant");
    EXPECT_EQ(incomingBannerSubtitle(Json{{"creator_username", "noah"}}), "noah vous appelle.");
    EXPECT_EQ(incomingBannerSubtitle(Json::object()), "Un membre vous appelle.");
    // An explicit null is treated like a missing name.
    EXPECT_EQ(incomingBannerSubtitle(Json{{"creator_username", nullptr}}), "Un membre vous appelle.");
}

TEST(VoiceTileRules, TitleCounterMarkAndSecondLine)
{
    EXPECT_EQ(voiceChannelTitle(Json::object()), "Salon vocal");
    EXPECT_EQ(voiceChannelTitle(Json{{"name", "Détente"}}), "Détente");

    struct Counter { Json channel; const char* text; };
    // The count field is what counts, not the length of the list: 0 gives an empty text even with
    // one participant listed. A limit of 0 or below means no limit and leaves out the "/limit"
    // part, and a numeric string is read as a number.
    const Counter counters[] = {
        {Json{{"participant_count", 0}, {"participants", Json::array({Json{{"username", "a"}}})}}, ""},
        {Json{{"participant_count", 4}, {"member_limit", 0}}, "4"},
        {Json{{"participant_count", "4"}, {"member_limit", 10}}, "4/10"},
        {Json{{"participant_count", 4}, {"member_limit", -3}}, "4"},
    };
    for (const Counter& c : counters)
        EXPECT_EQ(voiceChannelCounter(c.channel), QString::fromUtf8(c.text));

    // A blank icon counts as none, so the inactive mark shows; a real icon on the next line beats
    // that mark.
    EXPECT_EQ(voiceChannelMark(Json{{"icon", "  "}, {"is_inactive", true}}), "moon");
    EXPECT_EQ(voiceChannelMark(Json{{"icon", "🎧"}, {"is_inactive", true}}), "icon");
    EXPECT_EQ(voiceChannelMark(Json{{"channel_kind", "conference"}}), "conference");
    EXPECT_EQ(voiceChannelMark(Json::object()), "speaker");
    // Several conditions can hold at once and the first wins: inactive, then conference, then
    // private. A numeric 1 is accepted as true.
    EXPECT_EQ(voiceChannelSecondLine(Json{{"is_inactive", 1}, {"access_mode", "whitelist"}}), "inactive");
    EXPECT_EQ(voiceChannelSecondLine(Json{{"channel_kind", "conference"}, {"access_mode", "whitelist"}}), "conference");
    EXPECT_EQ(voiceChannelSecondLine(Json{{"access_mode", "whitelist"}}), "private");
    EXPECT_EQ(voiceChannelSecondLine(Json::object()), "");
}

TEST(VoiceTileRules, MembersJoinedRowAndRouting)
{
    Json channel = {{"id", 3}, {"participants", Json::array({Json{{"username", "a"}}, 5, Json{{"username", "b"}}})}};
    // The stray 5 in the list is skipped, leaving the two objects.
    EXPECT_EQ(voiceChannelParticipants(channel).size(), 2u);
    // The preview has room for 8 members, and the text counts the rest: 9 - 8 = 1 and 12 - 8 = 4.
    EXPECT_EQ(voicePreviewOverflow(8), "");
    EXPECT_EQ(voicePreviewOverflow(9), "+ 1 membre(s)");
    EXPECT_EQ(voicePreviewOverflow(12), "+ 4 membre(s)");
    EXPECT_EQ(voiceMemberBadges(Json{{"is_muted", true}, {"is_camera_enabled", true}, {"speaker_requested", true},
                                     {"is_screen_sharing", true}}),
              (QStringList{"camera", "screen", "muted", "hand"}));

    // The ids 3 and "3" designate the same channel. The flag must hold as well: with it false on
    // the next line, matching ids are not enough.
    EXPECT_TRUE(voiceChannelJoined(channel, true, Json{{"id", "3"}}));
    EXPECT_FALSE(voiceChannelJoined(channel, false, Json{{"id", 3}}));
    EXPECT_FALSE(voiceChannelJoined(channel, true, std::nullopt));
    // Two channels without an id must not match each other, or a row lacking its id would look
    // joined.
    EXPECT_FALSE(voiceChannelJoined(Json::object(), true, Json::object()));

    EXPECT_FALSE(isServerChannel(Json{{"server_id", 0}}));
    EXPECT_TRUE(isServerChannel(Json{{"server_id", "2"}}));

    const std::vector<Json> list = {Json{{"id", 1}}, Json{{"id", 2}}, Json{{"id", 3}}};
    // A destination equal to the list's length, here 3, means after the last item, so 1 moves
    // behind 2 and 3.
    EXPECT_EQ(reorderedIds(list, 0, 3), (std::vector<qint64>{2, 3, 1}));
    EXPECT_EQ(reorderedIds(list, 2, 0), (std::vector<qint64>{3, 1, 2}));
    // A source index outside the list gives an empty result instead of the unchanged order.
    EXPECT_TRUE(reorderedIds(list, 5, 0).empty());
}

TEST(VoiceDialogRules, LimitParseAndWhatIsSent)
{
    EXPECT_EQ(parseMemberLimit(" 7 "), 7);
    // Unreadable text gives -1, which lies outside the accepted 0 to 99 and so cannot be mistaken
    // for 0, the value for no limit.
    EXPECT_EQ(parseMemberLimit(""), -1);
    EXPECT_EQ(parseMemberLimit("sept"), -1);

    QString error;
    // Public, limit 0: no limit.
    auto save = voiceChannelSave(false, false, false, "0", {}, &error);
    // The result must be tested before it is dereferenced, because a refused save holds no value.
    ASSERT_TRUE(save);
    EXPECT_EQ(save->accessMode, "public");
    EXPECT_EQ(save->memberLimit, 0);
    // Out of range or empty: the message, nothing sent.
    for (const char* text : {"", "-1", "100"}) {
        // Cleared on every round, otherwise the message left by the previous text would satisfy
        // the check even if this one set none.
        error.clear();
        EXPECT_FALSE(voiceChannelSave(false, false, false, text, {}, &error)) << text;
        EXPECT_EQ(error, "La limite doit être comprise entre 0 et 99.");
    }
    // Private: the typed limit is ignored, limit 10, the ticked members.
    save = voiceChannelSave(false, false, true, "abc", {4, 2}, &error);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->accessMode, "whitelist");
    EXPECT_EQ(save->memberLimit, 10);
    // The ids keep the order they were given in; they are not sorted.
    EXPECT_EQ(save->memberIds, (std::vector<qint64>{4, 2}));
    // Official creation: public, no members, limit 0, never refused on its hidden limit.
    save = voiceChannelSave(false, true, false, "", {4}, &error);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->accessMode, "public");
    EXPECT_TRUE(save->memberIds.empty());
    EXPECT_EQ(save->memberLimit, 0);
    EXPECT_TRUE(save->official);
    // Editing an official channel keeps its allowed members.
    save = voiceChannelSave(true, true, false, "300", {5}, &error);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->memberIds, (std::vector<qint64>{5}));
    // The text "300" is above 99 but is not refused: for an official channel the typed limit is
    // ignored and 0 is sent.
    EXPECT_EQ(save->memberLimit, 0);
}

TEST(VoiceDialogRules, OfficialChannelsAndAllowedMembers)
{
    // Without a channel, as when one is being created, the second argument alone decides.
    EXPECT_TRUE(isOfficialVoiceChannel(std::nullopt, true));
    EXPECT_FALSE(isOfficialVoiceChannel(std::nullopt, false));
    for (const char* slug : {"inactive", "vocal-1", "vocal-2"})
        EXPECT_TRUE(isOfficialVoiceChannel(Json{{"slug", slug}}, false)) << slug;
    EXPECT_FALSE(isOfficialVoiceChannel(Json{{"slug", "vocal-3"}}, false));
    EXPECT_TRUE(isOfficialVoiceChannel(Json{{"is_official", "1"}}, false));
    // Values are read as ids first and duplicates dropped afterwards, in order of first
    // appearance: "3" repeats 3, 4.0 repeats 4, and "x" reads as 0.
    EXPECT_EQ(allowedMemberIds(Json{{"allowed_member_ids", Json::array({3, "3", 4, "x", 4.0})}}),
              (std::vector<qint64>{3, 4, 0}));
    EXPECT_EQ(voiceDialogTitle(false, true), "Créer un vocal officiel");
    EXPECT_EQ(voiceDialogTitle(false, false), "Créer un salon vocal");
    // When editing, the official flag no longer affects the title.
    EXPECT_EQ(voiceDialogTitle(true, true), "Gérer le salon vocal");
}

TEST(GroupCallPresenceRules, ChipsBadgeAndCardLine)
{
    EXPECT_EQ(firstGrapheme(""), "?");
    EXPECT_EQ(firstGrapheme("noah"), "n");
    // A flag (two code points, four code units) and an accent built of two code points stay whole.
    EXPECT_EQ(firstGrapheme(QString::fromUtf8("🇫🇷 club")), QString::fromUtf8("🇫🇷"));
    EXPECT_EQ(firstGrapheme(QString::fromUtf8("e\u0301lise")), QString::fromUtf8("e\u0301"));
    // Initials come from the first two words, upper-cased, with runs of blanks skipped: "léa"
    // gives L, the flag stays one character, and "zed" is left out. A blank name gives an empty
    // text, unlike the "?" of firstGrapheme.
    EXPECT_EQ(graphemeInitials(QString::fromUtf8("  léa  🇫🇷x  zed")), QString::fromUtf8("L🇫🇷"));
    EXPECT_EQ(graphemeInitials("   "), "");
    EXPECT_EQ(presenceChipTooltip(Json{{"username", "Léa"}, {"is_muted", true}, {"is_screen_sharing", true}}),
              "Léa · micro coupé · partage d’écran");
    EXPECT_EQ(presenceChipTooltip(Json{{"is_deafened", true}}), "Membre · son coupé");
    EXPECT_EQ(presenceOverflowBadge(5), "");
    // Five chips are shown, so 7 members leave 2 for the badge.
    EXPECT_EQ(presenceOverflowBadge(7), "+2");
    EXPECT_EQ(presenceCardLine("1 membre en appel", true), "Appel démarré · 1 membre en appel");
    EXPECT_EQ(presenceCardLine("2 membres en appel", false), "2 membres en appel");
}

TEST(CallEventRules, SymbolColourAndTime)
{
    EXPECT_EQ(callEventLook(QString("started")).symbol, "call");
    EXPECT_FALSE(callEventLook(QString("missed")).accent);
    EXPECT_EQ(callEventLook(QString("ended")).symbol, "ended");
    // An unknown status and a missing one both fall back to the look of an ended call.
    EXPECT_EQ(callEventLook(QString("whatever")).symbol, "ended");
    EXPECT_EQ(callEventLook(std::nullopt).symbol, "ended");
    EXPECT_EQ(callEventTime("pas une date"), "");
    EXPECT_EQ(callEventTime(""), "");
    // The expected text goes through the machine's own time zone, so the test holds wherever it
    // runs; a literal hour would pass in some zones and fail in others.
    const QString shown = QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC).toLocalTime().toString("dd/MM/yyyy HH:mm");
    EXPECT_EQ(callEventTime("2026-03-04T05:06:00Z"), shown);
    // The server's own form: a blank for the "T" and no zone (UTC).
    EXPECT_EQ(callEventTime("2026-03-04 05:06:00"), shown);
}

} // namespace

namespace {

using qv::Json;
using namespace qv::calls;

// Scans one bar and returns the first entry with that key. A missing button gives an empty map,
// whose values read as false or as empty text, so a check that something is disabled does not by
// itself prove that the button exists; keysOf does that.
QVariantMap buttonOf(const QVariantMap& dock, const char* bar, const char* key)
{
    // toList() returns the list by value and the loop keeps it alive, so it does not matter that
    // the temporary QVariant it came from is gone.
    for (const QVariant& entry : dock.value(bar).toList())
        if (entry.toMap().value("key") == key)
            return entry.toMap();
    return {};
}

// Keys come back in display order, so comparing the whole list checks the order of the buttons as
// well as their presence.
QStringList keysOf(const QVariantMap& dock, const char* bar)
{
    QStringList keys;
    for (const QVariant& entry : dock.value(bar).toList())
        keys << entry.toMap().value("key").toString();
    return keys;
}

TEST(CallDockView, AnOutgoingCallThatRingsShowsNoTilesAndCancelsOnTheFullBarOnly)
{
    DockState state;
    state.ownId = 7;
    state.waiting = true;
    state.participants = {Json{{"user_id", 7}, {"status", "accepted"}}, Json{{"user_id", 8}, {"status", "ringing"}}};
    const QVariantMap dock = dockView(state);
    EXPECT_EQ(dock.value("title"), "Appel en cours de sonnerie…");
    // No tile is shown, not even the own one, while the count below is still 1 because the own
    // entry is already accepted.
    EXPECT_TRUE(dock.value("tiles").toList().isEmpty());
    EXPECT_EQ(dock.value("count"), 1);
    EXPECT_EQ(buttonOf(dock, "fullBar", "leave").value("tooltip"), "Annuler l’appel");
    EXPECT_EQ(buttonOf(dock, "reducedBar", "leave").value("tooltip"), "Raccrocher");
    // The soundboard button is disabled rather than removed: it still appears in the full bar's
    // keys below.
    EXPECT_FALSE(buttonOf(dock, "fullBar", "soundboard").value("enabled").toBool());
    EXPECT_EQ(keysOf(dock, "reducedBar"), (QStringList{"popout", "mute", "deafen", "leave"}));
    EXPECT_EQ(keysOf(dock, "fullBar"), (QStringList{"popout", "mute", "camera", "deafen", "share", "soundboard", "leave"}));
}

TEST(CallDockView, AConferenceListenerAndAServerDeafenedMember)
{
    DockState state;
    state.ownId = 7;
    state.voiceMode = true;
    state.channelTitle = "Conférence · Amphi";
    state.mediaAvailable = true;
    // Both this flag and the listener flag are set, and the listener's text is expected, as in the
    // microphone table.
    state.microphoneUnavailable = true;
    state.conferenceListener = true;
    state.serverDeafened = true;
    state.speakerRequested = true;
    state.participants = {Json{{"user_id", 7}, {"status", "accepted"}}, Json{{"user_id", 9}, {"status", "accepted"},
                                                                              {"username", "noah"}}};
    const QVariantMap dock = dockView(state);
    EXPECT_EQ(dock.value("title"), "Conférence · Amphi");
    const QVariantMap mic = buttonOf(dock, "fullBar", "mute");
    EXPECT_EQ(mic.value("tooltip"), "Auditeur · demandez la parole");
    EXPECT_FALSE(mic.value("enabled").toBool());
    EXPECT_TRUE(mic.value("crossed").toBool());
    EXPECT_FALSE(buttonOf(dock, "fullBar", "camera").value("enabled").toBool());
    const QVariantMap speaker = buttonOf(dock, "fullBar", "deafen");
    EXPECT_EQ(speaker.value("tooltip"), "Sourdine imposée par le serveur");
    EXPECT_FALSE(speaker.value("enabled").toBool());
    EXPECT_EQ(buttonOf(dock, "fullBar", "speak").value("tooltip"), "Annuler la demande de parole");
    EXPECT_TRUE(keysOf(dock, "fullBar").contains("voiceChat"));

    // Two tiles: the own one first; no moderation entry without a permission.
    const QVariantList tiles = dock.value("tiles").toList();
    // Must stop the test on failure, since both tiles are indexed below.
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0].toMap().value("username"), "Vous");
    // The own tile has no menu, as there is no received volume to adjust for oneself.
    EXPECT_TRUE(tiles[0].toMap().value("menu").toList().isEmpty());
    const QVariantMap remote = tiles[1].toMap();
    EXPECT_EQ(remote.value("menuTooltip"), "Audio et actions de noah");
    EXPECT_TRUE(remote.value("moderation").toList().isEmpty());
    EXPECT_EQ(remote.value("menu").toList().size(), 12); // six voice entries, a divider and five soundboard ones
    EXPECT_EQ(dock.value("width"), 650);
    EXPECT_EQ(dock.value("columns"), 2);

    // With one permission granted and the view built again, the moderation list gets exactly one
    // row, and the menu gains its moderation entry at the end.
    state.canDeafen = true;
    const QVariantMap moderated = dockView(state).value("tiles").toList()[1].toMap();
    ASSERT_EQ(moderated.value("moderation").toList().size(), 1);
    EXPECT_EQ(moderated.value("menu").toList().last().toMap().value("label"), "Modérer ce membre…");
}

TEST(CallDockView, TilePicturesComeFromTheParticipantElseTheDirectory)
{
    DockState state;
    state.ownId = 1;
    // The stub puts a prefix before the path it receives, so the expected addresses reveal which
    // path was chosen.
    state.image = [](const QString& path) { return "image://qvmedia/" + path; };
    state.directory = {Json{{"id", 2}, {"avatar_path", "dir/a.png"}, {"banner_path", "dir/b.png"}}};
    state.participants = {Json{{"user_id", 2}, {"status", "accepted"}, {"avatar_path", "own/a.png"}},
                          Json{{"user_id", 3}, {"status", "accepted"}, {"username", "🇫🇷 club"}}};
    const QVariantList tiles = dockView(state).value("tiles").toList();
    // The own tile is added first although member 1 is not among the participants, so the two
    // remote members sit at indexes 1 and 2.
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[1].toMap().value("avatar"), "image://qvmedia/own/a.png");
    // The fallback works picture by picture: the participant has an avatar but no banner, so just
    // the banner is taken from the directory.
    EXPECT_EQ(tiles[1].toMap().value("banner"), "image://qvmedia/dir/b.png");
    EXPECT_EQ(tiles[1].toMap().value("username"), "Membre");
    // With no path in either source the address is empty, not the bare prefix, and the initials
    // can stand in for the picture.
    EXPECT_EQ(tiles[2].toMap().value("avatar"), "");
    EXPECT_EQ(tiles[2].toMap().value("initials"), QString::fromUtf8("🇫🇷C"));
}

} // namespace
