#pragma once
// Whether the operating system asks applications to reduce animations (an accessibility setting).

// Queried each time motion is decided; cheap on every platform.
class SystemAnimationSetting {
public:
    virtual ~SystemAnimationSetting() = default;
    virtual bool reduceAnimations() const = 0;

    // The platform's setting (Windows: client-area animations switched off; Linux: never).
    static SystemAnimationSetting& platform();
};

// A fixed answer (tests, tools).
class FixedAnimationSetting final : public SystemAnimationSetting {
public:
    explicit FixedAnimationSetting(bool reduce = false) : _reduce(reduce) {}
    bool reduceAnimations() const override { return _reduce; }
    void setReduceAnimations(bool reduce) { _reduce = reduce; }

private:
    bool _reduce;
};
