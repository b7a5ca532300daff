#pragma once
// The rules of a service listing (a "server post" entry of the "server_posts" reply) shared by the card, the
// details dialog, the editor and the community page: the declared status and its colours, the public link,
// who manages listings, which servers a listing may be attached to, and the editor's checks.
#include "core/json.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace qv::communities {

// "status" trimmed and lower-cased when it is text, else empty.
QString serverPostStatusValue(const Json& entry);
// The badge's label: "En ligne", "Hors ligne", "Maintenance", the custom text (or "État personnalisé"),
// "État inconnu".
QString serverPostStatusLabel(const Json& entry);
// The status colour for a light or a dark palette.
QColor serverPostStatusColor(const Json& entry, bool lightPalette);
// The status icon's name: "online", "offline", "maintenance", "custom" or "unknown".
QString serverPostStatusIcon(const Json& entry);

// "title", else "Serveur".
QString serverPostTitle(const Json& entry);
// "author" in its text form, else "Quorvane".
QString serverPostAuthor(const Json& entry);
// The public page of the listing: "publication.php?id=" and the id as one encoded component, resolved
// against the server's base address.
QUrl serverPostPublicUri(const QUrl& base, const Json& entry);

// The boolean true itself (not 1 nor "true").
bool exactlyTrue(const Json& map, const char* key);
// A server whose "permissions" map holds "can_manage_server" = true.
bool managesServer(const Json& server);
// The page's administration section: a managed server, else a listing marked "can_manage".
bool isListingManager(const std::vector<Json>& servers, const std::vector<Json>& posts);

// The servers a listing may be attached to, in their order: those the member manages, and the listing's
// own server (`listingServerId` 0 for a new listing).
std::vector<Json> serverPostServers(const std::vector<Json>& servers, qint64 listingServerId);

// The status an editor starts on: "offline" for a new listing, the entry's known status, else none.
std::optional<QString> serverPostEditorStatus(const std::optional<Json>& entry);

struct ServerPostDraft
{
    QString title;
    QString description;
    QString prerequisites;
    QString address;
    QString restartSchedule;
    QString customStatus;
    std::optional<QString> status;
    bool whitelistEnabled = false;
    QString logoPath;
    QString bannerPath;
};

// The editor's refusal as a French key ("Indiquez un titre et une description.", "Choisissez un état pour
// le serveur.", "Indiquez l’état personnalisé du serveur."), none when the draft may be sent.
std::optional<QString> serverPostDraftProblem(const ServerPostDraft& draft);
// The fields sent by "create_server_post" and "update_server_post" (every text trimmed).
Json serverPostFields(const ServerPostDraft& draft, qint64 serverId);

// Field limits in characters (code points).
namespace serverPostLimits {
inline constexpr int title = 120;
inline constexpr int description = 5000;
inline constexpr int prerequisites = 5000;
inline constexpr int customStatus = 64;
inline constexpr int address = 255;
inline constexpr int restartSchedule = 255;
} // namespace serverPostLimits

} // namespace qv::communities
