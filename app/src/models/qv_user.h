/*
 * Holds one member's record as a value, with private fields and read-only accessors. A filled
 * record comes from fromJson, and copyWith returns a new one with a set of changes applied while
 * the original stays as it was. There are no setters, so a holder that wants a change has to
 * replace its record. The game activity fields form a group that copyWith settles together.
 */
#pragma once
// The member record: the signed-in member's profile and that of any member a reply names under `user`.
#include "core/json.h"
#include "models/game_activity_artwork.h"
#include "models/profile_connection.h"
#include "models/theme_documents.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A default-constructed record has id 0 and empty texts; defaults such as the midnight theme come
// from fromJson, not from the members.
class QvUser
{
public:
    // Throws QvTypeError when a key read as text holds a value that is neither null nor text.
    static QvUser fromJson(const qv::Json& map);
    // The name of an account the server gave none: a French key the screens translate.
    static QString defaultUsername();

    // What a copy changes; an unset member keeps the current value. `profileTheme` tells "keep" (unset) from
    // "clear" (set to none).
    struct Changes
    {
        // An empty text is a value like any other and overwrites the field; only an unset member
        // means keep.
        std::optional<QString> username = {};
        std::optional<QString> email = {};
        std::optional<QString> profileColor = {};
        std::optional<QString> messageFontFamily = {};
        std::optional<QString> avatarPath = {};
        std::optional<QString> bannerPath = {};
        std::optional<QString> bio = {};
        std::optional<QString> pronouns = {};
        std::optional<QString> stoatHandle = {};
        // Lists are replaced whole, not merged: to add one link, pass the current links plus the
        // new one.
        std::optional<QStringList> profileLinks = {};
        std::optional<std::vector<QvProfileConnection>> profileConnections = {};
        std::optional<bool> liveStreamEnabled = {};
        // Also touches the game metadata: going invisible drops the app id, key, artwork and start
        // time but keeps the title.
        std::optional<QString> presenceStatus = {};
        std::optional<QString> customStatus = {};
        // A title that differs from the current one drops the old app id, key, artwork and start
        // time; the first three can be given anew beside it.
        std::optional<QString> gameActivity = {};
        // Has no effect when a key is settled from the other arguments, since the key takes
        // precedence.
        std::optional<qv::Json> gameActivitySteamAppId = {}; // any value, read with parseSteamAppId; null = not given
        std::optional<qv::Json> gameActivityArtworkKey = {}; // any value, read with parseArtworkKey; null = not given
        // Can supply the key or app id when those arguments don't, and is dropped if it
        // contradicts the ones settled.
        std::optional<GameActivityArtwork> gameActivityArtwork = {};
        std::optional<QString> theme = {};
        std::optional<std::optional<QvProfileTheme>> profileTheme = {};
        // Wins over a gameActivity given in the same call: title, identity, artwork and start time
        // all end up unset.
        bool clearGameActivity = false;
        // Keeps the title but drops the key, app id and artwork, including any given in the same
        // call.
        bool clearGameActivityMetadata = false;
    };
    QvUser copyWith(const Changes& changes) const;

    // Compares the exact text, so "Admin" does not count; a map without a role is read as
    // "member".
    bool isAdmin() const { return _role == u"admin"; }

    qint64 id() const { return _id; }
    // Accessors that return references point into this record, so a reference must not outlive it.
    const QString& username() const { return _username; }
    const QString& email() const { return _email; }
    const QString& role() const { return _role; }
    const QString& profileColor() const { return _profileColor; }
    const QString& messageFontFamily() const { return _messageFontFamily; }
    const std::optional<QString>& avatarPath() const { return _avatarPath; }
    const std::optional<QString>& bannerPath() const { return _bannerPath; }
    const std::optional<QString>& bio() const { return _bio; }
    const std::optional<QString>& pronouns() const { return _pronouns; }
    const std::optional<QString>& stoatHandle() const { return _stoatHandle; }
    const std::optional<QString>& discordUsername() const { return _discordUsername; }
    const QStringList& profileLinks() const { return _profileLinks; }
    const std::vector<QvProfileConnection>& profileConnections() const { return _profileConnections; }
    bool liveStreamEnabled() const { return _liveStreamEnabled; }
    const QString& presenceStatus() const { return _presenceStatus; }
    const std::optional<QString>& customStatus() const { return _customStatus; }
    const std::optional<QString>& gameActivity() const { return _gameActivity; }
    const std::optional<QDateTime>& gameActivityStartedAt() const { return _gameActivityStartedAt; }
    std::optional<qint64> gameActivitySteamAppId() const { return _gameActivitySteamAppId; }
    const std::optional<QString>& gameActivityArtworkKey() const { return _gameActivityArtworkKey; }
    const std::optional<GameActivityArtwork>& gameActivityArtwork() const { return _gameActivityArtwork; }
    const QString& theme() const { return _theme; }
    const std::optional<QvProfileTheme>& profileTheme() const { return _profileTheme; }

private:
    qint64 _id = 0;
    QString _username;
    QString _email;
    QString _role;
    QString _profileColor;
    QString _messageFontFamily;
    std::optional<QString> _avatarPath;
    std::optional<QString> _bannerPath;
    std::optional<QString> _bio;
    std::optional<QString> _pronouns;
    std::optional<QString> _stoatHandle;
    std::optional<QString> _discordUsername;
    QStringList _profileLinks;
    std::vector<QvProfileConnection> _profileConnections;
    bool _liveStreamEnabled = false;
    QString _presenceStatus;
    std::optional<QString> _customStatus;
    std::optional<QString> _gameActivity;
    // Carried over by copyWith only while title, app id and artwork key stay the same.
    std::optional<QDateTime> _gameActivityStartedAt;
    // copyWith leaves at most one of this and the artwork key set, whereas fromJson reads each on
    // its own.
    std::optional<qint64> _gameActivitySteamAppId;
    std::optional<QString> _gameActivityArtworkKey;
    std::optional<GameActivityArtwork> _gameActivityArtwork;
    QString _theme;
    std::optional<QvProfileTheme> _profileTheme;
};
