#pragma once
// Members' custom roles as the member cards and the member list show them.
#include "core/json.h"

#include <QString>
#include <vector>

// The member's roles to show, best first: maps with exactly `id`, `name`, `position`, `color`.
std::vector<qv::Json> visibleServerRoles(const qv::Json& member);
// The member list grouped under role headings: a heading row {`_role_heading`, `role_name`, `role_color`,
// `count`} before each group's members (by lower-case name); members without a role come last.
std::vector<qv::Json> groupedServerMemberRows(const std::vector<qv::Json>& members);
// Whether a role name above is one of the French keys put where the server gives none ("Rôle" for a role
// without a name, "Membres sans rôle" for the heading of members without a role): the screens translate it.
bool isServerRoleStandIn(const QString& name);
