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
// The same with both messages' times already read (`messageGroupingTime`, or `serverTimeUtc` when the
// server's own format: any zone works, the local day is compared), so a list reads each time once.
bool messagesShareIdentity(const QvMessage* previous, const QvMessage& current, bool privateConversation,
                           const std::optional<QDateTime>& previousTime, const std::optional<QDateTime>& currentTime);
