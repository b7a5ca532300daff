/*
 * Backs two voice channel dialogs with data and actions reached through a VoiceDialogsEngine, a
 * set of callbacks that over() binds to a CallManager. Rows and messages are built from the engine
 * at every read, so the dialogs keep no copy of them, and the changed signal is what makes a bound
 * view read again. User actions run as detached coroutines that show an API failure as a notice
 * and log other standard exceptions. A callback may be unset, so each use tests it first.
 */
#include "ui/calls/voice_dialogs.h"

#include "l10n/translation_key.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"
#include "ui/calls/call_view_rules.h"

using qv::Json;
using qv::models::field;
using qv::models::textOf;

namespace {

// A name the server left out reads "Membre" in the interface language.
QString voiceDialogMemberName(const Json& entry)
{
    // Only a JSON string counts as a name: a null or a number gets the fallback, while an empty
    // string is kept as it is.
    const Json& name = field(entry, "username");
    return name.is_string() ? qv::toQString(name) : qv::calls::unnamedMember();
}

} // namespace

VoiceDialogsEngine VoiceDialogsEngine::over(CallManager* calls)
{
    VoiceDialogsEngine engine;
    // Every lambda holds its own copy of this QPointer, which turns null when the CallManager is
    // destroyed. A dialog that outlives the manager then reads false or empty lists, and its
    // actions do nothing.
    QPointer<CallManager> guarded(calls);
    engine.canModerateConference = [guarded] { return guarded && guarded->canModerateConference(); };
    engine.participants = [guarded] { return guarded ? guarded->participants() : std::vector<Json>(); };
    engine.messages = [guarded] { return guarded ? guarded->voiceMessages() : std::vector<Json>(); };
    engine.setSpeaker = [guarded](qint64 userId, bool approved) -> QCoro::Task<void> {
        // Copied into the coroutine's frame before the first suspension: captures belong to the
        // lambda object, not to the frame, and that object may be gone when the coroutine resumes.
        QPointer<CallManager> target = guarded;
        if (target)
            co_await target->setConferenceSpeaker(userId, approved);
    };
    // The body is taken by value so that the frame owns it and can move it on.
    engine.sendMessage = [guarded](QString body) -> QCoro::Task<void> {
        QPointer<CallManager> target = guarded;
        if (target)
            co_await target->sendVoiceMessage(std::move(body));
    };
    return engine;
}

VoiceDialogBase::VoiceDialogBase(VoiceDialogsEngine engine, qv::Clock& clock, QObject* parent)
    : QObject(parent), _engine(std::move(engine)), _noticeTimer(clock.createTimer())
{
    connect(_noticeTimer.get(), &qv::Timer::timeout, this, [this] {
        _notice.clear();
        emit changed();
    });
}

VoiceDialogBase::~VoiceDialogBase() = default;

void VoiceDialogBase::showNotice(const QString& text)
{
    _notice = text;
    // Started for every notice, even while an earlier one is showing; the timeout clears whatever
    // text is there by then.
    _noticeTimer->start(noticeMs);
    emit changed();
}

// ---- conference speakers

ConferenceSpeakersDialogModel::ConferenceSpeakersDialogModel(VoiceDialogsEngine engine, qv::Clock& clock, QObject* parent)
    : VoiceDialogBase(std::move(engine), clock, parent)
{
}

bool ConferenceSpeakersDialogModel::canModerate() const
{
    // An unset callback counts as no right to moderate.
    return _engine.canModerateConference && _engine.canModerateConference();
}

QVariantList ConferenceSpeakersDialogModel::rows() const
{
    QVariantList rows;
    // Without the right to moderate the list is empty, not merely without buttons.
    if (!canModerate() || !_engine.participants)
        return rows;
    for (const Json& entry : _engine.participants()) {
        const bool speaker = qvBool(field(entry, "is_speaker"));
        // The order decides: an entry with both is_speaker and speaker_requested set reads
        // "Intervenant".
        const QString status = speaker                                     ? QStringLiteral(QV_TR_KEY("Intervenant"))
                               : qvBool(field(entry, "speaker_requested")) ? QStringLiteral(QV_TR_KEY("Demande la parole"))
                                                                           : QStringLiteral(QV_TR_KEY("Auditeur"));
        rows.push_back(QVariantMap{
            {QStringLiteral("userId"), qvInt(field(entry, "user_id"))},
            {QStringLiteral("name"), voiceDialogMemberName(entry)},
            {QStringLiteral("status"), status},
            {QStringLiteral("speaker"), speaker},
            {QStringLiteral("tooltip"),
             speaker ? QStringLiteral(QV_TR_KEY("Déplacer dans le public")) : QStringLiteral(QV_TR_KEY("Autoriser à intervenir"))}});
    }
    return rows;
}

QCoro::Task<void> ConferenceSpeakersDialogModel::toggleSpeakerTask(qint64 userId)
{
    if (!_engine.setSpeaker || !_engine.participants)
        co_return;
    // The current state is looked up at the moment of the click. If user 7 is a speaker,
    // setSpeaker(7, false) follows; an id that is not in the list counts as audience and is
    // approved.
    bool speaker = false;
    for (const Json& entry : _engine.participants()) {
        if (qvInt(field(entry, "user_id")) == userId)
            speaker = qvBool(field(entry, "is_speaker"));
    }
    // Taken before the await, since the dialog may be gone afterwards; stillCurrent() is asked
    // before any member is touched.
    qv::StaleGuard alive(this);
    try {
        co_await _engine.setSpeaker(userId, !speaker);
    } catch (const QvApiException& error) {
        if (alive.stillCurrent())
            showNotice(error.message());
    } catch (const std::exception& error) {
        qCWarning(lcCall) << "Changing a conference speaker failed:" << error.what();
    }
}

void ConferenceSpeakersDialogModel::toggleSpeaker(qint64 userId)
{
    qv::startDetached(toggleSpeakerTask(userId));
}

// ---- voice channel chat

VoiceTextChatDialogModel::VoiceTextChatDialogModel(VoiceDialogsEngine engine, qv::Clock& clock, QObject* parent)
    : VoiceDialogBase(std::move(engine), clock, parent)
{
}

QVariantList VoiceTextChatDialogModel::messages() const
{
    QVariantList rows;
    if (!_engine.messages)
        return rows;
    for (const Json& message : _engine.messages())
        rows.push_back(QVariantMap{{QStringLiteral("name"), voiceDialogMemberName(message)},
                                   {QStringLiteral("body"), textOf(message, "body")}});
    return rows;
}

void VoiceTextChatDialogModel::setText(const QString& text)
{
    if (_text == text)
        return;
    _text = text;
    emit changed();
}

QCoro::Task<void> VoiceTextChatDialogModel::sendTask()
{
    // Trimmed into a local, so later typing does not alter what is sent: "  hi  " goes out as
    // "hi".
    const QString body = _text.trimmed();
    if (body.isEmpty() || _sending || !_engine.sendMessage)
        co_return;
    // Set before the await, so a second send() returns at the test above while this one runs.
    _sending = true;
    emit changed();
    qv::StaleGuard alive(this);
    try {
        co_await _engine.sendMessage(body);
        if (alive.stillCurrent())
            _text.clear();
    } catch (const QvApiException& error) {
        // The typed text stays for another try.
        if (alive.stillCurrent())
            showNotice(error.message());
    } catch (const std::exception& error) {
        qCWarning(lcCall) << "Sending a voice channel message failed:" << error.what();
    }
    // Reached after success and after either catch, so the input is released in each case. This
    // signal also announces the cleared text.
    if (alive.stillCurrent()) {
        _sending = false;
        emit changed();
    }
}

void VoiceTextChatDialogModel::send()
{
    qv::startDetached(sendTask());
}
