// Draws the call screens in their main states to PNG files:
//   quorvane_call_screens_preview [--palette midnight] [--out-dir DIR] [--prefix i38-]
// The dock (ringing, tiles, collapsed, compact), a hidden share, the moderation sheet, the incoming
// banners, voice channel rows, the voice channel dialog, the group-call presence views, the call event
// cards, the conference speakers and voice chat dialogs and the quality details. The paths are printed. The dock's views come from the same view functions the home window uses.
#include "core/clock.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/preference_file.h"
#include "ui/calls/call_dock_view.h"
#include "ui/calls/call_overlays.h"
#include "ui/calls/call_view_rules.h"
#include "ui/calls/voice_channel_views.h"
#include "ui/calls/voice_dialogs.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/qv_foundation.h"

#include "ui/calls/preview/calls_preview_tool.h"
#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

using qv::Json;
using qv::calls::DockState;

// Filled in by main() before the first picture and read by grab() for the theme and the file name.
QString palette;
QDir out;
QString prefix;

// Draws one page to one file. Data reaches the QML as screenData and an optional dialog model as
// screenModel, which is null for pages that need none. The model stays owned by the caller. The
// engine is local, so it is gone before the caller's model, and no state passes from one picture
// to the next.
int grab(const QString& body, const QVariantMap& data, const QString& state, QSize size, QObject* model = nullptr)
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("screenData"), data);
    engine.rootContext()->setContextProperty(QStringLiteral("screenModel"), model);
    // The body is pasted inside the Rectangle, so it can start with the rectangle's own width and
    // height before it declares children, as dockPage() does.
    const QByteArray page = "import QtQuick\nimport QtQuick.Controls.Basic as C\nimport Quorvane.Foundation\n"
                            "import Quorvane.Calls\nRectangle {\n    color: QvTheme.palette.background\n" +
                            body.toUtf8() + "\n}\n";
    qv::ui::PreviewPage preview{page, QStringLiteral("call-screens-preview"), size, palette};
    // Long enough for the timers of a page (a sheet opened once the window exists) to fire.
    preview.settleRounds = 8;
    // Eight rounds with 10 ms pauses give about 80 ms, well above the 1 ms timers that open the
    // sheet and the quality details.
    preview.roundPauseMs = 10;
    return qv::ui::grabPreviewPage(engine, preview, out.filePath(prefix + state + QStringLiteral(".png")));
}

// Builds a participant in the JSON shape that the dock state holds. The status defaults to a
// member who has joined; the ringing picture passes its own.
Json member(qint64 id, const char* name, const char* status = "accepted")
{
    return Json{{"user_id", id}, {"username", name}, {"status", status}};
}

// Builds a video call seen by camille, who has id 1 and comes first, followed by the given number
// of others. The participant at index k has id k + 1: callWith(4) gives camille 1, noah 2, léa 3,
// Hugo Martin 4 and inès 5. The pictures below rely on this when they set flags by index and by
// id.
DockState callWith(int others)
{
    static const char* names[] = {"noah", "léa", "Hugo Martin", "inès", "🎧 sam", "yanis", "zoé", "maël", "jade"};
    DockState s;
    s.ownId = 1;
    s.windowWidth = 1280;
    s.windowHeight = 820;
    s.mediaType = QStringLiteral("video");
    // No media runs in this program, so the state says so and the docks are drawn from plain data
    // alone.
    s.mediaAvailable = false;
    s.participants.push_back(member(1, "camille"));
    // Ids start at 2 because 1 is camille. Names wrap around after nine, so a tenth other member
    // would be called noah again but still have an id of their own, 11.
    for (int i = 0; i < others; ++i)
        s.participants.push_back(member(i + 2, names[i % 9]));
    return s;
}

// The page for a dock in the bottom right corner. The size given here should match the picture
// size passed to grab() and the window size in the dock state, or the dock is laid out for a
// different window than the one drawn.
QString dockPage(int width, int height)
{
    return QStringLiteral("width: %1; height: %2\n"
                          "    CallDock { view: screenData; anchors { right: parent.right; bottom: parent.bottom; margins: 16 } }")
        .arg(width)
        .arg(height);
}

} // namespace

int main(int argc, char** argv)
{
    qv::ui::previewOffscreenByDefault();
    QGuiApplication app(argc, argv);
    qv::ui::CallsPreviewTool tool(app, QStringLiteral("i38-"));
    palette = tool.palette;
    out = tool.out;
    prefix = tool.prefix;

    int failures = 0;
    // The dock.
    {
        // Starts with camille alone, because the helper adds the others as accepted; noah is then
        // added by hand with id 2 and the ringing status.
        DockState ringing = callWith(0);
        ringing.waiting = true;
        ringing.mediaType = QStringLiteral("audio");
        ringing.participants.push_back(member(2, "noah", "ringing"));
        failures += grab(dockPage(1280, 820), qv::calls::dockView(ringing), QStringLiteral("dock-ringing"), QSize(1280, 820));

        // Spreads the tile marks over different members. By id, noah (2) speaks and has the
        // transport label, and léa (3) plays a soundboard sound. By index, participants[2] is léa
        // again, now muted, and participants[3] is Hugo Martin, deafened. Camille is muted through
        // the flag for the own member.
        DockState five = callWith(4);
        five.selfMuted = true;
        five.playingSoundboard = {3};
        five.speaking = {2};
        five.transportLabels = {{2, QStringLiteral("connecté")}};
        five.participants[2]["is_muted"] = true;
        five.participants[3]["is_deafened"] = true;
        failures += grab(dockPage(1280, 820), qv::calls::dockView(five), QStringLiteral("dock-tiles"), QSize(1280, 820));

        // Copied after the marks are set, so the collapsed dock shows the same call and the two
        // pictures can be compared.
        DockState collapsed = five;
        collapsed.collapsed = true;
        failures += grab(dockPage(1280, 820), qv::calls::dockView(collapsed), QStringLiteral("dock-collapsed"), QSize(1280, 820));

        // The small window is set in the state as well as in the page, since dockView() knows only
        // the state's size. Without these two lines it would compute the view for 1280 by 820.
        DockState compact = callWith(2);
        compact.windowWidth = 480;
        compact.windowHeight = 420;
        failures += grab(dockPage(480, 420), qv::calls::dockView(compact), QStringLiteral("dock-compact"), QSize(480, 420));

        // Combines the limits a conference listener can meet, a missing microphone and server
        // deafening, with the right to moderate, so that one picture shows how the dock fits them
        // together.
        DockState voice = callWith(3);
        voice.voiceMode = true;
        voice.channelTitle = QStringLiteral("Conférence · Conférence du vendredi");
        voice.conferenceListener = true;
        voice.microphoneUnavailable = true;
        voice.serverDeafened = true;
        voice.canModerateConference = true;
        failures += grab(dockPage(1280, 820), qv::calls::dockView(voice), QStringLiteral("dock-conference-listener"), QSize(1280, 820));
    }
    // A hidden share, a share shown with its enlarge button, and the moderation sheet.
    {
        // This tile is written by hand rather than taken from dockView(), so its keys must follow
        // those that CallParticipantTile reads; a renamed key there has to be renamed here too.
        // Only the menu comes from the shared rules.
        const QVariantMap hidden{{"userId", 2}, {"username", "noah"}, {"initials", "N"}, {"layer", "hidden"},
                                 {"screenSharing", true}, {"screenToggle", true}, {"highlight", "none"},
                                 {"menu", qv::calls::tileMenu(true, 0.5, true, false)}, {"menuTooltip", "Audio et actions de noah"}};
        failures += grab(QStringLiteral("CallParticipantTile { x: 30; y: 30; width: 330; height: 250; tile: screenData }"), hidden,
                         QStringLiteral("tile-hidden-share"), QSize(390, 310));
        // Fixed moderation rows, wrapped in a map because grab() takes a map and not a list; the
        // page reads them back as screenData.rows.
        const QVariantMap rows{{"rows", QVariantList{
                                   QVariantMap{{"key", "mute"}, {"label", "Couper le microphone"}, {"translated", false}},
                                   QVariantMap{{"key", "deafen"}, {"label", "Mettre en sourdine serveur"}, {"translated", false}},
                                   QVariantMap{{"key", "disconnect"}, {"label", "Expulser du vocal"}, {"translated", true}}}}};
        // The sheet has to be opened by a call, so a timer does it after 1 ms, when the page is
        // running. The picture depends on the settle rounds in grab() for this.
        failures += grab(QStringLiteral("VoiceModerationSheet { id: sheet; x: 30; y: 30; width: 340; username: \"noah\"; rows: screenData.rows }\n"
                                        "    Timer { interval: 1; running: true; onTriggered: sheet.open() }"),
                         rows, QStringLiteral("moderation-sheet"), QSize(400, 300));
    }
    // The incoming banners.
    for (const auto& [state, video, name] : std::vector<std::tuple<const char*, bool, const char*>>{
             {"banner-video", true, "camille"}, {"banner-audio", false, nullptr}}) {
        Json call{{"media_type", video ? "video" : "audio"}};
        // With a null name the key is left out altogether, so the title and subtitle functions are
        // exercised on a call that doesn't say who is calling.
        if (name)
            call["creator_username"] = name;
        const QVariantMap view{{"title", qv::calls::incomingBannerTitle(call)}, {"subtitle", qv::calls::incomingBannerSubtitle(call)},
                               {"video", video}, {"busy", false}};
        failures += grab(QStringLiteral("IncomingCallBanner { x: 30; y: 30; width: 520; view: screenData }"), view,
                         QString::fromLatin1(state), QSize(580, 140));
    }
    // Voice channel rows.
    {
        QVariantList nine;
        static const char* names[] = {"camille", "noah", "léa", "hugo", "inès", "sam", "yanis", "zoé", "maël"};
        // Gives one mark to each of four members: noah (1) is muted, léa (2) has her camera on,
        // hugo (3) shares his screen and inès (4) asks to speak. The other five have every flag
        // false, so marked and plain rows appear together.
        for (int i = 0; i < 9; ++i)
            nine.push_back(QVariantMap{{"username", names[i]}, {"is_muted", i == 1}, {"is_camera_enabled", i == 2},
                                       {"is_screen_sharing", i == 3}, {"speaker_requested", i == 4}});
        // One channel per case, read by its key in the page below. The inactive channel and the
        // conference have no participant keys at all, the unnamed one has an icon but no name, and
        // the private one has two listed members against a limit of 10. Counts are written by
        // hand, so keep them equal to the length of the participants lists.
        const QVariantMap channels{
            {"inactive", QVariantMap{{"id", 1}, {"name", "Inactif"}, {"slug", "inactive"}, {"is_inactive", true}}},
            {"conference", QVariantMap{{"id", 2}, {"name", "Conférence du vendredi"}, {"channel_kind", "conference"}}},
            {"private", QVariantMap{{"id", 3}, {"name", "Salon privé de Camille"}, {"access_mode", "whitelist"},
                                    {"can_manage", true}, {"participant_count", 2}, {"member_limit", 10},
                                    {"participants", QVariantList{QVariantMap{{"username", "camille"}}, QVariantMap{{"username", "noah"}, {"is_muted", true}}}}}},
            {"nine", QVariantMap{{"id", 4}, {"name", "Salon détente"}, {"participant_count", 9}, {"participants", nine}}},
            {"unnamed", QVariantMap{{"id", 5}, {"icon", "🎮"}, {"participant_count", 0}}},
        };
        // Every row takes its channel from the same screenData map, so a new case needs both an
        // entry above and a tile here, and perhaps a taller picture.
        failures += grab(QStringLiteral(
                             "Column { x: 20; y: 20; width: 320; spacing: 6\n"
                             "        VoiceChannelTile { width: parent.width; channel: screenData.inactive }\n"
                             "        VoiceChannelTile { width: parent.width; channel: screenData.conference }\n"
                             "        VoiceChannelTile { width: parent.width; channel: screenData.private }\n"
                             "        VoiceChannelTile { width: parent.width; channel: screenData.unnamed }\n"
                             "        VoiceChannelTile { width: parent.width; channel: screenData.nine } }"),
                         channels, QStringLiteral("voice-tiles"), QSize(360, 560));
    }
    // The voice channel dialog: private with members, and an official channel.
    {
        // The last member has no username, so the dialogs also have to draw an entry known only by
        // its id.
        const std::vector<Json> directory = {Json{{"id", 1}, {"username", "camille"}}, Json{{"id", 2}, {"username", "noah"}},
                                             Json{{"id", 3}, {"username", "léa"}}, Json{{"id", 4}}};
        // An existing private channel, with awkward input in its allowed members: the number 2 and
        // the text "2" both point to noah, and 4 is the member without a name. The model is a
        // local that outlives the call to grab(), which only borrows it.
        VoiceChannelDialogModel created({}, Json{{"id", 3}, {"name", "Salon privé de Camille"}, {"access_mode", "whitelist"},
                                                  {"allowed_member_ids", Json::array({2, "2", 4})}},
                                        false, directory, 1, qv::Clock::system());
        failures += grab(QStringLiteral("VoiceChannelDialog { x: 30; y: 30; model: screenModel }"), {}, QStringLiteral("voice-dialog"),
                         QSize(480, 560), &created);
        // No channel is passed, so this is the dialog for a new one.
        VoiceChannelDialogModel limit({}, std::nullopt, false, directory, 1, qv::Clock::system());
        // A negative limit is typed in and the save is awaited before the picture, so that the
        // dialog is drawn in the state the save attempt left it in.
        limit.setMemberLimit(QStringLiteral("-1"));
        QCoro::waitFor(limit.saveChannel());
        failures += grab(QStringLiteral("VoiceChannelDialog { x: 30; y: 30; model: screenModel }"), {},
                         QStringLiteral("voice-dialog-limit"), QSize(480, 460), &limit);
        // Takes the same arguments as the previous dialog except for the flag, here true, and is
        // drawn without an attempt to save.
        VoiceChannelDialogModel official({}, std::nullopt, true, directory, 1, qv::Clock::system());
        failures += grab(QStringLiteral("VoiceChannelDialog { x: 30; y: 30; model: screenModel }"), {},
                         QStringLiteral("voice-dialog-official"), QSize(480, 300), &official);
    }
    // Group-call presence and call event cards.
    {
        // Seven participants shared by the banner, the label and the card, so that all three are
        // drawn from the same people.
        QVariantList seven;
        static const char* names[] = {"camille", "noah", "", "hugo", "inès", "sam", "yanis"};
        for (int i = 0; i < 7; ++i) {
            // Noah, at index 1, is both muted and sharing his screen, which shows how the two
            // marks combine on one person.
            QVariantMap p{{"user_id", i + 1}, {"status", "accepted"}, {"is_muted", i == 1}, {"is_screen_sharing", i == 1}};
            // Two kinds of missing name are covered: the member at index 2 has an empty username,
            // while the one at index 6 has no username key at all, so the last entry in names is
            // never used.
            if (i != 6)
                p.insert("username", names[i]);
            seven.push_back(p);
        }
        // The presence is active and the card is still ringing, so both call states are drawn. The
        // three call events have empty bodies, as their text is built from call_event and the
        // author, and the ended one has a date that can't be parsed, to show the card without a
        // usable time.
        const QVariantMap data{
            {"presence", QVariantMap{{"id", 9}, {"conversation_id", 12}, {"status", "active"}, {"participants", seven}}},
            {"card", QVariantMap{{"id", 9}, {"conversation_id", 12}, {"status", "ringing"}, {"name", "Les amis du jeudi"},
                                 {"participants", seven}}},
            {"started", QVariantMap{{"id", 1}, {"body", ""}, {"author", "camille"}, {"call_event", "started"}, {"created_at", "2026-12-15T09:30:00Z"}}},
            {"missed", QVariantMap{{"id", 2}, {"body", ""}, {"author", "noah"}, {"call_event", "missed"}, {"created_at", "2026-12-15T10:05:00Z"}}},
            {"ended", QVariantMap{{"id", 3}, {"body", ""}, {"author", "camille"}, {"call_event", "ended"}, {"created_at", "pas une date"}}},
        };
        failures += grab(QStringLiteral(
                             "Column { x: 20; y: 20; width: 600; spacing: 12\n"
                             "        GroupCallPresenceBanner { width: parent.width; presence: screenData.presence; canJoin: true }\n"
                             "        GroupCallPresenceLabel { width: 240; presence: screenData.presence }\n"
                             "        WelcomeGroupCallCard { width: 340; call: screenData.card } }"),
                         data, QStringLiteral("group-call-presence"), QSize(640, 420));
        // Uses the same data map as the picture before; each page reads only its own keys.
        failures += grab(QStringLiteral(
                             "Column { x: 20; y: 20; width: 620; spacing: 8\n"
                             "        CallChatEvent { width: parent.width; message: screenData.started }\n"
                             "        CallChatEvent { width: parent.width; message: screenData.missed }\n"
                             "        CallChatEvent { width: parent.width; message: screenData.ended } }"),
                         data, QStringLiteral("call-event-cards"), QSize(660, 330));
    }
    // The conference speakers and the voice channel chat over a fixed engine, and the quality details.
    {
        // The dialogs' models reach the call only through these functions, so fixed answers are
        // enough to draw them without a server or a call.
        VoiceDialogsEngine engine;
        engine.canModerateConference = [] { return true; };
        // Covers the cases of the list: a speaker, a listener who asks to speak, a plain listener
        // and a member with no name.
        engine.participants = [] {
            return std::vector<Json>{Json{{"user_id", 1}, {"username", "camille"}, {"is_speaker", true}},
                                     Json{{"user_id", 2}, {"username", "noah"}, {"speaker_requested", true}},
                                     Json{{"user_id", 3}, {"username", "léa"}}, Json{{"user_id", 4}}};
        };
        // The second body contains markup characters, so the picture shows how the chat draws
        // them, and the third message has no author.
        engine.messages = [] {
            return std::vector<Json>{Json{{"username", "noah"}, {"body", "On commence dans deux minutes."}},
                                     Json{{"username", "camille"}, {"body", "Parfait, je partage l’ordre du jour <b>ici</b>."}},
                                     Json{{"body", "Message d’un membre sans nom"}}};
        };
        ConferenceSpeakersDialogModel speakers(engine, qv::Clock::system());
        failures += grab(QStringLiteral("ConferenceSpeakersDialog { x: 20; y: 20; model: screenModel }"), {},
                         QStringLiteral("speakers-dialog"), QSize(620, 540), &speakers);
        VoiceTextChatDialogModel chat(engine, qv::Clock::system());
        // Fills the input field before drawing, so that this picture shows a message being written
        // and the empty chat below shows the field without text.
        chat.setText(QStringLiteral("Je vous entends bien"));
        failures += grab(QStringLiteral("VoiceTextChatDialog { x: 20; y: 20; model: screenModel }"), {},
                         QStringLiteral("voice-chat-dialog"), QSize(560, 600), &chat);
        // Replaced only after the filled chat has been drawn, so the earlier picture is not
        // affected; the next model is built afterwards and starts with no messages.
        engine.messages = [] { return std::vector<Json>(); };
        VoiceTextChatDialogModel empty(engine, qv::Clock::system());
        failures += grab(QStringLiteral("VoiceTextChatDialog { x: 20; y: 20; model: screenModel }"), {},
                         QStringLiteral("voice-chat-empty"), QSize(560, 600), &empty);
        // No call manager is given to the overlays in this program, so these are the details
        // without a live call. The timer clicks the chip once to open them.
        failures += grab(QStringLiteral("CallQualityIndicator { id: chip; x: 20; y: 20\n"
                                        "        Timer { running: true; interval: 1; onTriggered: chip.clicked() } }"),
                         {}, QStringLiteral("quality-details"), QSize(520, 720));
    }
    // The sum is 0 only if every picture succeeded, so a script can rely on the exit code; one
    // failed picture doesn't stop the others.
    return failures == 0 ? 0 : 1;
}
