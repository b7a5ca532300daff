#pragma once
// The shell's tests stage the update service's state on their own fake clock.
#include "core/fake_clock.h"
#include "services/update/staged_update_service.h"

namespace qv::test {

inline NativeUpdateEnvironment fakeUpdateEnvironment(qv::Clock& clock)
{
    NativeUpdateEnvironment environment;
    environment.clock = &clock;
    return environment;
}

} // namespace qv::test
