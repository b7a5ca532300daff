#pragma once
// What the activity cards and their settings panels share: the route that holds a view (a card behind
// another dialog is hidden), the application's lifecycle, the clock and the opener of outside links of the
// profile views.
#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

class QvRoute;
class QvNavigator;

namespace qv::profile {

class ApplicationLifecycle;

// The route whose host or content holds `item`; none outside every route.
QvRoute* routeContaining(QQuickItem* item);
ApplicationLifecycle& profileLifecycle();
Clock& profileClock();
// Opens an http(s) address outside the application; false when nothing opened it.
bool openProfileLink(const QUrl& address);

// Follows the route holding an item: looked up again whenever the item or the stack moves; `changed` runs
// when the route or its being the topmost one changes.
class RouteWatch : public QObject
{
    Q_OBJECT
public:
    explicit RouteWatch(std::function<void()> changed, QObject* parent = nullptr);
    void setItem(QQuickItem* item);
    QQuickItem* item() const { return _item; }
    // Topmost, or outside every route.
    bool topmost();

private:
    void lookUp();

    std::function<void()> _changed;
    QPointer<QQuickItem> _item;
    QPointer<QvRoute> _route;
    QPointer<QvNavigator> _navigator;
    QMetaObject::Connection _routeConnection;
    QMetaObject::Connection _stackConnection;
    QMetaObject::Connection _windowConnection;
};

} // namespace qv::profile
