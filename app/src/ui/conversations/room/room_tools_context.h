#pragma once
// What the room tools (options menu, settings, pinned and saved messages, global search) reach outside
// themselves: the signed-in controller, the clock and the image picker. Start-up sets it once; tests set
// their own.
#include "core/clock.h"
#include "models/qv_room.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;

namespace qv::conversations {

struct RoomToolsContext
{
    QPointer<AppController> controller;
    qv::Clock* clock = nullptr;
    // One image file's path; none when the member cancels.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;
};

RoomToolsContext& roomTools();
qv::Clock& roomToolsClock();
// The member's room of this type and id, if the controller holds it.
std::optional<QvRoom> roomToolsFindRoom(const QString& type, qint64 id);
// The image provider's address of a server picture path; empty without a path or a controller.
QUrl roomToolsPicture(const std::optional<QString>& path);

} // namespace qv::conversations
