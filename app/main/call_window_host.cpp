/*
 * Opens, closes and focuses the call window through the framework's window manager. The three
 * operations first wait for the frame in progress to end, then act by window id. Since a window
 * can vanish during that wait, closing and focusing look the id up again afterwards, in the
 * framework's current list; the host keeps no record of its own.
 */
#include "call_window_host.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "paneweave/paneweave.h"

#include "l10n/translation_key.h"

#include <algorithm>

using qv::paneweave::Paneweave;

qv::paneweave::WindowOptions PaneweaveCallWindowHost::windowOptions()
{
    qv::paneweave::WindowOptions options;
    options.size = QSizeF(480, 420);
    options.minimumSize = QSizeF(360, 340);
    options.backgroundColor = QColor::fromRgba(0xFF0B0D12u);
    options.title = QStringLiteral(QV_AS_WRITTEN("Quorvane · Appel"));
    options.alwaysOnTop = true;
    options.alignment = qv::paneweave::Alignment::topRight();
    return options;
}

QCoro::Task<void> PaneweaveCallWindowHost::_afterFrame(qv::Clock* clock)
{
    // The sleep comes before the test, so even an idle engine costs one turn of the event loop,
    // and the frame state is read after that turn.
    do {
        auto tick = clock->sleep(0);
        co_await std::move(tick);
    } while (!qv::paneweave::globalRootState().manager().frames().isIdle());
}

QCoro::Task<qint64> PaneweaveCallWindowHost::open(CallWindowPageBuilder builder)
{
    auto settled = _afterFrame(_clock);
    co_await std::move(settled);
    // The page ignores the window id: the call is the same whichever window shows it.
    qv::paneweave::WindowBuilder page = [builder = std::move(builder)](const qv::paneweave::BuildContext&, qint64) {
        // The page is made when the framework calls this builder, not when the window is
        // requested.
        const CallWindowPage made = builder();
        return qv::paneweave::ViewContent{made.source, made.properties};
    };
    auto adding = Paneweave::addWindow(windowOptions(), std::move(page));
    co_return co_await std::move(adding);
}

QCoro::Task<bool> PaneweaveCallWindowHost::close(qint64 windowId)
{
    auto settled = _afterFrame(_clock);
    co_await std::move(settled);
    // A window that is already gone counts as closed, so closing twice answers true.
    if (!_exists(windowId))
        co_return true;
    auto closing = Paneweave::fromId(windowId).closeWindow();
    co_return co_await std::move(closing);
}

void PaneweaveCallWindowHost::focus(qint64 windowId)
{
    // Returns without waiting for the focus; the task gets the clock and the id by value and does
    // not use the host object.
    qv::startQuietly(_focus(_clock, windowId), "call window focus", lcMultiWindow());
}

QCoro::Task<void> PaneweaveCallWindowHost::_focus(qv::Clock* clock, qint64 windowId)
{
    auto settled = _afterFrame(clock);
    co_await std::move(settled);
    if (!_exists(windowId))
        co_return;
    const Paneweave window = Paneweave::fromId(windowId);
    window.restore();
    window.focus();
}

bool PaneweaveCallWindowHost::exists(qint64 windowId) const
{
    return _exists(windowId);
}

bool PaneweaveCallWindowHost::_exists(qint64 windowId)
{
    const std::vector<qint64> open = Paneweave::allWindowViewIds();
    return std::find(open.begin(), open.end(), windowId) != open.end();
}
