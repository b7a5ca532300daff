/*
 * Checks, sends and lists messages to be posted later. In the editor, open() pins the member and
 * session and fills the form, then saveNow() wraps send(), which checks the form, builds the
 * request and emits saved(). In the list, open() pins in the same way, load() replaces the
 * entries, rows() turns them into maps for QML, and cancelNow() ends in a fresh load. Requests are
 * coroutines that may outlive their model, so each holds a QPointer and looks at it after waiting,
 * before touching a member. The openers at the end build a dialog from its QML file and show it
 * through the navigator.
 */
#include "ui/communities/scheduled/scheduled_messages.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/text_cut.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/community_event_schedule.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/communities/feature_editor_model.h"
#include "ui/foundation/qv_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRandomGenerator>

namespace qv::communities {

namespace {

// The numbers in these two texts repeat kScheduledBodyMax, kScheduledMinSeconds and
// kScheduledMaxSeconds, so a changed limit needs a changed text.
const QString kBodyText = QStringLiteral(QV_TR_KEY("Saisissez un message de 1 à 2 000 caractères."));
const QString kTimeText = QStringLiteral(QV_TR_KEY("Choisissez un envoi entre une minute et 30 jours à l’avance."));

// The editor's own checks: their texts are written for members and shown as they are.
using ScheduledCheckFailure = CommunityCheckFailure;

// Looking at one UTF-16 unit at a time is enough: Unicode has no white space beyond the 16-bit
// range, so half of a surrogate pair is not blank.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c.isSpace();
}

} // namespace

QString scheduledStatusLabel(const QString& status)
{
    if (status == u"pending")
        return QStringLiteral(QV_TR_KEY("En attente"));
    if (status == u"sent")
        return QStringLiteral(QV_TR_KEY("Envoyé"));
    if (status == u"cancelled")
        return QStringLiteral(QV_TR_KEY("Annulé"));
    if (status == u"failed")
        return QStringLiteral(QV_TR_KEY("Échec"));
    return status;
}

// The limit counts code points, not UTF-16 units: 2000 emoji that take two units each still pass,
// though the QString's size is 4000. Blanks around the text count too, and an empty body is
// refused because the loop never clears `blank`.
bool scheduledBodyAccepted(const QString& body)
{
    bool blank = true;
    for (const QChar c : body) {
        if (!isBlank(c)) {
            blank = false;
            break;
        }
    }
    return !blank && qv::codePointCount(body) <= kScheduledBodyMax;
}

bool scheduledDelayAccepted(const QDateTime& now, const QDateTime& at)
{
    if (!now.isValid() || !at.isValid())
        return false;
    // Compared in milliseconds so that nothing is rounded up: 59 999 ms is refused, 60 000
    // accepted. The upper bound, 2 592 000 000 ms, does not fit in 32 bits, hence the qint64
    // constants. The two dates may be in different zones, as msecsTo() compares instants.
    const qint64 ms = now.msecsTo(at);
    return ms >= kScheduledMinSeconds * 1000 && ms <= kScheduledMaxSeconds * 1000;
}

QString newScheduledRequestId()
{
    // The 12 bytes are exactly the three quint32 filled below; the two counts must change
    // together, or bytes stay uninitialized or the fill runs past the buffer.
    QByteArray bytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 3);
    return QString::fromLatin1(bytes.toHex());
}

QString scheduledDateLabel(const QDateTime& local)
{
    // Day and month names follow the application's language, while the time has a fixed 24-hour
    // pattern whatever the locale.
    const QLocale locale = AppLanguage::current().locale();
    return locale.toString(local.date(), QStringLiteral("ddd d MMM")) + QStringLiteral(" · ")
        + local.time().toString(QStringLiteral("HH:mm"));
}

// --- the editor

ScheduledMessageEditorModel::ScheduledMessageEditorModel(QObject* parent)
    : QObject(parent), _access(CommunityAccess::defaultAccess()), _clock(_access.clock ? _access.clock : &Clock::system())
{
}

// The clock is kept by address, so it must outlive the model.
ScheduledMessageEditorModel::ScheduledMessageEditorModel(CommunityAccess access, Clock& clock, QObject* parent)
    : QObject(parent), _access(std::move(access)), _clock(&clock)
{
}

ScheduledMessageEditorModel::~ScheduledMessageEditorModel()
{
    _shown = false;
}

// The four opening properties are frozen once open() has run, because the form is filled from them
// there: QML must set them first.
void ScheduledMessageEditorModel::setRoomType(const QString& type)
{
    if (_opened || type == _roomType)
        return;
    _roomType = type;
    emit changed();
}

void ScheduledMessageEditorModel::setRoomId(qint64 id)
{
    if (_opened || id == _roomId)
        return;
    _roomId = id;
    emit changed();
}

void ScheduledMessageEditorModel::setInitialBody(const QString& body)
{
    if (_opened || body == _initialBody)
        return;
    _initialBody = body;
    emit changed();
}

void ScheduledMessageEditorModel::setExisting(const QVariantMap& entry)
{
    if (_opened)
        return;
    _existing = entry;
    emit changed();
}

// Ignored while busy, which is also the state before open(), so the text cannot change under a
// running save. An unchanged text emits nothing, which keeps a two-way binding with the field from
// looping.
void ScheduledMessageEditorModel::setBody(const QString& body)
{
    if (_busy || body == _body)
        return;
    _body = body;
    emit changed();
}

int ScheduledMessageEditorModel::bodyLength() const
{
    return int(qv::codePointCount(_body));
}

QString ScheduledMessageEditorModel::dateLabel() const
{
    return _date.isValid() ? scheduledDateLabel(_date) : QString();
}

QDate ScheduledMessageEditorModel::firstDay() const
{
    // The day is taken after the conversion to local time: at 23:30 UTC, a machine two hours ahead
    // is already on the next day.
    return _clock->nowUtc().toLocalTime().date();
}

QDate ScheduledMessageEditorModel::lastDay() const
{
    // This bounds the day only. Opened on 2 May at 10:00, with no clock change in between, it
    // gives 1 June, yet 1 June at 10:01 is beyond the limit and is refused by send().
    return _clock->nowUtc().addSecs(kScheduledMaxSeconds).toLocalTime().date();
}

QDate ScheduledMessageEditorModel::initialDay() const
{
    const QDateTime now = _clock->nowUtc();
    // A date already gone by, as when an old entry is edited, falls back to today, since the
    // picker's first day is today.
    return (!_date.isValid() || _date < now ? now.toLocalTime() : _date).date();
}

// False after dismiss() as well as after a change of account; callers that must tell the two apart
// also test `_shown`.
bool ScheduledMessageEditorModel::current() const
{
    return _shown && _account.holds(_access);
}

void ScheduledMessageEditorModel::open()
{
    if (_opened)
        return;
    _opened = true;
    // The pin comes before the listener below, whose condition compares the access with it.
    _account.take(_access);
    const Json entry = variantToJson(_existing);
    const Json& body = qv::models::field(entry, "body");
    // An existing entry's text wins over the initial one, which serves for a new message or when
    // the entry has no text.
    _body = body.is_string() ? toQString(body) : _initialBody;
    // A zoneless server time is UTC like every other: an edit keeps the instant the server holds.
    const auto at = QvEventSchedule::serverInstant(qv::models::field(entry, "send_at"));
    // One hour ahead is within the accepted delay, so a new message can be saved without touching
    // the pickers.
    _date = at ? at->toLocalTime() : _clock->nowUtc().addSecs(3600).toLocalTime();
    // `_shown` is tested as well because current() is also false once the dialog is dismissed, and
    // that must not ask for a second removal.
    leaveOnAccountChange(this, _access, [this] { return _shown && !current(); }, [this] { emit removeRequested(); });
    // Nothing to load: the form is ready.
    _busy = false;
    emit changed();
}

// The delay is not checked here but at the save, since time passes in between. Seconds are zero,
// so at 10:00:30 a choice of 10:01 is only 30 seconds ahead and will be refused, while 10:02 will
// pass.
void ScheduledMessageEditorModel::setPicked(const QDate& day, int hour, int minute)
{
    if (!_shown || !day.isValid())
        return;
    const QDateTime picked(day, QTime(hour, minute, 0), Qt::LocalTime);
    if (!picked.isValid())
        return;
    _date = picked;
    emit changed();
}

void ScheduledMessageEditorModel::save()
{
    qv::startQuietly(saveNow(), "scheduled message save", lcUi());
}

QCoro::Task<void> ScheduledMessageEditorModel::saveNow()
{
    // `_busy` starts true, so this stops a save before open() as well as a second one during the
    // first.
    if (_busy)
        co_return;
    const QPointer<ScheduledMessageEditorModel> self(this);
    _busy = true;
    _error.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        co_await send();
    } catch (...) {
        // Kept rather than turned into text at once: the model may be gone by now, and `_error`
        // can be written only after the test below.
        failure = std::current_exception();
    }
    // After a dismissal `_busy` stays true, so a closed editor starts no other save.
    if (!self || !self->_shown)
        co_return;
    if (failure)
        self->_error = communityFailureText(failure);
    self->_busy = false;
    emit self->changed();
}

// Each refusal is thrown, and saveNow() turns it into the text shown. The checks run in order, so
// a request leaves only with an accepted body, an accepted time and the account of the opening.
QCoro::Task<void> ScheduledMessageEditorModel::send()
{
    if (!scheduledBodyAccepted(_body))
        throw ScheduledCheckFailure(kBodyText);
    if (!scheduledDelayAccepted(_clock->nowUtc(), _date))
        throw ScheduledCheckFailure(kTimeText);
    if (!current())
        throw QvApiException(FeatureEditorModel::accountChangedBefore);
    // Made once per editor, at its first save that passes the checks: every retry sends the same.
    if (_requestId.isEmpty())
        _requestId = newScheduledRequestId();
    const Json entry = variantToJson(_existing);
    const Json& id = qv::models::field(entry, "id");
    Json fields = Json::object();
    // A new message has a null id. The type and room are null together when the editor was opened
    // without a conversation, as ScheduledMessagesOpener::showEditor() does.
    fields["scheduled_id"] = _existing.isEmpty() || id.is_null() ? Json(nullptr) : id;
    fields["type"] = _roomType.isEmpty() ? Json(nullptr) : Json(toStd(_roomType));
    fields["room_id"] = _roomType.isEmpty() ? Json(nullptr) : Json(_roomId);
    fields["body"] = toStd(_body);
    fields["send_at"] = toStd(QvEventSchedule::utcText(_date));
    fields["client_request_id"] = toStd(_requestId);
    fields["expected_user_id"] = _account.member();
    const QString action = _existing.isEmpty() ? QStringLiteral("schedule_message") : QStringLiteral("update_scheduled_message");
    const QPointer<ScheduledMessageEditorModel> self(this);
    co_await _access.action(action, std::move(fields));
    // A dismissal during the wait also ends here, but saveNow() then leaves without showing this
    // text.
    if (!self || !self->current())
        throw QvApiException(FeatureEditorModel::accountChangedAfter);
    // Listeners run while `_busy` is still true and may close the dialog, which is why saveNow()
    // tests the model again afterwards.
    emit self->saved();
}

// --- the list

ScheduledMessagesModel::ScheduledMessagesModel(QObject* parent)
    : QObject(parent), _access(CommunityAccess::defaultAccess())
{
}

ScheduledMessagesModel::ScheduledMessagesModel(CommunityAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
}

ScheduledMessagesModel::~ScheduledMessagesModel()
{
    _shown = false;
}

bool ScheduledMessagesModel::current() const
{
    return _shown && _account.holds(_access);
}

// Built anew at each read from the entries. `entry` carries the whole object so that it can be
// handed back to the editor as `existing`, and `hasError` is separate because an error's text may
// itself be empty.
QVariantList ScheduledMessagesModel::rows() const
{
    QVariantList rows;
    for (const Json& entry : _entries) {
        const QString status = qv::models::textOf(entry, "status");
        const Json& error = qv::models::field(entry, "last_error");
        const QString lastError = error.is_null() ? QString() : qvTextForm(error);
        rows.append(QVariantMap{{QStringLiteral("id"), qvInt(qv::models::field(entry, "id"))},
                                {QStringLiteral("sendTime"), QvEventSchedule::localMinuteText(qv::models::field(entry, "send_at"))},
                                {QStringLiteral("body"), qv::models::textOf(entry, "body")},
                                {QStringLiteral("statusLabel"), scheduledStatusLabel(status)},
                                {QStringLiteral("hasError"), !error.is_null()},
                                {QStringLiteral("lastError"), lastError},
                                {QStringLiteral("pending"), status == u"pending"},
                                {QStringLiteral("entry"), jsonToVariant(entry)}});
    }
    return rows;
}

void ScheduledMessagesModel::open()
{
    if (_opened)
        return;
    _opened = true;
    _account.take(_access);
    leaveOnAccountChange(this, _access, [this] { return _shown && !current(); }, [this] { emit removeRequested(); });
    qv::startQuietly(load(), "scheduled messages load", lcUi());
}

// `_busy` is not raised, so the present rows stay usable while the new list is on its way.
void ScheduledMessagesModel::reload()
{
    if (current())
        qv::startQuietly(load(), "scheduled messages load", lcUi());
}

// Handles its own failures, so cancelNow() can await it without mistaking them for a refused
// cancellation. A failure sets the error but keeps the former entries.
QCoro::Task<void> ScheduledMessagesModel::load()
{
    const QPointer<ScheduledMessagesModel> self(this);
    try {
        if (current()) {
            Json fields = Json::object();
            fields["expected_user_id"] = _account.member();
            const Json reply = co_await _access.action(QStringLiteral("scheduled_messages"), std::move(fields));
            // A reply that comes after a change of account is dropped, so one member's messages
            // are not shown to another.
            if (self && self->current()) {
                self->_entries = qv::models::mapList(qv::models::field(reply, "messages"));
                self->_error.clear();
            }
        }
    } catch (...) {
        if (self && self->_shown)
            self->_error = communityFailureText(std::current_exception());
    }
    if (!self || !self->_shown)
        co_return;
    self->_busy = false;
    emit self->changed();
}

void ScheduledMessagesModel::cancel(qint64 id)
{
    qv::startQuietly(cancelNow(id), "scheduled message cancel", lcUi());
}

QCoro::Task<void> ScheduledMessagesModel::cancelNow(qint64 id)
{
    // Also refused until the first load has ended, since `_busy` starts true.
    if (!current() || _busy)
        co_return;
    const QPointer<ScheduledMessagesModel> self(this);
    _busy = true;
    emit changed();
    try {
        Json fields = Json::object();
        fields["scheduled_id"] = id;
        fields["expected_user_id"] = _account.member();
        co_await _access.action(QStringLiteral("cancel_scheduled_message"), std::move(fields));
        // The list is read again instead of being edited here, so the statuses are the server's. A
        // refused cancellation skips this and leaves the rows as they were.
        if (self && self->current())
            co_await self->load();
    } catch (...) {
        if (self && self->_shown)
            self->_error = communityFailureText(std::current_exception());
    }
    if (!self || !self->_shown)
        co_return;
    self->_busy = false;
    emit self->changed();
}

// --- openers

namespace {

// Gives null when the context has no QML engine or the dialog cannot be shown; only a faulty
// component is logged.
QvRoute* showScheduledDialog(QObject* context, const char* file, const QVariantMap& properties)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    auto* content = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Communities/scheduled/") + QString::fromLatin1(file)));
    QvRoute* route = qvShowDialog(context, content, {}, properties);
    if (!route) {
        if (content->isError())
            qCWarning(lcUi) << content->errors();
        delete content;
        return nullptr;
    }
    // Until here the component has no owner, hence the delete above. From now on it lives as long
    // as the route, which needs no other cleanup.
    content->setParent(route);
    return route;
}

QvRoute* openEditor(QObject* context, const QString& body, const QVariantMap& existing, const QString& roomType, qint64 roomId)
{
    return showScheduledDialog(context, "ScheduledMessageEditorDialog.qml",
                               {{QStringLiteral("initialBody"), body},
                                {QStringLiteral("existing"), existing},
                                {QStringLiteral("roomType"), roomType},
                                {QStringLiteral("roomId"), roomId}});
}

} // namespace

// The arguments are taken by value because the coroutine goes on after the caller's own are gone.
// No route, a close without a value or a value that is not a bool all give false.
QCoro::Task<bool> showScheduledMessageEditor(QObject* context, QString body, QVariantMap existing, QString roomType,
                                             qint64 roomId)
{
    QPointer<QvRoute> route = openEditor(context, body, existing, roomType, roomId);
    if (!route)
        co_return false;
    const std::optional<QVariant> value = co_await route->result();
    co_return value && value->typeId() == QMetaType::Bool && value->toBool();
}

QvRoute* showScheduledMessages(QObject* context)
{
    return showScheduledDialog(context, "ScheduledMessagesDialog.qml", {});
}

QvRoute* ScheduledMessagesOpener::showList(QObject* context)
{
    return showScheduledMessages(context);
}

QvRoute* ScheduledMessagesOpener::showEditor(QObject* context, const QVariantMap& existing)
{
    return openEditor(context, QString(), existing, QString(), 0);
}

} // namespace qv::communities
