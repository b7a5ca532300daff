/*
 * Runs a stack of pages, dialogs, sheets and menus, where each route joins a content item to a
 * host item around it. open() builds both, pushes the route, tells the observers and animates it
 * in. takeOut() removes a route from the stack and delivers its result at once, while its host may
 * stay on screen until the exit animation ends. After a push, replacement or removal,
 * updateCurrent() derives visibility, stacking and the current flag from the order of the stack.
 * Notices and tooltips share one decor item in the overlay, made when first needed.
 */
#include "ui/foundation/qv_navigator.h"

#include "core/log.h"
#include "ui/foundation/app_motion_scope.h"

#include <QJSEngine>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

namespace {

const char* hostUrl(QvRoute::Kind kind)
{
    switch (kind) {
    case QvRoute::Page:
        return "qrc:/qt/qml/Quorvane/Foundation/QvPageHost.qml";
    case QvRoute::Dialog:
        return "qrc:/qt/qml/Quorvane/Foundation/QvDialogHost.qml";
    case QvRoute::BottomSheet:
        return "qrc:/qt/qml/Quorvane/Foundation/QvSheetHost.qml";
    case QvRoute::Menu:
        return "qrc:/qt/qml/Quorvane/Foundation/QvMenuHost.qml";
    }
    return "";
}

void warnErrors(const QQmlComponent& component, const char* what)
{
    for (const QQmlError& error : component.errors())
        qCWarning(lcUi) << what << error.toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

QvRoute::QvRoute(QvNavigator* navigator, Kind kind, Options options)
    : QObject(navigator), _navigator(navigator), _kind(kind), _options(std::move(options))
{
    connect(&_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
}

// Ends the route with a value, whatever barrierDismissible says. A route already on its way out
// ignores the call, so its first outcome stands.
void QvRoute::close(const QVariant& value)
{
    if (_navigator && !_closing)
        _navigator->takeOut(this, value, true);
}

// Ends the route without a value, and only if its options allow dismissal. Observers still see it
// as a pop.
void QvRoute::dismiss()
{
    if (_options.barrierDismissible && _navigator && !_closing)
        _navigator->takeOut(this, std::nullopt, true);
}

void QvRoute::then(const QJSValue& callback)
{
    if (!callback.isCallable())
        return;
    if (!_outcome.isReady()) {
        _callbacks.push_back(callback);
        return;
    }
    // Already ended: answer on the next turn, as a promise would.
    const std::optional<QVariant> value = _value;
    // The route is the context object of the queued call, so the call is dropped if the route is
    // destroyed first. Without a value the callback receives undefined.
    QMetaObject::invokeMethod(
        this,
        [this, callback, value]() mutable {
            QJSEngine* engine = qjsEngine(this);
            callback.call({value && engine ? engine->toScriptValue(*value) : QJSValue()});
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<QVariant>> QvRoute::result() const
{
    // The copy lives in the coroutine's frame, so the wait does not go through a member of a route
    // that may be deleted meanwhile.
    const qv::SharedFuture<std::optional<QVariant>> outcome = _outcome;
    co_return co_await outcome;
}

// Settles the outcome once; later calls change nothing. Waiting coroutines, listeners of `ended`
// and script callbacks are all served from here.
void QvRoute::finish(std::optional<QVariant> value)
{
    if (_outcome.isReady())
        return;
    // Stored before the outcome becomes ready, because then() reads `_value` as soon as isReady()
    // is true.
    _value = value;
    _outcome.setValue(value);
    emit ended(value.value_or(QVariant()), value.has_value());
    QJSEngine* engine = qjsEngine(this);
    // Taking the list out also releases the callbacks when this function returns, rather than
    // keeping what they capture alive through the exit animation.
    const auto callbacks = std::exchange(_callbacks, {});
    for (QJSValue callback : callbacks) {
        QJSValue arg = value && engine ? engine->toScriptValue(*value) : QJSValue();
        callback.call({arg});
    }
}

void QvRoute::setProgress(double value)
{
    if (qFuzzyCompare(value + 1.0, _progress + 1.0) && value == _progress)
        return;
    _progress = value;
    emit progressChanged();
}

void QvRoute::setCurrent(bool current)
{
    if (current == _current)
        return;
    _current = current;
    emit currentChanged();
}

// Moves progress from where it stands now, so a route closed at 0.4 while still opening runs from
// 0.4 down to 0 without a jump, over the full `ms`.
void QvRoute::animate(double to, int ms, std::function<void()> done)
{
    _animation.stop();
    // Drops the handler of a run that was cut short; otherwise its `done` would be called at the
    // end of this one.
    disconnect(&_animation, &QAbstractAnimation::finished, this, nullptr);
    // Without a duration everything happens synchronously: `done` has run by the time this
    // returns.
    if (ms <= 0) {
        setProgress(to);
        if (done)
            done();
        return;
    }
    _animation.setStartValue(_progress);
    _animation.setEndValue(to);
    _animation.setDuration(ms);
    // A dialog eases out on the way in; the way out is the same curve run backwards.
    _animation.setEasingCurve(to > _progress ? QEasingCurve::OutQuad : QEasingCurve::InQuad);
    connect(&_animation, &QAbstractAnimation::finished, this, [this, done] {
        setProgress(_animation.endValue().toDouble());
        if (done)
            done();
    });
    _animation.start();
}

// ---------------------------------------------------------------------------------------------------------

QvNavigator::QvNavigator(QQuickItem* parent) : QQuickItem(parent), _clock(&qv::Clock::system())
{
    setFlag(ItemIsFocusScope);
    setFlag(ItemHasContents, false);
    // Two sibling layers: the overlay's higher z keeps dialogs, sheets, menus and the decor above
    // every page, whatever z the hosts have within their own layer.
    _pages = new QQuickItem(this);
    _overlay = new QQuickItem(this);
    _overlay->setZ(1);
    _overlay->setObjectName(QStringLiteral("qvNavigatorOverlay"));
}

// The stack is emptied before the routes finish, so a callback that closes another of them no
// longer finds it there and changes nothing.
QvNavigator::~QvNavigator()
{
    // Anyone still waiting learns that nothing came back.
    for (QvRoute* route : std::exchange(_routes, {}))
        route->finish(std::nullopt);
}

// Accepts a navigator, a route or an item. Items are followed through their visual parents, so
// inside nested navigators the innermost one answers.
QvNavigator* QvNavigator::of(QObject* context)
{
    if (auto* navigator = qobject_cast<QvNavigator*>(context))
        return navigator;
    if (auto* route = qobject_cast<QvRoute*>(context))
        return route->navigator();
    for (QQuickItem* item = qobject_cast<QQuickItem*>(context); item; item = item->parentItem())
        if (auto* navigator = qobject_cast<QvNavigator*>(item))
            return navigator;
    return nullptr;
}

void QvNavigator::setInitialPage(QQmlComponent* page)
{
    if (page == _initialPage)
        return;
    _initialPage = page;
    emit initialPageChanged();
    // Before completion the page is only stored and componentComplete() pushes it. Once a route is
    // open, a new initial page is stored without touching the stack.
    if (isComponentComplete() && _routes.empty() && page)
        pushPage(page);
}

void QvNavigator::setClock(qv::Clock& clock)
{
    _clock = &clock;
    // The timer came from the former clock; the next notice makes one from the new clock.
    _noticeTimer.reset();
}

void QvNavigator::componentComplete()
{
    QQuickItem::componentComplete();
    layoutLayers();
    if (_initialPage && _routes.empty())
        pushPage(_initialPage);
}

// Does nothing while the navigator is incomplete or has no engine, and leaves `_decor` null when
// loading fails, so a later notice or tooltip tries again.
void QvNavigator::ensureDecor()
{
    if (_decor || !isComponentComplete())
        return;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return;
    QQmlComponent decor(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Foundation/QvOverlayDecor.qml")));
    QObject* object = decor.createWithInitialProperties({{QStringLiteral("navigator"), QVariant::fromValue(this)}},
                                                        qmlContext(this));
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        item->setParent(this);
        item->setParentItem(_overlay);
        // Route hosts in the same layer get their stack index as z, so 1000 keeps notices and
        // tooltips over them.
        item->setZ(1000);
        item->setSize(size());
        _decor = item;
    } else {
        warnErrors(decor, "overlay decor:");
        delete object;
    }
}

void QvNavigator::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutLayers();
}

void QvNavigator::layoutLayers()
{
    // Plain items do not follow their parent's size, so the layers are sized by hand on completion
    // and on each geometry change.
    for (QQuickItem* layer : {_pages, _overlay}) {
        layer->setPosition({0, 0});
        layer->setSize(size());
    }
    if (_decor)
        _decor->setSize(size());
}

void QvNavigator::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        QvRoute* top = currentRoute();
        // Pages leave Escape to the default handling. Content that declares no `closable` yields
        // an invalid QVariant, which is not equal to false, and is therefore dismissed.
        if (top && top->kind() != QvRoute::Page) {
            // A dialog that must not be left now (its `closable` false: a save in flight) stays.
            if (!top->content() || top->content()->property("closable") != QVariant(false))
                top->dismiss();
            // Accepted even when the route stays open, so that the key does not travel on to an
            // outer item.
            event->accept();
            return;
        }
    }
    QQuickItem::keyPressEvent(event);
}

QQmlComponent* QvNavigator::hostComponent(QvRoute::Kind kind)
{
    auto it = _hosts.find(kind);
    if (it != _hosts.end())
        return it->second;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    auto* component = new QQmlComponent(engine, QUrl(QString::fromLatin1(hostUrl(kind))), this);
    if (component->isError())
        warnErrors(*component, "route host:");
    // A component that failed to load is cached too: its errors are logged once, and build()
    // returns null for that kind because the component is not ready.
    _hosts[kind] = component;
    return component;
}

// Makes a route with its content and host but does not put it on the stack. On failure whatever
// was already made is deleted and null is returned, so callers have nothing to clean up.
QvRoute* QvNavigator::build(QvRoute::Kind kind, QQmlComponent* component, const QVariantMap& properties,
                            QvRoute::Options options)
{
    QQmlComponent* hostType = hostComponent(kind);
    if (!component || !hostType || !hostType->isReady())
        return nullptr;
    if (component->isError()) {
        warnErrors(*component, "route content:");
        return nullptr;
    }
    auto* route = new QvRoute(this, kind, std::move(options));
    // The content is created in the context its component was declared in, so that ids and
    // properties visible there resolve; the navigator's own context is the fallback.
    QQmlContext* context = component->creationContext() ? component->creationContext() : qmlContext(this);
    QObject* contentObject = component->createWithInitialProperties(properties, context);
    auto* content = qobject_cast<QQuickItem*>(contentObject);
    if (!content) {
        warnErrors(*component, "route content:");
        delete contentObject;
        delete route;
        return nullptr;
    }
    // Set before the host is created, because the host receives the route as an initial property
    // and its bindings may read the content straight away.
    route->_content = content;
    QObject* hostObject = hostType->createWithInitialProperties({{QStringLiteral("route"), QVariant::fromValue(route)}},
                                                                qmlContext(this));
    auto* host = qobject_cast<QQuickItem*>(hostObject);
    if (!host) {
        warnErrors(*hostType, "route host:");
        delete hostObject;
        delete content;
        delete route;
        return nullptr;
    }
    // Both items now belong to C++, and the parent chain below runs from route to host to content:
    // deleting the route deletes all three. The visual parents are set separately.
    QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
    host->setParent(route);
    host->setParentItem(kind == QvRoute::Page ? _pages : _overlay);
    content->setParent(host);
    // A host may name the item that is to hold the content in its `slot` property; without one the
    // content sits directly in the host.
    auto* slot = host->property("slot").value<QQuickItem*>();
    content->setParentItem(slot ? slot : host);
    route->_host = host;
    // Checked first because setProperty() with an undeclared name would add a dynamic property,
    // which QML bindings do not see.
    if (content->metaObject()->indexOfProperty("route") >= 0)
        content->setProperty("route", QVariant::fromValue(route));
    return route;
}

QvRoute* QvNavigator::open(QvRoute::Kind kind, QQmlComponent* component, const QVariantMap& properties,
                           QvRoute::Options options)
{
    QvRoute* route = build(kind, component, properties, std::move(options));
    if (!route)
        return nullptr;
    // Read before the push, while the route about to be covered is still the top one.
    QvRoute* previous = currentRoute();
    _routes.push_back(route);
    route->_host->setFocus(true);
    // What opens covers the tooltip's item (a dialog its button opened, say): the tooltip goes.
    hideToolTip();
    updateCurrent();
    emit stackChanged();
    for (QvNavigatorObserver* observer : _observers)
        observer->didPush(route, previous);
    emit pushed(route, previous);
    // Started last, when stack, focus and flags are settled and observers have been told. With a
    // forwardMs of 0 the route is at full progress before open() returns.
    route->animate(1.0, route->forwardMs(), nullptr);
    return route;
}

QvRoute* QvNavigator::pushPage(QQmlComponent* component, const QVariantMap& properties)
{
    return open(QvRoute::Page, component, properties, {});
}

bool QvNavigator::pop(const QVariant& value)
{
    QvRoute* top = currentRoute();
    // A page that is alone on the stack stays, so popping cannot leave the navigator blank. With a
    // page and a dialog the first pop closes the dialog and the second returns false.
    if (!top || (_routes.size() == 1 && top->kind() == QvRoute::Page))
        return false;
    takeOut(top, value, true);
    return true;
}

// Takes a route out from any depth without a value, reported to observers as a removal rather than
// a pop.
void QvNavigator::removeRoute(QvRoute* route)
{
    if (route && route->_navigator == this && !route->_closing)
        takeOut(route, std::nullopt, false);
}

// Swaps a page in place, without animation: the new one takes the old one's position in the stack,
// and routes above it stay open. Whoever waits on the old route gets no value.
QvRoute* QvNavigator::replacePage(QvRoute* oldRoute, QQmlComponent* component, const QVariantMap& properties)
{
    auto it = std::find(_routes.begin(), _routes.end(), oldRoute);
    if (it == _routes.end())
        return nullptr;
    QvRoute* route = build(QvRoute::Page, component, properties, {});
    if (!route)
        return nullptr;
    it = std::find(_routes.begin(), _routes.end(), oldRoute);
    *it = route;
    route->setProgress(1.0);
    route->_host->setZ(oldRoute->_host ? oldRoute->_host->z() : 0);
    // Set before finish(), so that a callback calling close() on the old route has no effect.
    oldRoute->_closing = true;
    emit oldRoute->closingChanged();
    oldRoute->finish(std::nullopt);
    updateCurrent();
    emit stackChanged();
    for (QvNavigatorObserver* observer : _observers)
        observer->didReplace(route, oldRoute);
    emit replaced(route, oldRoute);
    if (oldRoute->_host)
        oldRoute->_host->setVisible(false);
    // Deletion waits for the event loop, so the signal after it is still sent from a live object,
    // and a handler inside the old page that asked for the replacement can return.
    oldRoute->deleteLater();
    emit oldRoute->disposed();
    return route;
}

// The common way out for close, dismiss, pop and removeRoute; `popped` only selects which
// notification is sent. A route that is not on the stack is ignored.
void QvNavigator::takeOut(QvRoute* route, std::optional<QVariant> value, bool popped)
{
    auto it = std::find(_routes.begin(), _routes.end(), route);
    if (it == _routes.end())
        return;
    // The neighbour below, not the former top: taking B out of A, B, C gives A as `previous`,
    // while C stays current.
    QvRoute* previous = it == _routes.begin() ? nullptr : *(it - 1);
    // Erased before the result is delivered, so callbacks that open or close routes work on a
    // stack without this one.
    _routes.erase(it);
    route->_closing = true;
    emit route->closingChanged();
    // The host can remain visible during the exit animation but must not take any more input.
    if (route->_host)
        route->_host->setEnabled(false);
    route->finish(std::move(value));
    updateCurrent();
    // Looked up after finish(), so if a callback opened another route, that one gets the focus.
    if (QvRoute* top = currentRoute(); top && top->_host)
        top->_host->setFocus(true);
    emit stackChanged();
    for (QvNavigatorObserver* observer : _observers) {
        if (popped)
            observer->didPop(route, previous);
        else
            observer->didRemove(route, previous);
    }
    if (popped)
        emit this->popped(route, previous);
    else
        emit removed(route, previous);
    QPointer<QvRoute> guard(route);
    // The host is hidden and the route queued for deletion when the exit ends. With a reverseMs of
    // 0 this happens before takeOut() returns, and deleteLater() keeps the route valid for callers
    // still using it.
    route->animate(0.0, route->reverseMs(), [guard] {
        if (!guard)
            return;
        if (guard->_host)
            guard->_host->setVisible(false);
        emit guard->disposed();
        guard->deleteLater();
    });
}

// For page A, page B and a dialog, A is hidden, B and the dialog are visible, only the dialog is
// current, and the hosts get z 0, 1 and 2.
void QvNavigator::updateCurrent()
{
    // Pages under the top page are hidden; anything over a page (dialogs, sheets, menus) keeps it visible.
    int topPage = -1;
    for (int i = int(_routes.size()) - 1; i >= 0; --i)
        if (_routes[i]->kind() == QvRoute::Page) {
            topPage = i;
            break;
        }
    for (int i = 0; i < int(_routes.size()); ++i) {
        QvRoute* r = _routes[i];
        r->setCurrent(i == int(_routes.size()) - 1);
        if (r->kind() == QvRoute::Page && r->_host)
            r->_host->setVisible(i == topPage);
        if (r->_host)
            r->_host->setZ(i);
    }
}

void QvNavigator::addObserver(QvNavigatorObserver* observer)
{
    // Null and duplicates are ignored, so an observer added twice is still told once per change.
    if (observer && std::find(_observers.begin(), _observers.end(), observer) == _observers.end())
        _observers.push_back(observer);
}

void QvNavigator::removeObserver(QvNavigatorObserver* observer)
{
    _observers.erase(std::remove(_observers.begin(), _observers.end(), observer), _observers.end());
}

// There is one notice at a time: a new text replaces the one showing and starts the timer with its
// own duration.
void QvNavigator::showNotice(const QString& text, int ms)
{
    ensureDecor();
    _notice = text;
    emit noticeChanged();
    if (!_noticeTimer) {
        _noticeTimer = _clock->createTimer();
        connect(_noticeTimer.get(), &qv::Timer::timeout, this, &QvNavigator::hideNotice);
    }
    _noticeTimer->start(ms, true);
}

void QvNavigator::hideNotice()
{
    // Stopped even when the text is already empty, so that no pending timeout is left to clear a
    // later notice.
    if (_noticeTimer)
        _noticeTimer->stop();
    if (_notice.isEmpty())
        return;
    _notice.clear();
    emit noticeChanged();
}

void QvNavigator::showToolTip(QQuickItem* target, const QString& text)
{
    if (!target || text.isEmpty()) {
        hideToolTip();
        return;
    }
    // A menu, dialog or sheet open above covers every item outside it: their hover delay may still run out
    // once it is open (a menu opened by a click before the delay), and no tooltip is drawn over it for them.
    if (const QvRoute* top = currentRoute();
        top && top->kind() != QvRoute::Page && top->host() && !top->host()->isAncestorOf(target))
        return;
    // Connections are renewed only for a new owner; repeated calls for the same item, to change
    // its text for instance, do not pile them up.
    if (_toolTipOwner != target) {
        QObject::disconnect(_toolTipOwnerGone);
        QObject::disconnect(_toolTipOwnerHidden);
        // A button that disappears under the pointer (its panel closed, hidden or destroyed) gets no hover
        // exit: its tooltip goes with it.
        _toolTipOwnerGone = connect(target, &QObject::destroyed, this, [this] { hideToolTip(); });
        // Passes the target along, so that it can take down only its own tooltip.
        _toolTipOwnerHidden = connect(target, &QQuickItem::visibleChanged, this, [this, target] {
            if (!target->isVisible())
                hideToolTip(target);
        });
    }
    ensureDecor();
    _toolTipOwner = target;
    _toolTipText = text;
    // Measured once, in the overlay's coordinates, which accounts for any scaling between the two
    // items. A target that moves afterwards needs another call.
    _toolTipTarget = target->mapRectToItem(_overlay, QRectF(0, 0, target->width(), target->height()));
    emit toolTipChanged();
}

// Null hides whatever tooltip is showing; an item hides only its own. A late hover exit from one
// button thus leaves the tooltip that its neighbour has just put up.
void QvNavigator::hideToolTip(QQuickItem* target)
{
    if (target && target != _toolTipOwner)
        return;
    QObject::disconnect(_toolTipOwnerGone);
    QObject::disconnect(_toolTipOwnerHidden);
    if (_toolTipText.isEmpty())
        return;
    _toolTipOwner = nullptr;
    _toolTipText.clear();
    emit toolTipChanged();
}

// ---------------------------------------------------------------------------------------------------------

QvRoute* qvShowDialog(QObject* context, QQmlComponent* content, const QvDialogOptions& options,
                      const QVariantMap& properties)
{
    QvNavigator* navigator = QvNavigator::of(context);
    if (!navigator)
        return nullptr;
    // The timings come from the motion style at the context item, while colour and dismissal come
    // from the caller.
    const QvDialogStyle style = qvMotionDialogStyle(context);
    QvRoute::Options routeOptions;
    routeOptions.barrierColor = options.barrierColor;
    routeOptions.barrierDismissible = options.barrierDismissible;
    routeOptions.forwardMs = style.forwardMs;
    routeOptions.reverseMs = style.reverseMs;
    return navigator->open(QvRoute::Dialog, content, properties, routeOptions);
}

QvRoute* qvShowBottomSheet(QObject* context, QQmlComponent* content, const QVariantMap& properties)
{
    QvNavigator* navigator = QvNavigator::of(context);
    if (!navigator)
        return nullptr;
    // With motion off both durations are 0, which makes animate() jump straight to the end.
    const bool motion = AppMotionScope::enabledOf(context);
    QvRoute::Options options;
    options.forwardMs = motion ? 250 : 0;
    options.reverseMs = motion ? 200 : 0;
    return navigator->open(QvRoute::BottomSheet, content, properties, options);
}

QvRoute* qvShowMenu(QObject* context, QQmlComponent* content, const QvRelativeRect& position,
                    const QVariantMap& properties)
{
    QvNavigator* navigator = QvNavigator::of(context);
    if (!navigator)
        return nullptr;
    const QvDialogStyle style = qvMotionDialogStyle(context);
    QvRoute::Options options;
    // A transparent barrier leaves what lies behind the menu undimmed.
    options.barrierColor = QColor(Qt::transparent);
    options.forwardMs = style.forwardMs;
    options.reverseMs = style.reverseMs;
    options.position = position;
    return navigator->open(QvRoute::Menu, content, properties, options);
}

QvRelativeRect qvOverlayMenuPosition(QObject* context, const QPointF& windowPoint)
{
    QvNavigator* navigator = QvNavigator::of(context);
    if (!navigator)
        return {};
    QQuickItem* overlay = navigator->overlay();
    // The result holds the point's distances from the left, top, right and bottom edges of the
    // overlay, in its own units. In an overlay of 800 by 600 a local point (300, 200) gives 300,
    // 200, 500 and 400.
    const QPointF local = overlay->mapFromScene(windowPoint);
    return {local.x(), local.y(), overlay->width() - local.x(), overlay->height() - local.y()};
}
