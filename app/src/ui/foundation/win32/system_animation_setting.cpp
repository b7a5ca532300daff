#include "ui/foundation/system_animation_setting.h"

#include <windows.h>

namespace {

class WindowsAnimationSetting final : public SystemAnimationSetting {
public:
    bool reduceAnimations() const override
    {
        BOOL animations = TRUE;
        if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
            return false;
        return animations == FALSE;
    }
};

} // namespace

SystemAnimationSetting& SystemAnimationSetting::platform()
{
    static WindowsAnimationSetting setting;
    return setting;
}
