// A server's channel-list colours on the stand-in: one theme document per server, kept in the database,
// replaced (or removed with null) through "update_server" and handed to every member in the server's entry.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

// A channel theme as the client sends it: {"version": 1, "colors": {...}} with exactly the five "#rrggbb"
// colours (lower-cased when stored); anything else is refused.
Json checkedChannelTheme(const Json& value)
{
    static const QRegularExpression colour(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    static const char* const keys[] = {"background", "surface", "text", "muted", "accent"};
    const ApiError invalid{422, invalidFieldText("channel_theme")};
    if (!value.is_object() || value.size() != 2 || !value.contains("version") || !value.contains("colors"))
        throw invalid;
    const Json& version = value.at("version");
    const Json& colors = value.at("colors");
    if (!version.is_number_integer() || version.get<qint64>() != 1 || !colors.is_object() || colors.size() != std::size(keys))
        throw invalid;
    Json stored = Json::object();
    for (const char* key : keys) {
        const auto found = colors.find(key);
        if (found == colors.end() || !found->is_string() || !colour.match(toQString(*found)).hasMatch())
            throw invalid;
        stored[key] = toStd(toQString(*found).toLower());
    }
    return Json{{"version", 1}, {"colors", std::move(stored)}};
}

} // namespace

void StandinService::ensureServerChannelThemeTable()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS server_channel_themes (server_id INTEGER PRIMARY KEY, theme TEXT NOT NULL)"));
}

void StandinService::storeServerChannelTheme(qint64 serverId, const Json& value)
{
    if (value.is_null()) {
        _db->exec(QStringLiteral("DELETE FROM server_channel_themes WHERE server_id = ?"), {serverId});
        return;
    }
    const Json theme = checkedChannelTheme(value);
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO server_channel_themes (server_id, theme) VALUES (?, ?)"),
              {serverId, QString::fromStdString(theme.dump())});
}

void StandinService::addServerChannelTheme(qint64 serverId, Json& entry)
{
    const auto row = _db->one(QStringLiteral("SELECT theme FROM server_channel_themes WHERE server_id = ?"), {serverId});
    entry["channel_theme"] = row ? Json::parse(row->value(0).toString().toStdString(), nullptr, false) : Json();
    if (entry["channel_theme"].is_discarded())
        entry["channel_theme"] = Json();
}

void StandinService::seedServerChannelThemeDemo(qint64 serverId)
{
    // Warm reading-room colours, readable on both surfaces.
    storeServerChannelTheme(serverId, Json{{"version", 1},
                                           {"colors", {{"background", "#1d1420"}, {"surface", "#2b1f30"}, {"text", "#f7eef9"},
                                                       {"muted", "#c7a6cf"}, {"accent", "#ff9ad5"}}}});
}

} // namespace qv::standin
