#pragma once
// The update service as the shell's tests drive it: phases, manifest, error, running operation and restart
// set by the test; the resume check only counted.
#include "core/fake_clock.h"
#include "services/update/native_update_service.h"

namespace qv::test {

class FakeUpdateService final : public NativeUpdateService {
public:
    explicit FakeUpdateService(qv::Clock& clock) : NativeUpdateService(environment(clock)) {}

    int resumeChecks = 0;
    QCoro::Task<void> checkAfterResume() override
    {
        ++resumeChecks;
        co_return;
    }

    void set(NativeUpdatePhase phase, QString title = {}, QString message = {}, std::optional<double> progress = {})
    {
        _set(phase, std::move(title), std::move(message), progress);
    }
    void setAvailable(const QString& version)
    {
        UpdateManifest manifest;
        manifest.version = version;
        _setManifestForTest(manifest);
    }
    void clearAvailable() { _setManifestForTest(std::nullopt); }
    void setError(std::optional<QString> error) { _setLastErrorForTest(std::move(error)); }
    void setRunning(bool running) { _setRunningForTest(running); }
    void setRestartPending(bool pending) { _setRestartPendingForTest(pending); }

private:
    static NativeUpdateEnvironment environment(qv::Clock& clock)
    {
        NativeUpdateEnvironment environment;
        environment.clock = &clock;
        return environment;
    }
};

} // namespace qv::test
