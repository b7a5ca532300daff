/*
 * Holds the chosen scale, loads it once from a JSON file and queues a write for each accepted
 * change. The value and the signal come before the write, and a failed write reaches the caller
 * through the returned task without undoing the value. A scale set before the load finishes
 * outranks the file. The effective scale is computed on request from a chosen scale and a width,
 * and is not stored.
 */
#include "services/preferences/interface_scale_service.h"

#include "core/stale_guard.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

using namespace qv::prefs;

namespace {

PreferenceFileRules scaleRules()
{
    PreferenceFileRules rules;
    rules.fileName = QStringLiteral("interface-scale.json");
    rules.sizeCap = 1024;
    rules.lookupTimeoutMs = 8000;
    return rules;
}

} // namespace

bool isAllowedInterfaceScale(double scale)
{
    // The comparison is exact, so a value merely close to a step, such as 1.2501, is refused.
    return scale == 0.9 || scale == 1.0 || scale == 1.1 || scale == 1.25;
}

double qvEffectiveInterfaceScale(double chosenScale, double availableWidth)
{
    const double base = isAllowedInterfaceScale(chosenScale) ? chosenScale : 1.0;
    // At 374 px the bound is about 1.1, so a chosen 1.25 is drawn at 1.1. The floor of 1.0 also
    // keeps the upper limit above 0.9, which std::clamp requires.
    const double upper = std::clamp(availableWidth / 340.0, 1.0, 1.25);
    return std::clamp(base, 0.9, upper);
}

InterfaceScaleService::InterfaceScaleService(AppSupportFolder& folder, qv::Clock& clock, QObject* parent)
    : QObject(parent), _file(scaleRules(), folder, clock)
{
}

InterfaceScaleService& InterfaceScaleService::instance()
{
    static auto* service = new InterfaceScaleService(AppSupportFolder::standard(), qv::Clock::system());
    return *service;
}

QCoro::Task<void> InterfaceScaleService::initialize()
{
    if (!_loading)
        _loading.emplace(load());
    const qv::SharedFuture<void> loading = *_loading;
    co_await loading;
}

QCoro::Task<void> InterfaceScaleService::load()
{
    const qv::StaleGuard alive(this);
    const std::optional<qv::Json> document = co_await _file.readDocument();
    if (!alive.stillCurrent() || _changed || !document)
        co_return;
    if (!isVersionOne(*document))
        co_return;
    const auto scale = document->find("scale");
    // The type is tested before the conversion, and a number outside the four steps leaves the
    // default.
    if (scale == document->end() || !scale->is_number() || !isAllowedInterfaceScale(scale->get<double>()))
        co_return;
    _scale = scale->get<double>();
    emit changed();
}

QCoro::Task<void> InterfaceScaleService::setScale(double scale)
{
    // This is a plain function, not a coroutine, so the exception leaves the call itself and not
    // the task.
    if (!isAllowedInterfaceScale(scale))
        throw std::invalid_argument("scale");
    // Tells a load still under way to discard the file's value.
    _changed = true;
    _scale = scale;
    emit changed();
    return queueWrite(scale);
}

QCoro::Task<void> InterfaceScaleService::queueWrite(double scale)
{
    qv::Json document = qv::Json::object();
    document["version"] = 1;
    document["scale"] = scale;
    const qv::StaleGuard alive(this);
    return _writes.run([alive, this, document]() -> QCoro::Task<void> {
        if (!alive.stillCurrent())
            co_return;
        // Reading must be over before this write replaces the file.
        co_await initialize();
        if (!alive.stillCurrent())
            co_return;
        QCoro::Task<void> write = _file.write(document);
        co_await std::move(write);
    });
}
