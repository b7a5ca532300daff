// The gate that holds work back until the first frame on screen: a Qt Quick window drawn offscreen, a fake
// clock for a program that shows no window.
#include "core/fake_clock.h"
#include "ui/foundation/first_shown_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool waitForFrame(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

TEST(FirstShownFrame, WorkWaitsForTheFirstFrameOfAShownWindow)
{
    qv::FakeClock clock;
    QQuickWindow window;
    window.resize(200, 100);
    qv::FirstShownFrame gate(clock);
    int early = 0;
    gate.whenPassed(nullptr, [&early] { ++early; });
    auto gone = std::make_unique<QObject>();
    bool goneRan = false;
    gate.whenPassed(gone.get(), [&goneRan] { goneRan = true; });
    gone.reset();

    // A window that exists but is not shown has drawn nothing for the member.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(gate.passed());
    EXPECT_EQ(early, 0);

    window.show();
    ASSERT_TRUE(waitForFrame([&gate] { return gate.passed(); }));
    EXPECT_EQ(early, 1);
    EXPECT_FALSE(goneRan);

    // Asked afterwards: on a later turn of the event loop, once.
    int late = 0;
    gate.whenPassed(nullptr, [&late] { ++late; });
    EXPECT_EQ(late, 0);
    ASSERT_TRUE(waitForFrame([&late] { return late == 1; }));
    clock.advance(qv::FirstShownFrame::defaultLimitMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
}

TEST(FirstShownFrame, AWindowAlreadyOnScreenAndNoWindowAtAll)
{
    {
        // Made after the window was shown: its next frame counts.
        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(waitForFrame([&window] { return window.isExposed(); }));
        qv::FakeClock clock;
        qv::FirstShownFrame gate(clock);
        ASSERT_TRUE(waitForFrame([&gate] { return gate.passed(); }));
    }
    // A program started hidden: the work runs at the limit.
    qv::FakeClock clock;
    qv::FirstShownFrame gate(clock, 3000);
    int ran = 0;
    gate.whenPassed(nullptr, [&ran] { ++ran; });
    clock.advance(2999);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    clock.advance(1);
    EXPECT_TRUE(gate.passed());
    EXPECT_EQ(ran, 1);
}

} // namespace
