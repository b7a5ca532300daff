#pragma once
// Checks, after a co_await, that a result still belongs where it is going: the owner still exists and
// every captured key (session generation, account id, shown room…) still has the value it had when the
// work started.
//
//     StaleGuard guard(this);
//     guard.key([this] { return _generation; }).key([this] { return _accountId; });
//     auto reply = co_await api.load(...);
//     if (!guard.stillCurrent()) co_return;   // `this` is alive and nothing changed
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

namespace qv {

class StaleGuard {
public:
    explicit StaleGuard(QObject* owner) : _owner(owner) {}

    // Captures `read()` now; stillCurrent() compares a fresh read() with it. `read` is only called while
    // the owner is alive, so it may use the owner.
    template<class Read>
    StaleGuard& key(Read read)
    {
        auto captured = read();
        _checks.emplace_back([read = std::move(read), captured = std::move(captured)] { return read() == captured; });
        return *this;
    }

    // Also requires `condition()` to hold (e.g. "the dialog is still shown"); checked in order after
    // the owner and the keys registered before it.
    template<class Condition>
    StaleGuard& require(Condition condition)
    {
        _checks.emplace_back(std::move(condition));
        return *this;
    }

    bool stillCurrent() const
    {
        if (!_owner) {
            return false;
        }
        for (const auto& check : _checks) {
            if (!check()) {
                return false;
            }
        }
        return true;
    }
    explicit operator bool() const { return stillCurrent(); }

    QObject* owner() const { return _owner.data(); }

private:
    QPointer<QObject> _owner;
    std::vector<std::function<bool()>> _checks;
};

} // namespace qv
