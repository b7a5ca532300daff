/*
 * Keeps a list of pending deliveries, each with its own timer, and answers by room whether one has
 * waited long enough to show. A timer marks its entry visible, and finishing or resetting removes
 * the entry together with its timer.
 */
#include "state/message_delivery_notice.h"

#include "services/composer/composer_records.h"

MessageDeliveryNotice::MessageDeliveryNotice(qv::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

MessageDeliveryNotice::~MessageDeliveryNotice() = default;

MessageDeliveryNotice::Token MessageDeliveryNotice::begin(const QvRoom& room)
{
    // A token is handed out even after disposal, so the caller can still pass it to finish, which
    // then finds nothing.
    const Token token = _nextToken++;
    if (_disposed)
        return token;
    PendingDelivery pending;
    pending.roomKey = composerRoomKey(room);
    pending.timer = _clock.createTimer();
    // The lambda keeps the token, not a reference to the entry, because growing or erasing from
    // the vector moves entries.
    connect(pending.timer.get(), &qv::Timer::timeout, this, [this, token] { show(token); });
    pending.timer->start(delayMs, true);
    _pending.emplace_back(token, std::move(pending));
    return token;
}

void MessageDeliveryNotice::show(Token token)
{
    if (_disposed)
        return;
    for (auto& [key, pending] : _pending) {
        if (key == token) {
            pending.visible = true;
            emit changed();
            return;
        }
    }
}

void MessageDeliveryNotice::finish(Token token)
{
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
        if (it->first != token)
            continue;
        const bool wasVisible = it->second.visible;
        // Erased before the signal, so a listener that calls visibleFor no longer counts this
        // delivery.
        _pending.erase(it);
        if (wasVisible && !_disposed)
            emit changed();
        // The erase invalidated the iterator, so the loop must not go on.
        return;
    }
}

bool MessageDeliveryNotice::visibleFor(const QvRoom& room) const
{
    const QString key = composerRoomKey(room);
    for (const auto& [token, pending] : _pending)
        if (pending.visible && pending.roomKey == key)
            return true;
    return false;
}

void MessageDeliveryNotice::reset()
{
    // Destroying a timer stops it.
    _pending.clear();
}

void MessageDeliveryNotice::dispose()
{
    _disposed = true;
    reset();
    disconnect(this, &MessageDeliveryNotice::changed, nullptr, nullptr);
}
