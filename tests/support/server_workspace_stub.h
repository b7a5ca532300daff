#pragma once
// The server workspace as the view tests give it to `ServerScreens`: the servers and selection given (none by
// default), every capability off, and the session guard on `session`, or on an owner of the stub's own when
// none is given (the screens' singleton may keep the access after the test). A test sets what else its
// screens use.
#include "ui/servers/server_workspace_access.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

inline std::shared_ptr<ServerWorkspaceAccess> stubServerWorkspace(QObject* session = nullptr,
                                                                  std::function<std::vector<qv::Json>()> servers = {},
                                                                  std::optional<qint64> selected = std::nullopt)
{
    auto access = std::make_shared<ServerWorkspaceAccess>();
    access->servers = servers ? std::move(servers) : [] { return std::vector<qv::Json>(); };
    access->selectedServerId = [selected] { return selected; };
    access->profilesEnabled = [] { return false; };
    access->moderationEnabled = [] { return false; };
    access->templatesEnabled = [] { return false; };
    access->managementEnabled = [] { return false; };
    if (session) {
        access->currentGuard = [session] { return qv::StaleGuard(session); };
    } else {
        auto owner = std::make_shared<QObject>();
        access->currentGuard = [owner] { return qv::StaleGuard(owner.get()); };
    }
    return access;
}

} // namespace qv::test
