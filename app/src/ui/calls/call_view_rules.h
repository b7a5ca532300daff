#pragma once
// The pure rules of the call screens: the dock's size, columns, title and control labels, the tile's menu
// and highlight, the incoming banner's lines, the voice channel row and its dialog, the group-call
// presence views and the call event card. The view-models read the engine and hand these plain values to
// QML, which only lays them out.
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace qv::calls {

// --- call dock

inline constexpr double compactDockBelow = 580;
inline constexpr double collapsedDockWidth = 410;

struct DockSize
{
    double width = 0;
    double maxHeight = 0;
    bool operator==(const DockSize&) const = default;
};

bool isCompactDock(double windowWidth);
// The dock's width and maximum height for `tiles` tiles in a window of that size.
DockSize dockSize(int tiles, double windowWidth, double windowHeight, bool collapsed);
// 1 column for one tile, 2 up to 4, 3 up to 9, 4 from 10.
int dockColumns(int tiles);
// Width ÷ height of a tile.
double tileAspect(bool compact);
// The fixed height of the box of a lone tile.
double singleTileHeight(bool compact);

// The other members who answered, in the server's order: "accepted" and not the own id.
std::vector<qv::Json> remoteParticipants(const std::vector<qv::Json>& participants, qint64 ownId);
// Every "accepted" entry, the own one included.
int acceptedCount(const std::vector<qv::Json>& participants);

QString dockTitle(bool voiceMode, const QString& channelTitle, bool waiting);

// "Membre" in the interface language: the name of a participant the server left unnamed.
QString unnamedMember();

struct MicrophoneState
{
    bool unavailable = false;
    bool conferenceListener = false;
    bool inactiveChannel = false;
    bool selfMuted = false;
};
// The full bar's microphone tooltip: the first of its five rules that applies.
QString microphoneTooltip(const MicrophoneState& state);
// The reduced bar's microphone tooltip.
QString reducedMicrophoneTooltip(bool selfMuted, bool unavailable);
// The speaker button's tooltip; the reduced bar never names the server's deafen.
QString deafenTooltip(bool selfDeafened, bool serverDeafened, bool reducedBar);
QString cameraTooltip(bool cameraEnabled);
// The hang-up button: "Annuler l’appel" on the full bar while ringing, else "Raccrocher".
QString hangUpTooltip(bool waiting, bool reducedBar);
QString speakRequestTooltip(bool requested);
QString popOutTooltip(bool poppedOut, bool reducedBar);

// "Cette action vocale n’a pas pu être exécutée." (a text of the screens, translated when shown).
QString genericActionFailure();
// The transient text of a failed call action: a CallException's key or anything else's generic line, both
// translated when shown (`translated`), or a QvApiException's message unchanged.
struct ActionFailure
{
    QString text;
    bool translated = false;
    bool operator==(const ActionFailure&) const = default;
};
ActionFailure actionFailure(std::exception_ptr failure);

// One row of the voice moderation sheet for a participant, when the permission is held.
struct ModerationRow
{
    QString key;   // "mute", "deafen" or "disconnect"
    QString label; // as shown
    std::optional<bool> serverMuted;
    std::optional<bool> serverDeafened;
    bool disconnect = false;
};
std::vector<ModerationRow> moderationRows(const qv::Json& participant, bool canMute, bool canDeafen,
                                          bool canDisconnect);

// --- participant tile

struct TileMenuChoice
{
    enum Kind { moderate, soundboardVolume, voiceVolume, none } kind = none;
    double value = 0;
    bool operator==(const TileMenuChoice&) const = default;
};
// "moderate", "sound:<decimal>" or "<decimal>"; a number that does not read gives none.
TileMenuChoice parseTileMenuValue(const QString& value);
// "Sa soundboard · 25 %".
QString soundboardVolumeHeader(double volume);
// "1 spectateur", "2 spectateurs", "0 spectateur".
QString viewerCountTooltip(int count);

enum class TileHighlight { soundboard, speaking, none };
// The soundboard's red beats the speaking accent.
TileHighlight tileHighlight(bool playingSoundboard, bool speaking);

enum class TileLayer { video, avatar, hiddenShare };
struct TileView
{
    TileLayer layer = TileLayer::avatar;
    bool shareShown = false;
    bool mainIsScreen = false; // the main layer shows the screen renderer rather than the camera
    bool mirrored = false;
    bool inset = false;        // the camera inset over a shown share
    bool enlarge = false;      // the enlarge button
};
struct TileInput
{
    bool hasRenderer = false;
    bool hasScreenRenderer = false;
    bool videoEnabled = false;
    bool screenSharing = false;
    bool screenVisible = true;
    bool isSelf = false;
};
TileView tileView(const TileInput& input);

// --- incoming banner

QString incomingBannerTitle(const qv::Json& incoming);
QString incomingBannerSubtitle(const qv::Json& incoming);

// --- voice channel row

QString voiceChannelTitle(const qv::Json& channel);
// Empty when no counter shows: "4" or "4/10".
QString voiceChannelCounter(const qv::Json& channel);
// "icon", "moon", "conference" or "speaker".
QString voiceChannelMark(const qv::Json& channel);
// The second line when no member is present: "inactive", "conference", "private" or "".
QString voiceChannelSecondLine(const qv::Json& channel);
bool voiceChannelJoined(const qv::Json& channel, bool voiceMode, const std::optional<qv::Json>& activeCall);
// The participant maps (non-maps dropped).
std::vector<qv::Json> voiceChannelParticipants(const qv::Json& channel);
inline constexpr int voicePreviewRows = 8;
// "+ 1 membre(s)" beyond the first eight, else empty.
QString voicePreviewOverflow(int participants);
// The badges of a preview row, in order: "camera", "screen", "muted", "hand".
QStringList voiceMemberBadges(const qv::Json& participant);
// What the row menu's delete sends: "delete_voice_channel" for a chat-section channel,
// "delete_server_channel" for a server's.
bool isServerChannel(const qv::Json& channel);
// A drop from `from` to `to` (counted before the removal): the ids in their new order.
std::vector<qint64> reorderedIds(const std::vector<qv::Json>& channels, int from, int to);

// --- voice channel dialog

// The trimmed text as a whole number, or −1.
int parseMemberLimit(const QString& text);
bool isOfficialVoiceChannel(const std::optional<qv::Json>& entry, bool officialFlag);
// The allowed members, each id once, in the order first met.
std::vector<qint64> allowedMemberIds(const qv::Json& entry);
QString voiceDialogTitle(bool editing, bool official);

struct VoiceChannelSave
{
    QString accessMode;
    std::vector<qint64> memberIds;
    qint64 memberLimit = 0;
    bool official = false;
};
// The values sent, or none (with `error` set) when the limit is refused. An official channel skips the
// limit check: its limit is never sent.
std::optional<VoiceChannelSave> voiceChannelSave(bool editing, bool official, bool privateChannel,
                                                 const QString& limitText, const std::vector<qint64>& members,
                                                 QString* error);

// --- group-call presence

// The first character of the name as a whole grapheme, "?" when empty.
QString firstGrapheme(const QString& name);
// Up to two upper-cased first graphemes of the name's first two words ("" for a blank name).
QString graphemeInitials(const QString& name);
// "Nom · micro coupé · son coupé · partage d’écran".
QString presenceChipTooltip(const qv::Json& participant);
// "+2" beyond five avatars, else empty.
QString presenceOverflowBadge(int participants);
inline constexpr int presenceCardAvatars = 5;
QString presenceCardLine(const QString& homeLabel, bool ringing);

// --- call event card

struct CallEventLook
{
    QString symbol; // "call", "missed" or "ended"
    bool accent = true; // false: the light red of a missed call
};
CallEventLook callEventLook(const std::optional<QString>& callEvent);
// "dd/MM/yyyy HH:mm" in local time, empty when the time does not read.
QString callEventTime(const QString& createdAt);

} // namespace qv::calls
