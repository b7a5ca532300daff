/*
 * Turns call state and server JSON into the sizes, labels, symbols and small structs that the call
 * views lay out. The functions keep no state between calls: each works from its arguments, and
 * those that go through callText also from the current interface language. Some texts are
 * translated here, while others go out as their French source text, so a caller has to know which
 * kind it receives. In the chains of tests the order is the rule, since the first match wins over
 * later ones.
 */
#include "ui/calls/call_view_rules.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <set>

namespace qv::calls {

using qv::models::field;

namespace {

// The object test comes first, so a stray entry that is not a map counts as not accepted instead
// of being read for a status.
bool isAccepted(const Json& entry)
{
    return entry.is_object() && field(entry, "status") == "accepted";
}

// A text of these screens in the member's language (the views read these texts as they stand).
QString callText(const char* key, const QVariantMap& values = {})
{
    return AppLanguage::current().text(QString::fromUtf8(key), values);
}

// The fallback replaces a value that is absent or not a string. An empty string is kept, so a
// channel named "" gets an empty title and not "Salon vocal".
QString textOr(const Json& map, const char* key, const QString& fallback)
{
    const Json& value = field(map, key);
    return value.is_string() ? qv::toQString(value) : fallback;
}

} // namespace

bool isCompactDock(double windowWidth)
{
    return windowWidth < compactDockBelow;
}

// A compact dock follows the window and ignores the tile count: 500 by 700 gives 484 wide and at
// most 680 high. From 580 up, the tile count alone picks a fixed size.
DockSize dockSize(int tiles, double windowWidth, double windowHeight, bool collapsed)
{
    DockSize size;
    if (isCompactDock(windowWidth))
        size = {windowWidth - 16, windowHeight - 20};
    else if (tiles <= 1)
        size = {470, 365};
    else if (tiles == 2)
        size = {650, 680};
    else if (tiles <= 4)
        size = {760, 680};
    else
        size = {980, 680};
    // Collapsing can narrow the dock but not widen it: 484 becomes 410, while the 384 of a
    // 400-wide window stays. The maximum height is left as it was.
    if (collapsed)
        size.width = std::min(size.width, collapsedDockWidth);
    return size;
}

int dockColumns(int tiles)
{
    if (tiles <= 1)
        return 1;
    if (tiles <= 4)
        return 2;
    if (tiles <= 9)
        return 3;
    return 4;
}

double tileAspect(bool compact)
{
    return compact ? 1.5 : 1.32;
}

double singleTileHeight(bool compact)
{
    return compact ? 148 : 220;
}

// An accepted entry whose user id reads as none differs from the own id, so it stays in the list.
std::vector<Json> remoteParticipants(const std::vector<Json>& participants, qint64 ownId)
{
    std::vector<Json> remote;
    for (const Json& entry : participants)
        if (isAccepted(entry) && qvNullableInt(field(entry, "user_id")) != std::optional<qint64>(ownId))
            remote.push_back(entry);
    return remote;
}

int acceptedCount(const std::vector<Json>& participants)
{
    return int(std::count_if(participants.begin(), participants.end(), isAccepted));
}

// The two fixed titles leave here untranslated, while a voice channel's title is passed through as
// given and wins over the ringing state.
QString dockTitle(bool voiceMode, const QString& channelTitle, bool waiting)
{
    if (voiceMode)
        return channelTitle;
    return waiting ? QStringLiteral(QV_TR_KEY("Appel en cours de sonnerie…")) : QStringLiteral(QV_TR_KEY("Appel en cours"));
}

QString unnamedMember()
{
    return callText(QV_TR_KEY("Membre"));
}

// The reason for an unavailable microphone goes from the most specific to the general one, so a
// conference listener in an inactive channel gets the listener line. The member's own mute counts
// only when the microphone is available.
QString microphoneTooltip(const MicrophoneState& state)
{
    if (state.unavailable && state.conferenceListener)
        return QStringLiteral(QV_TR_KEY("Auditeur · demandez la parole"));
    if (state.unavailable && state.inactiveChannel)
        return QStringLiteral(QV_TR_KEY("Micro indisponible dans le salon Inactif"));
    if (state.unavailable)
        return QStringLiteral(QV_TR_KEY("Micro désactivé par le serveur"));
    return state.selfMuted ? QStringLiteral(QV_TR_KEY("Activer le micro")) : QStringLiteral(QV_TR_KEY("Couper le micro"));
}

QString reducedMicrophoneTooltip(bool selfMuted, bool unavailable)
{
    return selfMuted || unavailable ? QStringLiteral(QV_TR_KEY("Activer le micro")) : QStringLiteral(QV_TR_KEY("Couper le micro"));
}

// On the full bar a server deafen hides the member's own state. On the reduced bar both lead to
// the same "Activer le son".
QString deafenTooltip(bool selfDeafened, bool serverDeafened, bool reducedBar)
{
    if (serverDeafened && !reducedBar)
        return QStringLiteral(QV_TR_KEY("Sourdine imposée par le serveur"));
    return selfDeafened || serverDeafened ? QStringLiteral(QV_TR_KEY("Activer le son")) : QStringLiteral(QV_TR_KEY("Se mettre en sourdine"));
}

QString cameraTooltip(bool cameraEnabled)
{
    return cameraEnabled ? QStringLiteral(QV_TR_KEY("Couper la webcam")) : QStringLiteral(QV_TR_KEY("Activer la webcam"));
}

QString hangUpTooltip(bool waiting, bool reducedBar)
{
    return waiting && !reducedBar ? QStringLiteral(QV_TR_KEY("Annuler l’appel")) : QStringLiteral(QV_TR_KEY("Raccrocher"));
}

QString speakRequestTooltip(bool requested)
{
    return requested ? QStringLiteral(QV_TR_KEY("Annuler la demande de parole")) : QStringLiteral(QV_TR_KEY("Demander la parole"));
}

QString popOutTooltip(bool poppedOut, bool reducedBar)
{
    if (reducedBar)
        return QStringLiteral(QV_TR_KEY("Ouvrir l’appel dans une fenêtre séparée"));
    return poppedOut ? QStringLiteral(QV_TR_KEY("Revenir à la fenêtre principale"))
                     : QStringLiteral(QV_TR_KEY("Ouvrir l’appel dans une mini-fenêtre"));
}

// Rethrowing is how the stored exception's type is recovered. The pointer must hold an exception,
// since rethrowing a null one is undefined behaviour.
ActionFailure actionFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CallException& error) {
        return {error.key(), true};
    } catch (const QvApiException& error) {
        return {error.message(), false};
    } catch (...) {
        return {genericActionFailure(), true};
    }
}

QString genericActionFailure()
{
    return QStringLiteral(QV_TR_KEY("Cette action vocale n’a pas pu être exécutée."));
}

// Each row carries the state to ask for, which is the opposite of the present one: with
// server_muted true the label is "Autoriser le microphone" and serverMuted is false. The optionals
// that a row does not concern stay empty, so a reader can tell "no change" from "set to false".
std::vector<ModerationRow> moderationRows(const Json& participant, bool canMute, bool canDeafen, bool canDisconnect)
{
    std::vector<ModerationRow> rows;
    if (canMute) {
        const bool muted = qvBool(field(participant, "server_muted"));
        rows.push_back({QStringLiteral("mute"),
                        muted ? QStringLiteral(QV_TR_KEY("Autoriser le microphone")) : QStringLiteral(QV_TR_KEY("Couper le microphone")),
                        !muted, std::nullopt, false});
    }
    if (canDeafen) {
        const bool deafened = qvBool(field(participant, "server_deafened"));
        rows.push_back({QStringLiteral("deafen"),
                        deafened ? QStringLiteral(QV_TR_KEY("Lever la sourdine serveur"))
                                 : QStringLiteral(QV_TR_KEY("Mettre en sourdine serveur")),
                        std::nullopt, !deafened, false});
    }
    if (canDisconnect)
        rows.push_back({QStringLiteral("disconnect"), QStringLiteral(QV_TR_KEY("Expulser du vocal")), std::nullopt, std::nullopt, true});
    return rows;
}

// The prefix decides which volume is meant and the rest is read as a number: "sound:0.25" gives
// the soundboard 0.25, "1.5" gives the voice 1.5. A bare "sound:" leaves an empty text, which does
// not read and gives none.
TileMenuChoice parseTileMenuValue(const QString& value)
{
    if (value == u"moderate")
        return {TileMenuChoice::moderate, 0};
    const bool sound = value.startsWith(u"sound:");
    bool ok = false;
    const double number = (sound ? value.mid(6) : value).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return {};
    return {sound ? TileMenuChoice::soundboardVolume : TileMenuChoice::voiceVolume, number};
}

// Rounding matters here: 0.29 * 100 comes out just under 29 in binary floating point, and a plain
// cast to int would show 28.
QString soundboardVolumeHeader(double volume)
{
    return callText(QV_TR_KEY("Sa soundboard · {volume} %"), {{QStringLiteral("volume"), QString::number(qRound(volume * 100))}});
}

QString viewerCountTooltip(int count)
{
    return QString::number(count) + QStringLiteral(" spectateur") + (count >= 2 ? QStringLiteral("s") : QString());
}

TileHighlight tileHighlight(bool playingSoundboard, bool speaking)
{
    if (playingSoundboard)
        return TileHighlight::soundboard;
    return speaking ? TileHighlight::speaking : TileHighlight::none;
}

// A share the viewer has hidden takes the main layer even if a camera renderer exists. A shown
// share uses its screen renderer when there is one and falls back to the camera's otherwise. With
// both renderers, video enabled and the share visible, the result is the video layer with
// mainIsScreen, inset and enlarge set; with screenVisible false it is hiddenShare with all the
// flags off.
TileView tileView(const TileInput& input)
{
    TileView view;
    view.shareShown = input.screenSharing && input.screenVisible;
    const bool hidden = input.screenSharing && !input.screenVisible;
    view.mainIsScreen = view.shareShown && input.hasScreenRenderer;
    const bool hasMain = view.mainIsScreen || input.hasRenderer;
    // videoEnabled gates the main layer for a share as well as for a camera. The inset and enlarge
    // flags below do not depend on it.
    if (hasMain && input.videoEnabled && !hidden) {
        view.layer = TileLayer::video;
        // The own camera is mirrored, the own share is not.
        view.mirrored = input.isSelf && !view.shareShown;
    } else {
        view.layer = hidden ? TileLayer::hiddenShare : TileLayer::avatar;
    }
    view.inset = view.shareShown && input.hasRenderer && input.hasScreenRenderer;
    view.enlarge = view.shareShown && hasMain;
    return view;
}

QString incomingBannerTitle(const Json& incoming)
{
    return field(incoming, "media_type") == "video" ? callText(QV_TR_KEY("Appel vidéo entrant"))
                                                     : callText(QV_TR_KEY("Appel audio entrant"));
}

QString incomingBannerSubtitle(const Json& incoming)
{
    const Json& name = field(incoming, "creator_username");
    if (!name.is_string())
        return callText(QV_TR_KEY("Un membre vous appelle."));
    return callText(QV_TR_KEY("{name} vous appelle."), {{QStringLiteral("name"), qv::toQString(name)}});
}

QString voiceChannelTitle(const Json& channel)
{
    return textOr(channel, "name", callText(QV_TR_KEY("Salon vocal")));
}

// An empty channel shows no counter even if it has a limit. A limit below 1 counts as no limit, so
// 4 members with limit 0 give "4" and not "4/0".
QString voiceChannelCounter(const Json& channel)
{
    const qint64 count = qvInt(field(channel, "participant_count"));
    if (count <= 0)
        return {};
    const qint64 limit = qvInt(field(channel, "member_limit"));
    return limit < 1 ? QString::number(count) : QString::number(count) + u'/' + QString::number(limit);
}

// A channel's own icon beats its state, and an icon made of spaces counts as none. An inactive
// conference therefore shows the moon.
QString voiceChannelMark(const Json& channel)
{
    if (!textOr(channel, "icon", {}).trimmed().isEmpty())
        return QStringLiteral("icon");
    if (qvBool(field(channel, "is_inactive")))
        return QStringLiteral("moon");
    if (field(channel, "channel_kind") == "conference")
        return QStringLiteral("conference");
    return QStringLiteral("speaker");
}

// Inactive comes before conference and conference before private, so a whitelisted conference
// reads "conference".
QString voiceChannelSecondLine(const Json& channel)
{
    if (qvBool(field(channel, "is_inactive")))
        return QStringLiteral("inactive");
    if (field(channel, "channel_kind") == "conference")
        return QStringLiteral("conference");
    if (field(channel, "access_mode") == "whitelist")
        return QStringLiteral("private");
    return {};
}

bool voiceChannelJoined(const Json& channel, bool voiceMode, const std::optional<Json>& activeCall)
{
    if (!voiceMode || !activeCall)
        return false;
    const auto active = qvNullableInt(field(*activeCall, "id"));
    // The first test is needed because two empty optionals compare equal: without it, a call and a
    // channel that both lack an id would count as joined.
    return active && active == qvNullableInt(field(channel, "id"));
}

std::vector<Json> voiceChannelParticipants(const Json& channel)
{
    return qv::models::mapList(field(channel, "participants"));
}

QString voicePreviewOverflow(int participants)
{
    if (participants <= voicePreviewRows)
        return {};
    return QStringLiteral("+ ") + QString::number(participants - voicePreviewRows) + QStringLiteral(" membre(s)");
}

QStringList voiceMemberBadges(const Json& participant)
{
    QStringList badges;
    if (qvBool(field(participant, "is_camera_enabled")))
        badges << QStringLiteral("camera");
    if (qvBool(field(participant, "is_screen_sharing")))
        badges << QStringLiteral("screen");
    if (qvBool(field(participant, "is_muted")))
        badges << QStringLiteral("muted");
    if (qvBool(field(participant, "speaker_requested")))
        badges << QStringLiteral("hand");
    return badges;
}

bool isServerChannel(const Json& channel)
{
    return qvInt(field(channel, "server_id")) > 0;
}

// `to` is a gap between rows, so it may equal the size, which means after the last row. Removing
// the row shifts the later gaps down by one, hence the correction when moving down: for ids 1, 2,
// 3, 4, a move from 0 to 3 inserts at 2 and gives 2, 3, 1, 4, while 3 to 1 gives 1, 4, 2, 3.
// Positions out of range give an empty list.
std::vector<qint64> reorderedIds(const std::vector<Json>& channels, int from, int to)
{
    std::vector<Json> copy = channels;
    if (from < 0 || from >= int(copy.size()) || to < 0 || to > int(copy.size()))
        return {};
    Json moved = copy[size_t(from)];
    copy.erase(copy.begin() + from);
    const int at = from < to ? to - 1 : to;
    copy.insert(copy.begin() + at, std::move(moved));
    std::vector<qint64> ids;
    for (const Json& entry : copy)
        ids.push_back(qvInt(field(entry, "id")));
    return ids;
}

// An empty or non-numeric text gives the same −1 as a typed "-1"; voiceChannelSave refuses them
// together as below 0.
int parseMemberLimit(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

// Any one sign is enough: the caller's flag, the entry's own is_official or one of three fixed
// slugs. Without an entry the flag alone decides.
bool isOfficialVoiceChannel(const std::optional<Json>& entry, bool officialFlag)
{
    if (officialFlag)
        return true;
    if (!entry)
        return false;
    if (qvBool(field(*entry, "is_official")))
        return true;
    const QString slug = textOr(*entry, "slug", {});
    return slug == u"vocal-1" || slug == u"vocal-2" || slug == u"inactive";
}

std::vector<qint64> allowedMemberIds(const Json& entry)
{
    std::vector<qint64> ids;
    std::set<qint64> seen;
    const Json& list = field(entry, "allowed_member_ids");
    // insert reports whether the id was new, which drops repeats without sorting: 7, 3, 7 gives 7,
    // 3. A value that is not an array gives an empty list.
    if (list.is_array())
        for (const Json& value : list)
            if (const qint64 id = qvInt(value); seen.insert(id).second)
                ids.push_back(id);
    return ids;
}

QString voiceDialogTitle(bool editing, bool official)
{
    if (editing)
        return callText(QV_TR_KEY("Gérer le salon vocal"));
    return official ? callText(QV_TR_KEY("Créer un vocal officiel")) : callText(QV_TR_KEY("Créer un salon vocal"));
}

// `error` may be null and is left untouched on success, so a caller that reuses it must clear it.
// Its text is not translated here.
std::optional<VoiceChannelSave> voiceChannelSave(bool editing, bool official, bool privateChannel,
                                                 const QString& limitText, const std::vector<qint64>& members,
                                                 QString* error)
{
    const int limit = parseMemberLimit(limitText);
    // Neither a private nor an official channel sends the typed limit, so neither checks it.
    if (!privateChannel && !official && (limit < 0 || limit > 99)) {
        if (error)
            *error = QStringLiteral(QV_TR_KEY("La limite doit être comprise entre 0 et 99."));
        return std::nullopt;
    }
    VoiceChannelSave save;
    // Official is tested first, so an official private channel gets 0 and not 10. A public one
    // keeps the typed number, which the check above has held to 0–99.
    save.memberLimit = official ? 0 : privateChannel ? 10 : limit;
    save.official = official;
    // An edit keeps the private choice and the members even for an official channel, whereas a new
    // official channel is public with no members. Other channels carry the members along in both
    // access modes.
    if (editing) {
        save.accessMode = privateChannel ? QStringLiteral("whitelist") : QStringLiteral("public");
        save.memberIds = members;
    } else {
        save.accessMode = !official && privateChannel ? QStringLiteral("whitelist") : QStringLiteral("public");
        if (!official)
            save.memberIds = members;
    }
    return save;
}

QString firstGrapheme(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // Cutting at the grapheme boundary keeps an emoji or an accented letter built from several
    // code units whole. The finder answers −1 when it has no boundary, and one unit is taken then.
    return name.left(end > 0 ? end : 1);
}

QString graphemeInitials(const QString& name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString result;
    int taken = 0;
    for (const QString& word : name.trimmed().split(spaces, Qt::SkipEmptyParts)) {
        // The counter is compared before it grows, so the third word ends the loop: "alpha beta
        // gamma" gives "AB".
        if (taken++ == 2)
            break;
        result += firstGrapheme(word);
    }
    return result.toUpper();
}

QString presenceChipTooltip(const Json& participant)
{
    QString text = textOr(participant, "username", unnamedMember());
    if (qvBool(field(participant, "is_muted")))
        text += QStringLiteral(" · ") + callText(QV_TR_KEY("micro coupé"));
    if (qvBool(field(participant, "is_deafened")))
        text += QStringLiteral(" · ") + callText(QV_TR_KEY("son coupé"));
    if (qvBool(field(participant, "is_screen_sharing")))
        text += QStringLiteral(" · ") + callText(QV_TR_KEY("partage d’écran"));
    return text;
}

QString presenceOverflowBadge(int participants)
{
    return participants > presenceCardAvatars ? u'+' + QString::number(participants - presenceCardAvatars) : QString();
}

QString presenceCardLine(const QString& homeLabel, bool ringing)
{
    return ringing ? callText(QV_TR_KEY("Appel démarré · {label}"), {{QStringLiteral("label"), homeLabel}}) : homeLabel;
}

// An absent event equals neither text, so it falls through to "ended" like an unknown one.
CallEventLook callEventLook(const std::optional<QString>& callEvent)
{
    if (callEvent == u"started")
        return {QStringLiteral("call"), true};
    if (callEvent == u"missed")
        return {QStringLiteral("missed"), false};
    return {QStringLiteral("ended"), true};
}

QString callEventTime(const QString& createdAt)
{
    // The server writes "2026-03-04 05:06:00" (UTC, no zone): read as the message times are.
    const auto when = qvActivityDate(qv::Json(createdAt.toStdString()));
    if (!when)
        return {};
    return when->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace qv::calls
