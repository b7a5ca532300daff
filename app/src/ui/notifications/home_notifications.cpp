#include "ui/notifications/home_notifications.h"

#include "services/api/transport/account_binding.h"
#include "services/api/transport/api_transport.h"
#include "state/notifications/notification_center_controller.h"

HomeNotifications::HomeNotifications(Hooks hooks, std::shared_ptr<bool> shown, qv::Clock& clock, QObject* parent)
    : QObject(parent), _hooks(std::move(hooks)), _shown(std::move(shown)), _clock(clock),
      _bell(_hooks.privateProtected)
{
    _lastSaving = _hooks.backgroundSaving();
    connect(&_bell, &NotificationBellModel::openRequested, this, &HomeNotifications::openCentre);
}

HomeNotifications::~HomeNotifications()
{
    dispose();
}

bool HomeNotifications::stillValid(qint64 user, qint64 generation) const
{
    return *_shown && _hooks.signedIn() && _hooks.userId().value_or(0) == user &&
           _hooks.sessionGeneration() == generation;
}

void HomeNotifications::create()
{
    closeCentre();
    if (_centre) {
        _centre->dispose();
        _centre->deleteLater();
    }
    const qint64 user = _hooks.userId().value_or(0);
    const qint64 generation = _hooks.sessionGeneration();
    const QPointer<HomeNotifications> self(this);
    auto valid = [self, user, generation] { return self && self->stillValid(user, generation); };
    ApiTransport* transport = _hooks.transport();
    _centre = nullptr;
    if (transport)
        _centre = new NotificationCenterController(std::make_shared<AccountBinding>(*transport, user, valid), valid,
                                                   user, _clock, this);
    _bell.setController(_centre);
    emit centreChanged();
}

void HomeNotifications::start()
{
    _lastSaving = _hooks.backgroundSaving();
    if (_centre && _centre->current())
        _centre->start(_lastSaving);
}

void HomeNotifications::sessionChanged()
{
    const bool saving = _hooks.backgroundSaving();
    if (saving != _lastSaving && _centre && *_shown) {
        _lastSaving = saving;
        _centre->updateCadence(saving);
    }
    _bell.refresh();
}

void HomeNotifications::dispose()
{
    closeCentre();
    if (_centre) {
        _centre->dispose();
        _centre->deleteLater();
        _centre = nullptr;
    }
    _bell.setController(nullptr);
}

QObject* HomeNotifications::centreObject() const
{
    return _centre.data();
}

void HomeNotifications::openCentre()
{
    if (!_centre || !_centre->current() || _centreOpen)
        return;
    _centreOpen = true;
    emit centreOpenChanged();
    emit centreVisibilityChanged(true);
    _centre->requestRefresh();
}

void HomeNotifications::closeCentre()
{
    if (!_centreOpen)
        return;
    _centreOpen = false;
    emit centreOpenChanged();
    emit centreVisibilityChanged(false);
}
