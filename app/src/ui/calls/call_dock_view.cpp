/*
 * Turns a `DockState` into the nested maps and lists that the call dock draws, without changing
 * the state or keeping any of its own. `dockView` puts the member's own tile first, adds one for
 * each remote participant, derives the dock's size from their number and then builds a reduced and
 * a full button bar. The tiles draw on the participant entry, the member directory and the
 * per-member sets and volume maps, looked up by user id. Buttons and menu entries carry text keys
 * that identify the action.
 */
#include "ui/calls/call_dock_view.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "ui/calls/call_view_rules.h"

namespace qv::calls {

using qv::models::field;

namespace {

// Anything but a string reads as empty, a number included, so callers need just one `isEmpty` test
// before falling back.
QString text(const Json& map, const char* key)
{
    const Json& value = field(map, key);
    return value.is_string() ? qv::toQString(value) : QString();
}

// `enabled` and `crossed` are independent: a muted microphone is crossed but can be clicked, while
// an unavailable one is crossed and disabled. `danger` is set for hanging up.
QVariantMap button(const QString& key, const QString& tooltip, const QString& icon, bool enabled,
                   bool crossed = false, bool danger = false)
{
    return {{QStringLiteral("key"), key},         {QStringLiteral("tooltip"), tooltip},
            {QStringLiteral("icon"), icon},       {QStringLiteral("enabled"), enabled},
            {QStringLiteral("crossed"), crossed}, {QStringLiteral("danger"), danger}};
}

// The avatar is also the result for a value outside the enumeration. Without a default case,
// compilers can warn when a new layer is not handled here.
QString layerName(TileLayer layer)
{
    switch (layer) {
    case TileLayer::video: return QStringLiteral("video");
    case TileLayer::hiddenShare: return QStringLiteral("hidden");
    case TileLayer::avatar: break;
    }
    return QStringLiteral("avatar");
}

// Built like `layerName`, with "none" as the result when no case returns.
QString highlightName(TileHighlight highlight)
{
    switch (highlight) {
    case TileHighlight::soundboard: return QStringLiteral("soundboard");
    case TileHighlight::speaking: return QStringLiteral("speaking");
    case TileHighlight::none: break;
    }
    return QStringLiteral("none");
}

// The fallback stands for a missing key, not for a zero: a stored volume of 0.0 comes back as 0.0.
// T is deduced from both the map and the fallback, so a map of doubles needs `1.0`; a plain `1`
// would not compile.
template <class T>
T valueOr(const std::map<qint64, T>& map, qint64 key, T fallback)
{
    const auto found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

// Holds paths as the data gives them; `imageOf` turns them into something the tile can show.
struct MemberPictures
{
    QString avatarPath;
    QString bannerPath;
};

// A member's media paths: those of the participant entry, else those of the member directory.
MemberPictures picturesOf(const DockState& s, const Json& participant, qint64 id)
{
    // The two paths fall back separately: a participant with an avatar but no banner keeps that
    // avatar and takes just the banner from the directory.
    MemberPictures pictures{text(participant, "avatar_path"), text(participant, "banner_path")};
    for (const Json& entry : s.directory) {
        // Comparing optionals means that an entry with an unreadable id matches nobody. The first
        // entry with the right id settles the search, even if its own paths are empty.
        if (qvNullableInt(field(entry, "id")) == std::optional<qint64>(id)) {
            if (pictures.avatarPath.isEmpty())
                pictures.avatarPath = text(entry, "avatar_path");
            if (pictures.bannerPath.isEmpty())
                pictures.bannerPath = text(entry, "banner_path");
            break;
        }
    }
    return pictures;
}

// The resolver in the state may be unset, and calling an empty std::function throws, hence the
// test first. An empty path gives an empty result without asking the resolver.
QString imageOf(const DockState& s, const QString& path)
{
    return s.image && !path.isEmpty() ? s.image(path) : QString();
}

QVariantMap ownTile(const DockState& s)
{
    // The fifth value, which `remoteTile` uses to say that a screen is not hidden, is fixed at
    // true, so the member's own share does not depend on `hiddenScreens`. The sixth tells the own
    // tile from the others.
    const TileView view = tileView({s.cameraRenderers.count(s.ownId) > 0, s.screenRenderers.count(s.ownId) > 0,
                                    s.cameraEnabled || s.screenSharing, s.screenSharing, true, true});
    // The member's own pictures are those of their account; where it has none yet (a picture set since the
    // sign-in), those the call or the directory gives, like any other tile.
    Json ownEntry = Json::object();
    // If the member appears more than once, the last entry wins. If they do not appear, the empty
    // object stays and the lookups below give empty texts.
    for (const Json& entry : s.participants)
        if (qvNullableInt(field(entry, "user_id")) == std::optional<qint64>(s.ownId))
            ownEntry = entry;
    const MemberPictures pictures = picturesOf(s, ownEntry, s.ownId);
    const QString avatar = s.ownAvatar.isEmpty() ? imageOf(s, pictures.avatarPath) : s.ownAvatar;
    const QString banner = s.ownBanner.isEmpty() ? imageOf(s, pictures.bannerPath) : s.ownBanner;
    // The label is translated by the tile; the initials are the member's own, not the label's.
    const QString name = QStringLiteral(QV_TR_KEY("Vous"));
    // The initials come from the account name, then the participant's username, and from the label
    // itself when both are empty.
    const QString ownName = s.ownName.isEmpty() ? text(ownEntry, "username") : s.ownName;
    // Has the same keys as a remote tile except `menuTooltip` and `volumeMuted`, which belong to
    // the audio menu; here `menu` and `moderation` are empty lists. An unavailable microphone
    // counts as muted, and being deafened by the server shows like deafening oneself.
    return {
        {QStringLiteral("userId"), s.ownId},
        {QStringLiteral("isSelf"), true},
        {QStringLiteral("username"), name},
        {QStringLiteral("initials"), graphemeInitials(ownName.isEmpty() ? name : ownName)},
        {QStringLiteral("muted"), s.selfMuted || s.microphoneUnavailable},
        {QStringLiteral("deafened"), s.selfDeafened || s.serverDeafened},
        {QStringLiteral("layer"), layerName(view.layer)},
        {QStringLiteral("mirrored"), view.mirrored},
        {QStringLiteral("inset"), view.inset},
        {QStringLiteral("enlarge"), view.enlarge},
        {QStringLiteral("screenSharing"), s.screenSharing},
        {QStringLiteral("screenToggle"), false},
        {QStringLiteral("mainIsScreen"), view.mainIsScreen},
        {QStringLiteral("viewerTooltip"), viewerCountTooltip(s.screenViewerCount)},
        {QStringLiteral("viewerCount"), s.screenViewerCount},
        {QStringLiteral("transportLabel"), QString()},
        {QStringLiteral("unreachable"), QString()},
        {QStringLiteral("highlight"),
         highlightName(tileHighlight(s.playingSoundboard.count(s.ownId) > 0, s.speaking.count(s.ownId) > 0))},
        {QStringLiteral("avatar"), avatar},
        {QStringLiteral("banner"), banner},
        {QStringLiteral("menu"), QVariantList()},
        {QStringLiteral("moderation"), QVariantList()},
    };
}

QVariantMap remoteTile(const DockState& s, const Json& participant)
{
    // An unreadable id becomes 0, and the renderer, volume and highlight lookups below then use 0
    // as their key.
    const qint64 id = qvNullableInt(field(participant, "user_id")).value_or(0);
    const QString name = text(participant, "username").isEmpty() ? unnamedMember() : text(participant, "username");
    const bool sharing = qvBool(field(participant, "is_screen_sharing"));
    // A picture is expected in a video call, and also in an audio call while this member shares a
    // screen.
    const TileView view = tileView({s.cameraRenderers.count(id) > 0, s.screenRenderers.count(id) > 0,
                                    s.mediaType == u"video" || sharing, sharing, s.hiddenScreens.count(id) == 0, false});
    const MemberPictures pictures = picturesOf(s, participant, id);
    // One right is enough, but just in voice mode. The same flag governs the rows and the menu
    // entry, so the tile does not offer moderation without the rows behind it.
    const bool moderate = s.voiceMode && (s.canMute || s.canDeafen || s.canDisconnect);
    QVariantList moderation;
    if (moderate)
        for (const ModerationRow& row : moderationRows(participant, s.canMute, s.canDeafen, s.canDisconnect))
            moderation.push_back(moderationRowMap(row));
    // A member without a stored volume plays at 1.0. Zero or less sets `volumeMuted`, which is
    // separate from `muted`: that one comes from the participant's own entry.
    const double volume = valueOr(s.remoteVolumes, id, 1.0);
    return {
        {QStringLiteral("userId"), id},
        {QStringLiteral("isSelf"), false},
        {QStringLiteral("username"), name},
        {QStringLiteral("initials"), graphemeInitials(name)},
        {QStringLiteral("muted"), qvBool(field(participant, "is_muted"))},
        {QStringLiteral("deafened"), qvBool(field(participant, "is_deafened"))},
        {QStringLiteral("layer"), layerName(view.layer)},
        {QStringLiteral("mirrored"), view.mirrored},
        {QStringLiteral("inset"), view.inset},
        {QStringLiteral("enlarge"), view.enlarge},
        {QStringLiteral("screenSharing"), sharing},
        {QStringLiteral("screenToggle"), sharing},
        {QStringLiteral("mainIsScreen"), view.mainIsScreen},
        {QStringLiteral("viewerTooltip"), QString()},
        {QStringLiteral("viewerCount"), 0},
        {QStringLiteral("transportLabel"), valueOr(s.transportLabels, id, QString())},
        // Said in words (translated) once the connection failed or never came: the label alone would read
        // "échec" or stay on "connexion…".
        {QStringLiteral("unreachable"), s.unreached.count(id) > 0
                                            ? QStringLiteral(QV_TR_KEY("Ce membre n’a pas pu être joint."))
                                            : QString()},
        {QStringLiteral("highlight"),
         highlightName(tileHighlight(s.playingSoundboard.count(id) > 0, s.speaking.count(id) > 0))},
        {QStringLiteral("avatar"), imageOf(s, pictures.avatarPath)},
        {QStringLiteral("banner"), imageOf(s, pictures.bannerPath)},
        {QStringLiteral("menuTooltip"),
         AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Audio et actions de {name}")), {{QStringLiteral("name"), name}})},
        {QStringLiteral("volumeMuted"), volume <= 0},
        {QStringLiteral("menu"), tileMenu(true, valueOr(s.soundboardVolumes, id, 1.0), moderate, s.remoteVolumeAvailable)},
        {QStringLiteral("moderation"), moderation},
    };
}

} // namespace

// The two server flags have three states. One without a value becomes null rather than false, so
// the view can tell a row that carries no such flag from one whose flag is off.
QVariantMap moderationRowMap(const ModerationRow& row)
{
    const auto flag = [](const std::optional<bool>& value) { return value ? QVariant(*value) : QVariant::fromValue(nullptr); };
    return {{QStringLiteral("key"), row.key},
            {QStringLiteral("label"), row.label},
            {QStringLiteral("translated"), true},
            {QStringLiteral("serverMuted"), flag(row.serverMuted)},
            {QStringLiteral("serverDeafened"), flag(row.serverDeafened)},
            {QStringLiteral("disconnect"), row.disconnect}};
}

// The entry values encode the action: a bare number such as ".25" is a voice volume, a "sound:"
// prefix marks a soundboard volume, and "moderate" opens moderation. Headers are disabled entries
// with an empty value. With both optional parts the list has 14 entries, dividers included: 6 for
// the voice, 6 for the soundboard and 2 for moderation.
QVariantList tileMenu(bool soundboardEntries, double soundboardVolume, bool moderate, bool voiceEnabled)
{
    QVariantList entries;
    auto add = [&entries](const QString& value, const QString& label, bool enabled, bool translated) {
        entries.push_back(QVariantMap{{QStringLiteral("value"), value},
                                      {QStringLiteral("label"), label},
                                      {QStringLiteral("enabled"), enabled},
                                      {QStringLiteral("translated"), translated},
                                      {QStringLiteral("divider"), false}});
    };
    // A divider map has no other key, so readers must test `divider` before using `value` or
    // `label`.
    auto divider = [&entries] { entries.push_back(QVariantMap{{QStringLiteral("divider"), true}}); };
    add({}, QStringLiteral(QV_TR_KEY("Volume de la voix")), false, true);
    // `voiceEnabled` governs the five voice levels alone; the soundboard and moderation entries
    // stay enabled when the voice volume cannot be set.
    add(QStringLiteral("0"), QStringLiteral(QV_TR_KEY("Muet")), voiceEnabled, true);
    add(QStringLiteral(".25"), QStringLiteral(QV_TR_KEY("25 %")), voiceEnabled, true);
    add(QStringLiteral(".5"), QStringLiteral(QV_TR_KEY("50 %")), voiceEnabled, true);
    add(QStringLiteral(".75"), QStringLiteral(QV_TR_KEY("75 %")), voiceEnabled, true);
    add(QStringLiteral("1"), QStringLiteral(QV_TR_KEY("100 %")), voiceEnabled, true);
    if (soundboardEntries) {
        divider();
        // This label is built from the current volume, so it is passed with `translated` false,
        // unlike the fixed labels around it, which are translation keys.
        add({}, soundboardVolumeHeader(soundboardVolume), false, false);
        add(QStringLiteral("sound:0"), QStringLiteral(QV_TR_KEY("Soundboard muette")), true, true);
        add(QStringLiteral("sound:.25"), QStringLiteral(QV_TR_KEY("Soundboard 25 %")), true, true);
        add(QStringLiteral("sound:.5"), QStringLiteral(QV_TR_KEY("Soundboard 50 %")), true, true);
        add(QStringLiteral("sound:1"), QStringLiteral(QV_TR_KEY("Soundboard 100 %")), true, true);
    }
    if (moderate) {
        divider();
        add(QStringLiteral("moderate"), QStringLiteral(QV_TR_KEY("Modérer ce membre…")), true, true);
    }
    return entries;
}

QVariantMap dockView(const DockState& s)
{
    const bool compact = isCompactDock(s.windowWidth);
    // The own tile is there from the start, so the count used for the size and columns is at least
    // 1; with two remote members it is 3.
    QVariantList tiles{ownTile(s)};
    for (const Json& participant : remoteParticipants(s.participants, s.ownId))
        tiles.push_back(remoteTile(s, participant));
    const DockSize size = dockSize(int(tiles.size()), s.windowWidth, s.windowHeight, s.collapsed);
    // Computed once for both bars, so the reduced and the full bar cross out the same buttons.
    const bool micCrossed = s.selfMuted || s.microphoneUnavailable;
    const bool speakerCrossed = s.selfDeafened || s.serverDeafened;

    // Muting is disabled when there is no usable microphone, and deafening when the server imposed
    // it, since the member cannot undo that here. Hanging up stays enabled in both bars.
    QVariantList reduced{
        button(QStringLiteral("popout"), popOutTooltip(s.poppedOut, true), QStringLiteral("popout"), true),
        button(QStringLiteral("mute"), reducedMicrophoneTooltip(s.selfMuted, s.microphoneUnavailable),
               QStringLiteral("mic"), !s.microphoneUnavailable, micCrossed),
        button(QStringLiteral("deafen"), deafenTooltip(s.selfDeafened, s.serverDeafened, true),
               QStringLiteral("headphones"), !s.serverDeafened, speakerCrossed),
        button(QStringLiteral("leave"), hangUpTooltip(s.waiting, true), QStringLiteral("call-end"), true, false, true),
    };

    // The order of this list is the order of the buttons, and the optional ones are appended
    // below. The camera is crossed while it is off, and it needs available media and a member who
    // is not just a conference listener. Unlike in the reduced bar, the first icon changes when
    // the dock is popped out.
    QVariantList full{
        button(QStringLiteral("popout"), popOutTooltip(s.poppedOut, false),
               s.poppedOut ? QStringLiteral("dock-back") : QStringLiteral("popout"), true),
        button(QStringLiteral("mute"),
               microphoneTooltip({s.microphoneUnavailable, s.conferenceListener, s.inactiveChannel, s.selfMuted}),
               QStringLiteral("mic"), !s.microphoneUnavailable, micCrossed),
        button(QStringLiteral("camera"), cameraTooltip(s.cameraEnabled), QStringLiteral("videocam"),
               s.mediaAvailable && !s.conferenceListener, !s.cameraEnabled),
        button(QStringLiteral("deafen"), deafenTooltip(s.selfDeafened, s.serverDeafened, false),
               QStringLiteral("headphones"), !s.serverDeafened, speakerCrossed),
    };
    if (s.conferenceListener)
        full.push_back(button(QStringLiteral("speak"), speakRequestTooltip(s.speakerRequested),
                              QStringLiteral("hand"), true));
    if (s.canModerateConference)
        full.push_back(button(QStringLiteral("speakers"), QStringLiteral(QV_TR_KEY("Gérer les intervenants de la conférence")),
                              QStringLiteral("group"), true));
    // The key "share" covers both starting a share and changing its source; a running share adds
    // "stopShare" as a separate button. A voice channel call without conference buttons thus has 8
    // buttons in the full bar, and 9 while sharing.
    if (!s.screenSharing) {
        full.push_back(button(QStringLiteral("share"), QStringLiteral(QV_TR_KEY("Partager l’écran")), QStringLiteral("screen"),
                              s.mediaAvailable));
    } else {
        full.push_back(button(QStringLiteral("share"), QStringLiteral(QV_TR_KEY("Changer l’écran ou la fenêtre partagée")),
                              QStringLiteral("screen"), s.mediaAvailable));
        full.push_back(button(QStringLiteral("stopShare"), QStringLiteral(QV_TR_KEY("Arrêter le partage")),
                              QStringLiteral("screen-off"), s.mediaAvailable));
    }
    // The soundboard stays in its place while the call is waiting, but disabled, so the bar does
    // not shift once the call begins.
    full.push_back(button(QStringLiteral("soundboard"), QStringLiteral(QV_TR_KEY("Soundboard")), QStringLiteral("soundboard"),
                          !s.waiting));
    if (s.voiceMode)
        full.push_back(button(QStringLiteral("voiceChat"), QStringLiteral(QV_TR_KEY("Chat du salon vocal")),
                              QStringLiteral("chat"), true));
    // Appended after the optional buttons, so hanging up is the last one whichever of them are
    // present.
    full.push_back(button(QStringLiteral("leave"), hangUpTooltip(s.waiting, false), QStringLiteral("call-end"), true,
                          false, true));

    // While waiting, the tile list is sent empty, although the size and columns still come from
    // the tiles built above. `count` is taken from the participants through `acceptedCount`, so it
    // can differ from the number of tiles.
    return {
        {QStringLiteral("width"), size.width},
        {QStringLiteral("maxHeight"), size.maxHeight},
        {QStringLiteral("compact"), compact},
        {QStringLiteral("collapsed"), s.collapsed},
        {QStringLiteral("columns"), dockColumns(int(tiles.size()))},
        {QStringLiteral("tileAspect"), tileAspect(compact)},
        {QStringLiteral("singleTileHeight"), singleTileHeight(compact)},
        {QStringLiteral("title"), dockTitle(s.voiceMode, s.channelTitle, s.waiting)},
        {QStringLiteral("count"), acceptedCount(s.participants)},
        {QStringLiteral("video"), s.mediaType == u"video"},
        {QStringLiteral("waiting"), s.waiting},
        {QStringLiteral("tiles"), s.waiting ? QVariantList() : tiles},
        {QStringLiteral("reducedBar"), reduced},
        {QStringLiteral("fullBar"), full},
    };
}

} // namespace qv::calls
