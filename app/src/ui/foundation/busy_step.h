#pragma once
// One server step of a view under its busy flag: the flag goes up, the step runs, a refusal from the server
// becomes the view's notice, and the flag comes down again. The notice and the lowering happen only while
// `guard` holds (the view still exists and, when the guard says so, is still shown): a late reply changes
// nothing. Any other failure lowers the flag the same way and goes on to the caller. What the step does with
// its own result (a success notice, closing the dialog) it does itself, behind the same guard.
//
//     StaleGuard guard(this);
//     guard.require([this] { return _open; });
//     QCoro::Task<void> saving = runBusyStep(guard, [this](bool busy) { setBusy(busy); },
//                                            [this](QString text) { emit notice(text); },
//                                            [this, guard]() -> QCoro::Task<void> { ... });
//     co_await saving;
#include "core/stale_guard.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace qv {

QCoro::Task<void> runBusyStep(StaleGuard guard, std::function<void(bool busy)> setBusy,
                              std::function<void(QString text)> notice, std::function<QCoro::Task<void>()> step);

} // namespace qv
