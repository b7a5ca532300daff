#pragma once
// What the operating system asks of animations through its accessibility settings. Qt-free: the Windows
// reader is built and tested with the other Windows units.
#include <functional>
#include <utility>

struct SystemMotionFlags {
    // Animations are switched off for every application.
    bool disableAnimations = false;
    // An assistive technology (a screen reader) drives the interface.
    bool accessibleNavigation = false;

    // Either one reduces motion, whatever the member chose.
    bool reducesMotion() const { return disableAnimations || accessibleNavigation; }
    bool operator==(const SystemMotionFlags&) const = default;
};

class SystemAnimationSetting {
public:
    virtual ~SystemAnimationSetting() = default;
    // Read each time motion is decided; cheap on every platform.
    virtual SystemMotionFlags flags() const = 0;
    // `changed` runs on the UI thread whenever the system may have changed a flag (the reader compares);
    // it replaces the one given before, and an empty one stops the calls.
    virtual void watch(std::function<void()> changed) = 0;

    // The platform's settings (Windows: client-area animations off, a screen reader running; Linux: the
    // desktop's reduce-animations switch read through the settings portal, an assistive technology connected).
    static SystemAnimationSetting& platform();
};

// Set by hand (tests, tools); each change is reported like a system change.
class FixedAnimationSetting final : public SystemAnimationSetting {
public:
    explicit FixedAnimationSetting(bool reduce = false) { _flags.disableAnimations = reduce; }
    SystemMotionFlags flags() const override { return _flags; }
    void watch(std::function<void()> changed) override { _changed = std::move(changed); }
    void setReduceAnimations(bool reduce)
    {
        _flags.disableAnimations = reduce;
        notify();
    }
    void setAccessibleNavigation(bool active)
    {
        _flags.accessibleNavigation = active;
        notify();
    }

private:
    void notify()
    {
        if (_changed)
            _changed();
    }
    SystemMotionFlags _flags;
    std::function<void()> _changed;
};
