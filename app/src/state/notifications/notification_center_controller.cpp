/*
 * Keeps a member's notification list in step with the server through two coroutines, one that
 * loads the list and one that marks entries read. Both copy what they need before awaiting, then
 * check that the controller still exists, is not disposed and still belongs to a valid session
 * before they touch its state. They share the set of ids confirmed as read, which lets a load that
 * crosses a marking keep those entries read. Call start() first; it arms the timer and loads at
 * once. After dispose() nothing loads or marks again.
 */
#include "state/notifications/notification_center_controller.h"

#include "l10n/translation_key.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "services/api/qv_api_exception.h"
#include "services/api/transport/api_channel.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

const QString NotificationCenterController::loadErrorText =
    QStringLiteral(QV_TR_KEY("Impossible d’actualiser les notifications. Réessayez."));
const QString NotificationCenterController::markErrorText =
    QStringLiteral(QV_TR_KEY("La lecture n’a pas pu être enregistrée. Réessayez."));

namespace {

// True only for a real JSON true: a missing key, a 1 or the text "true" all count as false.
bool isTrue(const qv::Json& reply, const char* key)
{
    const auto found = reply.find(key);
    return found != reply.end() && found->is_boolean() && found->get<bool>();
}

// The reply's integer under `key` equals `expected`.
bool integerIs(const qv::Json& reply, const char* key, qint64 expected)
{
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_number_integer())
        return false;
    // Unsigned values are compared apart because a plain cast would mix up signs: with expected
    // -1, the cast gives 18446744073709551615, which an unsigned reply of that size would wrongly
    // match. The test for a negative expected value rules this out.
    if (found->is_number_unsigned())
        return expected >= 0 && found->get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
    return found->get<std::int64_t>() == expected;
}

// A status after which the list is no longer trusted.
bool dropsList(int status)
{
    return status == 401 || status == 403 || status == 404 || status == 409 || status == 419;
}

} // namespace

// The clock is held by reference and must outlive the controller, since updateCadence() asks it
// for a new timer each time.
NotificationCenterController::NotificationCenterController(std::shared_ptr<ApiChannel> api,
                                                           std::function<bool()> stillValid, qint64 expectedUserId,
                                                           qv::Clock& clock, QObject* parent)
    : QObject(parent), _api(std::move(api)), _stillValid(std::move(stillValid)), _expectedUserId(expectedUserId),
      _clock(clock)
{
}

NotificationCenterController::~NotificationCenterController() = default;

// An empty predicate counts as not current, so a controller built without one never loads or
// marks.
bool NotificationCenterController::current() const
{
    return !_disposed && _stillValid && _stillValid();
}

// Counts the loaded entries only, so it cannot exceed pageSize even when hasMore() says that the
// server holds others.
int NotificationCenterController::unread() const
{
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(), [](const auto& e) { return !e.read(); }));
}

bool NotificationCenterController::timerActive() const
{
    return _timer && _timer->isActive();
}

// Tells a load whether its result may still be applied. The generation is the one noted when the
// load began; dispose() raises it, so a load begun earlier no longer matches.
bool NotificationCenterController::_sameLoad(int generation) const
{
    return !_disposed && _generation == generation && _stillValid && _stillValid();
}

void NotificationCenterController::start(bool resourceSaving)
{
    if (_disposed || !current())
        return;
    // The timer fires only after a full interval, 45 or 120 seconds, so the first list is
    // requested separately right after it is armed.
    updateCadence(resourceSaving);
    requestRefresh();
}

void NotificationCenterController::updateCadence(bool resourceSaving)
{
    // The old timer goes before the validity check, so that a call made once the session has ended
    // also stops the refreshes. Otherwise the new timer replaces it and counts from zero.
    _timer.reset();
    if (_disposed || !_stillValid || !_stillValid())
        return;
    _timer = _clock.createTimer();
    connect(_timer.get(), &qv::Timer::timeout, this, &NotificationCenterController::requestRefresh);
    _timer->start(resourceSaving ? savingCadenceMs : cadenceMs, false);
}

QCoro::Task<void> NotificationCenterController::refresh()
{
    if (!current()) {
        // Ids confirmed for a session that has ended must not mark entries read later.
        _readIds.clear();
        co_return;
    }
    if (!_pendingLoad) {
        // The serial names this load. It is raised before _load() runs because _load() copies it,
        // and finish() later clears the pending future only if the serial is still the same.
        const auto serial = ++_loadSerial;
        qv::SharedFuture<void> load(_load());
        // A QCoro task starts running at once and may be over before it returns. Storing such a
        // finished load would block later refreshes, since its finish() has already run and
        // nothing would clear it.
        if (!load.isReady())
            _pendingLoad = load;
        if (load.isReady() || _loadSerial != serial)
            co_return;
    }
    // A copy is awaited because finish() resets _pendingLoad while callers are still waiting on
    // it.
    const auto pending = *_pendingLoad;
    co_await pending;
}

QCoro::Task<void> NotificationCenterController::_load()
{
    // The controller may be destroyed during the await, so the code after it goes through this
    // guarded pointer, and the channel is held by its own shared pointer.
    const QPointer<NotificationCenterController> self(this);
    const int generation = _generation;
    const auto serial = _loadSerial;
    const auto api = _api;
    _loading = true;
    emit changed();
    // Ends the load (this one only) so that the next refresh starts a new one.
    const auto finish = [self, serial] {
        if (self && self->_loadSerial == serial)
            self->_pendingLoad.reset();
    };
    try {
        qv::Json fields{{"expected_user_id", _expectedUserId}, {"limit", pageSize}};
        const auto reply = co_await api->action(QStringLiteral("notification_center"), std::move(fields));
        if (!self || !self->_sameLoad(generation)) {
            if (self)
                self->_readIds.clear();
            finish();
            co_return;
        }
        const bool available = isTrue(reply, "available");
        self->_available = available;
        // The account is checked only for an available reply. The exception goes to the handler
        // below, which empties the list and shows loadErrorText; its own text is only logged.
        if (available && !integerIs(reply, "user_id", self->_expectedUserId))
            throw QvApiException(QStringLiteral(QV_TR_KEY("Le compte actif a changé.")));
        std::vector<QvNotificationEntry> entries;
        QSet<QString> seen;
        const auto items = reply.find("items");
        if (available && items != reply.end() && items->is_array()) {
            int taken = 0;
            for (const auto& item : *items) {
                // The cap counts items examined, not entries kept: if 10 of the first 100 items
                // are invalid or duplicates, 90 entries remain and item 101 is not read.
                if (taken++ >= pageSize)
                    break;
                auto entry = QvNotificationEntry::tryParse(item);
                if (!entry || seen.contains(entry->id()))
                    continue;
                seen.insert(entry->id());
                // The reply may have been prepared before a marking was confirmed. If "m:7" was
                // marked meanwhile and the reply still says unread, it stays read here.
                entries.push_back(self->_readIds.contains(entry->id()) ? entry->asRead() : std::move(*entry));
            }
        }
        self->_entries = std::move(entries);
        // Forgets ids that the list no longer contains, so the set cannot grow beyond one page of
        // entries after a load.
        self->_readIds.intersect(seen);
        self->_hasMore = available && isTrue(reply, "has_more");
        self->_errorText.reset();
        self->_loading = false;
        // Must come before the signal: a listener that calls refresh() from changed() then starts
        // a new load instead of waiting on this one.
        finish();
        emit self->changed();
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        self->_readIds.clear();
        finish();
        if (self->_sameLoad(generation)) {
            qCInfo(lcState) << "notification centre load failed:" << qv::redact(QString::fromUtf8(error.what()));
            self->_entries.clear();
            self->_errorText = loadErrorText;
            self->_loading = false;
            emit self->changed();
        }
    }
}

QCoro::Task<bool> NotificationCenterController::markRead(QvNotificationEntry entry)
{
    return _mark(QStringList{entry.id()});
}

// Covers the loaded unread entries only. With none, _mark() gets an empty list and returns false
// without a request.
QCoro::Task<bool> NotificationCenterController::markDisplayedRead()
{
    QStringList ids;
    for (const auto& entry : _entries)
        if (!entry.read())
            ids.push_back(entry.id());
    return _mark(std::move(ids));
}

// Marks the given ids and returns true only when the server confirms exactly that number for this
// account. A second call while one is running returns false at once; it is not queued.
QCoro::Task<bool> NotificationCenterController::_mark(QStringList ids)
{
    if (!current() || _marking || ids.isEmpty())
        co_return false;
    // One unknown id refuses the whole request before anything is sent, for instance when a
    // refresh has dropped the entry since it was displayed.
    for (const auto& id : ids) {
        const bool listed =
            std::any_of(_entries.begin(), _entries.end(), [&id](const auto& entry) { return entry.id() == id; });
        if (!listed)
            co_return false;
    }
    const QPointer<NotificationCenterController> self(this);
    const auto api = _api;
    _marking = true;
    _errorText.reset();
    emit changed();
    const auto stillValid = [self] { return self && !self->_disposed && self->_stillValid && self->_stillValid(); };
    try {
        qv::Json fields{{"expected_user_id", _expectedUserId}};
        QString action;
        // A single id uses its own action and field, also when it comes from markDisplayedRead()
        // with one unread entry.
        if (ids.size() == 1) {
            action = QStringLiteral("read_notification");
            fields["notification_id"] = ids.front().toStdString();
        } else {
            action = QStringLiteral("read_all_notifications");
            auto list = qv::Json::array();
            for (const auto& id : ids)
                list.push_back(id.toStdString());
            fields["notification_ids"] = std::move(list);
        }
        const auto reply = co_await api->action(action, std::move(fields));
        if (!stillValid()) {
            if (self)
                self->_readIds.clear();
            co_return false;
        }
        // The count must match exactly: for 3 ids, a reply of 2 is a failure. Which entries
        // changed is then unknown, so the list is emptied rather than shown half right.
        const bool confirmed = isTrue(reply, "available") && integerIs(reply, "user_id", self->_expectedUserId)
                               && integerIs(reply, "marked_count", ids.size());
        if (!confirmed) {
            self->_entries.clear();
            self->_readIds.clear();
            self->_hasMore = false;
            if (!isTrue(reply, "available"))
                self->_available = false;
            // Never shown: the member reads markErrorText whatever made the marking fail.
            throw std::runtime_error(QV_AS_WRITTEN("Lecture non confirmée par le serveur."));
        }
        // Remembered before the list is rebuilt, so that a load already on its way cannot turn
        // these entries unread again.
        for (const auto& id : ids)
            self->_readIds.insert(id);
        // Built from the current entries, not those seen before the await, because a refresh may
        // have replaced the list meanwhile.
        std::vector<QvNotificationEntry> marked;
        marked.reserve(self->_entries.size());
        for (const auto& entry : self->_entries)
            marked.push_back(ids.contains(entry.id()) ? entry.asRead() : entry);
        self->_entries = std::move(marked);
        self->_marking = false;
        emit self->changed();
        co_return true;
    } catch (const std::exception& error) {
        if (!stillValid()) {
            if (self)
                self->_readIds.clear();
            co_return false;
        }
        // Only these statuses empty the list: a 403 does, while a 500 or an error without a status
        // leaves the entries in place beside the error text.
        if (const auto* apiError = dynamic_cast<const QvApiException*>(&error);
            apiError && apiError->statusCode() && dropsList(*apiError->statusCode())) {
            self->_entries.clear();
            self->_readIds.clear();
            self->_hasMore = false;
        }
        self->_errorText = markErrorText;
        self->_marking = false;
        emit self->changed();
        co_return false;
    }
}

void NotificationCenterController::dispose()
{
    if (_disposed)
        return;
    // Set first, together with the raised counters, so that a running load or marking finds itself
    // outdated when it resumes. Raising the serial also keeps an old load's finish() away from
    // _pendingLoad.
    _disposed = true;
    ++_generation;
    ++_loadSerial;
    _timer.reset();
    _pendingLoad.reset();
    _entries.clear();
    _readIds.clear();
    _loading = false;
    _marking = false;
    emit changed();
}

void NotificationCenterController::requestRefresh()
{
    qv::startQuietly(refresh(), "notification centre refresh", lcState());
}

void NotificationCenterController::requestMarkRead(const QString& id)
{
    for (const auto& entry : _entries) {
        if (entry.id() == id) {
            // Wraps the bool task as a void one for startQuietly(). The lambda captures nothing
            // and takes the task as a parameter, so the task lives in the coroutine's frame after
            // the lambda itself is gone.
            auto mark = [](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await task; };
            qv::startQuietly(mark(markRead(entry)), "notification mark", lcState());
            // Leaves the loop at once: marking emits changed() and may replace the entries being
            // iterated.
            return;
        }
    }
}

void NotificationCenterController::requestMarkDisplayedRead()
{
    auto mark = [](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await task; };
    qv::startQuietly(mark(markDisplayedRead()), "notification marks", lcState());
}
