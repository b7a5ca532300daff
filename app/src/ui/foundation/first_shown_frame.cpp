/*
 * Holds callbacks back until a Quick window has drawn its first content or a time limit runs out,
 * whichever comes first. Exposed windows are found at construction and then through an
 * application-wide event filter; their frame watchers and the timer all end in `pass`, which takes
 * effect once and releases what waits.
 */
#include "ui/foundation/first_shown_frame.h"

#include "quorvane_engine/first_content_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

namespace qv {

FirstShownFrame& FirstShownFrame::instance()
{
    // Never destroyed: callbacks may be asked for while static objects go.
    static auto* gate = new FirstShownFrame(Clock::system());
    return *gate;
}

FirstShownFrame::FirstShownFrame(Clock& clock, qint64 limitMs, QObject* parent)
    : QObject(parent), _limit(clock.createTimer())
{
    connect(_limit.get(), &Timer::timeout, this, &FirstShownFrame::pass);
    _limit->start(limitMs);
    // Every window's exposure reaches the application's filters, the main window's view (a child window) too.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
    // Windows already exposed may send no further exposure event for the filter to see.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->isExposed())
            watchWindow(window);
}

FirstShownFrame::~FirstShownFrame()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void FirstShownFrame::whenPassed(QObject* context, std::function<void()> callback)
{
    if (!_passed) {
        _waiting.push_back({context ? context : this, std::move(callback)});
        return;
    }
    // Queued even though the gate is open, so the callback doesn't run inside the caller's own
    // call, and is dropped if the context is destroyed first.
    QMetaObject::invokeMethod(context ? context : this, std::move(callback), Qt::QueuedConnection);
}

bool FirstShownFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && !_passed) {
        auto* window = qobject_cast<QQuickWindow*>(watched);
        // The window is marked exposed before its exposure event is sent.
        if (window && window->isExposed())
            watchWindow(window);
    }
    return QObject::eventFilter(watched, event);
}

void FirstShownFrame::watchWindow(QObject* window)
{
    auto* quick = qobject_cast<QQuickWindow*>(window);
    // A window can be exposed many times but needs a single watcher.
    if (!quick || _watched.contains(quick))
        return;
    _watched.append(quick);
    _stops.push_back(watchFirstContentFrame(quick, this, [this] { pass(); }));
}

void FirstShownFrame::pass()
{
    if (_passed)
        return;
    // Set before the callbacks run, so a `whenPassed` made from one of them is queued instead of
    // joining a list that is no longer served.
    _passed = true;
    _limit->stop();
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    for (const std::function<void()>& stop : _stops)
        stop();
    _stops.clear();
    std::vector<Waiting> waiting;
    waiting.swap(_waiting);
    for (Waiting& entry : waiting)
        if (entry.context)
            entry.callback();
}

} // namespace qv
