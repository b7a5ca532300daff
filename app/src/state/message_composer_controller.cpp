#include "state/message_composer_controller.h"

QString roomKey(const QvRoom& room)
{
    return room.type() + QLatin1Char(':') + QString::number(room.id());
}

void MessageDeliveryNotice::finish(const QString& roomKey)
{
    const auto it = _pending.find(roomKey);
    if (it != _pending.end() && --it->second <= 0)
        _pending.erase(it);
}

void MessageComposerController::setAccount(std::optional<qint64> userId, bool forceNewSession)
{
    if (userId == _account && !forceNewSession)
        return;
    _account = userId;
    ++_sessionCount;
    if (!_disposed)
        emit changed();
}

QCoro::Task<void> MessageComposerController::initialize()
{
    co_return;
}

QCoro::Task<void> MessageComposerController::saveText(QvRoom room, QString text, std::optional<qint64> replyTo)
{
    (void)replyTo;
    if (!_account)
        co_return;
    _texts[*_account][roomKey(room)] = text;
}

QString MessageComposerController::textFor(const QvRoom& room) const
{
    if (!_account)
        return {};
    const auto account = _texts.find(*_account);
    if (account == _texts.end())
        return {};
    const auto text = account->second.find(roomKey(room));
    return text == account->second.end() ? QString() : text->second;
}
