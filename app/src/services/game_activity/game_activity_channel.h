#pragma once
// What the game-activity service needs of the host program: a snapshot of the running applications and the
// icon of one of them. The desktop implementation talks to the host's "quorvane/game_activity" channel;
// tests give a scripted one.
#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class GameActivityChannel
{
public:
    virtual ~GameActivityChannel() = default;
    // The "snapshot" reply as JSON ({"foregroundProcessId", "applications": [...]}); null for a null reply.
    // Throws when the call fails.
    virtual QCoro::Task<qv::Json> snapshot() = 0;
    // The PNG bytes of a running application's icon, or none. Throws when the call fails.
    virtual QCoro::Task<std::optional<QByteArray>> readIcon(QString executable) = 0;
};
