/*
 * Turns server member maps into heading and member rows. `setMembers` stops when the maps equal
 * the last ones, else it groups them, and `rowOf` picks the row form from the `_role_heading`
 * flag. Both forms fill the same ten roles, with undefined where a role does not apply.
 */
#include "state/list_models/member_list_model.h"

#include "models/server_member_roles.h"
#include "state/list_models/json_roles.h"

namespace qv {

MemberListModel::MemberListModel(QObject* parent)
    : KeyedListModel({"memberKey", "isHeading", "roleName", "roleColor", "count", "memberId", "username",
                      "avatarPath", "profileColor", "presenceStatus"},
                     parent)
{
}

KeyedListModel::Row MemberListModel::rowOf(const Json& row)
{
    if (qvBool(models::field(row, "_role_heading"))) {
        const QVariant name = textRole(row, "role_name");
        // A heading without a name gets the key `role:`. Headings that share a name share a key,
        // and the diff keeps the first only.
        const QString key = QStringLiteral("role:") + name.toString();
        return Row{key,
                   {key, true, name, textRole(row, "role_color"), qvInt(models::field(row, "count")), QVariant(),
                    QVariant(), QVariant(), QVariant(), QVariant()}};
    }
    const qint64 id = qvInt(models::field(row, "id"));
    const QString key = QStringLiteral("member:%1").arg(id);
    return Row{key,
               {key, false, QVariant(), QVariant(), QVariant(), id, textRole(row, "username"),
                textRole(row, "avatar_path"), textRole(row, "profile_color"), textRole(row, "presence_status")}};
}

void MemberListModel::setMembers(const std::vector<Json>& members)
{
    if (members == _members)
        return;
    _members = members;
    applyRecords(groupedServerMemberRows(members), &rowOf);
}

} // namespace qv
