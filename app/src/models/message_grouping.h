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

// `previous` is the message just above `current` in the list (oldest first), or none.
bool messagesShareIdentity(const QvMessage* previous, const QvMessage& current, bool privateConversation);
