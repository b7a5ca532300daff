#include "services/notifications/notification_service.h"

NotificationService::NotificationService(Presenter presenter, QObject* parent)
    : QObject(parent), _presenter(std::move(presenter))
{
}

QCoro::Task<void> NotificationService::initialize()
{
    _initialized = true;
    co_return;
}

QCoro::Task<void> NotificationService::showMessage(QString title, QString body, qint64 id, QString subtitle)
{
    if (!_presenter)
        co_return;
    const MessageToast toast{std::move(title), std::move(body), id, std::move(subtitle)};
    co_await _presenter(toast);
}
