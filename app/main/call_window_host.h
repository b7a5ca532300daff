#pragma once
// The call window's host over the multi-window framework: each operation waits until the engine has finished
// the frame in progress, and the window's options are fixed here.
#include "core/clock.h"
#include "paneweave/window_options.h"
#include "services/calls/call_window.h"

class PaneweaveCallWindowHost final : public CallWindowHost
{
public:
    explicit PaneweaveCallWindowHost(qv::Clock& clock = qv::Clock::system()) : _clock(&clock) {}
    // 480 × 420 (at least 360 × 340), opaque #0B0D12, "Quorvane · Appel", always on top, top right.
    static qv::paneweave::WindowOptions windowOptions();

    QCoro::Task<qint64> open(CallWindowPageBuilder builder) override;
    QCoro::Task<bool> close(qint64 windowId) override;
    void focus(qint64 windowId) override;
    bool exists(qint64 windowId) const override;

private:
    // Yields to the event loop once, then again until no frame is being built, laid out or drawn.
    static QCoro::Task<void> _afterFrame(qv::Clock* clock);
    static QCoro::Task<void> _focus(qv::Clock* clock, qint64 windowId);
    static bool _exists(qint64 windowId);

    qv::Clock* _clock;
};
