/*
 * Supplies what the activity views have in common: finding and following the route around an item,
 * choosing between injected services and the application's own, and the life cycle of cards and
 * settings panels. A card stores its raw value at any time but reads it only once mounted; its
 * sync() may then call watch(), whose timers drive the redraws until the expiry drops the value. A
 * panel starts hearing its controller when it is complete.
 */
#include "ui/profile/activity/activity_view.h"

#include "state/app_controller.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/profile/link_opening.h"
#include "ui/profile/member_profile_state.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace qv::profile {

QvRoute* routeContaining(QQuickItem* item)
{
    QvNavigator* navigator = item ? QvNavigator::of(item) : nullptr;
    if (!navigator)
        return nullptr;
    // Climbs from the item towards the root, so with nested routes the innermost one is found
    // first.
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
    // Created on the first call that finds no injected lifecycle, then reused. That call must come
    // after the application object exists, since instance() is null before.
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
    try {
        // An injected opener replaces the default one; an exception from either becomes false
        // below.
        return services.openLink ? services.openLink(address) : openOutsideLink(address);
    } catch (...) {
        return false;
    }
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
    // Looked up on each question, because an item can move to another parent without a signal this
    // class listens to.
    lookUp();
    return !_route || _route->current();
}

void RouteWatch::lookUp()
{
    QvNavigator* navigator = _item ? QvNavigator::of(_item) : nullptr;
    // The stack connection is renewed only when the navigator differs, so repeated lookups do not
    // pile up connections.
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
    // Queued because lookUp() also runs inside topmost(): the callback must not re-enter a caller
    // still waiting for its answer. With `this` as context, the call is dropped if the watch is
    // destroyed first.
    if (_changed)
        QMetaObject::invokeMethod(this, [this] { _changed(); }, Qt::QueuedConnection);
}

// --- Cards.

ActivityCardState::~ActivityCardState()
{
    _mounted = false;
    stop();
}

void ActivityCardState::componentComplete()
{
    // Set before sync(): values assigned during creation were only stored, and they are read here
    // once, after mounting().
    _mounted = true;
    mounting();
    sync();
}

void ActivityCardState::setActivity(const QVariant& value)
{
    _raw = value;
    _value = value.isValid() ? variantToJson(value) : Json();
    if (_mounted)
        sync();
}

ActivityInstant ActivityCardState::now() const
{
    return activityInstantOf(profileClock().nowUtc());
}

void ActivityCardState::stop()
{
    _tick.reset();
    _expiry.reset();
}

void ActivityCardState::tick()
{
    if (_mounted)
        emit changed();
}

// With `ticks` false, a one-second timer already running is left alone, so a sync() that replaces
// the value calls stop() first.
void ActivityCardState::watch(ActivityInstant expiry, bool ticks)
{
    using namespace std::chrono;
    Clock& clock = profileClock();
    _expiry = clock.createTimer();
    connect(_expiry.get(), &Timer::timeout, this, [this] {
        if (!_mounted)
            return;
        forget();
        stop();
        emit changed();
    });
    // An expiry already past is clamped: 3 seconds late gives -3000, which becomes 0, and the
    // timer fires on a coming turn of the event loop.
    _expiry->start(std::max<qint64>(duration_cast<milliseconds>(expiry - now()).count(), 0));
    if (ticks) {
        _tick = clock.createTimer();
        connect(_tick.get(), &Timer::timeout, this, [this] { tick(); });
        _tick->start(1000, false);
    }
}

// --- Settings panels.

AccountPanelState::~AccountPanelState()
{
    _mounted = false;
    ++_requestId;
    disconnect(_controllerConnection);
}

QObject* AccountPanelState::controllerObject() const
{
    return _controller.data();
}

void AccountPanelState::setControllerObject(QObject* controller)
{
    // An object of another type gives null, and signedIn() then answers as if nobody were signed
    // in.
    _controller = qobject_cast<AppController*>(controller);
}

void AccountPanelState::componentComplete()
{
    _mounted = true;
    // Runs before the connection below, so controllerChanged() cannot arrive on a panel that is
    // not yet prepared.
    mounting();
    if (_controller)
        _controllerConnection = connect(_controller, &AppController::changed, this, [this] { controllerChanged(); });
    mounted();
}

std::optional<qint64> AccountPanelState::signedIn() const
{
    if (!_controller || !_controller->user())
        return std::nullopt;
    return _controller->user()->id();
}

} // namespace qv::profile
