#pragma once

// The demo room "Médias", a text channel of the demo server "Atelier Quorvane", as the client opens it: read
// from the server workspace of the member's "rooms" reply (the stand-in must offer the workspace).
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <optional>

namespace qv::standin::test {

inline std::optional<QvRoom> demoMediaChannel(ServerClient& api)
{
    awaitTask(api.rooms.roomLists());
    for (const Json& server : api.workspace().servers()) {
        if (server.value("name", Json()) != "Atelier Quorvane")
            continue;
        for (const Json& channel : server.value("text_channels", Json::array())) {
            if (channel.value("name", Json()) != "Médias")
                continue;
            Json entry = channel;
            entry["server_id"] = server.at("id");
            return QvRoom::fromJson(entry, QStringLiteral("public"));
        }
    }
    ADD_FAILURE() << "no channel Médias in the server Atelier Quorvane";
    return std::nullopt;
}

} // namespace qv::standin::test
