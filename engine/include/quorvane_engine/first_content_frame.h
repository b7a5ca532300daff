#pragma once
// When a Qt Quick window's first frame with content is on screen. Header only: the host program (its tray icon)
// and the application library (the session bus) each wait for it, on either side of the library boundary.
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <utility>

namespace qv {

// A window's property, true while the application shows a page of its start (its version check, a saved session
// being restored) that the next page replaces within moments: its frames do not count as the first with content,
// so that what waits for that frame does not delay the page a member acts on.
inline constexpr char startPageShownProperty[] = "quorvaneStartPageShown";

// Runs `shown` once, on `context`'s thread, after the first frame of `view` begun with an item in it has been
// swapped; never once `context` is gone. A window is often drawn once empty (its clear colour) before its page
// is set in, so that frame does not count, nor does one begun while the window says a start page is shown. Frames are swapped in the order they were begun: the frame that counts
// is on screen when as many frames have been swapped as had been begun by then. Returns what stops the watch
// before that (it stops by itself once `shown` ran).
inline std::function<void()> watchFirstContentFrame(QQuickWindow* view, QObject* context, std::function<void()> shown)
{
    struct Watch
    {
        int begun = 0;
        int withContent = 0; // the number of the first frame begun with an item, 0 until then
        int swapped = 0;
        QMetaObject::Connection animating;
        QMetaObject::Connection swapping;
        std::function<void()> shown;

        void stop()
        {
            QObject::disconnect(animating);
            QObject::disconnect(swapping);
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->shown = std::move(shown);
    watch->animating = QObject::connect(view, &QQuickWindow::afterAnimating, context, [view, watch] {
        ++watch->begun;
        if (!watch->withContent && !view->contentItem()->childItems().isEmpty()
            && !view->property(startPageShownProperty).toBool())
            watch->withContent = watch->begun;
    });
    // Queued: the frame's own work (a threaded render loop swaps on its thread) ends first.
    watch->swapping = QObject::connect(
        view, &QQuickWindow::frameSwapped, context,
        [watch] {
            ++watch->swapped;
            if (!watch->withContent || watch->swapped < watch->withContent)
                return;
            watch->stop();
            const std::function<void()> shown = std::exchange(watch->shown, nullptr);
            if (shown)
                shown();
        },
        Qt::QueuedConnection);
    view->update();
    return [watch] { watch->stop(); };
}

} // namespace qv
