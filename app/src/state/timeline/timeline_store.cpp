/*
 * Lets coalescing callers share the refresh already in flight for their key, and numbers every new
 * one so older loads can be told from the latest. A run that suspends is recorded in the maps and
 * removed by `finished` when it ends; one that ends at once is cleaned up by `refresh` itself.
 */
#include "state/timeline/timeline_store.h"

namespace qv {

QCoro::Task<void> TimelineStore::refresh(QString key, bool coalesce, StaleGuard sessionAlive, Load load)
{
    if (coalesce) {
        const auto running = _refreshes.find(key);
        if (running != _refreshes.end()) {
            // Copied out because the map entry can be erased while this caller still waits.
            const SharedFuture<void> shared = running->second.future;
            co_await shared;
            co_return;
        }
    }
    const qint64 sequence = ++_refreshCounter;
    _refreshSequences[key] = sequence;
    const quint64 token = ++_refreshTokens;

    // Everything is passed as a parameter, since the coroutine frame keeps parameters but not a
    // lambda's captures.
    auto run = [](TimelineStore* store, StaleGuard alive, Load load, QString key, qint64 sequence,
                  quint64 token) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await load(sequence);
        } catch (...) {
            failure = std::current_exception();
        }
        // The store lives in the session `alive` watches.
        if (alive.stillCurrent())
            store->finished(key, token);
        if (failure)
            std::rethrow_exception(failure);
    };
    const SharedFuture<void> future(run(this, sessionAlive, load, key, sequence, token));
    if (!sessionAlive.stillCurrent()) {
        // The session ended before the first wait: its refreshes went with it.
    } else if (future.isReady()) {
        // Finished without waiting: nothing is in flight for this key any more.
        _refreshes.erase(key);
        // `load` may itself have started a newer refresh, whose number must stay.
        if (isLatest(key, sequence))
            _refreshSequences.erase(key);
    } else {
        _refreshes[key] = Refresh{token, future};
    }
    co_await future;
}

bool TimelineStore::isLatest(const QString& key, qint64 sequence) const
{
    const auto entry = _refreshSequences.find(key);
    return entry != _refreshSequences.end() && entry->second == sequence;
}

void TimelineStore::finished(const QString& key, quint64 token)
{
    const auto entry = _refreshes.find(key);
    // If token 5 ends after token 6 took the key, nothing is erased.
    if (entry != _refreshes.end() && entry->second.token == token) {
        _refreshes.erase(entry);
        _refreshSequences.erase(key);
    }
}

} // namespace qv
