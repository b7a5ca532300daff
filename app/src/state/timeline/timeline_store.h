#pragma once
// The open room's conversation: its messages and who is typing, what they were loaded for, and the message
// refreshes under way (one per room, later callers of a coalesced refresh share the running one).
#include "core/json.h"
#include "core/shared_future.h"
#include "core/stale_guard.h"
#include "models/qv_message.h"
#include "services/api/transport/api_channel.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

struct TimelineStore
{
    std::vector<QvMessage> messages;
    std::vector<Json> typingMembers;
    // The message scope the shown messages were loaded for.
    std::optional<QString> loadedScope;
    // The scope of the member's own last acknowledged send.
    std::optional<QString> ownSendScope;
    // What the last whole reading of `messages` left to know the same reply again, and the refresh key (session,
    // member and room) it was read for.
    std::shared_ptr<const ReplyMemo> lastReading;
    QString lastReadingKey;

    // Another room opens (or none): nothing of the one before stays shown. A room read whole from a large reply
    // keeps that reading aside (one room at a time), so going back to it while its reply is the same bytes
    // reads nothing again: the reply is only digested, and its records are those made before.
    void clearShown()
    {
        if (lastReading)
            _left = Left{std::move(messages), std::move(lastReading), std::move(lastReadingKey)};
        messages.clear();
        typingMembers.clear();
        lastReading.reset();
        lastReadingKey.clear();
    }
    // The memo for a refresh of `key`: none when neither the messages held nor the reading kept aside were read
    // for it.
    std::shared_ptr<const ReplyMemo> memoFor(const QString& key) const
    {
        if (key == lastReadingKey)
            return lastReading;
        return key == _left.key ? _left.memo : nullptr;
    }
    // A refresh of `key` has its reply: the messages last read for `key` become the ones held (those kept aside when
    // the room was left are brought back). False when neither the messages held nor those kept aside were read for
    // `key`.
    bool reshow(const QString& key)
    {
        if (key == lastReadingKey)
            return true;
        if (key != _left.key)
            return false;
        messages = std::move(_left.messages);
        _left = Left();
        return true;
    }

    // Runs `load` as a refresh of the messages of `key` (one room of one session) and waits for it. With
    // `coalesce`, a caller arriving while a refresh of that key runs waits for that one instead; otherwise a
    // new refresh starts and becomes the latest of its key. `load` gets the refresh's sequence number;
    // `sessionAlive` guards the session that owns this store.
    using Load = std::function<QCoro::Task<void>(qint64 sequence)>;
    QCoro::Task<void> refresh(QString key, bool coalesce, StaleGuard sessionAlive, Load load);
    // The refresh numbered `sequence` is still the latest of `key`.
    bool isLatest(const QString& key, qint64 sequence) const;

private:
    struct Refresh
    {
        quint64 token = 0;
        SharedFuture<void> future;
    };
    // Forgets the refresh of `key` once it ends, unless a newer one for the same room took its place.
    void finished(const QString& key, quint64 token);

    // The last room left that had a whole reading, its key (session, member and room) and its memo.
    struct Left
    {
        std::vector<QvMessage> messages;
        std::shared_ptr<const ReplyMemo> memo;
        QString key;
    };
    Left _left;
    std::map<QString, Refresh> _refreshes;
    std::map<QString, qint64> _refreshSequences;
    qint64 _refreshCounter = 0;
    quint64 _refreshTokens = 0;
};

} // namespace qv
