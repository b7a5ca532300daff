#include "ui/profile/activity/activity_view.h"

#include "ui/foundation/qv_navigator.h"
#include "ui/profile/link_opening.h"
#include "ui/profile/member_profile_state.h"

#include <QCoreApplication>

namespace qv::profile {

QvRoute* routeContaining(QQuickItem* item)
{
    QvNavigator* navigator = item ? QvNavigator::of(item) : nullptr;
    if (!navigator)
        return nullptr;
    for (QQuickItem* ancestor = item; ancestor; ancestor = ancestor->parentItem())
        for (QvRoute* route : navigator->routes())
            if (route->host() == ancestor || route->content() == ancestor)
                return route;
    return nullptr;
}

ApplicationLifecycle& profileLifecycle()
{
    MemberProfileServices& services = MemberProfileServices::current();
    if (services.lifecycle)
        return *services.lifecycle;
    static GuiApplicationLifecycle* application = new GuiApplicationLifecycle(QCoreApplication::instance());
    return *application;
}

Clock& profileClock()
{
    Clock* clock = MemberProfileServices::current().clock;
    return clock ? *clock : Clock::system();
}

bool openProfileLink(const QUrl& address)
{
    const MemberProfileServices& services = MemberProfileServices::current();
    return services.openLink ? services.openLink(address) : openOutsideLink(address);
}

RouteWatch::RouteWatch(std::function<void()> changed, QObject* parent) : QObject(parent), _changed(std::move(changed)) {}

void RouteWatch::setItem(QQuickItem* item)
{
    if (_item == item)
        return;
    disconnect(_windowConnection);
    _item = item;
    if (item)
        _windowConnection = connect(item, &QQuickItem::windowChanged, this, [this] { lookUp(); });
    lookUp();
}

bool RouteWatch::topmost()
{
    lookUp();
    return !_route || _route->current();
}

void RouteWatch::lookUp()
{
    QvNavigator* navigator = _item ? QvNavigator::of(_item) : nullptr;
    if (navigator != _navigator) {
        disconnect(_stackConnection);
        _navigator = navigator;
        if (navigator)
            _stackConnection = connect(navigator, &QvNavigator::stackChanged, this, [this] { lookUp(); });
    }
    QvRoute* route = routeContaining(_item);
    if (route == _route)
        return;
    disconnect(_routeConnection);
    _route = route;
    if (route)
        _routeConnection = connect(route, &QvRoute::currentChanged, this, [this] {
            if (_changed)
                _changed();
        });
    if (_changed)
        QMetaObject::invokeMethod(this, [this] { _changed(); }, Qt::QueuedConnection);
}

} // namespace qv::profile
