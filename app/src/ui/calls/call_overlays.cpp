/*
 * Bridges the call engine and the QML call views: it copies engine state into plain maps, and
 * turns clicks and menu choices back into engine calls or calls through `_sources`. `configure`
 * must supply the engine and sources first; until then reads give empty or default results and the
 * engine actions return without effect. A change reported by the engine or the language passes
 * through `_engineChanged`, which bumps `_revision` and emits `changed` so the views read again.
 * Work that waits runs in detached coroutines, which ask a stale guard before they show a notice
 * or touch members again. Dialog models are owned here and handed to QML as bare pointers, so
 * closing one gives it up first and deletes it later.
 */
#include "ui/calls/call_overlays.h"

#include <QJSEngine>

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "models/qv_readers.h"
#include "services/calls/call_manager.h"
#include "ui/calls/call_view_rules.h"
#include "ui/calls/voice_channel_views.h"
#include "ui/calls/voice_dialogs.h"
#include "ui/calls/call_video_feed.h"
#include "ui/calls/screen_share_picker.h"
#include "ui/calls/group_call_views.h"
#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "models/windows_home_overview.h"
#include "services/api/qv_api_exception.h"

using qv::Json;
using qv::models::field;
using namespace qv::calls;

CallOverlays::CallOverlays(qv::Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock), _noticeTimer(clock.createTimer())
{
    // The other half of `showNotice`: when the timer runs out, the text and its translated flag
    // are cleared together, so the flag of an old notice cannot stick to a later one. The views
    // learn of it through the same revision and signal as an engine change.
    connect(_noticeTimer.get(), &qv::Timer::timeout, this, [this] {
        _notice.clear();
        _noticeTranslated = false;
        ++_revision;
        emit changed();
    });
}

CallOverlays::~CallOverlays() = default;

// One object shared by C++ callers and QML, created on first use. Nothing here deletes it, so its
// dialogs and connections last as long as the process unless they are closed or replaced.
CallOverlays& CallOverlays::instance()
{
    static CallOverlays* overlays = new CallOverlays(qv::Clock::system());
    return *overlays;
}

// QML asks for its singleton here and gets the shared C++ object. C++ ownership is set before it
// is returned, because a QML engine that owned it would delete an object that `instance` still
// hands out.
CallOverlays* CallOverlays::create(QQmlEngine*, QJSEngine*)
{
    CallOverlays* overlays = &instance();
    QJSEngine::setObjectOwnership(overlays, QJSEngine::CppOwnership);
    return overlays;
}

// May be called again, for instance with another engine or with none. Both old connections are
// dropped first; otherwise a second call with the same engine would run `_engineChanged` twice for
// one change. The final call makes the views read the new sources at once instead of waiting for
// the first signal.
void CallOverlays::configure(CallOverlaySources sources)
{
    disconnect(_connection);
    _sources = std::move(sources);
    _calls = _sources.calls;
    // The views' texts made here are in the member's language: a new language makes them again.
    disconnect(_languageConnection);
    _languageConnection = connect(&AppLanguage::current(), &AppLanguage::changed, this, &CallOverlays::_engineChanged);
    if (_calls)
        _connection = connect(_calls.data(), &CallManager::changed, this, &CallOverlays::_engineChanged);
    // Passed on even when null, so the video feed does not keep the previous engine after a
    // reconfiguration without one.
    CallVideoFeed::setEngine(_calls); // call video
    _engineChanged();
}

// The revision rises before the signal, so a view that reads it while handling `changed` already
// sees the new value. The two open call dialogs are refreshed before that too, so views reading
// them in the handler do not find the previous state.
void CallOverlays::_engineChanged()
{
    ++_revision;
    if (_speakersDialog)
        _speakersDialog->refresh();
    if (_voiceChatDialog)
        _voiceChatDialog->refresh();
    emit changed();
}

bool CallOverlays::incomingVisible() const
{
    return _calls && _calls->incomingCall().has_value();
}

QVariantMap CallOverlays::incoming() const
{
    // With no incoming call an empty object stands in, so the title, subtitle and media type are
    // still worked out from a valid value and the map keeps its four keys.
    const Json call = _calls && _calls->incomingCall() ? *_calls->incomingCall() : Json::object();
    return {{QStringLiteral("title"), incomingBannerTitle(call)},
            {QStringLiteral("subtitle"), incomingBannerSubtitle(call)},
            {QStringLiteral("video"), field(call, "media_type") == "video"},
            {QStringLiteral("busy"), _calls && _calls->busy()}};
}

bool CallOverlays::active() const
{
    return _calls && _calls->call().has_value();
}

// Takes one snapshot of the engine for `dockView`, which then needs no engine access. Without an
// engine the defaults come back. The window size and the collapsed and popped-out flags are not
// known here; `dock` fills them in afterwards. The optional `complete` hook runs last, so it sees
// the filled state and can override it.
DockState CallOverlays::dockState() const
{
    DockState s;
    if (!_calls)
        return s;
    CallManager& calls = *_calls;
    s.ownId = calls.currentUserId().value_or(0);
    s.voiceMode = calls.voiceMode();
    s.channelTitle = calls.title();
    s.waiting = calls.waiting();
    s.mediaType = calls.mediaType();
    s.participants = calls.participants();
    // The call is tested before it is dereferenced: with no call the channel counts as not
    // inactive.
    s.inactiveChannel = calls.call() && qvBool(field(*calls.call(), "is_inactive"));
    s.selfMuted = calls.selfMuted();
    s.selfDeafened = calls.selfDeafened();
    s.serverDeafened = calls.serverDeafened();
    s.microphoneUnavailable = calls.microphoneUnavailable();
    s.conferenceListener = calls.conferenceListener();
    s.speakerRequested = calls.speakerRequested();
    s.canModerateConference = calls.canModerateConference();
    s.canMute = calls.canModerateVoice(QStringLiteral("can_mute_members"));
    s.canDeafen = calls.canModerateVoice(QStringLiteral("can_deafen_members"));
    s.canDisconnect = calls.canModerateVoice(QStringLiteral("can_disconnect_members"));
    s.cameraEnabled = calls.cameraEnabled();
    s.screenSharing = calls.screenSharing();
    s.screenViewerCount = int(calls.screenViewers().size());
    s.transportLabels = calls.connectionLabels();
    // Call audio: the speaking rings and the voice volume of each member.
    s.remoteVolumeAvailable = true;
    // The own member is asked about separately from the participants, so the ring works whether or
    // not the list includes them. If it does, the set simply absorbs the second insertion.
    if (calls.isSpeaking(s.ownId))
        s.speaking.insert(s.ownId);
    for (const Json& entry : s.participants) {
        const qint64 id = qvInt(field(entry, "user_id"));
        if (calls.isSpeaking(id))
            s.speaking.insert(id);
        if (calls.peerUnreached(id))
            s.unreached.insert(id);
        if (calls.isPlayingSoundboard(id))
            s.playingSoundboard.insert(id);
        // A voice volume is stored only when the engine has one for this member, so a missing key
        // means none was set. The soundboard volume below has no such test and gets an entry for
        // each participant.
        if (calls.hasRemoteVolume(id))
            s.remoteVolumes[id] = calls.remoteVolumeFor(id);
        s.soundboardVolumes[id] = calls.soundboardVolumeFor(id);
    }
    if (calls.isPlayingSoundboard(s.ownId))
        s.playingSoundboard.insert(s.ownId);
    // ---- call video: which tiles have a renderer, which shares the viewer hid ----
    s.mediaAvailable = true;
    // The own id goes first, so the own camera and share are covered as well. A repeated id does
    // no harm, since the three results are sets.
    std::vector<qint64> members{s.ownId};
    for (const Json& entry : s.participants)
        members.push_back(qvInt(field(entry, "user_id")));
    for (const qint64 id : members) {
        // A renderer that no longer receives frames (a camera switched off) would hold its last picture.
        if (calls.videoArriving(id))
            s.cameraRenderers.insert(id);
        // The second argument asks about the member's screen share instead of the camera; the two
        // are recorded apart because a member can have both at once.
        if (calls.videoArriving(id, true))
            s.screenRenderers.insert(id);
        if (!calls.screenVisibleFor(id))
            s.hiddenScreens.insert(id);
    }
    // ---- end call video ----
    if (_sources.complete)
        _sources.complete(s);
    return s;
}

// Combines the engine snapshot with what only the window knows. The unnamed int is not read: a QML
// binding that passes a changing number there is evaluated again when the number changes, which a
// plain method call would not cause.
QVariantMap CallOverlays::dock(double windowWidth, double windowHeight, bool collapsed, bool poppedOut, int) const
{
    DockState s = dockState();
    s.windowWidth = windowWidth;
    s.windowHeight = windowHeight;
    s.collapsed = collapsed;
    s.poppedOut = poppedOut;
    return dockView(s);
}

// There is a single notice slot: a new text replaces the one on show, with no queue. `translated`
// travels with the text because some callers pass a translation key and others a finished message,
// and the view has to tell them apart.
void CallOverlays::showNotice(const QString& text, bool translated)
{
    _notice = text;
    _noticeTranslated = translated;
    _noticeTimer->start(noticeMs);
    ++_revision;
    emit changed();
}

// Common wrapper for the dock's engine actions: it awaits the task and turns a failure into a
// notice. The exception is stored, not handled in the catch block, because `actionFailure` works
// from an exception pointer. Success shows nothing.
QCoro::Task<void> CallOverlays::runAction(QCoro::Task<void> action)
{
    // The session the action belongs to: once it ended (the dock went away), a failure shows nothing.
    const quint64 generation = _calls ? _calls->callGeneration() : 0;
    qv::StaleGuard alive(this);
    // Two conditions are tied to the guard: the call generation, so a failure from one call does
    // not appear in the next, and an active call, so nothing appears once there is none. For
    // example, if generation 4 ends and 5 begins during the wait, a late failure of 4 is only
    // logged.
    alive.key([this] { return _calls ? _calls->callGeneration() : quint64(0); });
    alive.require([this] { return active(); });
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (alive.stillCurrent()) {
        const ActionFailure shown = actionFailure(failure);
        showNotice(shown.text, shown.translated);
    }
    else
        qCInfo(lcCall) << "A call action failed after its session ended" << generation;
}

// Does nothing while the engine is busy, so a second click during an answer does not start
// another. No active call is required of the guard here, unlike in `runAction`, since a call being
// answered may not be active yet. Only a `CallException` carries a key fit to show; other failures
// go to the log.
QCoro::Task<void> CallOverlays::answerCall()
{
    if (!_sources.acceptIncoming || !_calls || _calls->busy())
        co_return;
    qv::StaleGuard alive(this);
    try {
        co_await _sources.acceptIncoming();
    } catch (const CallException& error) {
        if (alive.stillCurrent())
            showNotice(error.key(), true);
    } catch (const std::exception& error) {
        qCWarning(lcCall) << "Answering the call failed:" << error.what();
    } catch (...) {
        qCWarning(lcCall) << "Answering the call failed";
    }
}

void CallOverlays::answer()
{
    qv::startDetached(answerCall());
}

void CallOverlays::decline()
{
    if (!_calls || _calls->busy())
        return;
    // Refusing does not go through `runAction`, whose guard requires an active call; no notice is
    // raised from here if it fails.
    qv::startQuietly(_calls->declineIncoming(), "Refusing the call", lcCall());
}

// Maps a control bar key to its action. An unknown key falls through the whole chain and does
// nothing, and so does `soundboard` while the call is waiting or when no opener was supplied.
void CallOverlays::trigger(const QString& key)
{
    if (!_calls)
        return;
    CallManager& calls = *_calls;
    if (key == u"popout")
        emit popOutRequested();
    else if (key == u"mute")
        qv::startDetached(runAction(calls.toggleMute()));
    else if (key == u"deafen")
        qv::startDetached(runAction(calls.toggleDeafen()));
    else if (key == u"leave")
        qv::startDetached(runAction(calls.leave()));
    else if (key == u"speak")
        qv::startDetached(runAction(calls.requestToSpeak(!calls.speakerRequested())));
    else if (key == u"speakers") {
        // An open dialog is kept, so asking again does not lose its state. When one is made, the
        // property change is announced before the request to show it, so QML can already read the
        // new model when that request arrives. The voice chat branch follows the same order.
        if (!_speakersDialog) {
            _speakersDialog = std::make_unique<ConferenceSpeakersDialogModel>(VoiceDialogsEngine::over(_calls), _clock);
            emit voiceDialogChanged();
        }
        emit conferenceSpeakersRequested();
    } else if (key == u"voiceChat") {
        if (!_voiceChatDialog) {
            _voiceChatDialog = std::make_unique<VoiceTextChatDialogModel>(VoiceDialogsEngine::over(_calls), _clock);
            emit voiceDialogChanged();
        }
        emit voiceChatRequested();
    }
    else if (key == u"soundboard" && !calls.waiting() && _sources.openSoundboard)
        _sources.openSoundboard();
    // ---- call video ----
    else if (key == u"camera")
        qv::startDetached(runAction(calls.toggleCamera()));
    else if (key == u"share")
        qv::startDetached(selectScreenShare());
    else if (key == u"stopShare")
        qv::startDetached(runAction(calls.toggleScreenShare()));
    // ---- end call video ----
}

// ---- call video ----

QObject* CallOverlays::screenPicker() const
{
    return _screenPicker.get();
}

// First half of sharing a screen: it lists the sources and opens the picker; `finishScreenPicker`
// does the rest. Listing takes time, so the guard is asked again afterwards, and a picker is not
// opened for a call that ended meanwhile. A failed listing and an empty one get different notices.
QCoro::Task<void> CallOverlays::selectScreenShare()
{
    if (!_calls)
        co_return;
    qv::StaleGuard alive(this);
    alive.require([this] { return active(); });
    std::vector<qv::webrtc::CaptureSource> sources;
    try {
        sources = co_await _calls->availableScreenShareSources();
    } catch (...) {
        if (alive.stillCurrent())
            showNotice(QStringLiteral(QV_TR_KEY("Impossible de lister les écrans et fenêtres.")), true);
        co_return;
    }
    if (!alive.stillCurrent())
        co_return;
    if (sources.empty()) {
        showNotice(QStringLiteral(QV_TR_KEY("Aucun écran ou fenêtre n’est disponible au partage.")), true);
        co_return;
    }
    _screenPicker = std::make_unique<ScreenSharePickerModel>(std::move(sources));
    emit screenPickerChanged();
}

// Called with the chosen source, or with an empty id when nothing was chosen. The pointer is
// released before the signal, so `screenPicker()` already returns null when QML reads it again.
// The call is checked anew because it may have ended while the picker was open.
void CallOverlays::finishScreenPicker(const QString& sourceId)
{
    if (!_screenPicker)
        return;
    // Deleted once QML has let go of it.
    _screenPicker.release()->deleteLater();
    emit screenPickerChanged();
    if (!sourceId.isEmpty() && _calls && active())
        qv::startDetached(runAction(_calls->toggleScreenShare(sourceId)));
}

void CallOverlays::toggleScreenVisibility(qint64 userId)
{
    if (_calls)
        qv::startDetached(runAction(_calls->toggleScreenVisibility(userId)));
}

// ---- end call video ----

Json CallOverlays::_participant(qint64 userId) const
{
    // Returns a copy of the first entry with this id. For a member who is no longer listed, or
    // without an engine, an empty object comes back and its fields read as missing, so callers
    // need no separate test.
    if (_calls)
        for (const Json& entry : _calls->participants())
            if (qvInt(field(entry, "user_id")) == userId)
                return entry;
    return Json::object();
}

void CallOverlays::tileChoice(qint64 userId, const QString& value)
{
    if (!_calls)
        return;
    const TileMenuChoice choice = parseTileMenuValue(value);
    switch (choice.kind) {
    case TileMenuChoice::moderate: {
        const DockState s = dockState();
        // The rights are read afresh when the entry is chosen, not taken from the menu, since they
        // may have changed while it was open. One of the three is enough; `moderationRows`
        // receives them all to decide which rows to make.
        if (!s.voiceMode || !(s.canMute || s.canDeafen || s.canDisconnect))
            return;
        const Json participant = _participant(userId);
        QVariantList rows;
        for (const ModerationRow& row : moderationRows(participant, s.canMute, s.canDeafen, s.canDisconnect))
            rows.push_back(moderationRowMap(row));
        const Json& name = field(participant, "username");
        emit moderationRequested(userId, rows, name.is_string() ? qv::toQString(name) : unnamedMember());
        return;
    }
    case TileMenuChoice::soundboardVolume:
        qv::startDetached(runAction(_calls->setSoundboardVolume(choice.value, userId)));
        return;
    case TileMenuChoice::voiceVolume:
        qv::startDetached(runAction(_calls->setRemoteVolume(userId, choice.value)));
        return;
    case TileMenuChoice::none:
        return;
    }
}

void CallOverlays::moderate(qint64 userId, const QVariantMap& row)
{
    // The row as the sheet showed it: the participant's state when its tile was built.
    if (!_calls)
        return;
    // Keeps three states apart: null or missing gives no value, while true and false stay as they
    // are. A plain `toBool` would turn an unset flag into false, so a row meant only for muting
    // would also carry an explicit deafen value.
    const auto flag = [&row](const char* key) -> std::optional<bool> {
        const QVariant value = row.value(QLatin1String(key));
        return value.isValid() && !value.isNull() ? std::optional<bool>(value.toBool()) : std::nullopt;
    };
    qv::startDetached(runAction(_calls->moderateVoiceMember(userId, row.value(QStringLiteral("disconnect")).toBool(),
                                                            flag("serverMuted"), flag("serverDeafened"))));
}

QVariantMap CallOverlays::voiceTile(const QVariantMap& channel, int) const
{
    const Json entry = qv::variantToJson(channel);
    const bool voiceMode = _calls && _calls->voiceMode();
    const std::optional<Json> active = _calls ? _calls->call() : std::nullopt;
    // A scratch state, filled only to obtain the image function from the `complete` hook; the
    // other fields are ignored. Without the hook the function stays empty.
    DockState images;
    if (_sources.complete)
        _sources.complete(images);
    return voiceTileView(entry, voiceMode, active, images.image);
}

// The channel is taken by value because the coroutine outlives its caller: `joinVoice` passes a
// temporary that is gone after the first suspension. Handlers are tried in order, so the two
// errors with text to show come before the general one, which only logs.
QCoro::Task<void> CallOverlays::joinVoiceChannel(Json channel)
{
    if (!_sources.joinVoiceChannel)
        co_return;
    if (_calls && voiceChannelJoined(channel, _calls->voiceMode(), _calls->call()))
        co_return; // the joined row is inert
    qv::StaleGuard alive(this);
    try {
        co_await _sources.joinVoiceChannel(std::move(channel));
    } catch (const CallException& error) {
        if (alive.stillCurrent())
            showNotice(error.key(), true);
    } catch (const QvApiException& error) {
        if (alive.stillCurrent())
            showNotice(error.message());
    } catch (const std::exception& error) {
        qCWarning(lcCall) << "Joining the voice channel failed:" << error.what();
    }
}

void CallOverlays::joinVoice(const QVariantMap& channel)
{
    qv::startDetached(joinVoiceChannel(qv::variantToJson(channel)));
}

// The id and the kind of channel choose the deletion call: a server channel needs its server id
// too. If the matching source was not supplied, nothing happens and nothing is reported.
QCoro::Task<void> CallOverlays::deleteVoiceChannel(Json channel)
{
    const qint64 id = qvInt(field(channel, "id"));
    qv::StaleGuard alive(this);
    try {
        // No confirmation: the row's menu deletes at once.
        if (isServerChannel(channel)) {
            if (_sources.deleteServerVoiceChannel)
                co_await _sources.deleteServerVoiceChannel(qvInt(field(channel, "server_id")), id);
        } else if (_sources.deleteVoiceChannel) {
            co_await _sources.deleteVoiceChannel(id);
        }
    } catch (const QvApiException& error) {
        if (alive.stillCurrent())
            showNotice(error.message());
    } catch (const std::exception& error) {
        qCWarning(lcCall) << "Deleting the voice channel failed:" << error.what();
    }
}

void CallOverlays::voiceMenu(const QVariantMap& channel, const QString& value)
{
    const Json entry = qv::variantToJson(channel);
    // The right to manage is checked here for all entries, so a value sent for a row without it
    // has no effect. A missing field counts as no right.
    if (!qvBool(field(entry, "can_manage")))
        return;
    const bool server = isServerChannel(entry);
    if (value == u"edit") {
        if (server)
            emit serverChannelEditRequested(qvInt(field(entry, "server_id")), channel);
        else
            openVoiceDialog(channel, false);
    } else if (value == u"permissions" && server) {
        emit serverChannelPermissionsRequested(qvInt(field(entry, "server_id")), qvInt(field(entry, "id")));
    } else if (value == u"delete") {
        qv::startDetached(deleteVoiceChannel(entry));
    }
}

// An empty channel map leaves `entry` unset, which is how a new channel is told from one being
// edited. An older dialog still open is given up and deleted later, since QML may hold it until
// the signal below.
void CallOverlays::openVoiceDialog(const QVariantMap& channel, bool official)
{
    VoiceChannelDialogServer server;
    server.create = _sources.createVoiceChannel;
    server.update = _sources.updateVoiceChannel;
    std::optional<Json> entry;
    if (!channel.isEmpty())
        entry = qv::variantToJson(channel);
    std::vector<Json> directory = _sources.directory ? _sources.directory() : std::vector<Json>();
    const std::optional<qint64> ownId = _calls ? _calls->currentUserId() : std::nullopt;
    if (_voiceDialog)
        _voiceDialog.release()->deleteLater();
    _voiceDialog = std::make_unique<VoiceChannelDialogModel>(std::move(server), std::move(entry), official,
                                                             std::move(directory), ownId, _clock);
    // Queued, so the dialog is not given up from inside its own `closed` signal; the closing runs
    // once control is back in the event loop.
    connect(_voiceDialog.get(), &VoiceChannelDialogModel::closed, this, &CallOverlays::closeVoiceDialog,
            Qt::QueuedConnection);
    emit voiceDialogChanged();
}

void CallOverlays::closeVoiceDialog()
{
    if (!_voiceDialog)
        return;
    // Released after the views let go of it.
    _voiceDialog.release()->deleteLater();
    emit voiceDialogChanged();
}

QObject* CallOverlays::voiceDialog() const
{
    return _voiceDialog.get();
}

QObject* CallOverlays::speakersDialog() const
{
    return _speakersDialog.get();
}

QObject* CallOverlays::voiceChatDialog() const
{
    return _voiceChatDialog.get();
}

// An unknown name, or a dialog that is not open, returns before the signal, so views are not told
// of a change that did not happen. One signal serves all three dialog getters.
void CallOverlays::closeCallDialog(const QString& which)
{
    // Released after the views let go of them; a send or a speaker change under way then drops its result.
    if (which == u"speakers" && _speakersDialog)
        _speakersDialog.release()->deleteLater();
    else if (which == u"voiceChat" && _voiceChatDialog)
        _voiceChatDialog.release()->deleteLater();
    else
        return;
    emit voiceDialogChanged();
}

namespace {

// The function is copied out of the scratch state, so it stays usable after that state is gone.
std::function<QString(const QString&)> imagesOf(const CallOverlaySources& sources)
{
    DockState images;
    if (sources.complete)
        sources.complete(images);
    return images.image;
}

} // namespace

QVariantMap CallOverlays::presenceBanner(const QVariantMap& presence, bool inCall, bool canJoin) const
{
    return presenceBannerView(GroupCallPresence::fromJson(qv::variantToJson(presence)), imagesOf(_sources), inCall,
                              canJoin);
}

QString CallOverlays::presenceLabel(const QVariantMap& presence) const
{
    return qv::calls::presenceLabel(GroupCallPresence::fromJson(qv::variantToJson(presence)));
}

// Builds the home card from a loose map by way of the presence model, then adds the join button,
// whose state depends on two things the map does not hold: whether this conversation is the
// current call and whether a join is under way.
QVariantMap CallOverlays::groupCallCard(const QVariantMap& call, int) const
{
    const Json map = qv::variantToJson(call);
    const GroupCallPresence presence = GroupCallPresence::fromJson(map);
    QvHomeGroupCall home;
    // Anything but a string becomes null, so the room is not built from a name of the wrong type.
    const Json name = field(map, "name").is_string() ? field(map, "name") : Json();
    home.room = QvRoom::fromJson(Json{{"id", presence.conversationId}, {"name", name}}, QStringLiteral("private"));
    home.callId = presence.id;
    home.participants = presence.participants;
    home.ringing = presence.status == u"ringing";
    // In this call: a private call (not a voice channel) of this conversation.
    const bool inCall = _calls && _calls->call() && !_calls->voiceMode() &&
                        qvInt(field(*_calls->call(), "conversation_id")) == presence.conversationId;
    QVariantMap view = groupCallCardView(home, imagesOf(_sources), inCall);
    view.insert(QStringLiteral("join"),
                groupCallJoinButton(inCall, _joiningGroupCalls.count(presence.conversationId) > 0));
    return view;
}

// The view's enumerations follow the engine's, value for value.
static_assert(static_cast<int>(QualityGrade::poor) == static_cast<int>(CallQualityGrade::poor));
// `qualityReading` casts these enumerations through int, so both sides must keep the same order.
// The checks compare one enumerator each: a value inserted before it on one side stops the build,
// whereas one added after it does not and has to be mirrored by hand.
static_assert(static_cast<int>(MicrophoneSending::noRecentPackets) == static_cast<int>(CallMicrophoneState::noRecentPackets));

// Gathers the figures for both the chip and the details, so the two views read them the same way.
// With no call the default reading is returned and the engine's statistics are not asked for.
qv::calls::QualityReading CallOverlays::qualityReading() const
{
    // The engine's quality snapshot (its statistics sampling), the capture level and the microphone's name.
    QualityReading reading;
    if (!_calls || !_calls->call())
        return reading;
    const CallQualitySnapshot snapshot = _calls->quality();
    reading.grade = static_cast<QualityGrade>(static_cast<int>(snapshot.grade));
    reading.total = snapshot.peerCount;
    reading.measured = snapshot.measuredPeerCount;
    reading.roundTripMs = snapshot.roundTripMs;
    reading.lossPercent = snapshot.lossPercent;
    reading.jitterMs = snapshot.jitterMs;
    reading.microphone = static_cast<MicrophoneSending>(static_cast<int>(snapshot.microphone));
    reading.outgoingPackets = snapshot.outgoingPackets;
    reading.microphoneLabel = _calls->microphoneDeviceLabel();
    reading.captureLevel = _calls->diagnosticCaptureLevel();
    reading.meterError = _calls->meterError();
    return reading;
}

QVariantMap CallOverlays::qualityChip() const
{
    return qualityChipView(qualityReading());
}

QVariantMap CallOverlays::qualityDetails() const
{
    return qualityDetailsView(qualityReading());
}

QVariantMap CallOverlays::openRoomGroupCall(int) const
{
    const std::optional<GroupCallPresence> presence = _sources.openGroupCall ? _sources.openGroupCall() : std::nullopt;
    if (!presence)
        return {};
    const std::optional<Json> call = _calls ? _calls->call() : std::nullopt;
    // `call` has a value only when `_calls` is set, so testing it first also protects the engine
    // access that follows. Joining, below, is offered only with no call at all, so being in
    // another call rules it out as well.
    const bool inCall = call && !_calls->voiceMode() &&
                        qvInt(field(*call, "conversation_id")) == presence->conversationId;
    return {{QStringLiteral("presence"), presenceMap(*presence)},
            {QStringLiteral("inCall"), inCall},
            {QStringLiteral("canJoin"), _calls && !call && !_calls->busy()}};
}

// Parsing a message can throw, and an exception must not escape into QML: an unreadable message is
// logged and gives an empty map.
QVariantMap CallOverlays::callEvent(const QVariantMap& message) const
{
    try {
        return callEventView(QvMessage::fromJson(qv::variantToJson(message)));
    } catch (const std::exception& error) {
        qCWarning(lcCall) << "Unreadable call message:" << error.what();
        return {};
    }
}

QCoro::Task<void> CallOverlays::joinGroupCallTask(qint64 conversationId)
{
    // The set doubles as a lock for each conversation. With 42 already in it, a second insertion
    // reports false and the request ends; a join of 43 still goes ahead. The source is tested
    // first, so an id is not left in the set when there is nothing to run.
    if (!_sources.joinGroupCall || !_joiningGroupCalls.insert(conversationId).second)
        co_return;
    // No engine signal announces the new entry in the set, so the views are told by hand to show
    // the join button as joining.
    _engineChanged();
    qv::StaleGuard alive(this);
    try {
        co_await _sources.joinGroupCall(conversationId);
    } catch (const QvApiException& error) {
        if (alive.stillCurrent())
            showNotice(error.message());
    } catch (...) {
        if (alive.stillCurrent())
            showNotice(QStringLiteral(QV_TR_KEY("Impossible de rejoindre cet appel. Actualisez puis réessayez.")), true);
    }
    if (!alive.stillCurrent())
        co_return;
    // Reached after success and after failure alike, so the button becomes usable again and the
    // join can be retried. The guard comes before it because the set belongs to this object.
    _joiningGroupCalls.erase(conversationId);
    _engineChanged();
}

void CallOverlays::joinGroupCall(qint64 conversationId)
{
    qv::startDetached(joinGroupCallTask(conversationId));
}
