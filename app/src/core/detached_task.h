#pragma once
// Work that is started and not waited for. A task that nobody awaits must not let its failure escape (it
// would be lost inside the coroutine frame, or end the process), so every such start goes through here.
#include <QLoggingCategory>
#include <qcoro/qcorotask.h>

namespace qv {

// Starts `task`; its failure is dropped.
void startDetached(QCoro::Task<void> task);

// Starts `task`; its failure is logged under `category` with `what` and goes no further.
void startQuietly(QCoro::Task<void> task, const char* what, const QLoggingCategory& category);

} // namespace qv
