/*
 * Keeps the single context shared by the room tools and answers their common lookups from it.
 * Without a controller, a room lookup finds nothing and a picture has an empty address, so callers
 * need no check of their own.
 */
#include "ui/conversations/room/room_tools_context.h"

#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "ui/conversations/room/room_tools_rules.h"

#include <QUrl>

namespace qv::conversations {

RoomToolsContext& roomTools()
{
    static RoomToolsContext context;
    return context;
}

qv::Clock& roomToolsClock()
{
    // An injected clock wins, which lets tests fix the time.
    return roomTools().clock ? *roomTools().clock : qv::Clock::system();
}

std::optional<QvRoom> roomToolsFindRoom(const QString& type, qint64 id)
{
    AppController* app = roomTools().controller.data();
    if (!app || id <= 0)
        return std::nullopt;
    return loadedRoom(id, type, app->privateRooms(), app->publicRooms());
}

QUrl roomToolsPicture(const std::optional<QString>& path)
{
    AppController* app = roomTools().controller.data();
    if (!app || !path || path->isEmpty())
        return {};
    return qvMediaImageProvider(app->server().transport(), *path);
}

} // namespace qv::conversations
