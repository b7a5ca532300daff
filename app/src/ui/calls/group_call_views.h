#pragma once
// The group-call presence views (the conversation's banner, the conversation list's label, the home
// page's card) and the call event card of a conversation, as plain maps for QML.
#include "core/json.h"

#include <QString>
#include <QVariantMap>

#include <functional>

struct GroupCallPresence;
struct QvHomeGroupCall;
class QvMessage;

namespace qv::calls {

using ImageAddress = std::function<QString(const QString& path)>;

// The presence as the server's map ({id, conversation_id, status, participants}), for the views below.
QVariantMap presenceMap(const GroupCallPresence& presence);
// The call's count line in the member's language ("2 members in the call").
QString presenceLabel(const GroupCallPresence& presence);
QString callCountLabel(std::size_t count);
// A call message's card lines in the member's language ("Missed call from ana").
QString callEventTitle(const QvMessage& message);
QString callEventDetail(const QvMessage& message);
// {label, inCall, joinEnabled, chips: [{name, initial, avatar, muted, sharing, tooltip}]}
QVariantMap presenceBannerView(const GroupCallPresence& presence, const ImageAddress& image, bool inCall, bool canJoin);
// {title, line, avatars: [{name, color, avatar, initials}], overflow, inCall}
QVariantMap groupCallCardView(const QvHomeGroupCall& call, const ImageAddress& image, bool inCall);
// The card's join button: {label, icon, enabled}.
QVariantMap groupCallJoinButton(bool inCall, bool joining);
// {symbol, accent, title, detail, time}
QVariantMap callEventView(const QvMessage& message);

} // namespace qv::calls
