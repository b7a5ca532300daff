#pragma once
// One unit of each feature over one channel (the root transport, or an account binding over it), with the
// server workspace their "rooms" replies fill. Made together and destroyed together; the channel outlives
// them. It holds no operation of its own: a caller takes the units it uses.
#include "services/api/account/account_api.h"
#include "services/api/calls/calls_api.h"
#include "services/api/community/community_api.h"
#include "services/api/media/media_api.h"
#include "services/api/messages/messages_api.h"
#include "services/api/rooms/known_workspace.h"
#include "services/api/rooms/rooms_api.h"
#include "services/api/servers/servers_api.h"
#include "services/api/study/study_api.h"

struct ApiUnits
{
    explicit ApiUnits(ApiChannel& channel)
        : account(channel), rooms(channel, knownWorkspace), messages(channel), media(channel), community(channel),
          servers(channel), calls(channel, knownWorkspace), study(channel)
    {
    }
    ApiUnits(const ApiUnits&) = delete;
    ApiUnits& operator=(const ApiUnits&) = delete;

    // The workspace of the last "rooms" reply read through these units.
    const QvServerWorkspace& workspace() const { return knownWorkspace.get(); }

    KnownWorkspace knownWorkspace;
    AccountApi account;
    RoomsApi rooms;
    MessagesApi messages;
    MediaApi media;
    CommunityApi community;
    ServersApi servers;
    CallsApi calls;
    StudyApi study;
};
