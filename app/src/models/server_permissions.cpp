/*
 * Defines the permission keys with their texts and groups, and answers what a role, a channel
 * override or a member allows. permissionKeys is the table from which the label lists, role values
 * and override values are drawn, so these share its order, while the role editor's groups follow a
 * layout of their own. Functions that take the moderation flag treat the keys of
 * moderationPermissionKeys as unavailable when it is off. The tables are built on first use and
 * shared from then on, so the references handed out stay valid.
 */
#include "models/server_permissions.h"

#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "models/qv_user.h"
#include "models/server_workspace.h"

namespace qv::servers {

using qv::models::field;

namespace {

// permissionKeys copies these strings on its first call, so it must not be called from another
// source file's static initializer, which could run before they are set.
const QString kAccess = QStringLiteral(QV_TR_KEY("Accès et échanges"));
const QString kVoice = QStringLiteral(QV_TR_KEY("Salons vocaux"));
const QString kSensitive = QStringLiteral(QV_TR_KEY("Permissions sensibles"));
const QString kVoiceModeration = QStringLiteral(QV_TR_KEY("Modération vocale"));
const QString kSanctions = QStringLiteral(QV_TR_KEY("Sanctions, casiers et logs"));

// An empty short label falls back to the full one, so "" in the table means both texts are the
// same: can_view reads "Voir les salons" either way.
PermissionKey row(const char* key, const char* label, const char* shortLabel, const QString& group, const char* hint)
{
    const QString full = QString::fromUtf8(label);
    const QString brief = QString::fromUtf8(shortLabel);
    return {QString::fromLatin1(key), full, brief.isEmpty() ? full : brief, group, QString::fromUtf8(hint)};
}

// An unknown key yields a shared empty entry instead of a failure, and callers recognise it by its
// empty key. Both that entry and the table are static, so the returned reference stays valid.
const PermissionKey& keyInfo(const QString& key)
{
    for (const PermissionKey& info : permissionKeys())
        if (info.key == key)
            return info;
    static const PermissionKey none;
    return none;
}

} // namespace

const std::vector<PermissionKey>& permissionKeys()
{
    // The order of these rows is the canonical order that the lists below inherit. A new key also
    // has to be placed in the layout of permissionGroups and, where it applies, in the moderation
    // and server-wide lists; nothing here checks that they agree.
    static const std::vector<PermissionKey> keys{
        row("can_view", QV_TR_KEY("Voir les salons"), "", kAccess, QV_TR_KEY("Consulter les salons autorisés.")),
        row("can_send", QV_TR_KEY("Envoyer des messages et fichiers"), QV_TR_KEY("Envoyer des messages"), kAccess,
            QV_TR_KEY("Écrire et partager des fichiers dans les salons autorisés.")),
        row("can_connect", QV_TR_KEY("Rejoindre les vocaux"), "", kVoice, QV_TR_KEY("Entrer dans les salons vocaux autorisés.")),
        row("can_speak", QV_TR_KEY("Parler en vocal"), "", kVoice, QV_TR_KEY("Transmettre son microphone, sauf dans le salon Inactif.")),
        row("can_share_screen", QV_TR_KEY("Partager son écran"), "", kVoice, QV_TR_KEY("Diffuser un écran ou une application en appel.")),
        row("can_invite", QV_TR_KEY("Créer des invitations"), "", kAccess, QV_TR_KEY("Créer et révoquer des invitations vers ce serveur.")),
        row("can_mention_everyone", QV_TR_KEY("Mentionner tout le monde"), "", kSensitive, QV_TR_KEY("Notifier tous les membres avec @tous.")),
        row("can_manage_messages", QV_TR_KEY("Modérer les messages"), "", kSensitive, QV_TR_KEY("Modérer les messages des autres membres.")),
        row("can_manage_channels", QV_TR_KEY("Gérer les salons et catégories"), QV_TR_KEY("Gérer les salons"), kSensitive,
            QV_TR_KEY("Créer, modifier et supprimer des salons et catégories.")),
        row("can_manage_members", QV_TR_KEY("Modérer les membres"), QV_TR_KEY("Gérer les membres"), kSensitive,
            QV_TR_KEY("Exclure ou bannir des membres de rang inférieur.")),
        row("can_manage_roles", QV_TR_KEY("Gérer les rôles"), "", kSensitive,
            QV_TR_KEY("Gérer les rôles inférieurs au sien, sans accorder de droit supplémentaire.")),
        row("can_manage_server", QV_TR_KEY("Gérer le serveur"), "", kSensitive,
            QV_TR_KEY("Modifier l’identité, le thème et les réglages du serveur.")),
        row("can_manage_events", QV_TR_KEY("Gérer les événements du serveur"), QV_TR_KEY("Gérer les événements"), kSensitive,
            QV_TR_KEY("Créer, modifier et supprimer les événements de ce serveur.")),
        row("can_mute_members", QV_TR_KEY("Couper le micro des membres"), QV_TR_KEY("Couper les micros"), kVoiceModeration,
            QV_TR_KEY("Couper le micro des membres de rang inférieur dans ce vocal.")),
        row("can_deafen_members", QV_TR_KEY("Mettre les membres en sourdine"), QV_TR_KEY("Mettre en sourdine"), kVoiceModeration,
            QV_TR_KEY("Empêcher un membre de rang inférieur d’écouter et de parler dans ce vocal.")),
        row("can_disconnect_members", QV_TR_KEY("Expulser d’un vocal"), QV_TR_KEY("Expulser du vocal"), kVoiceModeration,
            QV_TR_KEY("Déconnecter du vocal sans exclure du serveur.")),
        row("can_kick_members", QV_TR_KEY("Exclure du serveur"), "", kSanctions,
            QV_TR_KEY("Exclure un membre de rang inférieur de ce serveur uniquement.")),
        row("can_ban_members", QV_TR_KEY("Bannir du serveur"), "", kSanctions, QV_TR_KEY("Bannir et débannir les membres dans ce serveur.")),
        row("can_view_infractions", QV_TR_KEY("Consulter les casiers"), "", kSanctions,
            QV_TR_KEY("Lire les casiers de ce serveur, jamais ceux des autres serveurs.")),
        row("can_manage_infractions", QV_TR_KEY("Gérer les casiers"), "", kSanctions,
            QV_TR_KEY("Ajouter des avertissements et retirer des entrées. N’accorde pas la lecture du casier ou des logs.")),
        row("can_view_audit_log", QV_TR_KEY("Consulter les logs du serveur"), QV_TR_KEY("Consulter les logs"), kSanctions,
            QV_TR_KEY("Lire le journal des actions de ce serveur, sans pouvoir le modifier.")),
    };
    return keys;
}

namespace {
// Key to one text of every key, in canonical order.
std::vector<std::pair<QString, QString>> keyTable(QString PermissionKey::*text)
{
    // The member pointer selects the column, so one loop serves both the full and the short
    // labels.
    std::vector<std::pair<QString, QString>> list;
    for (const PermissionKey& info : permissionKeys())
        list.emplace_back(info.key, info.*text);
    return list;
}
} // namespace

const std::vector<std::pair<QString, QString>>& permissionLabels()
{
    static const std::vector<std::pair<QString, QString>> labels = keyTable(&PermissionKey::label);
    return labels;
}

const std::vector<std::pair<QString, QString>>& permissionShortLabels()
{
    static const std::vector<std::pair<QString, QString>> labels = keyTable(&PermissionKey::shortLabel);
    return labels;
}

const std::vector<PermissionGroup>& permissionGroups()
{
    // The role editor's own order, which is not the canonical one.
    static const std::vector<PermissionGroup> groups = [] {
        // Keys must be spelled as in permissionKeys: a key not found there would get an empty
        // hint, because keyInfo then returns its empty entry.
        const std::vector<std::pair<QString, QStringList>> layout{
            {kAccess, {"can_view", "can_send", "can_invite"}},
            {kVoice, {"can_connect", "can_speak", "can_share_screen"}},
            {kSensitive,
             {"can_manage_events", "can_manage_messages", "can_mention_everyone", "can_manage_channels",
              "can_manage_members", "can_manage_roles", "can_manage_server"}},
            {kVoiceModeration, {"can_mute_members", "can_deafen_members", "can_disconnect_members"}},
            {kSanctions,
             {"can_kick_members", "can_ban_members", "can_view_infractions", "can_manage_infractions",
              "can_view_audit_log"}},
        };
        std::vector<PermissionGroup> list;
        for (const auto& [title, keys] : layout) {
            PermissionGroup group{title, {}};
            for (const QString& key : keys)
                group.hints.emplace_back(key, keyInfo(key).hint);
            list.push_back(std::move(group));
        }
        return list;
    }();
    return groups;
}

const QStringList& moderationPermissionKeys()
{
    // The same eight keys as the last two groups of the role editor: three for voice moderation
    // and five for sanctions. A key added to either group needs adding here as well if the
    // moderation flag is to govern it.
    static const QStringList keys{"can_mute_members",  "can_deafen_members",   "can_disconnect_members",
                                  "can_kick_members",  "can_ban_members",      "can_view_infractions",
                                  "can_manage_infractions", "can_view_audit_log"};
    return keys;
}

const QStringList& serverWidePermissionKeys()
{
    // These are left out of channel overrides. All five sanction keys are among them but the three
    // voice moderation keys are not, so muting, deafening and disconnecting can still be set per
    // channel.
    static const QStringList keys{"can_manage_server",    "can_manage_members",     "can_manage_roles",
                                  "can_manage_events",    "can_invite",             "can_kick_members",
                                  "can_ban_members",      "can_view_infractions",   "can_manage_infractions",
                                  "can_view_audit_log"};
    return keys;
}

QString permissionShortLabel(const QString& key)
{
    const PermissionKey& info = keyInfo(key);
    // An unknown key comes back as its own label, so the result is empty only for an empty key.
    return info.key.isEmpty() ? key : info.shortLabel;
}

bool serverPermissionAvailable(const QString& key, bool moderationEnabled)
{
    // Keys outside the moderation list count as available whatever the flag says, and so do
    // unknown ones.
    return moderationEnabled || !moderationPermissionKeys().contains(key);
}

// Of the 21 keys, ten are server-wide, which leaves 11 with moderation on. With it off the three
// voice moderation keys go too, leaving 8.
QStringList overridablePermissionKeys(bool moderationEnabled)
{
    QStringList keys;
    for (const PermissionKey& info : permissionKeys())
        if (!serverWidePermissionKeys().contains(info.key) && serverPermissionAvailable(info.key, moderationEnabled))
            keys.append(info.key);
    return keys;
}

// One granted moderation key is enough. With moderation off the answer is false before the server
// map is read.
bool moderationPermissionGranted(const Json& server, bool moderationEnabled)
{
    if (!moderationEnabled)
        return false;
    for (const QString& key : moderationPermissionKeys())
        if (qvServerPermission(server, key))
            return true;
    return false;
}

bool canManageServerChannel(const Json& channel)
{
    if (channel.is_object()) {
        // The channel's own can_manage decides whenever it is present, even when false:
        // {"can_manage": false, "permissions": {"can_manage_channels": true}} is not manageable.
        // The permissions map counts only when that key is absent.
        if (const auto own = channel.find("can_manage"); own != channel.end())
            return qvBool(*own);
    }
    const Json& permissions = field(channel, "permissions");
    return permissions.is_object() && qvBool(field(permissions, "can_manage_channels"));
}

bool hasManageableServerChannel(const Json& server)
{
    // Stops at the first manageable channel in either list. A list that isn't an array and entries
    // that aren't objects are skipped, so a server with no usable list gives false.
    for (const char* list : {"text_channels", "voice_channels"}) {
        const Json& channels = field(server, list);
        if (!channels.is_array())
            continue;
        for (const Json& channel : channels)
            if (channel.is_object() && canManageServerChannel(channel))
                return true;
    }
    return false;
}

// The order of the tests carries the rules. Private rooms are settled first, then rooms on a
// server, then default rooms, and what remains is an ordinary public room. Moving the default test
// ahead of the server test would hand a server's default room to admins instead of following the
// room's own right.
bool canManageRoom(const QvRoom* room, const QvUser* user)
{
    if (!room)
        return false;
    const bool admin = user && user->role() == u"admin";
    // Without a user, or for a room with no recorded creator, nobody counts as the creator.
    const bool creator = user && room->createdBy() && *room->createdBy() == user->id();
    // A private room that is not a group can't be managed by anyone. For a group the admin role
    // adds nothing, and having created it counts only when it has no server id.
    if (room->type() == u"private")
        return room->isGroup() && (room->canManage() || (!room->serverId() && creator));
    if (room->type() != u"public")
        return false;
    // On a server neither the admin role nor having created the room counts. A server id of 0 does
    // not return here and goes on to the tests below.
    if (room->serverId() && *room->serverId() > 0)
        return room->canManage();
    if (room->isDefault())
        return admin;
    // The creator test needs the server id to be absent, not 0.
    return room->canManage() || (!room->serverId() && creator) || admin;
}

bool canPreviewRoles(const Json& server)
{
    // The type is tested first because get throws on a value that is not text.
    if (field(server, "role").is_string() && field(server, "role").get<std::string>() == "owner")
        return true;
    if (qvBool(field(server, "is_owner")))
        return true;
    // Without ownership both rights are needed; managing roles alone or the server alone is not
    // enough.
    return qvServerPermission(server, QStringLiteral("can_manage_server"))
           && qvServerPermission(server, QStringLiteral("can_manage_roles"));
}

// A nested permissions map takes precedence over a key on the role itself, even when it says
// false: {"permissions": {"can_send": false}, "can_send": true} gives false. The role's own key is
// read only when the map lacks it or is no object. A null pointer or a role that is no object
// grants nothing.
bool rolePermissionValue(const Json* role, const QString& key)
{
    if (!role || !role->is_object())
        return false;
    // Kept in a variable because the last lookup passes a pointer into it.
    const std::string name = key.toStdString();
    const Json& permissions = field(*role, "permissions");
    if (permissions.is_object()) {
        if (const auto value = permissions.find(name); value != permissions.end())
            return qvBool(*value);
    }
    return qvBool(field(*role, name.c_str()));
}

// Each available key gets an entry whether or not the role mentions it. A null role therefore
// gives 21 false values, or 13 with moderation off.
std::vector<std::pair<QString, bool>> rolePermissionValues(const Json* role, bool moderationEnabled)
{
    std::vector<std::pair<QString, bool>> values;
    for (const PermissionKey& info : permissionKeys())
        if (serverPermissionAvailable(info.key, moderationEnabled))
            values.emplace_back(info.key, rolePermissionValue(role, info.key));
    return values;
}

// Only keys with an explicit value appear in the result, so a missing key means no override, which
// differs from false. Entries matching the target are merged in list order: can_send true in one
// and false in a later one gives false, and a null after that leaves it false.
std::vector<std::pair<QString, bool>> overridePermissionsFor(const Json& overrides, const QString& targetType,
                                                             qint64 targetId)
{
    // Slots run parallel to permissionKeys, which puts the result in canonical order whatever the
    // order of the JSON. An unset slot is a key no matching entry has decided.
    std::vector<std::optional<bool>> values(permissionKeys().size());
    if (overrides.is_array()) {
        const std::string type = targetType.toStdString();
        for (const Json& element : overrides) {
            const Json& kind = field(element, "target_type");
            if (!kind.is_string() || kind.get<std::string>() != type)
                continue;
            // An id that can't be read counts as 0, so such an entry matches only a target id of
            // 0.
            if (qvNullableInt(field(element, "target_id")).value_or(0) != targetId)
                continue;
            const Json& permissions = field(element, "permissions");
            if (!permissions.is_object())
                continue;
            // Looping over the known keys rather than the map's own means that unknown keys in an
            // override are ignored.
            for (std::size_t i = 0; i < values.size(); ++i) {
                const auto value = permissions.find(permissionKeys()[i].key.toStdString());
                if (value != permissions.end() && !value->is_null())
                    values[i] = qvBool(*value);
            }
        }
    }
    std::vector<std::pair<QString, bool>> result;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            result.emplace_back(permissionKeys()[i].key, *values[i]);
    return result;
}

} // namespace qv::servers
