#pragma once
// What the activity cards and their settings panels share: the route that holds a view (a card behind
// another dialog is hidden), the application's lifecycle, the clock and the opener of outside links of the
// profile views.
#include "core/clock.h"
#include "core/json.h"
#include "models/activity_instant.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class AppController;
class QvRoute;
class QvNavigator;

namespace qv::profile {

class ApplicationLifecycle;

// The route whose host or content holds `item`; none outside every route.
QvRoute* routeContaining(QQuickItem* item);
ApplicationLifecycle& profileLifecycle();
Clock& profileClock();
// Opens an http(s) address outside the application; false when nothing opened it (an error included).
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

// The state of a card showing a server observation (a track, a stream): it reads the raw value itself, shows
// it until the observation's expiry and rebuilds every second while it ticks.
class ActivityCardState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The raw value of the profile; the card reads it itself.
    Q_PROPERTY(QVariant activity READ activity WRITE setActivity NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool ticking READ ticking NOTIFY changed)

public:
    ~ActivityCardState() override;

    QVariant activity() const { return _raw; }
    void setActivity(const QVariant& value);
    virtual bool shown() const = 0;
    bool ticking() const { return _tick != nullptr; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void notice(const QString& text, int ms);

protected:
    explicit ActivityCardState(QObject* parent) : QObject(parent) {}

    // Reads the value again (and starts the timers it calls for).
    virtual void sync() = 0;
    // The observation ran out: the card drops it.
    virtual void forget() = 0;
    // One second passed; by default the card is rebuilt while mounted.
    virtual void tick();
    // Right before the first read, once the card is in its scene.
    virtual void mounting() {}

    void stop();
    // The one-shot timer at `expiry` (it drops the observation), and with `ticks` the one-second timer.
    void watch(ActivityInstant expiry, bool ticks);
    const Json& value() const { return _value; }
    bool mounted() const { return _mounted; }
    ActivityInstant now() const;

private:
    QVariant _raw;
    Json _value;
    bool _mounted = false;
    std::unique_ptr<Timer> _tick;
    std::unique_ptr<Timer> _expiry;
};

// The state of a settings panel that works for the signed-in member through `AppController`: it hears of every
// change of the controller, and a request id drops the results of replaced requests and of a disposed panel.
class AccountPanelState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)

public:
    ~AccountPanelState() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

protected:
    explicit AccountPanelState(QObject* parent) : QObject(parent) {}

    // Mounted, before the controller is listened to.
    virtual void mounting() {}
    // After the controller is listened to.
    virtual void mounted() {}
    // Every change of the controller.
    virtual void controllerChanged() = 0;

    std::optional<qint64> signedIn() const;
    bool isMounted() const { return _mounted; }

    QPointer<AppController> _controller;
    int _requestId = 0;

private:
    bool _mounted = false;
    QMetaObject::Connection _controllerConnection;
};

} // namespace qv::profile
