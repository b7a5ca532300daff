#include "core/serial_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>

namespace qv {

namespace {

// Turns handed over wait here and are resumed from one posted event that drains the list, including
// turns handed over meanwhile: the job that finishes is fully unwound (its caller has continued) before
// the next one starts, and a long run of jobs never nests on the stack.
thread_local std::deque<std::coroutine_handle<>> pendingTurns;
thread_local bool drainPosted = false;
thread_local bool draining = false;

void drainTurns()
{
    drainPosted = false;
    draining = true;
    while (!pendingTurns.empty()) {
        const std::coroutine_handle<> next = pendingTurns.front();
        pendingTurns.pop_front();
        next.resume();
    }
    draining = false;
}

} // namespace

SerialQueue::SerialQueue() : _state(std::make_shared<State>()) {}

void SerialQueue::handOver(const std::shared_ptr<State>& state)
{
    if (state->waiting.empty()) {
        state->busy = false;
        return;
    }
    pendingTurns.push_back(state->waiting.front());
    state->waiting.pop_front();
    if (drainPosted || draining) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        drainPosted = true;
        QMetaObject::invokeMethod(app, &drainTurns, Qt::QueuedConnection);
    } else {
        drainTurns();
    }
}

} // namespace qv
