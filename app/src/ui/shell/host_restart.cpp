/*
 * Wraps the host's restart method call in an awaitable task that ends in one of two outcomes.
 */
#include "ui/shell/host_restart.h"

#include "core/shared_future.h"

#include <quorvane_engine/method_channel.h>
#include <quorvane_engine/method_result.h>

namespace qv::shell {

namespace {

QCoro::Task<HostRestartOutcome> restartThrough(quorvane::engine::BinaryMessenger* messenger)
{
    using namespace quorvane::engine;
    // Without a messenger no call is made, and the caller gets unavailable at once.
    if (!messenger) {
        co_return HostRestartOutcome::unavailable;
    }
    // Each callback holds a copy sharing one result, so success, error or a missing handler
    // completes the wait below. If the host never answers, the wait does not end.
    SharedFuture<HostRestartOutcome> outcome;
    auto result = std::make_unique<MethodResultFunctions>(
        [outcome](const EncodableValue&) mutable { outcome.setValue(HostRestartOutcome::restarted); },
        [outcome](const std::string&, const std::string&, const EncodableValue&) mutable {
            outcome.setValue(HostRestartOutcome::unavailable);
        },
        [outcome]() mutable { outcome.setValue(HostRestartOutcome::unavailable); });
    MethodChannel(messenger, "quorvane/windows_lifecycle").invokeMethod("restartApplication", EncodableValue(),
                                                                       std::move(result));
    const HostRestartOutcome answer = co_await outcome;
    co_return answer;
}

} // namespace

// Captures the raw pointer without owning it.
HostRestart hostRestartOver(quorvane::engine::BinaryMessenger* messenger)
{
    return [messenger] { return restartThrough(messenger); };
}

} // namespace qv::shell
