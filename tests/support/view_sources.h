#pragma once
// The process-wide view singletons (motion, streamer mode, interface scale) read the services a view test
// hands them, and the motion scope keeps a plain reference to its system source. A fixture that hands them
// its own holds a RestoreViewSources member declared after those services: when the test ends it points the
// singletons back at the process-wide services, as in a fresh process, so that no later test of the same
// executable reads a source that went with this fixture.
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/system_animation_setting.h"

namespace qv::test {

class RestoreViewSources {
public:
    RestoreViewSources() = default;
    RestoreViewSources(const RestoreViewSources&) = delete;
    RestoreViewSources& operator=(const RestoreViewSources&) = delete;
    ~RestoreViewSources()
    {
        AppMotionScope::instance().setSources(AppMotionService::instance(), SystemAnimationSetting::platform());
        QvStreamerMode::instance().setService(StreamerModeService::instance());
        QvInterfaceScale::instance().setService(InterfaceScaleService::instance());
    }
};

} // namespace qv::test
