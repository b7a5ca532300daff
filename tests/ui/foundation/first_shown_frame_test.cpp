// The gate that holds work back until the first frame on screen: a Qt Quick window drawn offscreen, a fake
// clock for a program that shows no window.
#include "core/fake_clock.h"
#include "ui/foundation/first_shown_frame.h"
#include "quorvane_engine/first_content_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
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

    // Shown before its view is set in, it draws its clear colour only: not the first frame that counts.
    int swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { ++swapped; });
    window.show();
    ASSERT_TRUE(waitForFrame([&swapped] { return swapped > 0; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(gate.passed());
    // The start-up page, which the page a member acts on replaces within moments, does not count either.
    window.setProperty(qv::startPageShownProperty, true);
    QQuickItem startPage;
    startPage.setSize(QSizeF(50, 50));
    startPage.setParentItem(window.contentItem());
    const int beforeStartPage = swapped;
    ASSERT_TRUE(waitForFrame([&] { return swapped > beforeStartPage; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(gate.passed());
    startPage.setParentItem(nullptr);
    window.setProperty(qv::startPageShownProperty, false);
    QQuickItem view;
    view.setSize(QSizeF(50, 50));
    view.setParentItem(window.contentItem());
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
        QQuickItem view;
        view.setParentItem(window.contentItem());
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
