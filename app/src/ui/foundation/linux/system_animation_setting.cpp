#include "ui/foundation/system_animation_setting.h"

namespace {

// The desktop has no single reduce-motion switch that applications are expected to follow.
class LinuxAnimationSetting final : public SystemAnimationSetting {
public:
    bool reduceAnimations() const override { return false; }
};

} // namespace

SystemAnimationSetting& SystemAnimationSetting::platform()
{
    static LinuxAnimationSetting setting;
    return setting;
}
