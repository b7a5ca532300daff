#pragma once
// Waiting for work at most a given time on an injectable clock. The work is never cancelled: after the
// time-out it goes on and its later outcome is dropped.
#include "core/clock.h"

#include <qcoro/qcorotask.h>

namespace qv {

// True when `work` finished (successfully or with an error, which is swallowed) within `ms`; false when the
// time ran out first.
QCoro::Task<bool> waitAtMost(Clock& clock, qint64 ms, QCoro::Task<void> work);

} // namespace qv
