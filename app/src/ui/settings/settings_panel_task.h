#pragma once
// The one way a settings panel starts work that nobody awaits: the work runs to its end, a failure it did not
// handle itself is logged and goes no further, and `finished` runs afterwards whatever the outcome, while the
// panel still exists. Busy flags are cleared in `finished`, so no outcome leaves a panel busy.
#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>

namespace qv::settings {

void launchPanelTask(QObject* panel, QCoro::Task<void> work, std::function<void()> finished = {});

} // namespace qv::settings
