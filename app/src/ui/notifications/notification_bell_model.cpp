/*
 * Turns the notification centre's state into what a bell draws and passes a press on as a signal.
 * Nothing is cached: the getters read the controller anew, and `changed` only tells the bindings
 * to ask again.
 */
#include "ui/notifications/notification_bell_model.h"

#include "state/notifications/notification_center_controller.h"

NotificationBellModel::NotificationBellModel(std::function<bool()> privateProtected, QObject* parent)
    : QObject(parent), _privateProtected(std::move(privateProtected))
{
}

void NotificationBellModel::setController(NotificationCenterController* controller)
{
    if (_controller == controller)
        return;
    // Cut first, since the previous controller may live on and its changes would still reach this
    // bell.
    disconnect(_connection);
    _controller = controller;
    if (controller)
        _connection = connect(controller, &NotificationCenterController::changed, this, &NotificationBellModel::changed);
    emit changed();
}

bool NotificationBellModel::enabled() const
{
    return _controller && _controller->current();
}

bool NotificationBellModel::badgeVisible() const
{
    // `enabled()` comes first: it rules out a null controller before `unread()` is called.
    return enabled() && _controller->unread() >= 1 && !(_privateProtected && _privateProtected());
}

QString NotificationBellModel::badgeText() const
{
    return badgeVisible() ? badgeTextFor(_controller->unread()) : QString();
}

QString NotificationBellModel::badgeTextFor(int unread)
{
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

void NotificationBellModel::open()
{
    if (enabled())
        emit openRequested();
}
