// The call window's host over the multi-window framework, against the recording plug-in and the in-memory
// engine: the window's fixed options, its existence, focus and close, and the framework's error before it runs.
#include "call_window_host.h"
#include "harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace qv::paneweave;
using qv::test::Harness;

namespace {

// Where a finished task leaves its outcome: value on success, error on an exception. Both empty
// means it is still running.
template<class T>
struct Result {
    std::optional<T> value;
    std::string error;
};

// The result is shared and taken by value, so the coroutine keeps it alive even if the test has
// stopped waiting. Exceptions are stored as text because nobody awaits the task returned here, and
// they would otherwise be lost.
template<class T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::shared_ptr<Result<T>> result)
{
    try {
        result->value = co_await std::move(task);
    } catch (const std::exception& failure) {
        result->error = failure.what();
    }
}

template<class T>
std::shared_ptr<Result<T>> run(Harness& h, QCoro::Task<T> task)
{
    auto result = std::make_shared<Result<T>>();
    keep(std::move(task), result);
    // The engine advances only when pumped, so waiting means pumping, at most 60 times. A task
    // that never ends returns with both fields empty and fails the caller's checks instead of
    // hanging.
    for (int i = 0; i < 60 && !result->value && result->error.empty(); ++i)
        h.pump();
    return result;
}

CallWindowPageBuilder popout()
{
    return [] { return CallWindowPage{QUrl(QStringLiteral("qrc:/popout.qml")), {{QStringLiteral("home"), 7}}}; };
}

} // namespace

TEST(CallWindowHost, OpensTheSmallAlwaysOnTopWindowTopRightAndClosesIt)
{
    Harness h;
    h.start();
    h.pump(16);
    h.clearCalls();
    PaneweaveCallWindowHost host(h.clock);
    const auto opened = run(h, host.open(popout()));
    ASSERT_EQ(opened->error, "");
    ASSERT_TRUE(opened->value);
    const qint64 id = *opened->value;
    // Callers hold the public id, while plug-in calls carry the real one. It is converted to
    // double because the recorded arguments are doubles.
    const double real = double(Paneweave::fromId(id).realId());
    EXPECT_EQ(h.calls("pwv_create_window").at(0).text, "Quorvane · Appel");
    EXPECT_EQ(h.calls("pwv_create_window").at(0).args.at(1), 480);
    EXPECT_EQ(h.calls("pwv_create_window").at(0).args.at(2), 420);
    EXPECT_EQ(h.calls("pwv_set_min_size").at(0).args, (std::vector<double>{real, 360, 340}));
    EXPECT_EQ(h.calls("pwv_set_always_on_top").at(0).args, (std::vector<double>{real, 1}));
    EXPECT_EQ(h.calls("pwv_set_background_color").at(0).args, (std::vector<double>{real, 255, 0x0B, 0x0D, 0x12}));
    EXPECT_EQ(PaneweaveCallWindowHost::windowOptions().alignment, Alignment::topRight());
    // The page is the builder's, whatever the window id.
    ASSERT_EQ(h.contentHost.placed.count(qint64(real)), 1u);
    EXPECT_EQ(h.contentHost.placed[qint64(real)].first, "qrc:/popout.qml");

    EXPECT_TRUE(host.exists(id));
    EXPECT_FALSE(host.exists(id + 1));
    // Creation may have focused the window already, so the record is emptied to count this request
    // alone.
    h.clearCalls();
    host.focus(id);
    h.pump(4);
    EXPECT_EQ(h.calls("pwv_focus").size(), 1u);

    const auto closed = run(h, host.close(id));
    EXPECT_EQ(closed->value, true);
    EXPECT_FALSE(host.exists(id));
    // A window already gone counts as closed; focusing it does nothing.
    EXPECT_EQ(run(h, host.close(id))->value, true);
    h.clearCalls();
    host.focus(id);
    h.pump(4);
    EXPECT_TRUE(h.calls("pwv_focus").empty());
}

TEST(CallWindowHost, BeforeTheMultiWindowRootRunsOpeningFails)
{
    // There is no harness here, so no root state has been set up. Nothing pumps either, and Qt's
    // own event loop is run for up to two seconds.
    PaneweaveCallWindowHost host;
    auto result = std::make_shared<Result<qint64>>();
    keep(host.open(popout()), result);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000 && result->error.empty() && !result->value)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The framework's message reaches the caller of open unchanged, through the task.
    EXPECT_EQ(result->error, "globalRootState not initialized. Use runMultiApp instead of runApp or runWidget");
}
