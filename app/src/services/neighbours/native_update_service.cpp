/*
 * Decides when the supplied checker runs: once at start-up, then on a repeating timer and whenever
 * the application is activated. The paths share the time of the last check, which spaces out
 * automatic ones. acknowledgeAppliedUpdate must come before the start-up check to suppress it.
 */
#include "services/neighbours/native_update_service.h"

namespace {
NativeUpdateService* s_instance = nullptr;
}

NativeUpdateService::NativeUpdateService(qv::Clock& clock, Checker checker, QObject* parent)
    : QObject(parent), _clock(clock), _checker(std::move(checker))
{
}

NativeUpdateService& NativeUpdateService::instance()
{
    if (!s_instance)
        s_instance = new NativeUpdateService(qv::Clock::system());
    return *s_instance;
}

void NativeUpdateService::setInstance(NativeUpdateService* service)
{
    s_instance = service;
}

QCoro::Task<void> NativeUpdateService::acknowledgeAppliedUpdate(QStringList arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--quorvane-update-recovery") ||
            argument.startsWith(QLatin1String("--quorvane-update-ack=")))
            _acknowledgedOrRecovering = true;
    }
    co_return;
}

QCoro::Task<bool> NativeUpdateService::checkAndInstallAtStartup()
{
    bool installing = false;
    if (!_acknowledgedOrRecovering && _checker) {
        _lastCheckAt = _clock.monotonicMs();
        try {
            installing = co_await _checker(true);
        } catch (...) {
            // A failed check counts as no installation, so the local version still becomes ready.
            installing = false;
        }
    }
    if (!installing) {
        _localVersionReady = true;
        emit changed();
    }
    co_return installing;
}

void NativeUpdateService::startAutomaticChecks()
{
    if (_timer)
        return;
    _timer = _clock.createTimer();
    connect(_timer.get(), &qv::Timer::timeout, this, [this] { (void)automaticCheck(); });
    _timer->start(automaticCheckMs, false);
}

void NativeUpdateService::appActivated()
{
    // Activations before startAutomaticChecks are ignored; the timer's existence marks the start.
    if (_timer)
        (void)automaticCheck();
}

QCoro::Task<void> NativeUpdateService::automaticCheck()
{
    const qint64 now = _clock.monotonicMs();
    // After a check at 10000 ms, an activation at 50000 is skipped (40000 < 60000), while one at
    // 70000 goes ahead.
    if (_lastCheckAt && now - *_lastCheckAt < minimumCheckGapMs)
        co_return;
    _lastCheckAt = now;
    if (!_checker)
        co_return;
    try {
        co_await _checker(false);
    } catch (...) {
    }
}
