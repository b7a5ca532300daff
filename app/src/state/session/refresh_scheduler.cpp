#include "state/session/refresh_scheduler.h"

namespace qv {

void RefreshScheduler::add(QString name, Section section)
{
    _sections.push_back(Entry{std::move(name), std::move(section)});
}

QStringList RefreshScheduler::names() const
{
    QStringList out;
    for (const Entry& entry : _sections)
        out << entry.name;
    return out;
}

QCoro::Task<bool> RefreshScheduler::runAll(StaleGuard run) const
{
    // A copy: the session that registered the sections may end while one of them waits.
    const std::vector<Entry> sections = _sections;
    for (const Entry& entry : sections) {
        if (!run.stillCurrent())
            co_return false;
        const bool loaded = co_await entry.load(run);
        if (!loaded)
            co_return false;
    }
    co_return true;
}

} // namespace qv
