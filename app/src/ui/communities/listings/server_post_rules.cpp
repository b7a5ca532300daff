/*
 * Turns a listing's JSON entry into what the interface shows, and an editor's draft into the
 * fields to send. Label, colour and icon all go through lookOf, which matches the normalised
 * status against one table, so the three agree for a given entry. The same table decides which
 * status an existing entry brings into the editor. A draft is meant to pass serverPostDraftProblem
 * before serverPostFields, which builds its object without checking anything. Nothing here keeps
 * state between calls.
 */
#include "ui/communities/listings/server_post_rules.h"

#include "core/text_cut.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

namespace qv::communities {

using qv::models::field;
using qv::models::textOf;

namespace {

struct StatusLook
{
    const char* value;
    const char* label;
    const char* icon;
    QRgb light;
    QRgb dark;
};

// Values must be written in lower case, because serverPostStatusValue lower-cases the entry's text
// before the comparison. A row added here also becomes a status that serverPostEditorStatus
// accepts.
constexpr StatusLook statusLooks[] = {
    {"online", QV_AS_WRITTEN("En ligne"), "online", 0xFF166534, 0xFF78E3A2},
    {"offline", QV_AS_WRITTEN("Hors ligne"), "offline", 0xFFB91C1C, 0xFFFF9A9A},
    {"maintenance", QV_AS_WRITTEN("Maintenance"), "maintenance", 0xFF854D0E, 0xFFF1C56D},
    {"custom", QV_AS_WRITTEN("État personnalisé"), "custom", 0xFF4338CA, 0xFFB3BAFF},
};
// Kept out of statusLooks so that the fallback look is not taken for a status the editor may start
// on.
constexpr StatusLook unknownLook{"", QV_AS_WRITTEN("État inconnu"), "unknown", 0xFF4B5563, 0xFFA9B3C5};

// The reference points to a constant of this file, so callers may keep it after the entry is gone.
const StatusLook& lookOf(const Json& entry)
{
    const QString value = serverPostStatusValue(entry);
    for (const StatusLook& look : statusLooks) {
        if (value == QLatin1String(look.value))
            return look;
    }
    return unknownLook;
}

qsizetype trimmedLength(const QString& text)
{
    // Counts code points rather than UTF-16 units: a single emoji such as U+1F3A8 counts 1 here
    // although QString::size gives 2, so it is too short for a minimum of 2.
    return codePointCount(text.trimmed());
}

} // namespace

QString serverPostStatusValue(const Json& entry)
{
    const Json& status = field(entry, "status");
    return status.is_string() ? QString::fromStdString(status.get<std::string>()).trimmed().toLower() : QString();
}

QString serverPostStatusLabel(const Json& entry)
{
    const StatusLook& look = lookOf(entry);
    // Only the "custom" status reads the entry's own text. An entry that is "online" with a
    // leftover custom_status still shows the table's label.
    if (QLatin1String(look.value) == u"custom") {
        const QString custom = textOf(entry, "custom_status").trimmed();
        if (!custom.isEmpty())
            return custom;
    }
    return QString::fromUtf8(look.label);
}

QColor serverPostStatusColor(const Json& entry, bool lightPalette)
{
    const StatusLook& look = lookOf(entry);
    return QColor::fromRgba(lightPalette ? look.light : look.dark);
}

QString serverPostStatusIcon(const Json& entry)
{
    return QString::fromLatin1(lookOf(entry).icon);
}

QString serverPostTitle(const Json& entry)
{
    const QString title = textOf(entry, "title");
    return title.isEmpty() ? QStringLiteral(QV_AS_WRITTEN("Serveur")) : title;
}

QString serverPostAuthor(const Json& entry)
{
    const Json& author = field(entry, "author");
    return author.is_null() ? QStringLiteral(QV_AS_WRITTEN("Quorvane")) : qvTextForm(author);
}

QUrl serverPostPublicUri(const QUrl& base, const Json& entry)
{
    const Json& id = field(entry, "id");
    const QString idText = id.is_null() ? QString() : qvTextForm(id);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(idText));
    return base.resolved(QUrl(QStringLiteral("publication.php?id=") + encoded, QUrl::StrictMode));
}

bool exactlyTrue(const Json& map, const char* key)
{
    const Json& value = field(map, key);
    return value.is_boolean() && value.get<bool>();
}

bool managesServer(const Json& server)
{
    const Json& permissions = field(server, "permissions");
    // The type test comes first, so exactlyTrue is asked to look up a key only in a real object.
    return permissions.is_object() && exactlyTrue(permissions, "can_manage_server");
}

bool isListingManager(const std::vector<Json>& servers, const std::vector<Json>& posts)
{
    for (const Json& server : servers) {
        if (managesServer(server))
            return true;
    }
    for (const Json& post : posts) {
        if (exactlyTrue(post, "can_manage"))
            return true;
    }
    return false;
}

std::vector<Json> serverPostServers(const std::vector<Json>& servers, qint64 listingServerId)
{
    std::vector<Json> eligible;
    for (const Json& server : servers) {
        // The listing's own server stays selectable even when the member does not manage it. With
        // servers 3 (managed), 5 and 8 and a listing on 5, the result is 3 then 5.
        if (managesServer(server) || qvInt(field(server, "id")) == listingServerId)
            eligible.push_back(server);
    }
    return eligible;
}

std::optional<QString> serverPostEditorStatus(const std::optional<Json>& entry)
{
    if (!entry)
        return QStringLiteral("offline");
    const QString value = serverPostStatusValue(*entry);
    for (const StatusLook& look : statusLooks) {
        if (value == QLatin1String(look.value))
            return value;
    }
    // An unrecognised status is not replaced by a default: a draft left without a status is
    // refused by serverPostDraftProblem until one is chosen.
    return std::nullopt;
}

std::optional<QString> serverPostDraftProblem(const ServerPostDraft& draft)
{
    // Problems are reported one at a time, in this order. Lengths are measured after trimming, as
    // the texts are sent, so blanks cannot make up the minimum.
    if (trimmedLength(draft.title) < 2 || trimmedLength(draft.description) < 2)
        return QStringLiteral(QV_TR_KEY("Indiquez un titre et une description."));
    if (!draft.status)
        return QStringLiteral(QV_TR_KEY("Choisissez un état pour le serveur."));
    // The previous test has returned for an absent status, which is what allows the optional to be
    // dereferenced here.
    if (*draft.status == u"custom" && trimmedLength(draft.customStatus) < 2)
        return QStringLiteral(QV_TR_KEY("Indiquez l’état personnalisé du serveur."));
    return std::nullopt;
}

Json serverPostFields(const ServerPostDraft& draft, qint64 serverId)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    fields["title"] = draft.title.trimmed().toStdString();
    fields["description"] = draft.description.trimmed().toStdString();
    fields["prerequisites"] = draft.prerequisites.trimmed().toStdString();
    fields["connection_address"] = draft.address.trimmed().toStdString();
    fields["restart_schedule"] = draft.restartSchedule.trimmed().toStdString();
    fields["whitelist_enabled"] = draft.whitelistEnabled;
    // An absent status would be sent as an empty text. The custom text is sent whatever the
    // status, and the two image paths go out untrimmed.
    fields["status"] = draft.status.value_or(QString()).toStdString();
    fields["custom_status"] = draft.customStatus.trimmed().toStdString();
    fields["logo_path"] = draft.logoPath.toStdString();
    fields["banner_path"] = draft.bannerPath.toStdString();
    return fields;
}

} // namespace qv::communities
