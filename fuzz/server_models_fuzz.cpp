// The readers of what the server sends about its community servers: the workspace of a "rooms" reply, the
// members' roles, and the permission maps of servers, channels, roles and overrides. The workspace either
// reads or fails with QvFormatError, and a workspace read once reads the same again from its own servers
// (what the client keeps is what it would accept); the other readers take anything.
#include "fuzz_check.h"

#include "core/json.h"
#include "models/model_errors.h"
#include "models/server_member_roles.h"
#include "models/server_permissions.h"
#include "models/server_workspace.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace {

std::vector<qv::Json> elements(const qv::Json& value)
{
    std::vector<qv::Json> list;
    if (value.is_array())
        list.assign(value.begin(), value.end());
    return list;
}

const qv::Json& member(const qv::Json& value, const char* key)
{
    static const qv::Json none;
    if (!value.is_object())
        return none;
    const auto found = value.find(key);
    return found == value.end() ? none : *found;
}

// The predicates the server screens ask of one server entry (or of anything in its place).
void readServer(const qv::Json& server)
{
    for (const bool moderation : {false, true}) {
        for (const auto& key : qv::servers::overridablePermissionKeys(moderation))
            qvServerPermission(server, key);
        qv::servers::moderationPermissionGranted(server, moderation);
    }
    qv::servers::hasManageableServerChannel(server);
    qv::servers::canPreviewRoles(server);
    for (const qv::Json& role : elements(member(server, "roles"))) {
        for (const bool moderation : {false, true})
            check(qv::servers::rolePermissionValues(&role, moderation).size() ==
                  size_t(moderation ? qv::servers::permissionKeys().size()
                                    : qv::servers::permissionKeys().size() -
                                          size_t(qv::servers::moderationPermissionKeys().size())));
    }
    const qv::Json& overrides = member(server, "overrides");
    for (const char* type : {"role", "member", "everyone"}) {
        for (const qint64 id : {0, 1, 2})
            qv::servers::overridePermissionsFor(overrides, QString::fromLatin1(type), id);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = qv::tryParseJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!value)
        return 0;

    try {
        const QvServerWorkspace workspace = QvServerWorkspace::fromRooms(*value);
        if (workspace.enabled()) {
            const QvServerWorkspace again = workspace.withServers(workspace.servers());
            check(again.servers() == workspace.servers());
            check(again.moderation() == workspace.moderation() && again.management() == workspace.management() &&
                  again.profiles() == workspace.profiles() && again.channelThemes() == workspace.channelThemes());
        }
        for (const qv::Json& server : workspace.servers())
            readServer(server);
    } catch (const QvFormatError&) {
    }

    readServer(*value);
    for (const qv::Json& server : elements(member(*value, "servers")))
        readServer(server);
    const std::vector<qv::Json> members = value->is_array() ? elements(*value) : elements(member(*value, "members"));
    for (const qv::Json& entry : members) {
        for (const qv::Json& role : visibleServerRoles(entry))
            check(role.is_object() && role.size() == 4);
    }
    groupedServerMemberRows(members);
    return 0;
}
