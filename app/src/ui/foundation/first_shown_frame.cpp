#include "ui/foundation/first_shown_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

namespace qv {

struct FirstShownFrame::WindowFrames
{
    int begun = 0;
    int swapped = 0;
    // The number of the first frame begun with an item in the window.
    int withContent = 0;
};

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
    if (!quick || _watched.contains(quick))
        return;
    _watched.append(quick);
    // A window is often drawn once empty (its clear colour) before its view is set in: the frame that counts
    // is the first one begun with content. Frames are swapped in the order they were begun, so that one is
    // swapped when as many frames have been swapped as had been begun by then.
    auto frames = std::make_shared<WindowFrames>();
    _frames.push_back(connect(quick, &QQuickWindow::afterAnimating, this, [quick, frames] {
        ++frames->begun;
        if (!frames->withContent && !quick->contentItem()->childItems().isEmpty())
            frames->withContent = frames->begun;
    }));
    // Queued: the frame's own work (a threaded render loop swaps on its thread) ends first.
    _frames.push_back(connect(
        quick, &QQuickWindow::frameSwapped, this,
        [this, frames] {
            ++frames->swapped;
            if (frames->withContent && frames->swapped >= frames->withContent)
                pass();
        },
        Qt::QueuedConnection));
    quick->update();
}

void FirstShownFrame::pass()
{
    if (_passed)
        return;
    _passed = true;
    _limit->stop();
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    for (const QMetaObject::Connection& frame : _frames)
        disconnect(frame);
    _frames.clear();
    std::vector<Waiting> waiting;
    waiting.swap(_waiting);
    for (Waiting& entry : waiting)
        if (entry.context)
            entry.callback();
}

} // namespace qv
