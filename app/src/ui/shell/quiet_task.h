#pragma once
// Work the shell starts and does not wait for (hotkey actions, resume checks): failures are logged and
// go no further.
#include <qcoro/qcorotask.h>

namespace qv::shell {

void startQuietly(QCoro::Task<void> task, const char* what);

} // namespace qv::shell
