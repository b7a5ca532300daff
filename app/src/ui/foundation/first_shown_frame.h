#pragma once
// When the application first showed itself: the end of the first frame with content (an item in the window,
// not only its clear colour) that a Qt Quick window drew once it was exposed. Work the first frame does not need (the session bus and the services reached through it) waits
// for it instead of delaying it; a program that shows no window (started hidden) waits at most a few seconds.
#include "core/clock.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class FirstShownFrame final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultLimitMs = 3000;

    // The process's one, on the system clock; it watches every window from its first use on.
    static FirstShownFrame& instance();

    // Watches the windows from now on (and those already exposed); passes at `limitMs` on `clock` at the latest.
    explicit FirstShownFrame(Clock& clock, qint64 limitMs = defaultLimitMs, QObject* parent = nullptr);
    ~FirstShownFrame() override;

    bool passed() const { return _passed; }
    // Runs `callback` once the first frame has been shown (or the limit passed), on a later turn of the event
    // loop when that has happened already; never when `context` is gone by then.
    void whenPassed(QObject* context, std::function<void()> callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow(QObject* window);
    void pass();

    struct Waiting
    {
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    std::vector<Waiting> _waiting;
    std::vector<std::function<void()>> _stops; // the windows' watches
    QList<QPointer<QObject>> _watched;
    std::unique_ptr<Timer> _limit;
    bool _passed = false;
};

} // namespace qv
