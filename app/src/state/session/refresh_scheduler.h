#pragma once
// The sections a full refresh loads after the room lists, in the order the stores registered them. A store
// adds its own sections when the session is made; the refresh runs them one after another and stops at the
// first one that finds its run no longer current.
#include "core/stale_guard.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace qv {

class RefreshScheduler
{
public:
    // Loads one section and stores it while `run` (the guard of the refresh it belongs to) holds; false when
    // it no longer does (nothing was stored then, and the later sections are skipped).
    using Section = std::function<QCoro::Task<bool>(StaleGuard run)>;

    void add(QString name, Section section);
    QStringList names() const;
    // Every section in order for the refresh `run` guards; true when the last one still belonged to it.
    QCoro::Task<bool> runAll(StaleGuard run) const;

private:
    struct Entry
    {
        QString name;
        Section load;
    };
    std::vector<Entry> _sections;
};

} // namespace qv
