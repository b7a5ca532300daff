#include "ui/foundation/app_motion_scope.h"

#include "core/stale_guard.h"

#include <QGuiApplication>
#include <QQmlEngine>

AppMotionScope::AppMotionScope(AppMotionService& service, SystemAnimationSetting& system, QObject* parent)
    : QObject(parent), _system(&system)
{
    setSources(service, system);
    // Not every system reports its changes: read again whenever the member comes back to the application.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

AppMotionScope& AppMotionScope::instance()
{
    static auto* scope = new AppMotionScope(AppMotionService::instance(), SystemAnimationSetting::platform());
    return *scope;
}

AppMotionScope* AppMotionScope::create(QQmlEngine*, QJSEngine*)
{
    AppMotionScope* scope = &instance();
    QJSEngine::setObjectOwnership(scope, QJSEngine::CppOwnership);
    return scope;
}

void AppMotionScope::setSources(AppMotionService& service, SystemAnimationSetting& system)
{
    disconnect(_connection);
    _service = &service;
    _system = &system;
    _connection = connect(&service, &AppMotionService::changed, this, &AppMotionScope::refresh);
    // Calls from the system's own notification; the earlier source, possibly gone, is left alone.
    const qv::StaleGuard alive(this);
    system.watch([alive, this] {
        if (alive.stillCurrent())
            refresh();
    });
    refresh();
}

bool AppMotionScope::enabled() const
{
    if (_system && _system->flags().reducesMotion())
        return false;
    if (!_service)
        return true;
    const AppMotionPreference preference = _service->preference();
    return preference != AppMotionPreference::reduced && preference != AppMotionPreference::off;
}

void AppMotionScope::refresh()
{
    const bool now = enabled();
    if (now == _lastEnabled)
        return;
    _lastEnabled = now;
    emit changed();
}

bool AppMotionScope::enabledOf(QObject*)
{
    // One scope serves every window: the preference and the system setting are process-wide.
    return instance().enabled();
}

QvDialogStyle qvMotionDialogStyle(QObject* context)
{
    if (!AppMotionScope::enabledOf(context))
        return {};
    return {180, 120};
}
