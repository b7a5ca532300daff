// The notice of slow sends, on a fake clock: visible after 2 seconds, told only when that changes.
#include "core/fake_clock.h"
#include "state/message_delivery_notice.h"

#include <gtest/gtest.h>

namespace {

// The type matters as well as the id: a public and a private room may share a number.
QvRoom noticeRoom(qint64 id, const char* type = "public")
{
    return QvRoom::fromJson(qv::Json{{"id", id}, {"name", "Salon"}}, QString::fromLatin1(type));
}

class DeliveryNotice : public ::testing::Test
{
protected:
    DeliveryNotice()
    {
        QObject::connect(&notice, &MessageDeliveryNotice::changed, [this] { ++told; });
    }
    qv::FakeClock clock;
    // Declared after the clock it refers to, so it is destroyed first.
    MessageDeliveryNotice notice{clock};
    int told = 0;
};

TEST_F(DeliveryNotice, OnlyASlowSendIsShown)
{
    // Ends 1 ms before the limit. The 5 seconds that follow prove that finishing also cancelled
    // the pending timer.
    const auto quick = notice.begin(noticeRoom(1));
    clock.advance(1999);
    notice.finish(quick);
    clock.advance(5000);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(notice.visibleFor(noticeRoom(1)));

    const auto slow = notice.begin(noticeRoom(1));
    clock.advance(2000);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(notice.visibleFor(noticeRoom(1)));
    EXPECT_FALSE(notice.visibleFor(noticeRoom(1, "private")));
    clock.advance(3000);
    notice.finish(slow);
    // Finishing the same send twice changes nothing: told is 2, one for showing and one for
    // hiding.
    notice.finish(slow);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(notice.visibleFor(noticeRoom(1)));
}

TEST_F(DeliveryNotice, TwoSendsToOneRoomShowUntilBothEnd)
{
    const auto first = notice.begin(noticeRoom(3));
    clock.advance(1000);
    const auto second = notice.begin(noticeRoom(3));
    // At 2000 ms the first send becomes slow, but the second is just 1000 ms old. Once the first
    // ends, the notice hides until the second reaches its own limit at 3000 ms.
    clock.advance(1000);
    notice.finish(first);
    EXPECT_FALSE(notice.visibleFor(noticeRoom(3)));
    clock.advance(1000);
    EXPECT_TRUE(notice.visibleFor(noticeRoom(3)));
    notice.finish(second);
    EXPECT_FALSE(notice.visibleFor(noticeRoom(3)));
}

TEST_F(DeliveryNotice, ResetAndDisposeForgetEverything)
{
    const auto old = notice.begin(noticeRoom(1));
    clock.advance(2000);
    notice.reset();
    EXPECT_EQ(clock.activeTimerCount(), 0);
    const auto current = notice.begin(noticeRoom(1));
    clock.advance(2000);
    told = 0;
    // A token from before the reset matches nothing, so it must not end the send that is now
    // shown.
    notice.finish(old);
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(notice.visibleFor(noticeRoom(1)));

    notice.dispose();
    EXPECT_FALSE(notice.visibleFor(noticeRoom(1)));
    const auto later = notice.begin(noticeRoom(1));
    // After dispose, begin still returns a fresh token that finish accepts, but starts no timer.
    EXPECT_NE(later, current);
    EXPECT_EQ(clock.activeTimerCount(), 0);
    clock.advance(5000);
    notice.finish(later);
    EXPECT_EQ(told, 0);
}

} // namespace
