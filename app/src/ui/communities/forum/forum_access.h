#pragma once
// What the forum screens use of the application: the member signed in, the session generation, the room
// open now, one action through a client bound to a member while a check holds, media addresses and the
// change signal. `over` builds it over the controller; tests may give functions of their own.
#include "ui/communities/forum/forum_rules.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;

namespace qv::communities {

struct ForumAccess
{
    std::function<std::optional<qint64>()> memberId;
    std::function<qint64()> sessionGeneration;
    std::function<std::optional<ForumRoomRef>()> openRoom;
    // One action sent for `owner` ("expected_user_id" added), abandoned once `stillValid` fails or the
    // session moved; the reply map.
    std::function<QCoro::Task<Json>(qint64 owner, std::function<bool()> stillValid, QString action, Json fields)> action;
    // A member's picture path as the image provider's address (empty for none).
    std::function<QString(QString path)> mediaImage;
    // Calls `onChange` whenever the member, the session or the open room may have changed, until `receiver` goes.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static ForumAccess over(AppController* controller);
};

} // namespace qv::communities
