#include "ui/foundation/system_animation_setting.h"

#include <QAccessible>

namespace {

// The desktop has no single reduce-motion switch that applications are expected to follow; an assistive
// technology that connects counts as accessible navigation.
class LinuxAnimationSetting final : public SystemAnimationSetting, private QAccessible::ActivationObserver {
public:
    SystemMotionFlags flags() const override { return {false, QAccessible::isActive()}; }
    void watch(std::function<void()> changed) override
    {
        _changed = std::move(changed);
        if (_changed && !_observing) {
            QAccessible::installActivationObserver(this);
            _observing = true;
        }
    }

private:
    void accessibilityActiveChanged(bool) override
    {
        if (_changed)
            _changed();
    }

    std::function<void()> _changed;
    bool _observing = false;
};

} // namespace

SystemAnimationSetting& SystemAnimationSetting::platform()
{
    // Never destroyed: Qt's list of observers may be gone before static objects are.
    static auto* setting = new LinuxAnimationSetting;
    return *setting;
}
