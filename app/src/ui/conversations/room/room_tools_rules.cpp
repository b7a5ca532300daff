/*
 * Turns rooms, server replies and the member's choices into plain values for the menu, the
 * settings form and the search, without keeping any state between calls. The menu's shape is
 * decided first and its entries follow from it, and an entry that removes something gets its
 * wording and flags from the confirmation. The settings form merges the directory with the room's
 * members into candidates and ticks. The search reads one reply into lists, then narrows those
 * held lists by kind and age without a new request, and a chosen message leads to a room, loaded
 * or minimal.
 */
#include "ui/conversations/room/room_tools_rules.h"

#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_permissions.h"

#include <algorithm>

namespace qv::conversations {

namespace {

using qv::models::field;
using qv::models::textOf;

bool roomToolsIsPrivate(const QvRoom& room)
{
    return room.type() == u"private";
}

bool roomToolsShown(const RoomMenuFlags& flags)
{
    return flags.tools || flags.compact;
}

} // namespace

RoomMenuShape roomMenuShape(const QvRoom& room, const QvUser* user, const RoomMenuFlags& flags)
{
    // Tested first, so it overrides the tool flags and the member's rights.
    if (flags.closeOnly)
        return RoomMenuShape::closeButton;
    // Nothing is shown only when all three hold. A private room passes on to the menu even with no
    // flags, since it has at least the "close" entry.
    if (!roomToolsShown(flags) && room.type() == u"public" && !qv::servers::canManageRoom(&room, user))
        return RoomMenuShape::none;
    return RoomMenuShape::menu;
}

std::vector<RoomMenuEntry> roomMenuEntries(const QvRoom& room, const QvUser* user, const RoomMenuFlags& flags)
{
    std::vector<RoomMenuEntry> entries;
    // Asking the shape first keeps both functions in agreement: a close button or nothing never
    // comes with entries.
    if (roomMenuShape(room, user, flags) != RoomMenuShape::menu)
        return entries;
    const bool tools = roomToolsShown(flags);
    const bool manage = qv::servers::canManageRoom(&room, user);
    const bool isPrivate = roomToolsIsPrivate(room);
    const auto add = [&entries](QString value, QString label, bool enabled = true, bool danger = false) {
        entries.push_back({std::move(value), std::move(label), enabled, danger});
    };
    // During a call these entries stay in the list but disabled, so the menu keeps its layout.
    if (tools && isPrivate && flags.startCall) {
        add(QStringLiteral("audio"), QStringLiteral(QV_TR_KEY("Appel audio")), !flags.callActive);
        add(QStringLiteral("video"), QStringLiteral(QV_TR_KEY("Appel vidéo")), !flags.callActive);
    }
    if (tools) {
        add(QStringLiteral("mute"),
            room.notificationsMuted() ? QStringLiteral(QV_TR_KEY("Réactiver les notifications"))
                                      : QStringLiteral(QV_TR_KEY("Mettre en sourdine")));
        add(QStringLiteral("pins"), QStringLiteral(QV_TR_KEY("Messages épinglés")));
        add(QStringLiteral("media_library"), QStringLiteral(QV_TR_KEY("Médiathèque de la discussion")));
        add(QStringLiteral("saved"), QStringLiteral(QV_TR_KEY("Messages enregistrés")));
        add(QStringLiteral("directory"), QStringLiteral(QV_TR_KEY("Répertoire des membres")));
        add(QStringLiteral("refresh"), QStringLiteral(QV_TR_KEY("Actualiser")));
    }
    // From here the entries depend on rights, not on the tool flags. In a private group with no
    // flags set, someone who can manage it gets manage, close and delete, while another member
    // gets close and leave.
    if (manage)
        add(QStringLiteral("manage"),
            room.isGroup() ? QStringLiteral(QV_TR_KEY("Paramètres du groupe"))
                           : QStringLiteral(QV_TR_KEY("Paramètres du salon")));
    if (isPrivate)
        add(QStringLiteral("close"), QStringLiteral(QV_TR_KEY("Fermer la conversation")));
    if (room.isGroup() && !manage)
        add(QStringLiteral("leave"), QStringLiteral(QV_TR_KEY("Quitter le groupe")));
    // The one entry marked as dangerous. It shares its condition with "manage" and excludes
    // "leave", so nobody is offered both leaving and deleting.
    if (manage)
        add(QStringLiteral("delete"),
            room.isGroup() ? QStringLiteral(QV_TR_KEY("Supprimer le groupe"))
                           : QStringLiteral(QV_TR_KEY("Supprimer le salon")),
            true, true);
    return entries;
}

std::optional<RoomConfirmation> roomConfirmation(const QvRoom& room, const QString& value)
{
    RoomConfirmation confirmation;
    // Only the deletion text has a {name} to fill, but the name is set for each kind so the caller
    // can fill the text the same way.
    confirmation.name = room.name();
    if (value == u"close") {
        confirmation.title = QStringLiteral(QV_TR_KEY("Fermer la conversation ?"));
        confirmation.text =
            room.isGroup()
                ? QStringLiteral(QV_TR_KEY("Le groupe sera masqué uniquement pour vous, sans le quitter. Son historique "
                                           "est conservé et il réapparaîtra à la réception d’un nouveau message."))
                : QStringLiteral(QV_TR_KEY("La discussion sera masquée uniquement pour vous. Son historique est "
                                           "conservé et elle pourra être rouverte depuis le répertoire ou à la "
                                           "réception d’un nouveau message."));
        confirmation.button = QStringLiteral(QV_TR_KEY("Fermer la conversation"));
        confirmation.close = true;
    } else if (value == u"leave") {
        confirmation.title = QStringLiteral(QV_TR_KEY("Quitter le groupe ?"));
        confirmation.text = QStringLiteral(
            QV_TR_KEY("Vous perdrez l’accès à ce groupe. Son créateur devra vous ajouter à nouveau pour y revenir."));
        confirmation.button = QStringLiteral(QV_TR_KEY("Quitter le groupe"));
        confirmation.leave = true;
    } else if (value == u"delete") {
        // Both flags stay false here, and that is how a deletion is told apart from closing or
        // leaving.
        confirmation.title = room.isGroup() ? QStringLiteral(QV_TR_KEY("Supprimer le groupe ?"))
                                            : QStringLiteral(QV_TR_KEY("Supprimer le salon ?"));
        confirmation.text = QStringLiteral(QV_TR_KEY("« {name} » et tous ses messages seront supprimés pour tous les "
                                                     "membres. Cette action est définitive."));
        confirmation.button = QStringLiteral(QV_TR_KEY("Supprimer"));
    } else {
        return std::nullopt;
    }
    return confirmation;
}

RoomSettingsValues roomSettingsFromDetails(const QvRoom& room, const Json& details, const std::vector<Json>& directory)
{
    RoomSettingsValues values;
    const qint64 creator = qvInt(field(details, "created_by"));
    // Insertion order kept; a member met again keeps its place and takes the newer map.
    std::vector<std::pair<qint64, Json>> byId;
    // A linear search rather than a map, because the order of first appearance is the order the
    // candidates are shown in.
    const auto put = [&byId](const Json& member) {
        const qint64 id = qvInt(field(member, "id"));
        const auto found = std::find_if(byId.begin(), byId.end(), [id](const auto& entry) { return entry.first == id; });
        if (found != byId.end())
            found->second = member;
        else
            byId.emplace_back(id, member);
    };
    for (const Json& entry : directory) {
        if (!entry.is_object())
            continue;
        const QString relationship = textOf(entry, "relationship");
        // Blocking in either direction hides a person from the directory part only. One who
        // already belongs to the room comes back through the members below, so they can still be
        // seen and unticked.
        if (relationship != u"blocked" && relationship != u"blocked_by")
            put(entry);
    }
    const std::vector<Json> members = qv::models::mapList(field(details, "members"));
    for (const Json& member : members)
        put(member);
    // With creator 5, a directory of 5, 7 and a blocked 9, and members 5 and 9, the merged order
    // is 5, 7, 9. The candidates are then 7 and 9, and the selection holds 9 alone.
    for (const auto& [id, member] : byId) {
        if (id != creator && id != 0)
            values.candidates.push_back(member);
    }
    for (const Json& member : members) {
        const qint64 id = qvInt(field(member, "id"));
        // The creator is never ticked, as they are not among the candidates either; the contains
        // check keeps a repeated member from being selected twice.
        if (id >= 1 && id != creator && !values.selection.contains(id))
            values.selection.append(id);
    }
    const Json& name = field(details, "name");
    // An empty string from the server is kept, not replaced by the room's name, and saving then
    // stays disabled until a name is typed.
    values.name = name.is_string() ? QString::fromStdString(name.get<std::string>()) : room.name();
    const Json& avatar = field(details, "avatar_path");
    if (avatar.is_string())
        values.avatarPath = QString::fromStdString(avatar.get<std::string>());
    const Json& official = field(details, "default");
    // An explicit value in the details wins; the loaded room's own flag serves only when it is
    // null.
    values.official = official.is_null() ? room.isDefault() : qvBool(official);
    const QString mode = textOf(details, "access_mode");
    // The condition groups as (official or empty mode), so an official room is "public" even if
    // the details name another mode.
    values.accessMode = values.official || mode.isEmpty() ? QStringLiteral("public") : mode;
    return values;
}

int roomNameLimit(const QvRoom& room)
{
    return room.isGroup() ? 80 : 40;
}

bool roomSettingsSaveEnabled(bool loadedOnce, bool loading, bool saving, const QString& name)
{
    return loadedOnce && !loading && !saving && !name.isEmpty();
}

SearchResults searchResultsFromReply(const Json& reply)
{
    SearchResults results;
    results.messages = qv::models::mapList(field(reply, "messages"));
    results.members = qv::models::mapList(field(reply, "members"));
    results.posts = qv::models::mapList(field(reply, "posts"));
    results.gallery = qv::models::mapList(field(reply, "gallery"));
    return results;
}

bool searchMatchesDate(const Json& entry, int ageDays, const QDateTime& now)
{
    // Returns before the date is read, so entries with a missing or unreadable date are kept when
    // no age is asked.
    if (ageDays == 0)
        return true;
    QString text = textOf(entry, "created_at");
    // Reshapes "yyyy-MM-dd hh:mm:ss" into "yyyy-MM-ddThh:mm:ssZ". Without the final Z, Qt would
    // take the time as local and shift the age by the zone's offset.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        text[blank] = QLatin1Char('T');
    // The server's times are UTC without a zone, as the message times read them.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('Z')))
        text += QLatin1Char('Z');
    const QDateTime created = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Once an age is asked, an entry that cannot be dated is left out.
    if (!created.isValid())
        return false;
    // The division drops the started day: an entry 7 days and 23 hours old counts as 7 and passes
    // a limit of 7, while one exactly 8 days old does not. A time ahead of `now` gives zero or
    // less and passes.
    const qint64 days = created.msecsTo(now) / (24LL * 3600 * 1000);
    return days <= ageDays;
}

SearchResults filterSearchResults(const SearchResults& results, const QString& kind, int ageDays, const QDateTime& now)
{
    SearchResults shown;
    const bool all = kind == u"all";
    for (const Json& message : results.messages) {
        if (!searchMatchesDate(message, ageDays, now))
            continue;
        // Files have no list of their own: they are the messages with an attachment. A kind that
        // matches no test leaves each list empty.
        if (all || kind == u"messages" || (kind == u"files" && qvBool(field(message, "has_attachment"))))
            shown.messages.push_back(message);
    }
    if (all || kind == u"members")
        shown.members = results.members;
    if (all || kind == u"posts")
        shown.posts = results.posts;
    if (all || kind == u"images") {
        for (const Json& image : results.gallery) {
            if (searchMatchesDate(image, ageDays, now))
                shown.gallery.push_back(image);
        }
    }
    return shown;
}

SearchQuery searchQueryOf(const QString& text)
{
    SearchQuery query{text.trimmed(), std::nullopt};
    // Measured after trimming, so a single letter between spaces is still too short. The trimmed
    // text is returned along with the error.
    if (query.query.size() < 2)
        query.error = QStringLiteral(QV_TR_KEY("Saisissez au moins deux caractères."));
    return query;
}

std::optional<QvRoom> loadedRoom(qint64 id, const QString& type, const std::vector<QvRoom>& privateRooms,
                                 const std::vector<QvRoom>& publicRooms)
{
    // Any type but "private", an empty one included, is looked up among the public rooms. The type
    // picks the list, so a private and a public room with the same id are not confused.
    const std::vector<QvRoom>& rooms = type == u"private" ? privateRooms : publicRooms;
    for (const QvRoom& room : rooms) {
        if (room.id() == id)
            return room;
    }
    return std::nullopt;
}

QvRoom searchResultRoom(const Json& message, const std::vector<QvRoom>& privateRooms,
                        const std::vector<QvRoom>& publicRooms, const QString& unnamed)
{
    const qint64 id = qvInt(field(message, "room_id"));
    QString type = textOf(message, "room_type");
    if (type.isEmpty())
        type = QStringLiteral("public");
    // The loaded record comes first because it carries everything known of the room, whereas the
    // one built below has only an id, a name and a type.
    if (std::optional<QvRoom> room = loadedRoom(id, type, privateRooms, publicRooms))
        return *room;
    QString name = textOf(message, "room_name");
    if (name.isEmpty())
        name = unnamed;
    Json minimal = Json::object();
    minimal["id"] = id;
    minimal["name"] = name.toStdString();
    return QvRoom::fromJson(minimal, type);
}

} // namespace qv::conversations
