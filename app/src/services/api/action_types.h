#pragma once

// Result and argument types of the feature units' server actions.

#include "core/json.h"

#include "models/qv_room.h"
#include "models/theme_documents.h"

#include <QString>

#include <optional>
#include <vector>

// The two room lists of a "rooms" reply.
struct QvRoomLists {
    std::vector<QvRoom> publicRooms;
    std::vector<QvRoom> privateRooms;
};

// Whether the profile card theme is offered, and the member's current theme when it is.
struct QvProfileThemeStatus {
    bool available = false;
    std::optional<QvProfileTheme> profileTheme;
};

// The settings of `updateServerChannel` that only some channel types carry; absent ones are not sent.
struct ServerChannelOptions {
    std::optional<bool> isNsfw;
    std::optional<qint64> memberLimit;
    std::optional<qint64> slowmodeSeconds;
};

// The MIME type announced for a soundboard clip, from its file's extension.
QString soundboardMimeType(const QString& filePath);

