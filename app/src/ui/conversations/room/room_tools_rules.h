#pragma once
// The rules of the room tools, free of any view: which entries a room's options menu offers and how each
// removal is confirmed, what the settings dialog makes of the server's details, and how the global search
// narrows the answer it holds. Qt Core only.
#include "core/json.h"
#include "models/qv_room.h"
#include "models/qv_user.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qv::conversations {

// --- the room's options menu
struct RoomMenuFlags
{
    // The conversation header is too narrow for its own tool buttons.
    bool compact = false;
    // The conversation header shows the menu (with the conversation tools).
    bool tools = false;
    // A start-call action was given.
    bool startCall = false;
    // The call engine holds a call.
    bool callActive = false;
    bool closeOnly = false;
};

enum class RoomMenuShape { closeButton, none, menu };

struct RoomMenuEntry
{
    QString value;
    QString label; // a translation key
    bool enabled = true;
    bool danger = false;
};

// What stands in place of the menu: a close button, nothing, or the menu button.
RoomMenuShape roomMenuShape(const QvRoom& room, const QvUser* user, const RoomMenuFlags& flags);
// The entries in order, each under its condition.
std::vector<RoomMenuEntry> roomMenuEntries(const QvRoom& room, const QvUser* user, const RoomMenuFlags& flags);

// Title, text and button are translation keys; the text fills {name} with the room's name.
struct RoomConfirmation
{
    QString title;
    QString text;
    QString button;
    QString name;
    bool close = false;
    bool leave = false;
};
// The confirmation of "close", "leave" or "delete"; none for any other value.
std::optional<RoomConfirmation> roomConfirmation(const QvRoom& room, const QString& value);

// --- the settings dialog
struct RoomSettingsValues
{
    // Member maps that can be ticked, in order.
    std::vector<Json> candidates;
    QList<qint64> selection;
    QString name;
    std::optional<QString> avatarPath;
    bool official = false;
    QString accessMode = QStringLiteral("public");
};
// The form as the room's details and the member directory give it.
RoomSettingsValues roomSettingsFromDetails(const QvRoom& room, const Json& details, const std::vector<Json>& directory);
// 80 characters for a group's name, 40 for a room's.
int roomNameLimit(const QvRoom& room);
// "Enregistrer": only once a load has succeeded (a form that never loaded would send an empty member list or
// open a private room), neither loading nor saving, and the name not empty.
bool roomSettingsSaveEnabled(bool loadedOnce, bool loading, bool saving, const QString& name);

// --- the global search
struct SearchResults
{
    std::vector<Json> messages;
    std::vector<Json> members;
    std::vector<Json> posts;
    std::vector<Json> gallery;
    bool empty() const { return messages.empty() && members.empty() && posts.empty() && gallery.empty(); }
};
SearchResults searchResultsFromReply(const Json& reply);
// Whether an entry's "created_at" is at most `ageDays` whole days before `now`; 0 keeps everything. The
// server writes UTC times without a zone.
bool searchMatchesDate(const Json& entry, int ageDays, const QDateTime& now);
// The held answer narrowed by kind ("all", "messages", "members", "files", "images", "posts") and age.
SearchResults filterSearchResults(const SearchResults& results, const QString& kind, int ageDays, const QDateTime& now);
// The query as sent, or the error of a query too short to send.
struct SearchQuery
{
    QString query;
    std::optional<QString> error;
};
SearchQuery searchQueryOf(const QString& text);
// The room a message result opens: the member's own record when loaded, else a minimal one, named `unnamed`
// (the caller's "Discussion" in the member's language) when the result gives no room name.
QvRoom searchResultRoom(const Json& message, const std::vector<QvRoom>& privateRooms,
                        const std::vector<QvRoom>& publicRooms, const QString& unnamed);
// The loaded room of this id and type ("public" when missing) among the member's lists, if any.
std::optional<QvRoom> loadedRoom(qint64 id, const QString& type, const std::vector<QvRoom>& privateRooms,
                                 const std::vector<QvRoom>& publicRooms);

} // namespace qv::conversations
