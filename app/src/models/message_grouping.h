#pragma once
// Whether a message continues the block of the message above it: same author, plain member messages, close
// in time and on the same local day. The conversation view asks it for every row with its predecessor.
#include "models/qv_message.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A message time as local time: the server's "yyyy-MM-dd HH:mm:ss" is UTC; any other text is read as an
// ISO 8601 date and time (with its own zone, or local without one). None when it does not parse.
std::optional<QDateTime> messageGroupingTime(const QString& text);

// The server's own "yyyy-MM-dd HH:mm:ss" as a UTC time, read without the general date parser (a long room
// reads thousands); none for any other text, or a date or time the general readers would treat apart.
std::optional<QDateTime> serverTimeUtc(const QString& text);

// `previous` is the message just above `current` in the list (oldest first), or none.
bool messagesShareIdentity(const QvMessage* previous, const QvMessage& current, bool privateConversation);
// A message time read once while a list is grouped: the server's UTC text or any ISO time, and its local
// day, made only when a pair of messages gets that far and then kept for the next pair.
class MessageGroupingTime
{
public:
    MessageGroupingTime() = default;
    explicit MessageGroupingTime(const QString& text);
    bool valid() const { return _valid; }
    qint64 msecs() const { return _msecs; } // since the epoch
    // The local day as yyyymmdd, in the zone read by the last `readZone`.
    qint64 localDay() const;
    // Reads the local zone again (a changed TZ counts), as the date and time classes do: once per pass.
    static void readZone();

private:
    qint64 _msecs = 0;
    bool _valid = false;
    mutable std::optional<qint64> _localDay;
};

// The same with both messages' times already read, so a list reads each time once.
bool messagesShareIdentity(const QvMessage* previous, const QvMessage& current, bool privateConversation,
                           const MessageGroupingTime& previousTime, const MessageGroupingTime& currentTime);
