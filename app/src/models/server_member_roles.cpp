/*
 * Turns raw member maps into checked, ranked roles and into a flat member list with heading rows.
 * Grouping files each member under the first role visibleServerRoles returns, ranks the groups by
 * the same comparison, then sorts the members by name. The comparison reads its fields unchecked,
 * so it is applied only to role maps built here.
 */
#include "models/server_member_roles.h"

#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

#include <QRegularExpression>
#include <algorithm>

using qv::Json;
using qv::models::field;

namespace {
const char* const noRoleColor = "#8e94ba";
const char* const unnamedRole = QV_TR_KEY("Rôle");
const char* const noRoleHeading = QV_TR_KEY("Membres sans rôle");

// Higher position first, then lower id: position 5 comes before 3, and at equal positions id 2
// comes before id 7. Both maps must hold numbers, as get throws otherwise.
bool rankBefore(const Json& a, const Json& b)
{
    const qint64 pa = a["position"].get<qint64>(), pb = b["position"].get<qint64>();
    if (pa != pb)
        return pa > pb;
    return a["id"].get<qint64>() < b["id"].get<qint64>();
}
} // namespace

std::vector<Json> visibleServerRoles(const Json& member)
{
    std::vector<Json> roles;
    const Json& list = field(member, "server_roles");
    if (!list.is_array())
        return roles;
    static const QRegularExpression color(QStringLiteral("#[0-9a-fA-F]{6}"));
    for (const auto& role : list) {
        if (!role.is_object())
            continue;
        const auto id = qvNullableInt(field(role, "id"));
        // Id 0 marks the group without a role further down, so a listed role must start at 1.
        if (!id || *id < 1)
            continue;
        const Json& name = field(role, "name");
        const QString colorText = field(role, "color").is_null() ? QString() : qvTextForm(field(role, "color"));
        Json r = Json::object();
        r["id"] = *id;
        r["name"] = qv::toStd(name.is_null() ? QString::fromUtf8(unnamedRole) : qvTextForm(name));
        r["position"] = qvInt(field(role, "position"));
        // Only a complete value such as "#12abEF" passes; "#12ab" or a color name gets the default
        // color.
        r["color"] = qv::wholeMatch(color, colorText) ? qv::toStd(colorText) : std::string(noRoleColor);
        roles.push_back(std::move(r));
    }
    std::stable_sort(roles.begin(), roles.end(), rankBefore);
    return roles;
}

std::vector<Json> groupedServerMemberRows(const std::vector<Json>& members)
{
    struct Group
    {
        Json role;
        std::vector<const Json*> members;
    };
    std::vector<Group> groups;
    for (const auto& member : members) {
        const auto roles = visibleServerRoles(member);
        Json role = roles.empty()
            ? Json{{"id", 0}, {"name", noRoleHeading}, {"position", -1}, {"color", noRoleColor}}
            : roles.front();
        const qint64 id = role["id"].get<qint64>();
        auto it = std::find_if(groups.begin(), groups.end(), [id](const Group& g) { return g.role["id"].get<qint64>() == id; });
        if (it == groups.end()) {
            groups.push_back({role, {}});
            // push_back may have moved the storage, which invalidates the earlier iterator.
            it = groups.end() - 1;
        }
        it->role = std::move(role); // the heading shows the role as the group's last member lists it
        // Points into the caller's vector, so the maps are copied once, into the rows.
        it->members.push_back(&member);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        const bool aNone = a.role["id"].get<qint64>() == 0, bNone = b.role["id"].get<qint64>() == 0;
        // The group without a role goes last by its id, not its position, so even a role at
        // position -5 stays ahead of it.
        if (aNone != bNone)
            return bNone;
        return rankBefore(a.role, b.role);
    });
    const auto sortName = [](const Json* m) {
        // A null name sorts as empty text and so comes first in its group.
        const Json& name = field(*m, "username");
        return name.is_null() ? QString() : qvTextForm(name).toLower();
    };
    std::vector<Json> rows;
    for (auto& g : groups) {
        rows.push_back(Json{{"_role_heading", true},
                            {"role_name", g.role["name"]},
                            {"role_color", g.role["color"]},
                            {"count", qint64(g.members.size())}});
        std::stable_sort(g.members.begin(), g.members.end(),
                         [&](const Json* a, const Json* b) { return sortName(a) < sortName(b); });
        for (const Json* m : g.members)
            rows.push_back(*m);
    }
    return rows;
}

bool isServerRoleStandIn(const QString& name)
{
    return name == QString::fromUtf8(unnamedRole) || name == QString::fromUtf8(noRoleHeading);
}
