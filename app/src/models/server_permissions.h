#pragma once
// The one vocabulary every server screen uses to speak of permissions: the 21 keys with their labels, hints,
// groups and short labels (French keys that the screens translate as they show them), the moderation and
// server-wide key sets, and the small predicates screens ask before offering a control. The server resolves effective values; the client only reads what it was sent.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QvRoom;
class QvUser;

namespace qv::servers {

struct PermissionKey
{
    QString key;
    QString label;
    QString shortLabel;
    QString group;
    QString hint;
};

// The keys in canonical order: the order of the label table, of a role's saved map and of override rows.
const std::vector<PermissionKey>& permissionKeys();
// Key to label, in canonical order.
const std::vector<std::pair<QString, QString>>& permissionLabels();
// Key to short label, in canonical order (the label where no shorter one exists).
const std::vector<std::pair<QString, QString>>& permissionShortLabels();
struct PermissionGroup
{
    QString title;
    // Key to hint, in the group's own order.
    std::vector<std::pair<QString, QString>> hints;
};
// The groups as the role editor shows them, each with its keys in its own order.
const std::vector<PermissionGroup>& permissionGroups();
// The eight keys that exist only while the server announces moderation.
const QStringList& moderationPermissionKeys();
// The ten keys never overridden on a channel or category.
const QStringList& serverWidePermissionKeys();

// The short label of a key, or the key itself when the vocabulary does not know it.
QString permissionShortLabel(const QString& key);
// Every key outside the moderation set is available; a moderation key only with the moderation capability.
bool serverPermissionAvailable(const QString& key, bool moderationEnabled);
// The keys a channel or category may override, in canonical order (8, or 11 with moderation).
QStringList overridablePermissionKeys(bool moderationEnabled);
// True when any key of the moderation set is granted on the server entry and the capability is on.
bool moderationPermissionGranted(const Json& server, bool moderationEnabled);

// A channel entry's own answer: its `can_manage` when present (whatever its value), else its
// `can_manage_channels` permission, else false.
bool canManageServerChannel(const Json& channel);
// True when any map element of the server's text, then voice channels passes canManageServerChannel.
bool hasManageableServerChannel(const Json& server);
// Whether the room's management entries are offered to `user` (either may be absent).
bool canManageRoom(const QvRoom* room, const QvUser* user);
// The role preview gate: owner (by function or flag), or both server and role management granted.
bool canPreviewRoles(const Json& server);

// A role's value of one key: its `permissions` map when it holds the key, else the older flat key on the
// role itself; absent reads as false. With no role, every value is false.
bool rolePermissionValue(const Json* role, const QString& key);
// Every key of a role in canonical order, moderation keys left out entirely while moderation is off.
std::vector<std::pair<QString, bool>> rolePermissionValues(const Json* role, bool moderationEnabled);
// The tri-state overrides for one target: matching elements in reply order, later ones overwriting earlier
// ones key by key; only keys present and not null count. In canonical order.
std::vector<std::pair<QString, bool>> overridePermissionsFor(const Json& overrides, const QString& targetType, qint64 targetId);

} // namespace qv::servers
