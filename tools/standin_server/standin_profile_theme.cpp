// The profile card's theme on the stand-in: each member's gradient and accent kept in the database, read by
// "profile_theme_status" and replaced (or removed with null) by "set_profile_theme", which answers the
// member with the stored theme.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

// A theme as the client sends it: version 1 and exactly the three "#rrggbb" colours (lower-cased when stored).
Json profileThemeOf(const Json& value)
{
    static const QRegularExpression colour(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    const auto version = value.is_object() ? value.find("version") : value.end();
    if (!value.is_object() || value.size() != 4 || version == value.end() || !version->is_number_integer() ||
        version->get<qint64>() != 1)
        throw ApiError{422, invalidFieldText("profile_theme")};
    Json theme = Json::object();
    theme["version"] = 1;
    for (const char* key : {"primary", "secondary", "accent"}) {
        const auto found = value.find(key);
        if (found == value.end() || !found->is_string() || !colour.match(toQString(*found)).hasMatch())
            throw ApiError{422, invalidFieldText("profile_theme")};
        theme[key] = toStd(toQString(*found).toLower());
    }
    return theme;
}

} // namespace

void StandinService::ensureProfileThemeTable()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS profile_themes (user_id INTEGER PRIMARY KEY, theme TEXT NOT NULL)"));
}

Json StandinService::storedProfileTheme(qint64 userId)
{
    ensureProfileThemeTable();
    const auto row = _db->one(QStringLiteral("SELECT theme FROM profile_themes WHERE user_id = ?"), {userId});
    return row ? Json::parse(row->value(0).toString().toStdString()) : Json(nullptr);
}

void StandinService::actionProfileThemeStatus(ActionContext& ctx)
{
    ctx.reply.body["available"] = true;
    ctx.reply.body["profile_theme"] = storedProfileTheme(ctx.session->userId);
}

void StandinService::actionSetProfileTheme(ActionContext& ctx)
{
    ensureProfileThemeTable();
    const qint64 userId = ctx.session->userId;
    const auto found = ctx.body.find("profile_theme");
    if (found == ctx.body.end())
        throw ApiError{422, invalidFieldText("profile_theme")};
    if (found->is_null()) {
        _db->exec(QStringLiteral("DELETE FROM profile_themes WHERE user_id = ?"), {userId});
    } else {
        const Json theme = profileThemeOf(*found);
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO profile_themes (user_id, theme) VALUES (?, ?)"),
                  {userId, QString::fromStdString(theme.dump())});
    }
    Json user = userJson(userId, true);
    user["profile_theme"] = storedProfileTheme(userId);
    ctx.reply.body["profile_theme"] = user["profile_theme"];
    ctx.reply.body["user"] = std::move(user);
}

} // namespace qv::standin
